// One player's session callback bridge as the level server calls it.
//
// The calls that change what the session service keeps of the player (lives, coins, and the
// record handed back when the player leaves the level) are counted until they are answered. The
// end of the player's level session is answered only once none is under way: the session service
// then holds all that the level gave the player, and a login that ended the player's older
// session reads the records after it (session/SessionManagerI.h). Counting is needed because the
// bridge's requests are dispatched by a pool of threads: a request sent earlier may be served
// after one sent later.
//
// Threads: the calls are made on the level's task-queue thread; the answers come on Ice threads.
#ifndef LEVELSERVER_LEVEL_SESSIONBRIDGE_H
#define LEVELSERVER_LEVEL_SESSIONBRIDGE_H

#include <eng/Handle>

#include <GameServer/Session.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace LevelServer {

class SessionBridge : public virtual EngObject {
public:
    // The proxy may be empty (a player without a session service): each call then raises
    // IceUtil::NullHandleException, as a call on the empty proxy does.
    explicit SessionBridge(const GameServer::SessionCallbackBridgePrx& proxy);

    const GameServer::SessionCallbackBridgePrx& getProxy() const { return m_proxy; }

    void adjustLives(int change);
    void addCoins(int amount);
    // The player's record as the level leaves it.
    void leaveLevel(const std::string& lobbyId, const std::string& record, bool completed);

    // Runs `settled` once no counted call is under way: at once when none is (true), or on the
    // thread of the last answer (false).
    bool whenSettled(const std::function<void()>& settled);

    // Used by the answers.
    void answered();

private:
    // Counts the call that `send` makes; a call that cannot be sent counts for nothing.
    void counted(const std::function<void(const Ice::CallbackPtr&)>& send);

    const GameServer::SessionCallbackBridgePrx m_proxy;
    std::mutex m_mutex;
    int m_underWay = 0;
    std::vector<std::function<void()> > m_settled;
};

} // namespace LevelServer

#endif
