// The audio meta data's loader over texts it was never meant to see, then lookups of every name
// the text holds in quotes, with and without the resources folder in front. Besides memory faults,
// a finding is any exception, or an entry found without a positive rate and channel count or with
// a duration that is not a finite, non-negative number.
#include "FuzzSupport.h"
#include "MemorySource.h"

#include "audio/AudioUtil.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Skipped entries and unparsable files are logged.
    fuzzsupport::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    eng::Handle<GameClient::AudioMetaDB> db(new GameClient::AudioMetaDB("resources"));
    db->load(new audiofuzz::MemorySource("audio.xml", text));

    const std::string empty;
    size_t from = 0;
    for (int names = 0; names < 64; ++names) {
        const size_t open = text.find('"', from);
        if (open == std::string::npos) break;
        const size_t close = text.find('"', open + 1);
        if (close == std::string::npos) break;
        const std::string name = text.substr(open + 1, close - open - 1);
        from = close + 1;
        for (const std::string& path : {name, "resources/" + name, "resources" + name}) {
            GameClient::AudioMetaData meta;
            if (!db->find(new audiofuzz::MemorySource(path, empty), meta)) continue;
            if (meta.sampleRate <= 0 || meta.channels <= 0)
                fuzzsupport::fail("an entry of " + name + " kept without a positive rate and channel count");
            if (!std::isfinite(meta.duration) || meta.duration < 0.0f)
                fuzzsupport::fail("an entry of " + name + " kept with the duration " + std::to_string(meta.duration));
        }
    }
    return 0;
}
