#include "client/Client.h"
#include "client/ClientMain.h"

#include "audio/AudioManager.h"
#include "cgo/MaterialCGO.h"

#include "client/GameWindow.h"
#include "client/GameWindowWin32.h"
#include "client/IceBridge.h"
#include "client/NetworkStats.h"
#include "client/PersonaRegistry.h"
#include "client/QuitSignal.h"
#include "client/post/PostEffectRenderer.h"
#include "platform/PlatformService.h"
#include "lua/ScriptingManager.h"
#include "resource/RenderingType.h"
#include "resource/ResourceLoader.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceLocation.h"
#include "resource/ResourceManager.h"
#include "util/AssetCache.h"
#include "util/Configuration.h"
#include "util/GameTask.h"
#include "util/GameTaskExecutor.h"
#include "util/Utils.h"

#include <eng/EngineInit>
#include <eng/File>
#include <eng/IO>
#include <eng/Logger>
#include <eng/ResourceLocatorTool>

#include <Ice/Communicator.h>
#include <Ice/Properties.h>
#include <IceUtil/Time.h>

#include <exception>

namespace GameClient {

namespace {

eng::Logger logger(LoggerNames::Client, __FILE__);

// The client's Ice and logging settings; each wins over the command line.
const char* const ICE_SETTINGS[][2] = {
    {"Ice.Override.CloseTimeout", "30000"},
    {"Ice.Override.ConnectTimeout", "30000"},
    {"Ice.Trace.Network", "0"},
    {"Ice.Trace.Protocol", "0"},
    {"Ice.MessageSizeMax", "4096"},
    {"Ice.Warn.Connections", "1"},
    {"Ice.NullHandleAbort", "0"},
    {"Ice.PrintStackTraces", "1"},
    {"log4j.logger", "WARN"},
    {"log4j.appender.A", "FileAppender"},
    {"log4j.appender.A.MaxBackupIndex", "1"},
    {"log4j.logger.com.zeroc.ice", "ALL"},
};

const char* const LOG_FILE_KEY = "log4j.appender.A.File";
const char* const LOG_FILE_NAME = "tqv.log";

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

std::string WindowCreationException::typeName() const {
    return "GameClient::WindowCreationException";
}

Ice::InitializationData makeClientInitializationData(int& argc, char* argv[]) {
    Ice::InitializationData data;
    data.logger = new LoggerI();
    data.properties = Ice::createProperties(argc, argv);
    for (const auto& setting : ICE_SETTINGS) data.properties->setProperty(setting[0], setting[1]);
    data.properties->setProperty(LOG_FILE_KEY, eng::simplifyPath(getUserDataPath()) + "/" + LOG_FILE_NAME);
    return data;
}

Client::Client(int& argc, char* argv[], const ClientServices& clientServices)
    : services(clientServices), production(false), online(false), returnToLogin(false) {
    try {
        build(argc, argv);
    } catch (...) {
        // No destructor runs for a client that was never made: a worker thread already started
        // must not outlive it.
        if (executor) executor->destroy();
        throw;
    }
}

void Client::build(int& argc, char* argv[]) {
    step("networkStats");
    networkStats = new NetworkStats();

    step("iceProperties");
    initData = makeClientInitializationData(argc, argv);

    step("personaRegistry");
    personaRegistry = new PersonaRegistry();

    // The platform services object (identity, friends, presence, voice) is made here over main's
    // platform service by the connection's issue.

    step("configuration");
    configuration = new Configuration(initData.properties);
    // The audio meta data ("audio.xml", zip or not by "staticCache") joins here with the audio.

    // The configuration reads into a property set of its own, so these normally stand; they are
    // put back should anything have emptied them.
    const Ice::PropertiesPtr properties = initData.properties;
    if (properties->getProperty("Ice.Override.ConnectTimeout").empty())
        properties->setProperty("Ice.Override.ConnectTimeout", "30000");
    if (properties->getProperty("Ice.Override.CloseTimeout").empty())
        properties->setProperty("Ice.Override.CloseTimeout", "30000");

    production = configuration->isProduction();
    online = false;
    returnToLogin = true;

    ENG_LOG_OUTPUT(logger, "Client starting up");

    step("assetCache");
    ResourceLocation::registerDirectoryLocators();
    assetCache = createAssetCache();
    ResourceLocation::registerAssetCacheLocators(assetCache);

    // The font library ("fonts.xml") is made here by the GUI issue.

    step("window");
    createWindow();

    step("gui");
    // The GUI renderer's material type is built here, before createGui, by the GUI issue.
    window->createGui();
    // "audio.xml" is read into the audio meta data here, through the asset cache.

    step("executor");
    executor = new GameTaskExecutor();
    executor->start();

    step("dispatcher");
    initData.dispatcher = new DispatcherI(window->getMainQueue());
    // The session factory is made here with the initialisation data and the session callback,
    // its timeout from "timeout.session"; in production it then gets the certificate
    // authority's settings. Both come with the connection.

    // The UI style and the material game objects are loaded here, and the material types of the
    // menus, the HUD panels and the UI are built before the post effects'.
    step("materialTypes");
    MaterialCGO::initialize(window.get());
    PostEffectRenderer::loadBlurShaders();
    PostEffectRenderer::loadBloomShader();
    PostEffectRenderer::loadFXAAShaders();
    PostEffectRenderer::loadSSAOShader();

    step("resourceManager");
    createResourceManager();
    // The menus' GUI scene with its menu hub and the callback that keeps the session alive on
    // every input join here. Until then the window shows its empty scene.
}

void Client::createResourceManager() {
    ResourceServices resourceServices;
    resourceServices.window = window.get();
    resourceServices.mainQueue = window->getMainQueue();
    resourceServices.audioManager = window->getAudioManager();
    resourceServices.configuration = configuration;
    resourceServices.definitions = new ScriptingManager();
    resourceServices.precompileShaders = &MaterialCGO::precompileShaders;
    // The font library is handed in here once it exists.
    resourceManager = new ResourceManager(resourceServices);
}

void Client::startPreload() {
    preloadBucket = resourceManager->createPreloadBucket();
    executor->execute(new GameTaskImplWithParam1<Client, Client, ResourceLoaderBucketPtr, const ResourceLoaderBucketPtr&>(
        this, &Client::fillPreload, preloadBucket));
}

void Client::fillPreload(bool cancelled, const ResourceLoaderBucketPtr& bucket) {
    // Cancelled: the executor stopped at shutdown before the preload began.
    if (cancelled) return;
    resourceManager->preload(bucket);
    window->getMainQueue()->enqueue(new GameTaskImplWithParam1<Client, Client, ResourceLoaderBucketPtr, const ResourceLoaderBucketPtr&>(
        this, &Client::processPreload, bucket));
}

void Client::processPreload(bool cancelled, const ResourceLoaderBucketPtr& bucket) {
    if (cancelled) return;
    bucket->process(false);
    if (!configuration->isPreload()) preloadBucket = nullptr;
    // The menu hub is told here that preloading has been set up, once it exists.
}

bool Client::isPreloadDone() {
    if (!configuration->isPreload() || !preloadBucket) return true;
    if (preloadBucket->getState() != ResourceLoaderBucket::Finished) return false;
    preloadBucket = nullptr;
    return true;
}

void Client::createWindow() {
    try {
        GameWindowServices windowServices;
        windowServices.configuration = configuration;
        windowServices.platform = services.platform;
        window = new GameWindowWin32(this, windowServices);
        window->open();
    } catch (const eng::Exception& e) {
        ENG_LOG_ERROR(logger, "Exception during creation of window: %s", e);
        window = nullptr;
        throw WindowCreationException(__FILE__, __LINE__, e.message());
    }
}

Client::~Client() {
    ENG_LOG_DEBUG(logger, "~Client");
    // The platform services object is deleted here first once it exists.
    initData = Ice::InitializationData();
    // Stopped by shutdown normally; not when shutdown failed before it got there.
    if (executor) executor->destroy();
    preloadBucket = nullptr;
    resourceManager = nullptr;
    // The locators registered at construction read through the asset cache, which goes now.
    eng::ResourceLocatorTool::clear();
    assetCache = nullptr;
    configuration = nullptr;
    window = nullptr;
    personaRegistry = nullptr;
    networkStats = nullptr;
    executor = nullptr;
}

void Client::step(const char* name) const {
    if (services.beforeStep) services.beforeStep(name);
}

void Client::run() {
    GameWindow& frames = *window;
    while (!frames.isQuit()) {
        if (quitSignalled()) {
            frames.setQuit();
            break;
        }
        frames.tick();
    }
}

void Client::shutdown() {
    // The session logs out here (or is destroyed), and frames run until it has ended; then the
    // preload bucket is shut down. Both come with the session and the resource manager.

    step("shutdown.preload");
    if (preloadBucket) {
        preloadBucket->shutdown();
        preloadBucket = nullptr;
    }

    step("shutdown.executor");
    if (executor) executor->destroy();

    step("shutdown.resources");
    if (resourceManager) {
        resourceManager->getLoader()->clearAll();
        resourceManager = nullptr;
    }
    // The session helper is destroyed here; it comes with the connection.

    step("shutdown.window");
    if (window) {
        window->close();
        window = nullptr;
    }

    step("shutdown.configuration");
    if (configuration) {
        configuration->clearRunStatus();
        configuration->save();
        configuration = nullptr;
    }
    // The UI style's shared resources are released here with the GUI.
}

void Client::setExpiry(const std::string& key, int64_t seconds) {
    expiries[key] = IceUtil::Time::now().toSeconds() + seconds;
}

GameContract::PurchaseInfoPtr Client::getPurchaseInfo(const std::string& productName) const {
    for (const GameContract::PurchaseInfoPtr& info : purchaseInfos) {
        if (info && info->id == productName) return info;
    }
    return GameContract::PurchaseInfoPtr();
}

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

    // The shared default bounding box holds engine objects: it goes before the engine's statics.
    RenderingType::releaseBoundingBoxPrototype();
    eng::shutdownEngine();
    eng::shutdownAssetReader();

    m_communicator->destroy();
    m_platform->shutdown();
    m_communicator = nullptr;
    return exitCode;
}

} // namespace GameClient
