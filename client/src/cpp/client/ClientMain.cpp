#include "client/ClientMain.h"

#include "client/QuitSignal.h"
#include "platform/PlatformService.h"
#include "util/Utils.h"

#include <eng/EngineInit>
#include <eng/IO>
#include <eng/Logger>

#include <Ice/Communicator.h>
#include <Ice/Initialize.h>

#include <exception>

namespace GameClient {

namespace {

eng::Logger logger(LoggerNames::Client, __FILE__);

// Runs one guarded step of main; what escapes it is logged and makes the exit code 1.
template <class Step>
void guarded(int& exitCode, Step step) {
    try {
        step();
    } catch (const WindowCreationException&) {
        // Logged where the window failed; the program ends without a shutdown.
        exitCode = 1;
    } catch (const eng::Exception& e) {
        ENG_LOG_ERROR(logger, "Exception\n%s", e);
        exitCode = 1;
    } catch (const std::exception& e) {
        ENG_LOG_ERROR(logger, "Exception\n%s", e.what());
        exitCode = 1;
    } catch (...) {
        ENG_LOG_ERROR(logger, "Unknown exception");
        exitCode = 1;
    }
}

} // namespace

ClientMain::ClientMain(int argc, char* argv[]) : m_argc(argc), m_argv(argv), m_platform(new Platform::Service()) {}

ClientMain::~ClientMain() {}

bool ClientMain::startPlatform() {
    // The platform's own warnings, in its words: information at Debug, the rest at Warn.
    m_platform->setWarningHook([](int severity, const std::string& text) {
        if (severity == 0)
            ENG_LOG_DEBUG(logger, "%s", text);
        else
            ENG_LOG_WARN(logger, "%s", text);
    });
    try {
        Platform::Settings settings;
        settings.folder = getUserDataPath();
        m_platform->start(settings);
        return true;
    } catch (const eng::Exception& e) {
        ENG_LOG_ERROR(logger, "The platform service could not start:\n%s", e);
    } catch (const std::exception& e) {
        ENG_LOG_ERROR(logger, "The platform service could not start: %s", e.what());
    }
    return false;
}

int ClientMain::run() {
    installQuitSignalHandlers();
    // Until the configuration sets up logging, lines go to standard error.
    eng::createAppenders();

    if (!startPlatform()) return 1;

    int exitCode = 0;
    // Default initialisation data: this communicator only reads assets.
    m_communicator = Ice::initialize(Ice::InitializationData(), ICE_INT_VERSION);
    eng::initAssetReader(m_communicator);

    ClientPtr client;
    guarded(exitCode, [&] {
        client = new Client(m_argc, m_argv, clientServices);
        client->run();
    });
    if (client) guarded(exitCode, [&] { client->shutdown(); });
    client = nullptr;

    ENG_LOG_OUTPUT(logger, "Client starting shutting down");

    // The resource subsystem's shared default bounding box is released here first once it exists.
    eng::shutdownEngine();
    eng::shutdownAssetReader();

    m_communicator->destroy();
    m_platform->shutdown();
    m_communicator = nullptr;
    return exitCode;
}

} // namespace GameClient
