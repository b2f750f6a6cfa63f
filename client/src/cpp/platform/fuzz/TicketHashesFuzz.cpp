// The ticket folder's file reader over texts it was never meant to see: the server asks it
// whether a ticket's hash is listed, and another process of the run wrote the file. Besides
// memory faults, a finding is a hash answered as listed that the text does not hold as a whole
// line of a file of the writer's form, or a file of the writer's own that loses a hash it lists.
#include "FuzzSupport.h"

#include "platform/PlatformFiles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace files = Platform::files;

namespace {

std::string hex(const files::TicketHash& hash) {
    // The writer's own spelling of one hash, without its line break.
    const std::string line = files::formatTicketHashes(std::vector<files::TicketHash>(1, hash));
    return line.substr(0, line.size() - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The hash asked for: the input's first bytes, so that the fuzzer can steer it into a line.
    files::TicketHash hash{};
    std::memcpy(hash.data(), data, std::min(size, hash.size()));

    const bool listed = files::ticketHashListed(text, hash);
    if (listed) {
        const size_t lineSize = 2 * Platform::TICKET_SIZE + 1;
        if (text.size() % lineSize != 0 || text.size() > files::MAX_TICKET_FILE)
            fuzzsupport::fail("a hash listed in a file of another size");
        bool found = false;
        for (size_t line = 0; line + lineSize <= text.size() && !found; line += lineSize)
            found = text.compare(line, lineSize, hex(hash) + "\n") == 0;
        if (!found) fuzzsupport::fail("a hash listed that no line holds");
    }

    // The writer's file of this hash and the input's own first hash lists both.
    files::TicketHash other{};
    if (size > hash.size()) std::memcpy(other.data(), data + hash.size(), std::min(size - hash.size(), other.size()));
    const std::string written = files::formatTicketHashes({other, hash});
    if (!files::ticketHashListed(written, hash) || !files::ticketHashListed(written, other))
        fuzzsupport::fail("the writer's own file loses a hash");
    return 0;
}
