// Level requests as the session service passes them to the level manager's create. A name
// that passes the check must be safe to use as an asset file name, and no longer than any id;
// anything that would let it leave the level folder, and any crash, is a finding.
#include "level/LevelRequest.h"
#include "util/ClientInput.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string request(reinterpret_cast<const char*>(data), size);
    std::string name;
    int checkpoint = 0;
    LevelServer::parseLevelRequest(request, name, checkpoint);
    if (LevelServer::isValidLevelName(name)) {
        if (name.empty() || name.size() > LevelServer::MAX_NAME_BYTES || name[0] == '.' || name.find("..") != std::string::npos ||
            name.find_first_of("/\\:\0", 0, 4) != std::string::npos)
            std::abort();
    }
    return 0;
}
