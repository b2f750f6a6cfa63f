/*
 * Builds the path of "serverDB" under the per-user data folder and, in the preparing variant,
 * creates it before returning it.
 */
#include "session/ServerDatabaseFolder.h"

#include <eng/File>
#include <eng/UserDataFolder>

namespace SessionServer {

std::string serverDatabaseFolder() { return eng::joinPath(eng::userDataFolder(), "serverDB"); }

std::string prepareServerDatabaseFolder() {
    const std::string folder = serverDatabaseFolder();
    eng::createDirectories(folder);
    return folder;
}

} // namespace SessionServer
