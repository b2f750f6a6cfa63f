// Online, the player's record in the per-user database folder and the server's copy of it.
//
// The local record is the single-player record, not a mere copy: local play since the last
// online login saved its progress there alone. The login hands it to the server, which merges it
// into its own, and the server's copy (with that progress) is stored back over it for later
// local play: at the login's reply and at each synchronisation of the session.
//
// So the server's copy goes over the local record only when the login could hand that to the
// server, or found none. One the system would not open or read at the login (no descriptor left,
// an I/O error) may hold progress the server never saw: the session leaves it as it is to the
// end, and a later login reads it once the cause is gone. One whose bytes make no record holds no
// progress that could be read: the server's copy is stored in its place, once the damaged bytes
// are kept as "<name>.damaged" (LevelServer::storeLocalPlayerRecord, which never writes over a file
// it cannot read).
//
// The session holds one. Main thread only.
#ifndef GAMECLIENT_CLIENT_LOCALRECORDSYNC_H
#define GAMECLIENT_CLIENT_LOCALRECORDSYNC_H

#include <GameContract/Session.h>

#include <string>

namespace GameClient {

class LocalRecordSync {
public:
    // The local record of `userId` for the login to hand the server (LevelServer::
    // loadLocalPlayerRecord); empty variables when there is none or it cannot be read, which a
    // Warn tells, with what becomes of the file.
    GameContract::IPadVariables read(const std::string& userId);

    // Stores the server's copy over the local record, unless the login left that as it is. A
    // failure is logged, the first at Error and its repeats at Debug, until a store succeeds (an
    // Info line then); the caller goes on.
    void store(const GameContract::IPadVariables& variables);

    // Whether the login could not read the local record, which this session leaves as it is.
    bool leavesLocalRecord() const { return leftAsIs; }

private:
    bool leftAsIs = false;
    bool storeFailed = false; // the last store failed: the record on disk is not the server's copy
};

} // namespace GameClient

#endif
