/*
 * Puts a Glacier2 router process in front of the in-process server and answers the router's two
 * callbacks from the test process. The host writes certificates, starts the server, adds a
 * verifier and a session manager to an adapter on the server's communicator, and passes their
 * proxies to the router in its configuration. A login reaches checkPermissions first and, once
 * admitted, create. Both servants are called on Ice's threads, so a mutex guards the list or map
 * each one keeps. The backend has to listen before the router starts and may go only after the
 * router has gone.
 */
#include "support/secure/SecureRouter.h"

#include "platform/PlatformService.h"
#include "server/CollocatedServer.h"
#include "server/SSInstance.h"
#include "util/HexString.h"

#include <GameServer/Session.h>
#include <Glacier2/PermissionsVerifier.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>

namespace testsupport {

namespace {

// "s:" and 1 to 20 digits that fit 64 bits.
bool parseAccountId(const std::string& userId, Platform::UserId& id) {
    if (userId.size() < 3 || userId.size() > 22 || userId.compare(0, 2, "s:") != 0) return false;
    // strtoull alone would skip leading blanks, accept a sign and stop at the first other
    // character, so "s:-1" and "s:12x" would pass. After this loop there is nothing but digits
    // left for it.
    for (size_t i = 2; i < userId.size(); ++i)
        if (userId[i] < '0' || userId[i] > '9') return false;
    // strtoull sets errno on overflow but never clears it, so an old ERANGE would refuse a good
    // id. Twenty digits can still overflow: 18446744073709551615 fits, 18446744073709551616 does
    // not.
    errno = 0;
    const unsigned long long value = std::strtoull(userId.c_str() + 2, nullptr, 10);
    if (errno == ERANGE) return false;
    id = static_cast<Platform::UserId>(value);
    return true;
}

// Admits a user whose password is a ticket of the local platform service for that user, in hex.
class TicketVerifier : public Glacier2::PermissionsVerifier {
public:
    explicit TicketVerifier(Platform::Service& platform) : m_platform(platform) {}

    // Returning false refuses the login, and Glacier2 passes `reason` on to the client. A ticket
    // of the wrong length and one the platform service rejects give the same reason, so refusals()
    // does not tell them apart.
    bool checkPermissions(const std::string& userId, const std::string& password, std::string& reason,
                          const Ice::Current&) const override {
        Platform::UserId id = 0;
        if (!parseAccountId(userId, id)) {
            reason = "unknown account";
        } else if (password.size() != 2 * Platform::TICKET_SIZE) {
            reason = "the login ticket is not valid";
        } else {
            const std::vector<unsigned char> bytes = GameClient::hexToBytes(password);
            if (m_platform.verifyTicket(id, bytes.data(), bytes.size())) return true;
            reason = "the login ticket is not valid";
        }
        // Taken only after the platform service has answered, so a slow verification does not hold
        // up other logins or refusals().
        std::lock_guard<std::mutex> lock(m_mutex);
        // The user id comes from the client and can be of any length; at most 64 characters of it
        // are kept.
        m_refusals.push_back(userId.substr(0, 64) + ": " + reason);
        return false;
    }

    // Returns a copy: the lock ends with the call, and a reference could change under the reader
    // when another login is refused.
    std::vector<std::string> refusals() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_refusals;
    }

private:
    Platform::Service& m_platform;
    mutable std::mutex m_mutex;
    mutable std::vector<std::string> m_refusals;
};
typedef IceUtil::Handle<TicketVerifier> TicketVerifierPtr;

// The router's session manager: sessions are made by the session server's manager, as its own
// "Game/SessionManager" makes them for local play, for the user the verifier admitted.
// With a player limit, a new account beyond it is refused while the others keep their sessions
// (a session the router dropped frees its place once the server has let it go).
class RouterSessionManager : public GameServer::SessionManager {
public:
    explicit RouterSessionManager(int maxPlayers) : m_maxPlayers(maxPlayers) {}

    Glacier2::SessionPrx create(const std::string& userId, const Glacier2::SessionControlPrx&,
                                const Ice::Current& current) override {
        // Looked up at each login, not kept from construction, so a server that has stopped gives
        // a refusal the client can read. The handles hold both objects until the call ends.
        const eng::Handle<SessionServer::SessionManagerImpl> manager = LevelServer::collocatedSessionManager();
        const eng::Handle<SessionServer::SSInstance> instance = LevelServer::collocatedSessionServer();
        if (!manager || !instance) throw Glacier2::CannotCreateSessionException("the server is not running");
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // An account already in the map skips the limit, because its new session replaces the
            // old entry and adds none. With a limit of 2 and entries for A and B, A may log in
            // again, while C is refused unless a ping shows that the session of A or B is gone.
            if (m_maxPlayers > 0 && !m_players.count(userId)) {
                // Ended sessions are cleared only here, when a new account asks for a place; until
                // then the map may still list them. erase returns the next element, so the loop
                // advances by itself only past living sessions.
                for (auto it = m_players.begin(); it != m_players.end();) {
                    if (alive(it->second))
                        ++it;
                    else
                        it = m_players.erase(it);
                }
                if (static_cast<int>(m_players.size()) >= m_maxPlayers)
                    throw Glacier2::CannotCreateSessionException("the server is full");
            }
        }
        // The info is a null handle when the call has no connection or the connection is not an IP
        // one.
        const Ice::IPConnectionInfoPtr info =
            current.con ? Ice::IPConnectionInfoPtr::dynamicCast(current.con->getInfo()) : Ice::IPConnectionInfoPtr();
        // Every player comes on the router's one connection; their callbacks carry the router's
        // category of each, so a player's older session elsewhere is told that it was ended.
        const Glacier2::SessionPrx session =
            manager->login(userId, false, Glacier2::IdentitySetPrx(), info, current.con, false);
        // Recorded only once login has returned, so a login that throws takes no place. Without a
        // limit the map stays empty.
        if (m_maxPlayers > 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_players[userId] = session;
        }
        return session;
    }

private:
    // Asks the session object itself. Any Ice exception counts as gone, whether the object no
    // longer exists or cannot be reached.
    static bool alive(const Glacier2::SessionPrx& session) {
        try {
            session->ice_ping();
            return true;
        } catch (const Ice::Exception&) {
            return false;
        }
    }

    const int m_maxPlayers;
    std::mutex m_mutex;
    std::map<std::string, Glacier2::SessionPrx> m_players;
};

// Adds no quotation marks: the result is the text form that Ice parses back into a proxy,
// endpoints included, and it stands in router.cfg as it is.
std::string quoted(const Ice::ObjectPrx& proxy) { return proxy->ice_toString(); }

} // namespace

struct SecureRouterHost::Backend {
    // The adapter belongs to the server's communicator, so it is destroyed before the server
    // stops. It is null when the start failed before it was made; the server is stopped even then.
    // Exceptions are swallowed because one that left a destructor would end the process.
    ~Backend() {
        if (adapter) {
            try {
                adapter->destroy();
            } catch (const std::exception&) {
            }
        }
        LevelServer::stopCollocatedServer();
    }

    Ice::ObjectAdapterPtr adapter;
    TicketVerifierPtr verifier;
    Ice::ObjectPrx verifierProxy;
    Ice::ObjectPrx sessionManagerProxy;
};

SecureRouterHost::SecureRouterHost(Platform::Service& platform) : SecureRouterHost(platform, Options()) {}

// When start() throws, the destructor's body does not run, but the members are destroyed in
// reverse order of declaration. That gives the same order: router, backend, user folder.
SecureRouterHost::SecureRouterHost(Platform::Service& platform, const Options& options)
    : m_options(options), m_authority("Thornquill Test Authority"), m_otherAuthority("Unrelated Test Authority") {
    start(platform);
}

SecureRouterHost::~SecureRouterHost() {
    // The router goes first, since it calls the backend's servants. LOCALAPPDATA is restored last,
    // so the server still sees the temporary folder while it stops.
    m_router.reset();
    m_backend.reset();
    m_userFolder.reset();
}

void SecureRouterHost::start(Platform::Service& platform) {
    if (m_options.ownUserFolder) m_userFolder.reset(new ScopedEnv("LOCALAPPDATA", m_dir.file("user")));

    m_authorityFile = m_dir.file("authority.pem");
    m_otherAuthorityFile = m_dir.file("other-authority.pem");
    m_authority.writeCertificate(m_authorityFile);
    m_otherAuthority.writeCertificate(m_otherAuthorityFile);
    // startRouter() names these two files and authority.pem relative to IceSSL.DefaultDir, so the
    // names here and there must agree.
    m_authority.issueServerCertificate("localhost", m_dir.file("router_cert.pem"), m_dir.file("router_key.pem"));

    // The server, admitting no direct login: players come in through the router only.
    m_backend.reset(new Backend());
    LevelServer::CollocatedServerOptions serverOptions;
    serverOptions.port = 0;
    Ice::InitializationData init;
    init.properties = Ice::createProperties();
    // These two settings turn off Ice's active connection management for outgoing connections, so
    // that idle ones are not closed.
    init.properties->setProperty("Ice.ACM.Client.Timeout", "0");
    init.properties->setProperty("Ice.ACM.Client.Close", "0");
    // createObjectAdapter("RouterBackend") finds this property by the adapter's name. Without a
    // port in it the system picks one, and the proxies returned by add() carry that port.
    init.properties->setProperty("RouterBackend.Endpoints", "tcp -h 127.0.0.1");
    LevelServer::startCollocatedServer(init, Ice::getProcessLogger(), THQ_CONTENT_ARCHIVE, serverOptions);

    Ice::CommunicatorPtr server = LevelServer::collocatedServerCommunicator();
    m_backend->adapter = server->createObjectAdapter("RouterBackend");
    m_backend->verifier = new TicketVerifier(platform);
    m_backend->verifierProxy = m_backend->adapter->add(m_backend->verifier, Ice::stringToIdentity("router/verifier"));
    m_backend->sessionManagerProxy =
        m_backend->adapter->add(new RouterSessionManager(m_options.maxPlayers), Ice::stringToIdentity("router/sessions"));
    // Activated after both servants are in place, so no request can arrive and find its object
    // missing.
    m_backend->adapter->activate();

    startRouter();
}

void SecureRouterHost::startRouter() {
    // A free port may be taken by another program before the router binds it: then another.
    const int attempts = m_options.port == 0 ? 5 : 1;
    // Another attempt is made only when the port was taken. After any other failure, or the last
    // attempt, the router object stays in m_router and nothing is thrown, so ready() and output()
    // can report it.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        m_port = m_options.port != 0 ? m_options.port : freeLoopbackPort();
        std::string config;
        config += "Glacier2.InstanceName=" + m_options.instanceName + "\n";
        config += "Glacier2.Client.Endpoints=ssl -h 127.0.0.1 -p " + std::to_string(m_port) + "\n";
        config += "Glacier2.Server.Endpoints=tcp -h 127.0.0.1\n";
        config += "Glacier2.PermissionsVerifier=" + quoted(m_backend->verifierProxy) + "\n";
        config += "Glacier2.SessionManager=" + quoted(m_backend->sessionManagerProxy) + "\n";
        config += "Glacier2.SessionTimeout=" + std::to_string(m_options.sessionTimeoutSeconds) + "\n";
        config += "Ice.Plugin.IceSSL=IceSSL:createIceSSL\n";
        config += "IceSSL.DefaultDir=" + m_dir.path() + "\n";
        config += "IceSSL.CertFile=router_cert.pem\n";
        config += "IceSSL.KeyFile=router_key.pem\n";
        config += "IceSSL.CAs=authority.pem\n";
        // Clients show no certificate of their own; they verify the router's.
        config += "IceSSL.VerifyPeer=0\n";
        config += "Ice.PrintAdapterReady=1\n";
        config += "Ice.Warn.Connections=0\n";
        if (!m_options.routerLogFile.empty()) {
            config += "Ice.LogFile=" + m_options.routerLogFile + "\n";
            config += "Glacier2.Trace.Session=1\n";
            config += "Glacier2.Client.Trace.Request=1\n";
            config += "Ice.Trace.Network=1\n";
        }
        const std::string path = m_dir.write("router.cfg", config);
        // Destroys the router of a failed attempt first; the next line alone would construct the
        // new one while the old one still existed.
        m_router.reset();
        m_router.reset(new RouterProcess(path, m_options.readyWithin));
        if (m_router->ready() || !portTaken()) return;
    }
}

bool SecureRouterHost::portTaken() const {
    // The router says so on its output, or in its log file when it has one.
    std::string said = m_router ? m_router->output() : std::string();
    if (!m_options.routerLogFile.empty()) {
        std::ifstream log(m_options.routerLogFile, std::ios::binary);
        // A log file that cannot be opened adds nothing, and the router's output alone decides.
        said.append(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
    }
    return said.find("Address already in use") != std::string::npos;
}

bool SecureRouterHost::ready() const { return m_router && m_router->ready(); }

std::string SecureRouterHost::output() const {
    return std::string(glacier2RouterProgram()) + " on port " + std::to_string(m_port) + ":\n" +
           (m_router ? m_router->output() : std::string());
}

namespace {

void copyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    // Inserting a stream buffer sets the fail bit when no character was copied, so a missing or
    // empty source also ends in the exception below.
    out << in.rdbuf();
    if (!out) throw std::runtime_error("cannot write " + to);
}

} // namespace

void SecureRouterHost::writeAuthority(const std::string& path) const { copyFile(m_authorityFile, path); }

void SecureRouterHost::writeOtherAuthority(const std::string& path) const { copyFile(m_otherAuthorityFile, path); }

std::vector<std::string> SecureRouterHost::refusals() const {
    return m_backend && m_backend->verifier ? m_backend->verifier->refusals() : std::vector<std::string>();
}

void setVerifiedSslProperties(const Ice::PropertiesPtr& properties, const std::string& authorityFile) {
    // Has to be set before the communicator is created, because Ice loads its plug-ins while it
    // initializes one.
    properties->setProperty("Ice.Plugin.IceSSL", "IceSSL:createIceSSL");
    properties->setProperty("IceSSL.CAs", authorityFile);
    properties->setProperty("IceSSL.VerifyPeer", "1");
    properties->setProperty("IceSSL.CheckCertName", "1");
}

} // namespace testsupport
