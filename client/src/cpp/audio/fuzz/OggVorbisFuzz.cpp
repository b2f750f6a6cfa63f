// The Ogg Vorbis reader over bytes it was never meant to see: opened, then decoded whole and in
// frame budgets chosen by the input, with skips between them. Besides memory faults, a finding is
// an exception other than eng::ReadException, a read that claims more bytes than its budget or
// bytes that are not whole frames, or a decoder that answers again after reporting its end.
//
// Input: one byte of budget choice, then the file.
#include "FuzzSupport.h"
#include "MemorySource.h"

#include "audio/al/OggAudioData.h"
#include "audio/al/OggInputStream.h"

#include <eng/Exception>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using GameClient::OpenAL::OggAudioData;
using GameClient::OpenAL::OggInputStream;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceStandardStreams();
    return 0;
}

namespace {

void decodeInBudgets(const eng::Handle<eng::ResourceSource>& source, uint8_t choice) {
    eng::Handle<OggInputStream> decoder(new OggInputStream(source));
    const int channels = decoder->getChannels();
    if (channels < 1 || channels > 2 || decoder->getSampleRate() < 1)
        fuzzsupport::fail("a decoder ready with " + std::to_string(channels) + " channels at " +
                          std::to_string(decoder->getSampleRate()) + " Hz");
    const int frameBytes = 2 * channels;
    // Budgets of odd sizes, under a frame among them, as blocks of odd rates ask for.
    const int budgets[] = {1, 3, frameBytes, 4410 * frameBytes + 1, 11025, 65536};
    std::vector<unsigned char> block(65536);
    for (int step = 0; step < 4096; ++step) {
        const int budget = budgets[(choice + step) % 6];
        const int n = (choice & 0x80) && step % 7 == 3 ? decoder->skip(budget) : decoder->read(budget, block.data());
        if (n == -1) {
            if (decoder->read(frameBytes, block.data()) != -1) fuzzsupport::fail("a read after the end gave data");
            return;
        }
        if (n < 0) fuzzsupport::fail("a negative count other than -1");
        if ((choice & 0x80) && step % 7 == 3) continue;
        if (n > budget) fuzzsupport::fail("a read beyond its budget");
        if (n % frameBytes) fuzzsupport::fail("a read of broken frames");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t choice = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const eng::Handle<eng::ResourceSource> source(new audiofuzz::MemorySource("fuzz.ogg", bytes));
    try {
        decodeInBudgets(source, choice);
    } catch (const eng::ReadException&) {
    }
    try {
        eng::Handle<OggAudioData> whole(new OggAudioData(source));
        const size_t frameBytes = whole->getFormat() == GameClient::OpenAL::FORMAT_MONO16 ? 2 : 4;
        if (whole->getData()->size() == 0 || whole->getData()->size() % frameBytes)
            fuzzsupport::fail("whole data of broken frames");
    } catch (const eng::ReadException&) {
    }
    return 0;
}
