// The online server host of the client's tests, as production stands: the in-process session and
// level servers (started on a free port, admitting no direct login) behind Debian's glacier2router
// as "ProdGlacier2" over SSL on a free port of 127.0.0.1, whose permissions verifier asks the local platform
// service to verify the login ticket ("s:<id>" with the ticket in hex) and whose session manager
// creates sessions through the session server's own manager. The router's certificate names
// "localhost" and 127.0.0.1 and is signed by a certificate authority made for the run; a second,
// unrelated authority is there for the "wrong authority" case.
//
//     Platform::Service platform;  platform.start(settings);
//     testsupport::SecureRouterHost host(platform);
//     ASSERT_TRUE(host.ready()) << host.output();
//     host.writeAuthority("<resources>/prodca_cert.pem");      // the client's trusted authority
//     ... client logs in at "127.0.0.1" (or "localhost"), port host.port(), router "ProdGlacier2/router"
//
// The router takes a port the host finds free (another one when it was taken in the meantime),
// so that hosts of several tests, or a game's own, never meet on one. The host starts the
// in-process server (LevelServer::startCollocatedServer): nothing else in the test process may
// run one while it lives. With `ownUserFolder` (the default) LOCALAPPDATA points to a temporary
// folder of the host's own while it lives, so the server's database stays there; a test that
// sets the per-user folder itself passes false.
#ifndef THQ_TEST_SUPPORT_SECURE_SECUREROUTER_H
#define THQ_TEST_SUPPORT_SECURE_SECUREROUTER_H

#include "support/RouterProcess.h"
#include "support/TempDir.h"
#include "support/secure/TestCertificates.h"

#include <Ice/Ice.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace Platform {
class Service;
}

namespace testsupport {

class SecureRouterHost {
public:
    struct Options {
        // The router's port; 0: a free one, chosen by the host.
        int port = 0;
        std::string instanceName = "ProdGlacier2";
        int sessionTimeoutSeconds = 4;
        bool ownUserFolder = true;
        // Players the host admits (distinct accounts with a session at once); 0: any number.
        int maxPlayers = 0;
        // Where the router logs (its session and connection traces); empty: its standard output.
        std::string routerLogFile;
        std::chrono::milliseconds readyWithin = std::chrono::seconds(15);
    };

    // Starts everything; ready() tells whether the router came up. The platform service must be
    // started and outlive the host.
    explicit SecureRouterHost(Platform::Service& platform);
    SecureRouterHost(Platform::Service& platform, const Options& options);
    // Stops the router, then the server.
    ~SecureRouterHost();
    SecureRouterHost(const SecureRouterHost&) = delete;
    SecureRouterHost& operator=(const SecureRouterHost&) = delete;

    bool ready() const;
    // The port the router listens on (once ready).
    int port() const { return m_port; }
    // What the router printed, for a failed start's message.
    std::string output() const;
    const Options& options() const { return m_options; }

    // The PEM certificate of the authority that signed the router's certificate, and of one
    // that did not; written on request wherever the client looks for its authority.
    const std::string& authorityFile() const { return m_authorityFile; }
    const std::string& otherAuthorityFile() const { return m_otherAuthorityFile; }
    void writeAuthority(const std::string& path) const;
    void writeOtherAuthority(const std::string& path) const;

    // Logins the verifier has refused so far, with their reasons ("<user id>: <reason>").
    std::vector<std::string> refusals() const;

private:
    struct Backend;

    void start(Platform::Service& platform);
    void startRouter();
    bool portTaken() const;

    const Options m_options;
    TempDir m_dir;
    std::unique_ptr<ScopedEnv> m_userFolder;
    CertificateAuthority m_authority;
    CertificateAuthority m_otherAuthority;
    std::string m_authorityFile;
    std::string m_otherAuthorityFile;
    std::unique_ptr<Backend> m_backend;
    std::unique_ptr<RouterProcess> m_router;
    int m_port = 0;
};

// The client-side IceSSL settings of a verified login that trusts `authorityFile`: the plug-in,
// "IceSSL.CAs", "IceSSL.VerifyPeer" 1 and "IceSSL.CheckCertName" 1.
void setVerifiedSslProperties(const Ice::PropertiesPtr& properties, const std::string& authorityFile);

} // namespace testsupport

#endif
