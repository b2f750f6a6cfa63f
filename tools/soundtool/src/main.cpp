// Writes the project's generated sounds from a manifest, one sound a line:
//
//     <path> <rate> <channels> <seconds> <waveform> [<damage>]
//
// waveform: "tone:<hertz>" (a sine at half scale), "noise" (white noise at a third of full scale,
// from a fixed seed) or "silence". The path, relative to the output folder, is where the Ogg Vorbis
// file goes (sound/, foley/ or music/). Zero seconds writes the three Vorbis headers and no audio.
// damage, for the reader's tests: "cut-headers" (the file ends inside the header packets),
// "broken-headers" (Ogg pages whose identification packet is not Vorbis's) or "not-ogg" (a RIFF
// WAVE file of the same samples). "#" starts a comment.
//
//     thq_soundtool <manifest> <output folder>
//         every sound, and "audio.xml" listing them with rate, channels and the duration their
//         sample count gives;
//     thq_soundtool seeds-ogg <manifest> <folder>     the sounds of at most 1 s, as fuzz seeds (each
//                                                     after one byte that the target reads first);
//     thq_soundtool seeds-meta <manifest> <folder>    "audio.xml" and variants of it, as fuzz seeds.
//
// Output is the same byte for byte on every run: the encoder gets the same samples and serial
// numbers.
#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct Sound {
    std::string path;
    int rate = 0;
    int channels = 0;
    double seconds = 0.0;
    std::string waveform;
    double hertz = 0.0;
    std::string damage;
    int line = 0;

    long frames() const { return std::lround(rate * seconds); }
};

int parseInt(const std::string& text, int low, int high, const char* what) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 6)
        throw std::runtime_error(std::string(what) + " is not a number: `" + text + "'");
    const int value = std::stoi(text);
    if (value < low || value > high)
        throw std::runtime_error(std::string(what) + " must be " + std::to_string(low) + " to " + std::to_string(high));
    return value;
}

double parseSeconds(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end || !(value >= 0.0 && value <= 600.0))
        throw std::runtime_error("seconds must be a number from 0 to 600, not `" + text + "'");
    return value;
}

std::vector<Sound> readManifest(const std::string& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file);
    std::vector<Sound> sounds;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const size_t comment = line.find('#');
        if (comment != std::string::npos) line.erase(comment);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        try {
            if (w.size() < 5 || w.size() > 6) throw std::runtime_error("expected 5 or 6 words");
            Sound s;
            s.line = number;
            s.path = w[0];
            if (s.path.find("..") != std::string::npos || s.path[0] == '/' || s.path.size() < 5 ||
                s.path.compare(s.path.size() - 4, 4, ".ogg") != 0)
                throw std::runtime_error("the path must be a relative \".ogg\" file name");
            s.rate = parseInt(w[1], 8000, 192000, "the rate");
            s.channels = parseInt(w[2], 1, 2, "the channel count");
            s.seconds = parseSeconds(w[3]);
            s.waveform = w[4];
            if (s.waveform.compare(0, 5, "tone:") == 0) {
                s.hertz = parseInt(s.waveform.substr(5), 1, 20000, "the tone's frequency");
                s.waveform = "tone";
            } else if (s.waveform != "noise" && s.waveform != "silence") {
                throw std::runtime_error("unknown waveform `" + s.waveform + "'");
            }
            if (w.size() == 6) {
                s.damage = w[5];
                if (s.damage != "cut-headers" && s.damage != "broken-headers" && s.damage != "not-ogg")
                    throw std::runtime_error("unknown damage `" + s.damage + "'");
            }
            sounds.push_back(s);
        } catch (const std::exception& e) {
            throw std::runtime_error(file + ":" + std::to_string(number) + ": " + e.what());
        }
    }
    return sounds;
}

// The samples of a sound, channel by channel, in [-1, 1]. The channels of a tone differ in phase
// so that a swap of channels shows.
std::vector<std::vector<float> > samplesOf(const Sound& s) {
    const long frames = s.frames();
    std::vector<std::vector<float> > out(s.channels, std::vector<float>(frames, 0.0f));
    uint32_t noise = 0x2545F491u;
    for (long i = 0; i < frames; ++i) {
        for (int c = 0; c < s.channels; ++c) {
            float v = 0.0f;
            if (s.waveform == "tone") {
                v = static_cast<float>(0.5 * std::sin(2.0 * M_PI * s.hertz * double(i) / s.rate + c * M_PI / 2));
            } else if (s.waveform == "noise") {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                v = static_cast<float>((double(noise) / 4294967295.0 * 2.0 - 1.0) / 3.0);
            }
            out[c][i] = v;
        }
    }
    return out;
}

void append(std::string& to, const ogg_page& page) {
    to.append(reinterpret_cast<const char*>(page.header), page.header_len);
    to.append(reinterpret_cast<const char*>(page.body), page.body_len);
}

// The Ogg Vorbis bytes of a sound; `firstPageBytes` gets the length of the first page (the
// identification header's), `headerBytes` that of all header pages.
std::string encode(const Sound& s, int serial, size_t& firstPageBytes, size_t& headerBytes) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, s.channels, s.rate, 0.4f) != 0)
        throw std::runtime_error("the encoder refuses " + std::to_string(s.rate) + " Hz");
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "thq_soundtool");
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);

    ogg_packet identification, commentPacket, setup;
    vorbis_analysis_headerout(&dsp, &comment, &identification, &commentPacket, &setup);
    std::vector<unsigned char> broken;
    if (s.damage == "broken-headers") {
        // Framing stays valid; the packet's signature no longer names Vorbis.
        broken.assign(identification.packet, identification.packet + identification.bytes);
        broken[6] = 'X';
        identification.packet = broken.data();
    }
    std::string bytes;
    ogg_page page;
    ogg_stream_packetin(&stream, &identification);
    while (ogg_stream_flush(&stream, &page)) append(bytes, page);
    firstPageBytes = bytes.size();
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &setup);
    while (ogg_stream_flush(&stream, &page)) append(bytes, page);
    headerBytes = bytes.size();

    const long frames = s.frames();
    if (frames > 0) {
        const std::vector<std::vector<float> > samples = samplesOf(s);
        const long step = 1024;
        // The last call gives no frames: that marks the end of the input and flushes the encoder.
        for (long at = 0;; at += step) {
            const long n = std::max(0L, std::min(step, frames - at));
            if (n > 0) {
                float** in = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
                for (int c = 0; c < s.channels; ++c) std::memcpy(in[c], &samples[c][at], n * sizeof(float));
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            while (vorbis_analysis_blockout(&dsp, &block) == 1) {
                vorbis_analysis(&block, nullptr);
                vorbis_bitrate_addblock(&block);
                ogg_packet packet;
                while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                    ogg_stream_packetin(&stream, &packet);
                    while (ogg_stream_pageout(&stream, &page)) append(bytes, page);
                }
            }
            if (n == 0) break;
        }
        while (ogg_stream_flush(&stream, &page)) append(bytes, page);
    }

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return bytes;
}

void put16(std::string& to, int v) {
    to += static_cast<char>(v & 255);
    to += static_cast<char>((v >> 8) & 255);
}
void put32(std::string& to, uint32_t v) {
    put16(to, v & 0xffff);
    put16(to, v >> 16);
}

// The sound as a 16-bit RIFF WAVE file.
std::string wave(const Sound& s) {
    const std::vector<std::vector<float> > samples = samplesOf(s);
    const uint32_t dataBytes = static_cast<uint32_t>(s.frames() * s.channels * 2);
    std::string out = "RIFF";
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);
    put16(out, s.channels);
    put32(out, s.rate);
    put32(out, s.rate * s.channels * 2);
    put16(out, s.channels * 2);
    put16(out, 16);
    out += "data";
    put32(out, dataBytes);
    for (long i = 0; i < s.frames(); ++i)
        for (int c = 0; c < s.channels; ++c) put16(out, static_cast<int>(std::lround(samples[c][i] * 32767.0)));
    return out;
}

std::string fileBytes(const Sound& s, int serial) {
    if (s.damage == "not-ogg") return wave(s);
    size_t firstPage = 0, headers = 0;
    std::string bytes = encode(s, serial, firstPage, headers);
    // Into the second page, which holds the comment and set-up packets.
    if (s.damage == "cut-headers") bytes.resize(firstPage + (headers - firstPage) / 2);
    return bytes;
}

void makeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) throw std::runtime_error("cannot create " + folder);
    }
}

void writeFile(const std::string& path, const std::string& bytes) {
    makeFolders(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string entry(const std::string& name, const std::string& rate, const std::string& channels,
                  const std::string& duration) {
    return "  <ogg name=\"" + name + "\" sampleRate=\"" + rate + "\" channels=\"" + channels + "\" duration=\"" +
           duration + "\"/>\n";
}

std::string durationOf(const Sound& s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", double(s.frames()) / s.rate);
    return text;
}

std::string audioXml(const std::vector<Sound>& sounds) {
    std::string xml = "<?xml version=\"1.0\"?>\n<!-- written by thq_soundtool from content/sounds.txt -->\n<audio>\n";
    for (const Sound& s : sounds)
        xml += entry(s.path, std::to_string(s.rate), std::to_string(s.channels), durationOf(s));
    return xml + "</audio>\n";
}

std::string seedName(const std::string& path) {
    std::string name = path;
    for (char& c : name)
        if (c == '/') c = '.';
    return name;
}

void writeSeedsOgg(const std::vector<Sound>& sounds, const std::string& folder) {
    int serial = 1;
    for (const Sound& s : sounds) {
        ++serial;
        // The fuzz target takes its first byte as the choice of read budgets.
        if (s.seconds <= 1.0) writeFile(folder + "/" + seedName(s.path), '\x01' + fileBytes(s, serial));
    }
}

void writeSeedsMeta(const std::vector<Sound>& sounds, const std::string& folder) {
    writeFile(folder + "/audio.xml", audioXml(sounds));
    // What the loader must skip or read in its own way: a missing attribute, a zero rate and
    // channel count, trailing text after numbers, a repeated name, elements of other names, and
    // another root.
    writeFile(folder + "/entries-to-skip.xml",
              "<audio>\n  <ogg name=\"a.ogg\" sampleRate=\"44100\" channels=\"1\"/>\n" +
                  entry("b.ogg", "0", "2", "1.0") + entry("c.ogg", "22050", "0", "1.0") +
                  entry("d.ogg", "44100.5", "2", "2.5s") + entry("d.ogg", "8000", "1", "9") +
                  "  <wav name=\"e.ogg\" sampleRate=\"11025\" channels=\"1\" duration=\"0.5\"/>\n"
                  "  <ogg sampleRate=\"11025\" channels=\"1\" duration=\"0.5\"/>\n</audio>\n");
    writeFile(folder + "/other-root.xml", "<sounds>\n" + entry("a.ogg", "44100", "1", "1") + "</sounds>\n");
}

} // namespace

int main(int argc, char* argv[]) {
    try {
        if (argc == 4 && std::string(argv[1]) == "seeds-ogg") {
            writeSeedsOgg(readManifest(argv[2]), argv[3]);
        } else if (argc == 4 && std::string(argv[1]) == "seeds-meta") {
            writeSeedsMeta(readManifest(argv[2]), argv[3]);
        } else if (argc == 3) {
            const std::vector<Sound> sounds = readManifest(argv[1]);
            const std::string folder = argv[2];
            int serial = 1;
            for (const Sound& s : sounds) writeFile(folder + "/" + s.path, fileBytes(s, ++serial));
            writeFile(folder + "/audio.xml", audioXml(sounds));
        } else {
            std::fprintf(stderr, "usage: thq_soundtool <manifest> <output folder>\n"
                                 "       thq_soundtool seeds-ogg|seeds-meta <manifest> <seed folder>\n");
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "thq_soundtool: %s\n", e.what());
        return 1;
    }
    return 0;
}
