// Where the in-process server keeps its player database: the "serverDB" folder in the
// player's per-user data folder.
//
// The per-user data folder is the client's own (eng/UserDataFolder): the same rule finds the
// log, the properties file and the database.
#ifndef SESSIONSERVER_SESSION_SERVERDATABASEFOLDER_H
#define SESSIONSERVER_SESSION_SERVERDATABASEFOLDER_H

#include <string>

namespace SessionServer {

// The folder's path, without touching the file system. eng::IOException when no usable base
// folder is set.
std::string serverDatabaseFolder();

// serverDatabaseFolder(), created with its missing parents; its path. eng::IOException when it
// cannot be made.
std::string prepareServerDatabaseFolder();

} // namespace SessionServer

#endif
