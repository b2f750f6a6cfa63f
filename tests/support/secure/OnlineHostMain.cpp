// The online server host that the game's two-player runs stand on, as a program of its own:
// the session and level servers in one process behind glacier2router over SSL on 127.0.0.1 at
// the port given (4064, the game's default, when none is; 0: a free one), admitting two players
// whose platform tickets the local platform service verifies through the ticket folder that
// THQ_TICKET_FOLDER names for every process of the run.
//
//     THQ_TICKET_FOLDER=<folder> thq_online_host <host folder> [<port>]
//
// In the host folder it keeps the server's per-user data ("user/"), its platform identity
// ("platform/"), the router's log ("router.log"), the authority a client trusts
// ("authority.pem") and an unrelated one ("other-authority.pem"). The level server's random
// draws start from one fixed seed, printed first. It prints "online host ready on port <port>"
// once the router listens, runs until SIGTERM or SIGINT, then prints each refused login as
// "refused <user id>: <reason>" and exits 0 (1 when it could not start).
#include "platform/PlatformService.h"
#include "support/AssetSupport.h"
#include "support/secure/SecureRouter.h"
#include "util/Utils.h"

#include <eng/Random>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <pthread.h>
#include <sys/stat.h>

namespace {

const char* const TICKET_FOLDER_VARIABLE = "THQ_TICKET_FOLDER";
const uint64_t HOST_SEED = 7;
const int DEFAULT_PORT = 4064;

int run(const std::string& folder, const std::string& tickets, int port) {
    ::mkdir(folder.c_str(), 0700);
    // The server keeps its records under the host's own per-user folder.
    ::setenv("LOCALAPPDATA", (folder + "/user").c_str(), 1);

    // The level server reads its assets through the process's asset reader, which the client's
    // main sets up for the in-process server; this program is that process here.
    testsupport::AssetReaderScope assetReader;

    Platform::Service platform;
    platform.setWarningHook([](int severity, const std::string& text) {
        if (severity != 0) std::fprintf(stderr, "platform: %s\n", text.c_str());
    });
    Platform::Settings settings;
    settings.folder = folder + "/platform";
    settings.ticketFolder = tickets;
    platform.start(settings);

    // One seed for the level server's random draws in every run, so that a run's scene (where
    // the second hero enters beside the first) is the same each time.
    LevelServer::sharedRandom().setSeed(HOST_SEED);
    std::printf("level random seed %llu\n", static_cast<unsigned long long>(HOST_SEED));

    testsupport::SecureRouterHost::Options options;
    options.ownUserFolder = false;
    options.port = port;
    options.maxPlayers = 2;
    options.sessionTimeoutSeconds = 10;
    options.routerLogFile = folder + "/router.log";
    testsupport::SecureRouterHost host(platform, options);
    if (!host.ready()) {
        std::fprintf(stderr, "the router did not start:\n%s\n", host.output().c_str());
        return 1;
    }
    host.writeAuthority(folder + "/authority.pem");
    host.writeOtherAuthority(folder + "/other-authority.pem");
    std::printf("online host ready on port %d\n", host.port());
    std::fflush(stdout);

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    int signal = 0;
    sigwait(&stop, &signal);

    for (const std::string& refusal : host.refusals()) std::printf("refused %s\n", refusal.c_str());
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Blocked before any thread starts, so that every thread leaves them to sigwait.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    const char* tickets = std::getenv(TICKET_FOLDER_VARIABLE);
    char* end = nullptr;
    const long port = argc == 3 ? std::strtol(argv[2], &end, 10) : DEFAULT_PORT;
    if (argc < 2 || argc > 3 || !tickets || !*tickets || (end && *end) || port < 0 || port > 65535) {
        std::fprintf(stderr, "usage: %s=<ticket folder> %s <host folder> [<port>]\n", TICKET_FOLDER_VARIABLE,
                     argc > 0 ? argv[0] : "thq_online_host");
        return 1;
    }
    try {
        return run(argv[1], tickets, static_cast<int>(port));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the online host failed: %s\n", e.what());
    }
    return 1;
}
