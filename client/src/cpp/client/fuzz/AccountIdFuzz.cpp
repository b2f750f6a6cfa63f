// Account ids from outside the client ("s:" and a player's platform id in decimal: lobby and party
// members, friends, senders of chat and voice) through SteamWorks::parseAccountId, and the id it
// reads written back with formatAccountId. An id is the digits after "s:" up to the first other
// character (none give 0); a text that is not an account id gives false and 0.
//
// A finding: a text taken for an id other than the number its digits spell (a number beyond
// 64 bits wrapping round to another player's id, say), an id that does not read back from its own
// text, or a memory fault.
#include "FuzzSupport.h"

#include "client/SteamWorks.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    uint64_t id = 1;
    const bool parsed = GameClient::SteamWorks::parseAccountId(text, id);
    if (!parsed) {
        if (id != 0) fuzzsupport::fail("a text that is no account id left an id");
        return 0;
    }
    if (text.size() <= 2 || text.compare(0, 2, "s:") != 0) fuzzsupport::fail("a text without \"s:\" taken for an id");
    // The digits as the id's own text writes them: no leading zeros, "0" for none.
    size_t end = 2;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    size_t first = 2;
    while (first < end && text[first] == '0') ++first;
    const std::string digits = first == end ? std::string("0") : text.substr(first, end - first);
    const std::string written = GameClient::SteamWorks::formatAccountId(id);
    if (written != "s:" + digits) fuzzsupport::fail("\"" + text + "\" read as the id of \"" + written + "\"");
    uint64_t again = 0;
    if (!GameClient::SteamWorks::parseAccountId(written, again) || again != id)
        fuzzsupport::fail("\"" + written + "\" does not read back");
    return 0;
}
