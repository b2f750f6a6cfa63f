// Moves the members of an ended level to the lobby of the next level, once both the level
// manager has prepared that lobby and the database batch has made the last write of the players'
// records. A write that failed counts too (the batch confirms it all the same): the next lobby
// takes the records from the sessions' memory, the connection retries the write, and the players
// are told their progress is not saved, rather than kept waiting in the results.
//
// The two completions arrive on different threads (the answer of `prepare` on an Ice client
// thread, the confirmation on the database batch's thread or on the level's own), in either
// order or at once: a mutex serialises them, and the members are moved exactly once, when the
// second one has come in. A failed `prepare` is logged at Warn and moves nobody.
#ifndef LEVELSERVER_LEVEL_PREPARECALLBACK_H
#define LEVELSERVER_LEVEL_PREPARECALLBACK_H

#include "database/DatabaseBatch.h"

#include <GameServer/Level.h>
#include <GameServer/Session.h>

#include <IceUtil/Mutex.h>
#include <IceUtil/Shared.h>

#include <string>
#include <vector>

namespace LevelServer {

class PrepareCallback : public IceUtil::Shared {
public:
    PrepareCallback(const std::vector<GameServer::SessionCallbackBridgePrx>& bridges,
                    const GameServer::LevelManagerPrx& levelManager);

    // The answer of `prepare`: the next level's lobby id.
    void prepared(const std::string& lobbyId);
    // The failure of `prepare`.
    void prepareFailed(const Ice::Exception& exception);
    // The database batch has written the records, or tried to (or had nothing left to write).
    void confirm();

    // The completion binders: the database batch's callback and the `prepare` callback.
    eng::Handle<Database::ConfirmRemoveCallback> databaseConfirmation();
    GameServer::Callback_LevelManager_preparePtr prepareCallback();

    int getCount() const;

private:
    void completed(const std::string* lobbyId);

    const std::vector<GameServer::SessionCallbackBridgePrx> m_bridges;
    const GameServer::LevelManagerPrx m_levelManager;
    mutable IceUtil::Mutex m_mutex;
    int m_count;
    std::string m_lobbyId;
};

typedef IceUtil::Handle<PrepareCallback> PrepareCallbackPtr;

} // namespace LevelServer

#endif
