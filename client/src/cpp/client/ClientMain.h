// The program's main, as an object so that tests can run it in-process and look at what it
// brought up and took down:
//
//     int main(int argc, char* argv[]) { return GameClient::ClientMain(argc, argv).run(); }
//
// run, in this order: the quit-signal handlers; the local platform service (its warning hook,
// then start, over the per-user folder and the in-process server's records; a service that
// cannot start fails the start and run returns 1 at once); the asset communicator, handed to the
// engine's asset reader; then, guarded, the client is made (a client that cannot be made fails
// the start) and run; guarded again, it is shut down (only when it was made); it is released;
// "Client starting shutting down" is logged; the engine's shared objects and the asset reader
// are dropped; the asset communicator is destroyed and the platform service shut down. Each
// guard logs what escaped ("Exception\n<text>" or "Unknown exception") and makes the exit code
// 1; the teardown always runs. A window that could not be made gives 1 as well, without a
// shutdown.
//
// A failed start is told three ways: "The game cannot start: <reason>" at Error in the log (the
// settings' logging applied first when the client did not get that far), the plain line
// "Thornquill cannot start: <reason>" on standard error, without source paths or a stack, and
// the same reason in a message box of its own where a window can open.
#ifndef GAMECLIENT_CLIENT_CLIENTMAIN_H
#define GAMECLIENT_CLIENT_CLIENTMAIN_H

#include "client/Client.h"

#include <Ice/CommunicatorF.h>

#include <functional>
#include <memory>
#include <string>

namespace Platform {
class Service;
}

namespace GameClient {

class ClientMain {
public:
    ClientMain(int argc, char* argv[]);
    ~ClientMain();

    // The exit code: 0, or 1 when the platform service did not start or anything escaped the
    // client's construction, run or shutdown. Once per object.
    int run();

    // Handed to the client; tests set beforeStep.
    ClientServices clientServices;
    // How a failed start is shown besides standard error, with its reason; empty: the platform's
    // error message box, which waits for the player to close it. Tests record it instead.
    std::function<void(const std::string& reason)> showStartFailure;

    Platform::Service& platform() { return *m_platform; }
    // The asset reader's communicator while run holds it; empty before and after.
    const Ice::CommunicatorPtr& assetCommunicator() const { return m_communicator; }

private:
    ClientMain(const ClientMain&) = delete;
    ClientMain& operator=(const ClientMain&) = delete;

    // False with the reason when the service cannot start.
    bool startPlatform(std::string& reason);
    void reportStartFailure(const std::string& reason);

    int m_argc;
    char** m_argv;
    std::unique_ptr<Platform::Service> m_platform;
    Ice::CommunicatorPtr m_communicator;
    // While the platform service starts: its warnings are kept for the client to log again.
    bool m_platformStarting = false;
};

} // namespace GameClient

#endif
