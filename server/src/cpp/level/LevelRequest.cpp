/*
 * Splits a level request into a name and a checkpoint, and separately tests whether a name is
 * acceptable; the parser itself refuses nothing, so its result is still unchecked.
 */
#include "level/LevelRequest.h"

#include "util/ClientInput.h"

#include <IceUtil/StringUtil.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace LevelServer {

void parseLevelRequest(const std::string& request, std::string& levelName, int& checkpoint) {
    std::vector<std::string> parts;
    if (!IceUtilInternal::splitString(request, ":", parts) || parts.size() != 2) {
        levelName = request;
        checkpoint = 0;
        return;
    }
    levelName = parts[0];
    const char* text = parts[1].c_str();
    char* end = nullptr;
    // strtol signals overflow only through errno and leaves it alone on success, so a stale ERANGE
    // would turn "cave:12" into -1.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text)
        checkpoint = 0;
    else if (errno == ERANGE || value > INT_MAX || value < INT_MIN)
        checkpoint = -1; // refused with the other negative checkpoints
    else
        checkpoint = static_cast<int>(value);
}

bool isValidLevelName(const std::string& levelName) {
    if (levelName.empty() || levelName.size() > MAX_NAME_BYTES || levelName[0] == '.' ||
        levelName.find("..") != std::string::npos)
        return false;
    // A request such as "a:1:2" stays whole as the name and fails here on its colons.
    for (const char c : levelName) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && c != '.' && c != '_' && c != '-')
            return false;
    }
    return true;
}

} // namespace LevelServer
