// The asset cache's itinerary reader over texts it was never meant to see. Besides memory faults,
// a finding is an exception other than the reader's eng::IOException (malformed XML), an entry of
// a type the cache cannot hold, or an entry whose name or file would leave the cache's root. The
// checksum decoder gets the input as well: one byte per pair of characters, never more.
#include "FuzzSupport.h"

#include "util/AssetCache.h"
#include "util/HexString.h"

#include <eng/Exception>
#include <eng/File>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Skipped entries are logged.
    fuzzsupport::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (GameClient::hexToBytes(text).size() != size / 2) fuzzsupport::fail("hexToBytes: not one byte per pair");

    const GameClient::AssetTypeFolders& folders = GameClient::assetCacheTypeFolders();
    std::vector<GameClient::ItineraryEntry> entries;
    try {
        entries = GameClient::parseItinerary(text.c_str(), folders);
    } catch (const eng::IOException&) {
        return 0;
    }
    for (const GameClient::ItineraryEntry& entry : entries) {
        const auto folder = folders.find(entry.type);
        if (folder == folders.end()) fuzzsupport::fail("an entry of a type without folder: " + std::to_string(entry.type));
        if (!eng::isSafeRelativePath(entry.name)) fuzzsupport::fail("an entry named outside the root: " + entry.name);
        const std::string key = eng::simplifyPath(folder->second) + "/" + entry.name;
        if (entry.shortName != key && !eng::isSafeRelativePath(entry.shortName))
            fuzzsupport::fail("an entry whose file lies outside the root: " + entry.shortName);
    }
    return 0;
}
