#include <eng/UserDataFolder>

#include <eng/Exception>
#include <eng/File>

#include <cstdlib>

namespace eng {

namespace {

// The variable's value (with `suffix`) when it is an absolute path other than the root;
// empty otherwise.
std::string usableBase(const char* name, const char* suffix = "") {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') return std::string();
    const std::string base = simplifyPath(std::string(value) + suffix);
    return isRootPath(base) ? std::string() : base;
}

} // namespace

std::string userDataFolder() {
    std::string base = usableBase("LOCALAPPDATA");
    if (base.empty()) base = usableBase("APPDATA");
    if (base.empty()) base = usableBase("XDG_DATA_HOME");
    if (base.empty()) base = usableBase("HOME", "/.local/share");
    if (base.empty())
        throw IOException(__FILE__, __LINE__,
                          "no per-user data folder: set LOCALAPPDATA, APPDATA, XDG_DATA_HOME or HOME");
    return joinPath(base, "Brindlemoor/Thornquill");
}

} // namespace eng
