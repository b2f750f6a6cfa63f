// The in-process server started as the client starts it: its own per-user data folder
// (LOCALAPPDATA set to a temporary folder), the client's property set and Ice logger, the content
// archive the build packs from content/server, and the local login of one or more players. As the
// client's start-up does, the fixture reads assets through a communicator of the client's. The
// server is stopped when the fixture goes.
#ifndef THQ_TESTS_CLIENT_SERVER_HOSTFIXTURE_H
#define THQ_TESTS_CLIENT_SERVER_HOSTFIXTURE_H

#include "server/CollocatedServer.h"

#include "support/TempDir.h"

#include <eng/IO>

#include <Ice/Ice.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace hosttest {

// The player every test logs in as, and its secret for this run.
const char* const USER = "s:42";

inline const std::string& secret() {
    static const std::string value = SessionServer::LocalLogin::newSecret();
    return value;
}

class Host {
public:
    Host() : m_localAppData("LOCALAPPDATA", m_dir.path()), m_client(Ice::initialize()) {
        eng::initAssetReader(m_client);
    }
    ~Host() {
        LevelServer::stopCollocatedServer();
        eng::shutdownAssetReader();
        m_client->destroy();
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Starts on `port` (0: a free one) for the given players; returns the bound port.
    int start(int port = 0, const std::vector<std::pair<std::string, std::string> >& users = {{USER, secret()}}) {
        LevelServer::CollocatedServerOptions options;
        for (const auto& user : users) options.login.allow(user.first, user.second);
        options.port = port;
        options.levelManagerServices = services;
        options.levelClock = levelClock;
        options.observer = observer;
        init.properties = Ice::createProperties();
        init.properties->setProperty("Ice.ACM.Client.Timeout", "0");
        init.properties->setProperty("Ice.ACM.Client.Close", "0");
        for (const auto& property : properties) init.properties->setProperty(property.first, property.second);
        LevelServer::startCollocatedServer(init, Ice::getProcessLogger(), archive, options);
        return LevelServer::collocatedServerPort();
    }
    void stop() { LevelServer::stopCollocatedServer(); }

    std::string databaseFolder() const { return m_dir.file("Brindlemoor/Thornquill/serverDB"); }
    const testsupport::TempDir& dir() const { return m_dir; }

    Ice::InitializationData init;
    // The content archive the server reads.
    std::string archive = THQ_CONTENT_ARCHIVE;
    // Further settings of the server's property set.
    std::map<std::string, std::string> properties;
    // Null: the server's own.
    eng::Handle<LevelServer::LevelManagerServices> services;
    // What the levels and lobbies measure time on; null: the monotonic clock.
    eng::Handle<eng::Clock> levelClock;
    // What the server's Ice runtime reports to (DispatchGate.h); null: nothing.
    Ice::Instrumentation::CommunicatorObserverPtr observer;

private:
    testsupport::TempDir m_dir;
    testsupport::ScopedEnv m_localAppData;
    Ice::CommunicatorPtr m_client;
};

} // namespace hosttest

#endif
