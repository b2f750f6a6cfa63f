// Where the in-process server keeps its player database: the "serverDB" folder in the
// player's per-user data folder.
//
// The per-user data folder is the first of LOCALAPPDATA, APPDATA and XDG_DATA_HOME that is set
// to an absolute path, else $HOME/.local/share; below it, "Brindlemoor/Thornquill". A base that
// is the file-system root is refused, so the database never lands in a folder shared by the
// whole system.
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
