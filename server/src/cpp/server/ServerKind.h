// The platform a server instance serves. Both in-process server instances serve the Steam
// platform, and nothing changes that; session operations and the level builder's script
// queries (isIosServer, isPS4Server, isSteamServer) answer from it.
#ifndef LEVELSERVER_SERVER_SERVERKIND_H
#define LEVELSERVER_SERVER_SERVERKIND_H

namespace LevelServer {

enum ServerKind { IosServer = 1, PS4Server = 2, SteamServer = 3 };

} // namespace LevelServer

#endif
