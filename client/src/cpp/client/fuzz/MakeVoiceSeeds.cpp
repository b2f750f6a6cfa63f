// Makes the seed inputs of the voice_packet fuzz target at build time: voice packets as the voice
// chat writes them (type 0, the length, the voice bytes) of several lengths, and the refused
// kinds (short, another type, a length beyond the packet or above 1024).
//
//   thq_voice_fuzz_seeds voice-packets <out>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> packet(uint32_t type, uint32_t length, size_t voiceBytes) {
    std::vector<uint8_t> bytes;
    for (uint32_t value : {type, length})
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    for (size_t i = 0; i < voiceBytes; ++i) bytes.push_back(static_cast<uint8_t>(i * 7));
    return bytes;
}

bool write(const std::string& out, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream file((out + "/" + name).c_str(), std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "voice-packets") {
        std::fprintf(stderr, "usage: thq_voice_fuzz_seeds voice-packets <out>\n");
        return 2;
    }
    const std::string out = argv[2];
    bool ok = true;
    ok = write(out, "voice-0", packet(0, 0, 0)) && ok;
    ok = write(out, "voice-440", packet(0, 440, 440)) && ok;
    ok = write(out, "voice-1024", packet(0, 1024, 1024)) && ok;
    ok = write(out, "voice-short", {0, 0, 0}) && ok;
    ok = write(out, "other-type", packet(1, 4, 4)) && ok;
    ok = write(out, "length-beyond", packet(0, 100, 40)) && ok;
    ok = write(out, "length-above-limit", packet(0, 2000, 2000)) && ok;
    return ok ? 0 : 1;
}
