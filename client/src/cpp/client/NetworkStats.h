// Whether the client is between levels as far as its network use goes: true from start-up and
// after a logout, false while a level loads its assets, true again once the level file is read.
// The client makes one and hands the same object to every session and level; they write the
// flag from their own threads, so it is read and written under the lock.
#ifndef GAMECLIENT_CLIENT_NETWORKSTATS_H
#define GAMECLIENT_CLIENT_NETWORKSTATS_H

#include <eng/Handle>

#include <IceUtil/Mutex.h>

namespace GameClient {

class NetworkStats : public virtual EngObject {
public:
    NetworkStats() : m_loading(true) {}

    bool isLoading() const {
        IceUtil::Mutex::Lock lock(m_mutex);
        return m_loading;
    }
    void setLoading(bool loading) {
        IceUtil::Mutex::Lock lock(m_mutex);
        m_loading = loading;
    }

private:
    mutable IceUtil::Mutex m_mutex;
    bool m_loading;
};
typedef eng::Handle<NetworkStats> NetworkStatsPtr;

} // namespace GameClient

#endif
