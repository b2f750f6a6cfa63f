/*
 * Turns a WAV file into float samples per channel and measures loudness, silence and pitch in
 * them. readWave walks the chunks, takes the layout from the format chunk and fills the channels
 * at the data chunk. loudWindows cuts the frames into fixed windows and marks the loud ones
 * through rms; the time measures work on those marks, and frequency uses them to choose where to
 * look for crossings.
 */
#include "support/WaveSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace testsupport {

namespace {
const std::size_t WINDOW_MS = 10;

// The top byte is widened first, since shifting it by 24 as an int could reach the sign bit.
uint32_t u32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t u16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }

// True for the windows in which some channel is louder than `threshold`.
std::vector<bool> loudWindows(const WaveFile& wave, double threshold) {
    // At 44100 Hz a window is 441 frames. Below 100 Hz it is 0, and the loop condition then
    // prevents a loop that would not advance. A shorter rest at the end of the file gets no entry.
    std::size_t window = wave.sampleRate * WINDOW_MS / 1000;
    std::vector<bool> loud;
    for (std::size_t first = 0; window && first + window <= wave.frames(); first += window) {
        bool any = false;
        for (std::size_t c = 0; c < wave.channels.size(); ++c)
            any = any || wave.rms(c, first, first + window) > threshold;
        loud.push_back(any);
    }
    return loud;
}
} // namespace

double WaveFile::rms(std::size_t channel, std::size_t first, std::size_t last) const {
    const std::vector<float>& s = channels.at(channel);
    if (last > s.size()) last = s.size();
    if (first >= last) return 0.0;
    double sum = 0.0;
    for (std::size_t i = first; i < last; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(last - first));
}

double WaveFile::secondsAbove(double threshold) const {
    std::vector<bool> loud = loudWindows(*this, threshold);
    std::size_t count = 0;
    for (bool b : loud) count += b;
    return count * WINDOW_MS / 1000.0;
}

double WaveFile::longestGapInside(double threshold) const {
    std::vector<bool> loud = loudWindows(*this, threshold);
    // A run is recorded only when a later loud window ends it, so silence at the start and end
    // does not count: quiet, loud, quiet, quiet, loud, quiet gives 2 windows, 0.02 s.
    std::size_t longest = 0, run = 0;
    bool started = false;
    for (bool b : loud) {
        if (b) {
            if (started && run > longest) longest = run;
            started = true;
            run = 0;
        } else if (started) {
            ++run;
        }
    }
    return longest * WINDOW_MS / 1000.0;
}

double WaveFile::firstAbove(double threshold) const {
    std::vector<bool> loud = loudWindows(*this, threshold);
    for (std::size_t w = 0; w < loud.size(); ++w)
        if (loud[w]) return w * WINDOW_MS / 1000.0;
    return -1.0;
}

double WaveFile::frequency(std::size_t channel, double threshold) const {
    // The median distance between rising zero crossings inside loud windows: a window that is loud
    // only in part (the tone's start and end) or a short gap of the mixer moves a median no more
    // than a crossing or two would.
    std::vector<bool> loud = loudWindows(*this, threshold);
    std::size_t window = sampleRate * WINDOW_MS / 1000;
    const std::vector<float>& s = channels.at(channel);
    std::vector<double> periods;
    double previous = 0.0;
    bool havePrevious = false;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const std::size_t w = i / window;
        // A quiet window, or the unmeasured rest at the end, forgets the last crossing, so no
        // period spans a gap.
        if (w >= loud.size() || !loud[w]) {
            havePrevious = false;
            continue;
        }
        // The strict test on the first sample keeps the divisor below from being zero. With
        // samples -0.25 and 0.75 the crossing lies 0.25 of a sample after the first.
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
            // Where the line between the two samples crosses zero.
            const double at = double(i - 1) + double(s[i - 1]) / double(s[i - 1] - s[i]);
            if (havePrevious) periods.push_back(at - previous);
            previous = at;
            havePrevious = true;
        }
    }
    if (periods.empty()) return 0.0;
    // Puts just the middle element in place, without a full sort; 4 periods use index 2. At 48000
    // Hz a median of 48 samples gives 1000 Hz.
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    return double(sampleRate) / periods[periods.size() / 2];
}

bool readWave(const std::string& path, WaveFile& wave, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(&bytes[0], "RIFF", 4) != 0 || std::memcmp(&bytes[8], "WAVE", 4) != 0) {
        error = "not a WAV file: " + path;
        return false;
    }
    int channels = 0, bits = 0;
    bool isFloat = false;
    std::size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const unsigned char* chunk = &bytes[pos];
        uint32_t size = u32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && pos + 8 + 16 <= bytes.size()) {
            const unsigned char* f = chunk + 8;
            unsigned tag = u16(f);
            channels = u16(f + 2);
            wave.sampleRate = int(u32(f + 4));
            bits = u16(f + 14);
            // WAVE_FORMAT_EXTENSIBLE keeps the real tag at the start of its sub-format GUID.
            if (tag == 0xFFFE && size >= 26 && pos + 8 + 26 <= bytes.size()) tag = u16(f + 24);
            isFloat = tag == 3;
            if (!(tag == 1 && bits == 16) && !(tag == 3 && bits == 32)) {
                error = "unsupported WAV sample format";
                return false;
            }
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // Samples can be split up only once a format was read; past this check bits is 16 or
            // 32, so frameBytes is not zero.
            if (channels <= 0) break;
            std::size_t frameBytes = std::size_t(channels) * bits / 8;
            // An incomplete last frame is dropped: 103 bytes of 16-bit stereo give 25 frames of 4
            // bytes.
            std::size_t frames = (bytes.size() - pos - 8) / frameBytes;
            wave.channels.assign(channels, std::vector<float>(frames));
            const unsigned char* d = chunk + 8;
            for (std::size_t i = 0; i < frames; ++i)
                for (int c = 0; c < channels; ++c) {
                    const unsigned char* p = d + i * frameBytes + c * bits / 8;
                    float v;
                    if (isFloat) {
                        uint32_t raw = u32(p);
                        std::memcpy(&v, &raw, 4);
                    } else {
                        // The cast restores the sign: 0xC000 becomes -16384 and then -0.5.
                        v = int16_t(u16(p)) / 32768.0f;
                    }
                    wave.channels[c][i] = v;
                }
            return true;
        }
        // Chunks are padded to an even length: a size of 5 advances by 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1);
    }
    error = "no audio data in " + path;
    return false;
}

} // namespace testsupport
