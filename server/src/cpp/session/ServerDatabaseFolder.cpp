#include "session/ServerDatabaseFolder.h"

#include <eng/Exception>
#include <eng/File>

#include <cstdlib>

namespace SessionServer {

namespace {

// The variable's value when it is an absolute path other than the root; empty otherwise.
std::string usableBase(const char* name, const char* suffix = "") {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') return std::string();
    const std::string base = eng::simplifyPath(std::string(value) + suffix);
    return eng::isRootPath(base) ? std::string() : base;
}

} // namespace

std::string serverDatabaseFolder() {
    std::string base = usableBase("LOCALAPPDATA");
    if (base.empty()) base = usableBase("APPDATA");
    if (base.empty()) base = usableBase("XDG_DATA_HOME");
    if (base.empty()) base = usableBase("HOME", "/.local/share");
    if (base.empty())
        throw eng::IOException(__FILE__, __LINE__,
                               "no per-user data folder: set LOCALAPPDATA, APPDATA, XDG_DATA_HOME or HOME");
    return eng::joinPath(base, "Brindlemoor/Thornquill/serverDB");
}

std::string prepareServerDatabaseFolder() {
    const std::string folder = serverDatabaseFolder();
    eng::createDirectories(folder);
    return folder;
}

} // namespace SessionServer
