#include "client/Client.h"
#include "client/ClientMain.h"

#include "audio/AudioManager.h"
#include "audio/AudioUtil.h"
#include "cgo/CreditsCGO.h"
#include "cgo/LevelCGO.h"
#include "cgo/MaterialCGO.h"
#include "cgo/fx/PromptCGO.h"

#include "client/GWENRenderer.h"
#include "client/GWENScene.h"
#include "client/GameWindow.h"
#include "client/GameWindowWin32.h"
#include "client/IceBridge.h"
#include "client/NetworkStats.h"
#include "client/PersonaRegistry.h"
#include "client/QuitSignal.h"
#include "client/SWVOIP.h"
#include "client/SessionInstance.h"
#include "client/post/PostEffectRenderer.h"
#include "client/uires/UIResources.h"
#include "database/FolderLock.h"
#include "network/NetworkReply.h"
#include "network/SessionFactoryHelper.h"
#include "network/SessionHelper.h"
#include "panels/Friends.h"
#include "panels/LoginDialog.h"
#include "panels/LoginMenus.h"
#include "panels/MainMenu.h"
#include "contract/LobbyObserverI.h"
#include "panels/MenuPanel.h"
#include "panels/PlayMenus.h"
#include "panels/SubTexPanel.h"
#include "platform/GuiPlatform.h"
#include "platform/PlatformService.h"
#include "lua/ScriptingManager.h"
#include "resource/RenderingType.h"
#include "resource/ResourceLoader.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceLocation.h"
#include "resource/ResourceManager.h"
#include "server/CollocatedServer.h"
#include "session/ServerDatabaseFolder.h"
#include "ui/BossPortrait.h"
#include "ui/PlayerHUD.h"
#include "ui/ResurrectMinigame.h"
#include "ui/UIManager.h"
#include "ui/UIIcon.h"
#include "util/AssetCache.h"
#include "util/Configuration.h"
#include "util/GameTask.h"
#include "util/GameTaskExecutor.h"
#include "util/Utils.h"

#include <eng/EngineInit>
#include <eng/File>
#include <eng/Format>
#include <eng/IO>
#include <eng/Logger>
#include <eng/ResourceLocatorTool>
#include <eng/StringUtil>

#include <Gwen/Skins/TexturedBase.h>

#include <Glacier2/Session.h>
#include <Ice/Communicator.h>
#include <Ice/Initialize.h>
#include <Ice/LocalException.h>
#include <Ice/ObjectAdapter.h>
#include <Ice/Properties.h>
#include <IceUtil/Time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>

namespace GameClient {

namespace {

eng::Logger clientLogger(LoggerNames::Client, __FILE__);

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

// Where the client logs in: the production router over SSL, a typed host through its router
// over SSL, or the in-process server of local play over TCP.
const char* const ROUTER_NAME = "router";
const char* const PRODUCTION_ROUTER_CATEGORY = "ProdGlacier2";
const char* const LOCAL_ROUTER_CATEGORY = "Game.Glacier2";
const char* const LOCAL_HOST = "localhost";
// The certificate authority that an online login verifies its server with.
const char* const CA_FILE = "prodca_cert.pem";
// Names the folder where the platform service shares its tickets' hashes with local servers.
const char* const TICKET_FOLDER_VARIABLE = "THQ_TICKET_FOLDER";
const char* const CONTENT_ARCHIVE = "00000000";
const int CLIENT_VERSION = 81;
// How long shutdown lets a logout take, in seconds.
const int SHUTDOWN_WAIT = 10;
const char* const AVATAR_PREFIX = "avatar.";

const char* const COULD_NOT_CONNECT = "Could not connect to server!";
// The in-process server's port (the one argument; "localPort", 4063 unless set) is taken.
const char* const PORT_IN_USE =
    "The local server cannot start: its port %d is in use.\nIs another copy of the game running?";
// Another copy of the game runs a server over this player's records (database/FolderLock.h).
const char* const RECORDS_IN_USE = "Another copy of the game is using this player's saved progress.\n"
                                   "Play on in that copy, or close it and press SINGLE PLAYER again.";
// The records' lock cannot be taken although the folder can be written (the system's reason, the
// lock file): served without it, a second copy of the game could overwrite this one's saves.
const char* const RECORDS_NOT_LOCKABLE = "This player's saved progress cannot be locked: %s (%s).\n"
                                         "Unlocked, another copy of the game could overwrite its saves. "
                                         "Press SINGLE PLAYER again once that is mended.";
// No build ships a production authority: the file is there only where someone set an online host
// up for this copy (README, "Playing online"), so the message says that rather than "reinstall".
const char* const NO_CERTIFICATE_AUTHORITY =
    "No online server is set up for this copy of the game: it has no \"prodca_cert.pem\" to check one "
    "with. SINGLE PLAYER plays without one.";

// The title of the message that a failed start shows.
const char* const START_FAILURE_TITLE = "Thornquill cannot start";

const char* const LOG_FILE_KEY = "log4j.appender.A.File";
const char* const LOG_FILE_NAME = "tqv.log";
const char* const AUDIO_META_DATA_NAME = "audio.xml";

// An exception's reason as one plain line for the player: the message without the source
// position and the stack that the log keeps.
std::string plainReason(const eng::Exception& e) {
    std::string reason = e.message();
    if (const eng::IOException* io = dynamic_cast<const eng::IOException*>(&e)) {
        if (io->errorNumber() != -1) reason += std::string(reason.empty() ? "" : ": ") + std::strerror(io->errorNumber());
    }
    if (reason.empty()) reason = e.typeName();
    return reason;
}

std::string startFailureLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (!line.empty() && line.back() != ' ') line += ' ';
        } else {
            line += c;
        }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// Runs one guarded step of main; what escapes it is logged and makes the exit code 1. `reason`,
// when given, receives a plain line saying what failed.
template <class Step>
void guarded(int& exitCode, Step step, std::string* reason = nullptr) {
    std::string why;
    try {
        step();
        return;
    } catch (const WindowCreationException& e) {
        // Its reason is the start failure's line; the program ends without a shutdown.
        why = e.message();
    } catch (const eng::Exception& e) {
        ENG_LOG_ERROR(clientLogger, "Exception\n%s", e);
        why = plainReason(e);
    } catch (const std::exception& e) {
        ENG_LOG_ERROR(clientLogger, "Exception\n%s", e.what());
        why = e.what();
    } catch (...) {
        ENG_LOG_ERROR(clientLogger, "Unknown exception");
        why = "an unknown error";
    }
    exitCode = 1;
    if (reason) *reason = startFailureLine(why);
}

// One session-helper event for the main-thread queue. The cancelled flag is ignored, so an event
// still queued when the queue goes is handled all the same.
class HelperEventTask : public GameTask {
public:
    typedef void (Client::*Handler)(const SessionHelperPtr&);
    HelperEventTask(Client* client, const SessionHelperPtr& helper, Handler handler)
        : client(client), helper(helper), handler(handler) {}
    void run(bool) override { ((*client).*handler)(helper); }

private:
    const ClientPtr client;
    const SessionHelperPtr helper;
    const Handler handler;
};

class ConnectFailedTask : public GameTask {
public:
    ConnectFailedTask(Client* client, const SessionHelperPtr& helper, const IceUtil::Exception& exception,
                      const std::string& message)
        : client(client), helper(helper), exception(exception.ice_clone()), message(message) {}
    // A failure of an attempt that a newer one replaced must not end the newer one; its end may
    // still let the in-process server stop.
    void run(bool) override {
        if (helper != client->getSessionHelper())
            ENG_LOG_TRACE(clientLogger, "ignore connect failed as the session helper is not the same");
        else
            client->connectionFailed(message);
        client->helperEnded();
    }

private:
    Client* const client;
    const SessionHelperPtr helper;
    const std::unique_ptr<IceUtil::Exception> exception;
    const std::string message;
};

// Moves every session-helper event onto the window's mainQueue. The helper delivers them through
// the client's Ice dispatcher, which runs them from that queue already: such an event is handled
// at once, in the order the helper sent it, rather than a frame later. One that comes another
// way (no dispatcher, another thread) waits for the queue's next run. The client outlives it.
class SessionCallbackImpl : public SessionHelperCallback {
public:
    explicit SessionCallbackImpl(Client* client) : client(client) {}

    void createdCommunicator(const SessionHelperPtr& helper) override {
        post(new HelperEventTask(client, helper, &Client::createdCommunicator));
    }
    void connected(const SessionHelperPtr& helper) override {
        post(new HelperEventTask(client, helper, &Client::connected));
    }
    void disconnected(const SessionHelperPtr& helper) override {
        post(new HelperEventTask(client, helper, &Client::disconnected));
    }
    void connectFailed(const SessionHelperPtr& helper, const IceUtil::Exception& exception,
                       const std::string& message) override {
        post(new ConnectFailedTask(client, helper, exception, message));
    }

private:
    void post(const GameTaskPtr& task) {
        const eng::Handle<GameWindow>& window = client->getWindow();
        if (window) window->getMainQueue()->runOrEnqueue(task);
    }

    Client* const client;
};

// A press of the login screen as it was made, for an attempt that begins later: what the dialog
// shows meanwhile does not change it.
class PressedLogin : public LoginAssistant {
public:
    explicit PressedLogin(LoginAssistant& pressed) : multiplayer(pressed.isMultiplayer()), host(pressed.getHost()) {}
    bool isMultiplayer() override { return multiplayer; }
    std::string getHost() override { return host; }

private:
    const bool multiplayer;
    const std::string host;
};

// The path of a file that a resource location finds; empty when it finds none.
std::string locateFile(const ResourceLocation& location, const std::string& name) {
    const eng::Handle<eng::ResourceSource> source = location.open(name);
    const eng::FileResourceSource* file = dynamic_cast<const eng::FileResourceSource*>(source.get());
    return file ? file->getPath() : std::string();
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

void applyLoggingSettings() {
    try {
        const std::string folder = eng::simplifyPath(getUserDataPath());
        // Without the folder no log file can be made: the lines stay on standard error.
        if (!eng::directoryExists(folder)) return;
        int argc = 0;
        char* noArguments[] = {nullptr};
        const Ice::PropertiesPtr properties = makeClientInitializationData(argc, noArguments).properties;
        if (eng::fileExists(folder + "/" + Configuration::FILE_NAME)) {
            // Reads the file as the client does, its warnings about dropped lines included.
            const eng::Handle<Configuration> applied = new Configuration(properties);
            return;
        }
        // A brand-new profile: the defaults alone, without a complaint about the missing file.
        std::map<std::string, std::string> logging;
        const Ice::PropertyDict log4j = properties->getPropertiesForPrefix("log4j.");
        logging.insert(log4j.begin(), log4j.end());
        eng::configureLogging(logging);
    } catch (const std::exception&) {
        // Logging stays where it was.
    }
}

// Holds the client without owning it: the GUI scene that keeps this callback goes before the
// client does (dropScenes).
class Client::TouchCallbackI : public TouchCallback {
public:
    explicit TouchCallbackI(Client* client) : client(client) {}
    void onActivity() override {
        if (client->session) client->session->resetIdleTime();
    }

private:
    Client* client;
};

Client::Client(int& argc, char* argv[], const ClientServices& clientServices)
    : services(clientServices), production(false), online(false), returnToLogin(false) {
    try {
        build(argc, argv);
    } catch (...) {
        // No destructor runs for a client that was never made: a worker thread already started
        // must not outlive it.
        if (executor) executor->destroy();
        // Before the configuration the settings' logging did not apply yet: without this the
        // failure would be told on standard error only, never in "tqv.log".
        if (!configuration) applyLoggingSettings();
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

    step("platformServices");
    if (services.platform) platform.reset(new SteamWorks(*this, *services.platform, argc, argv));

    step("configuration");
    configuration = new Configuration(initData.properties);
    for (const std::string& warning : services.startWarnings) ENG_LOG_WARN(clientLogger, "%s", warning);
    // Empty until "audio.xml" is read below, once the resource locations exist; the window's audio
    // manager holds it from its start.
    audioMetaDB = new AudioMetaDB();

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

    ENG_LOG_OUTPUT(clientLogger, "Client starting up");

    step("assetCache");
    ResourceLocation::registerDirectoryLocators();
    assetCache = createAssetCache();
    ResourceLocation::registerAssetCacheLocators(assetCache);

    step("window");
    createWindow();

    // Before any UI: the skin's font and every label find their fonts through it.
    step("fonts");
    fontLibrary = new FontLibrary();

    step("gui");
    buildGwenMaterialType();
    // The menus' pictures draw with it from the first menu on.
    buildMenuMaterialType();
    // The HUD's bars, images and icons draw with these in every level.
    PlayerHUD::createMaterialTypes();
    UIIcon::createMaterialType();
    BossPortrait::createMaterialType();
    ResurrectProgress::createMaterialType();
    window->createGui();
    // Without its image the skin draws every label in its default red: the player hears why once
    // the login screen shows.
    if (window->getSkin() && window->getSkin()->GetSkinTexture().failed)
        startupCheck.skinImageFailed(DEFAULT_SKIN_TEXTURE, locateFile(ResourceLocation::Texture, DEFAULT_SKIN_TEXTURE));

    // Before the interface sounds: a sound opens only with its meta data.
    step("audioMetaData");
    loadAudioMetaData();

    step("uiResources");
    UIResources::load(window.get());

    step("executor");
    executor = new GameTaskExecutor();
    executor->start();

    step("dispatcher");
    initData.dispatcher = new DispatcherI(window->getMainQueue());
    step("sessionFactory");
    sessionFactory = new SessionFactoryHelper(initData, new SessionCallbackImpl(this));
    sessionFactory->setTimeout(configuration->getSessionTimeout());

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

    // The menus' GUI scene with its menu hub (when the menus installed one); the window shows it.
    step("guiScene");
    guiScene = new GWENScene(this, *window);
    scenes.push_back(guiScene);
    window->setScene(guiScene.get());
    // The menus' own hub starts on the intro (its init runs once, here).
    if (!services.menu && guiScene->getMenuHub()) guiScene->getMenuHub()->init();
    guiScene->setTouchCallback(new TouchCallbackI(this));
}

void Client::createResourceManager() {
    ResourceServices resourceServices;
    resourceServices.window = window.get();
    resourceServices.mainQueue = window->getMainQueue();
    resourceServices.audioManager = window->getAudioManager();
    resourceServices.configuration = configuration;
    resourceServices.definitions = new ScriptingManager();
    resourceServices.precompileShaders = &MaterialCGO::precompileShaders;
    resourceServices.fixedResources = [](ResourceLoaderBucket* bucket) {
        if (!bucket) return;
        UIManager::requestResources(*bucket);
        PromptCGO::preload(bucket);
    };
    resourceServices.fontLibrary = fontLibrary;
    resourceManager = new ResourceManager(resourceServices);
}

void Client::startPreload() {
    preloadBucket = resourceManager->createPreloadBucket();
    executor->execute(new GameTaskImplWithParam1<Client, Client, ResourceLoaderBucketPtr, const ResourceLoaderBucketPtr&>(
        this, &Client::fillPreload, preloadBucket));
    // Watched from here, on the main thread: the worker's step may end early (an exception is
    // logged there) while the bucket still finishes by itself.
    window->getMainQueue()->enqueue(new GameTaskImpl<Client, Client>(this, &Client::watchPreload));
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
    // The worker's preload has ended (it posted this task last).
    startupCheck.unreadableHeroes(resourceManager->getUnreadableCharacters());
    bucket->process(false);
    if (!configuration->isPreload()) preloadBucket = nullptr;
}

void Client::watchPreload(bool cancelled) {
    if (cancelled) return;
    // The bucket works itself off a slice per frame; the hub hears of the end once.
    if (!isPreloadDone()) {
        window->getMainQueue()->enqueue(new GameTaskImpl<Client, Client>(this, &Client::watchPreload));
        return;
    }
    if (const eng::Handle<MenuPanel> hub = getMenu()) hub->preloadComplete();
}

bool Client::isPreloadDone() {
    if (!configuration->isPreload() || !preloadBucket) return true;
    if (preloadBucket->getState() != ResourceLoaderBucket::Finished) return false;
    preloadBucket = nullptr;
    return true;
}

void Client::loadAudioMetaData() {
    // Found in the resources folder first, then in the asset cache.
    const eng::Handle<eng::ResourceSource> source = ResourceLocation::Resources.open(AUDIO_META_DATA_NAME);
    if (!source) {
        // Without it no sound can be made, but the game plays on in silence.
        ENG_LOG_WARN(clientLogger, "%s: not found; sounds stay silent", AUDIO_META_DATA_NAME);
        return;
    }
    audioMetaDB->load(source);
}

void Client::createWindow() {
    try {
        GameWindowServices windowServices;
        windowServices.configuration = configuration;
        windowServices.platform = services.platform;
        windowServices.audioMetaDB = audioMetaDB;
        windowServices.clock = services.clock;
        window = new GameWindowWin32(this, windowServices);
        window->open();
    } catch (const eng::Exception& e) {
        // The reason is told once, plainly, as the start's failure ("The game cannot start");
        // the stack only where a developer asks for it.
        ENG_LOG_DEBUG(clientLogger, "Exception during creation of window: %s", e);
        window = nullptr;
        throw WindowCreationException(__FILE__, __LINE__, e.message());
    }
}

Client::~Client() {
    ENG_LOG_DEBUG(clientLogger, "~Client");
    platform.reset();
    session = nullptr;
    if (sessionHelper) sessionHelper->destroy();
    sessionHelper = nullptr;
    sessionFactory = nullptr;
    initData = Ice::InitializationData();
    // Stopped by shutdown normally; not when shutdown failed before it got there.
    if (executor) executor->destroy();
    preloadBucket = nullptr;
    resourceManager = nullptr;
    // The locators registered at construction read through the asset cache, which goes now.
    eng::ResourceLocatorTool::clear();
    assetCache = nullptr;
    audioMetaDB = nullptr;
    configuration = nullptr;
    dropScenes();
    window = nullptr;
    personaRegistry = nullptr;
    networkStats = nullptr;
    executor = nullptr;
}

void Client::dropScenes() {
    if (window && window->getCurrentScene() == guiScene.get()) window->setScene(nullptr);
    guiScene = nullptr;
    scenes.clear();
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
    // The session logs out and frames run until it has ended, so that the server hears of it;
    // a server that does not answer within the bound leaves the session to be destroyed.
    step("shutdown.session");
    if (session && window) {
        session->logout();
        const IceUtil::Time end = IceUtil::Time::now(IceUtil::Time::Monotonic) + IceUtil::Time::seconds(SHUTDOWN_WAIT);
        while (session && IceUtil::Time::now(IceUtil::Time::Monotonic) < end) window->tick();
    }
    if (session) {
        session->destroy();
        session = nullptr;
        window->setSession(nullptr);
    }
    // The logout's server, or one started ahead for a press that never came. It stops once every
    // attempt has ended (stopCollocatedServer); one that has not within the bound is not waited
    // for any longer.
    retireSessionHelper();
    dropWaitingAttempt();
    stopCollocatedServer();
    if (window) {
        const IceUtil::Time end = IceUtil::Time::now(IceUtil::Time::Monotonic) + IceUtil::Time::seconds(SHUTDOWN_WAIT);
        while (collocatedServer && helpersStillEnding() && IceUtil::Time::now(IceUtil::Time::Monotonic) < end)
            window->tick();
    }
    stopCollocatedServerNow();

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

    step("shutdown.sessionHelper");
    if (sessionHelper) {
        sessionHelper->destroy();
        sessionHelper = nullptr;
    }

    step("shutdown.window");
    // The GUI scene draws the window's canvas: it goes first.
    dropScenes();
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

    step("shutdown.uiResources");
    // The UI style's shared resources: the style table, the interface sounds and the menu music,
    // whose context held the window's audio and music managers.
    UIResources::unload();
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

void Client::OnConnect(LoginAssistant* assistant) {
    ENG_LOG_DEBUG(clientLogger, "OnConnect");
    retireSessionHelper();
    // The session of the attempt before ends with it (a logout still under way when the login
    // screen asks for the next attempt, as a platform join does from local play): its helper's
    // end is now stale and would never drop it.
    if (session) {
        session->destroy();
        session = nullptr;
        if (window) window->setSession(nullptr);
    }
    // A newer press replaces one still waiting.
    dropWaitingAttempt();
    online = assistant && assistant->isMultiplayer();
    returnToLogin = true;
    // A server started ahead for this press serves local play; any other goes first. While the
    // attempt before still ends its session there, the stop waits for that end, and so does the
    // press (helperEnded goes on with it), the busy screen showing meanwhile.
    if (!serverAhead || online) {
        stopCollocatedServer();
        if (collocatedServer) {
            attemptWaiting = true;
            if (assistant) waitingAssistant.reset(new PressedLogin(*assistant));
            ENG_LOG_DEBUG(clientLogger, "the login waits for the attempt before to end");
            return;
        }
    }
    beginAttempt(assistant);
}

void Client::beginAttempt(LoginAssistant* assistant) {
    online = assistant && assistant->isMultiplayer();
    returnToLogin = true;
    if (!platform || !sessionFactory) {
        ENG_LOG_ERROR(clientLogger, "The login cannot begin: the client has no %s",
                      platform ? "session factory" : "platform service");
        stopCollocatedServer();
        connectionFailed(COULD_NOT_CONNECT);
        return;
    }

    if (online) {
        if (!configureOnline(assistant)) return;
    } else if (!configureLocal()) {
        return;
    }
    if (assistant) assistant->storeSettings(configuration);

    if (online) {
        platform->beginLogin();
        if (VOIP* voice = platform->getVoice()) {
            const bool pushToTalk =
                configuration->getProperties()->getPropertyAsIntWithDefault(Configuration::PUSH_TO_TALK, 1) != 0;
            voice->setPushToTalk(pushToTalk);
            voice->setRecording(!pushToTalk);
        }
    } else {
        connect(platform->getAccountId(), localSecret);
    }
}

bool Client::configureOnline(LoginAssistant* assistant) {
    // The ticket goes only to a server that proves itself with a certificate of this CA: without
    // the file there is nothing to check it with, and no ticket is asked for.
    const std::string caPath = locateFile(ResourceLocation::Resources, CA_FILE);
    if (caPath.empty()) {
        // The build as shipped (no online host set up for it), not a fault of the game.
        ENG_LOG_WARN(clientLogger, "No \"%s\" among the resources: online login refused", CA_FILE);
        connectionFailed(NO_CERTIFICATE_AUTHORITY);
        return false;
    }
    const std::string::size_type slash = caPath.rfind('/');
    const Ice::PropertiesPtr properties = sessionFactory->getInitializationData().properties;
    // IceSSL looks for a relative CA file in its default folder: the file's name alone, or the
    // relative resources folder of the run tree ("resources/...") would be looked for twice over.
    properties->setProperty("IceSSL.DefaultDir", slash == std::string::npos ? "." : caPath.substr(0, slash));
    properties->setProperty("IceSSL.CAs", slash == std::string::npos ? caPath : caPath.substr(slash + 1));

    // Production and a typed host alike: through the router over SSL with a verified peer.
    Ice::Identity router;
    router.name = ROUTER_NAME;
    router.category = PRODUCTION_ROUTER_CATEGORY;
    sessionFactory->setRouterIdentity(router);
    sessionFactory->setSecure(true);
    sessionFactory->setPort(configuration->getOnlinePort());
    sessionFactory->setHost(production || !assistant ? configuration->getProductionHost() : assistant->getHost());
    return true;
}

bool Client::configureLocal() {
    Ice::Identity router;
    router.name = ROUTER_NAME;
    router.category = LOCAL_ROUTER_CATEGORY;
    sessionFactory->setRouterIdentity(router);
    sessionFactory->setSecure(false);
    sessionFactory->setHost(LOCAL_HOST);

    // Found damaged when the login screen first showed: the server would start without a level to
    // serve, and the login succeed into a game that cannot play.
    if (!startupCheck.archiveProblem().empty()) {
        stopCollocatedServer();
        connectionFailed(startupCheck.archiveProblem());
        return false;
    }
    try {
        bool running = false;
        if (serverAhead) {
            // Started while the login dialog showed: usually running by now.
            serverAhead = false;
            awaitServerAhead();
            running = !serverAheadFailure;
            if (serverAheadFailure) {
                // It could not start then (its port held by another program, say), which need
                // not hold any more: the press starts it again, and that start's outcome is what
                // the log tells; this one only at Debug, without the exception's stack.
                try {
                    std::rethrow_exception(serverAheadFailure);
                } catch (const eng::Exception& e) {
                    ENG_LOG_DEBUG(clientLogger, "The in-process server started ahead could not start: %s",
                                  plainReason(e));
                } catch (const std::exception& e) {
                    ENG_LOG_DEBUG(clientLogger, "The in-process server started ahead could not start: %s", e.what());
                } catch (...) {
                    ENG_LOG_DEBUG(clientLogger, "The in-process server started ahead could not start");
                }
                stopCollocatedServer();
            }
        }
        if (!running) {
            Ice::InitializationData data = localServerData();
            const LevelServer::CollocatedServerOptions options = localServerOptions();
            collocatedServer = new GameServer::CollocatedServer();
            LevelServer::startCollocatedServer(data, data.logger, locateContentArchive(), options);
        }
    } catch (const std::exception& e) {
        // The player stays on the login screen, told so, and can retry.
        if (const auto* inUse = dynamic_cast<const Database::FolderInUseException*>(&e)) {
            // Two servers over one player's records would each write back what the other saved.
            ENG_LOG_ERROR(clientLogger, "The in-process server could not start: %s", inUse->message());
            stopCollocatedServer();
            connectionFailed(RECORDS_IN_USE);
            return false;
        }
        if (const auto* unlockable = dynamic_cast<const Database::FolderLockFailedException*>(&e)) {
            ENG_LOG_ERROR(clientLogger, "The in-process server could not start: %s", unlockable->message());
            stopCollocatedServer();
            connectionFailed(eng::formatString(RECORDS_NOT_LOCKABLE, std::strerror(unlockable->errorNumber()),
                                               unlockable->lockFile()));
            return false;
        }
        const Ice::SocketException* socket = dynamic_cast<const Ice::SocketException*>(&e);
        if (socket && socket->error == EADDRINUSE) {
            // Most likely another copy of the game, whose own server holds the port.
            const int port = configuration->getLocalPort();
            ENG_LOG_ERROR(clientLogger, "The in-process server could not start: port %d of 127.0.0.1 is in use", port);
            stopCollocatedServer();
            connectionFailed(eng::formatString(PORT_IN_USE, port));
            return false;
        }
        ENG_LOG_ERROR(clientLogger, "The in-process server could not start: %s", e.what());
        stopCollocatedServer();
        connectionFailed(COULD_NOT_CONNECT);
        return false;
    }
    // Where the server listens: the configured port, or the one the system chose for "0".
    sessionFactory->setPort(services.localSessionPort > 0 ? services.localSessionPort
                                                          : LevelServer::collocatedServerPort());
    return true;
}

Ice::InitializationData Client::localServerData() {
    Ice::InitializationData data = sessionFactory->getInitializationData();
    data.properties->setProperty("Ice.Plugin.IceSSL", "");
    return data;
}

LevelServer::CollocatedServerOptions Client::localServerOptions() {
    // The in-process server admits only this player, with a secret that lives as long as this
    // run of the server (and the guests a test hands in, each with a secret of its own).
    LevelServer::CollocatedServerOptions options;
    localSecret = SessionServer::LocalLogin::newSecret();
    options.login.allow(platform->getAccountId(), localSecret);
    for (const auto& guest : services.guestLogins) options.login.allow(guest.first, guest.second);
    options.levelClock = services.serverClock;
    options.port = configuration->getLocalPort();
    return options;
}

std::string Client::locateContentArchive() const {
    const std::string archive = locateFile(ResourceLocation::ContentZip, CONTENT_ARCHIVE);
    if (archive.empty())
        ENG_LOG_ERROR(clientLogger, "The content archive \"%s\" was not found: the server starts without content",
                      CONTENT_ARCHIVE);
    return archive;
}

void Client::startServerAhead(bool cancelled) {
    if (cancelled) return;
    reportStartupProblems();
    // A server without its content has nothing to serve: the press says so again instead.
    if (!startupCheck.archiveProblem().empty()) return;
    if (collocatedServer || session || !platform || !sessionFactory) return;
    // The process has one in-process server: one that runs without this client having started it
    // (a host of this process serving online play) is not the client's to replace or stop.
    if (LevelServer::isCollocatedServerRunning()) return;
    Ice::InitializationData data = localServerData();
    const LevelServer::CollocatedServerOptions options = localServerOptions();
    const std::string archive = locateContentArchive();
    collocatedServer = new GameServer::CollocatedServer();
    serverAhead = true;
    serverAheadFailure = nullptr;
    // The server's state is the start's alone until the main thread has waited for it (every
    // stop and the press do), so the two threads never share it unguarded.
    serverStarting = std::async(std::launch::async, [data, options, archive]() mutable {
        LevelServer::startCollocatedServer(data, data.logger, archive, options);
    });
}

void Client::reportStartupProblems() {
    if (startupCheck.isReported()) return;
    startupCheck.checkContentArchive(CONTENT_ARCHIVE, locateFile(ResourceLocation::ContentZip, CONTENT_ARCHIVE));
    const std::string message = startupCheck.takeMessage();
    // Each problem is in the log already, whole, at Error (the check's own lines): the message
    // box only shows it, where menuMessage would log it a second time, cut short.
    LoginMenus* menus = loginMenus();
    if (!message.empty() && menus) menus->showMessage("Error", message, std::string(), nullptr);
}

void Client::awaitServerAhead() {
    if (!serverStarting.valid()) return;
    try {
        serverStarting.get();
    } catch (...) {
        serverAheadFailure = std::current_exception();
    }
}

void Client::connect(const std::string& user, const std::string& password) {
    userName = user;
    sessionHelper = sessionFactory->connect(user, password);
    std::transform(userName.begin(), userName.end(), userName.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
}

void Client::createdCommunicator(const SessionHelperPtr& helper) {
    ENG_LOG_TRACE(clientLogger, "createdCommunicator");
    if (helper != sessionHelper) ENG_LOG_TRACE(clientLogger, "ignore created communicator as the session helper is not the same");
}

void Client::connected(const SessionHelperPtr& helper) {
    if (helper != sessionHelper) {
        ENG_LOG_TRACE(clientLogger, "ignore connected as the session helper is not the same");
        return;
    }
    ENG_LOG_INFO(clientLogger, "connected to `%s'", configuration->getHost());
    try {
        sessionProxy = GameContract::SessionPrx::uncheckedCast(helper->session());
        session = new Session(this, userName, helper, sessionProxy, networkStats);
        window->setSession(session);

        // Local play keeps no player record on this side: the server's own database has it.
        GameContract::IPadVariables variables;
        if (online) variables = session->getLocalRecord().read(userName);

        const std::string personaName = services.platform ? services.platform->getPersonaName() : std::string();
        personaRegistry->setName(userName, personaName);

        NetworkReplyPtr reply = new NetworkReplyImpl<Client>(session.get(), this, &Client::initializeReply);
        sessionProxy->begin_initialize(CLIENT_VERSION, session->getCallbackProxy(), personaName, false, variables,
                                       Ice::StringSeq(), reply->getCallback());
    } catch (const Glacier2::SessionNotExistException&) {
        ENG_LOG_WARN(clientLogger, "The session at %s ended before the client could set itself up on it",
                     describeEndpoint(helper->getSettings()));
        connectionFailed(COULD_NOT_CONNECT);
    }
}

void Client::initializeReply(const Ice::AsyncResultPtr& result) {
    ENG_LOG_TRACE(clientLogger, "initializeReply");
    // For the log, the login that the session came from.
    const auto where = [this] {
        return sessionHelper ? describeEndpoint(sessionHelper->getSettings()) : std::string("(a login given up)");
    };
    try {
        GameContract::PlayerProfile profile;
        GameContract::CharacterDescSeq heroes;
        Ice::Int coins = 0;
        GameContract::UnlockedLevels levels;
        GameContract::CompletedGoals goals;
        Ice::StringSeq unlockedRelics;
        Ice::StringSeq relics;
        GameContract::RejoinableLevel rejoinable;
        Ice::StringSeq unused;
        GameContract::IPadVariables variables;
        sessionProxy->end_initialize(profile, heroes, coins, levels, goals, unlockedRelics, relics, rejoinable, unused,
                                     variables, result);
        // The lobby's server calls the lobby observer "v" back on the session's connection.
        if (session && sessionHelper) {
            const Ice::ObjectAdapterPtr adapter = sessionHelper->objectAdapter();
            const Ice::Identity identity = Ice::stringToIdentity(GameContract::LobbyObserverName);
            if (adapter->find(identity)) adapter->remove(identity);
            adapter->add(new LobbyObserverI(this, session.get(), getMenu()), identity);
        }

        LoginMenus* menus = loginMenus();
        std::string avatar = profile.avatar;
        if (avatar.compare(0, std::strlen(AVATAR_PREFIX), AVATAR_PREFIX) != 0 && menus) {
            avatar = menus->defaultAvatar(userName);
            if (session) session->setAvatar(avatar);
        }
        if (online && session) session->getLocalRecord().store(variables);
        setMenuPresence();
        if (session) {
            session->setAvatarId(avatar);
            session->setExtraCommands(profile.admin);
        }
        syncVariables.coins = coins;
        // Each login counts the lives afresh from the server: local play's server sends its account's
        // count, a server that keeps none sends 0.
        syncVariables.lives = variables.lives;

        if (menus) menus->setPlayerName(userName);
        if (const eng::Handle<MenuPanel> hub = getMenu()) {
            hub->updateCharacters(heroes, coins);
            hub->setLevels(levels);
            hub->setCompletedGoals(goals);
            hub->updateUnlockedRelics(unlockedRelics);
            if (CharacterConfigModel* model = hub->getCharacterConfigModel()) model->setRelics(relics);
        }
        if (menus) {
            menus->setLoginStrings(rejoinable.level, rejoinable.lobby);
            menus->loggedIn();
        }
    } catch (const GameContract::IncompatibleVersionException&) {
        ENG_LOG_WARN(clientLogger, "The server at %s refused the session: it takes no client of version %d",
                     where(), CLIENT_VERSION);
        connectionFailed(CLIENT_OUT_OF_DATE_MESSAGE);
        logout();
    } catch (const IceUtil::Exception& e) {
        ENG_LOG_WARN(clientLogger, "The session at %s could not begin: %s", where(), describeFailure(e));
        connectionFailed(COULD_NOT_CONNECT);
        logout();
    }
}

void Client::disconnected(const SessionHelperPtr& helper) {
    if (helper != sessionHelper)
        ENG_LOG_DEBUG(clientLogger, "ignore disconnected as the session helper is not the same");
    else
        sessionEnded();
    helperEnded();
}

void Client::sessionEnded() {
    ENG_LOG_INFO(clientLogger, "disconnected from `%s'", configuration->getHost());
    if (session) {
        session->disconnected();
        return;
    }
    clearPresence();
    if (returnToLogin) {
        returnToLogin = false;
        showLoginAgain();
    }
    stopCollocatedServer();
}

void Client::helperEnded() {
    if (!stopWhenHelpersEnd) return;
    stopCollocatedServer();
    // Another attempt still ends its session there.
    if (collocatedServer || !attemptWaiting) return;
    attemptWaiting = false;
    const std::unique_ptr<LoginAssistant> pressed = std::move(waitingAssistant);
    ENG_LOG_DEBUG(clientLogger, "the attempt before has ended: the login goes on");
    beginAttempt(pressed.get());
}

void Client::showLoginAgain() {
    // A platform join still pending came back to the login screen: the login it started failed or
    // ended. The dialog would take the join again at once and retry the same login for ever (at
    // once, within this call, when the login fails before it starts): the join is given up.
    if (platform && !platform->getPendingJoin().empty()) {
        ENG_LOG_INFO(clientLogger, "The pending join is given up: its login did not go through");
        platform->setPendingJoin(platform->getPendingJoinKind(), std::string());
    }
    if (!services.loginMenus) {
        // The menus' own hub (the program's): the menu scene and the login dialog again.
        if (const eng::Handle<MenuPanel> hub = getMenu()) {
            hub->activateScene();
            hub->showLogin();
        }
        return;
    }
    services.loginMenus->activateScene();
    services.loginMenus->showLogin();
}

void Client::connectionFailed(const std::string& message) {
    if (returnToLogin) {
        returnToLogin = false;
        showLoginAgain();
    }
    if (LoginMenus* menus = loginMenus()) menus->showMessage("Error", message, std::string(), nullptr);
    clearPresence();
}

void Client::showLoginError(const std::string& message) {
    showLoginAgain();
    LoginMenus* menus = loginMenus();
    if (!message.empty() && menus) menus->showMessage("Error", message, std::string(), nullptr);
}

void Client::sessionLost(bool showMessage, const std::string& message) {
    session = nullptr;
    if (window) window->setSession(nullptr);
    if (returnToLogin) {
        returnToLogin = false;
        showLoginAgain();
    }
    // A logout's stop of the in-process server waited for the session's end (helperEnded).
    if (!showMessage) return;
    // One line in the log for the loss, with what the box tells the player.
    if (LoginMenus* menus = loginMenus()) menus->showMessage("Disconnected", message, std::string(), nullptr);
    std::string told = message;
    std::replace(told.begin(), told.end(), '\n', ' ');
    if (told.empty())
        ENG_LOG_ERROR(clientLogger, "Connection to the server was lost");
    else
        ENG_LOG_ERROR(clientLogger, "Connection to the server was lost: %s", eng::quoted(told, 2 * eng::QUOTED_BYTES));
    stopCollocatedServer();
    clearPresence();
}

void Client::returnToMenus() {
    if (!session || !session->isLeavingLevel()) return;
    // A logout ends the session, and with it the lobby at the server; the login screen follows.
    if (session->isLoggingOut()) return;
    const eng::Handle<MenuPanel> hub = getMenu();
    if (!hub) return;
    hub->activateScene();
    // The lobby's leave answer brings the main menu back (Lobby::destroyReply); without a lobby
    // to leave, it comes back at once.
    if (hub->leaveLobby()) return;
    if (MainMenu* main = hub->getMainMenu()) {
        main->showHome(false);
        hub->setCurrentPanel(main);
    }
}

void Client::logout() {
    ENG_LOG_DEBUG(clientLogger, "logout");
    clearPresence();
    if (session) {
        session->logout();
        return;
    }
    // A login still under way, or a press still waiting, is given up with the server.
    retireSessionHelper();
    dropWaitingAttempt();
    stopCollocatedServer();
}

void Client::menuMessage(const std::string& title, const std::string& message, const std::string& details,
                         MainMenu* panelOnClose) {
    if (LoginMenus* menus = loginMenus()) {
        eng::Handle<MenuPanel> hub = getMenu();
        std::function<void()> onClose;
        if (panelOnClose && hub) onClose = [hub, panelOnClose] { hub->setCurrentPanel(panelOnClose); };
        menus->showMessage(title, message, details, onClose);
    }
    // The texts may be a server's refusal: the message box shows them whole, the log a part.
    ENG_LOG_ERROR(clientLogger, "menuMessage: message=`%s' details=`%s'", eng::quoted(message), eng::quoted(details));
}

void Client::showPurchaseRequiresNetwork() {
    menuMessage("Info", "Purchases require a network connection!", std::string(), nullptr);
}

eng::Handle<CreditsCGO> Client::getCredits() const {
    if (!resourceManager) return eng::Handle<CreditsCGO>();
    try {
        return resourceManager->getCGO<CreditsCGO>("config.credits");
    } catch (const eng::Exception& e) {
        ENG_LOG_WARN(clientLogger, "No credits: %s", e.message());
        return eng::Handle<CreditsCGO>();
    }
}

LoginMenus* Client::loginMenus() const {
    if (services.loginMenus) return services.loginMenus;
    // The program's hub answers for the login side too.
    return getMenu().get();
}

eng::Handle<MenuPanel> Client::getMenu() const {
    if (services.menu) return services.menu;
    // The program's hub, which the menu scene made.
    return guiScene ? guiScene->getMenuHub() : eng::Handle<MenuPanel>();
}

void Client::stopCollocatedServer() {
    // The server's stop closes each of its connections and waits, on the main thread, until the
    // peer has closed its end. A connection of this client's own with a request out (a helper
    // ending its session, a login still under way) closes its end only once the main queue runs
    // the connection's last event, since the client's Ice dispatcher sends it there: the frame
    // froze for the close timeout (30 s). So the server stops once every helper of this client
    // has ended and none of its connections is left (SessionHelper::hasEnded); until then the
    // stop waits, and each helper's end tries it again (helperEnded).
    if (collocatedServer && helpersStillEnding()) {
        stopWhenHelpersEnd = true;
        return;
    }
    stopCollocatedServerNow();
}

void Client::stopCollocatedServerNow() {
    stopWhenHelpersEnd = false;
    awaitServerAhead();
    serverAhead = false;
    serverAheadFailure = nullptr;
    if (!collocatedServer) return;
    LevelServer::stopCollocatedServer();
    collocatedServer = nullptr;
    localSecret.clear();
}

void Client::retireSessionHelper() {
    if (!sessionHelper) return;
    sessionHelper->destroy();
    if (!sessionHelper->hasEnded()) endingHelpers.push_back(sessionHelper);
    sessionHelper = nullptr;
}

bool Client::helpersStillEnding() {
    endingHelpers.erase(std::remove_if(endingHelpers.begin(), endingHelpers.end(),
                                       [](const SessionHelperPtr& helper) { return helper->hasEnded(); }),
                        endingHelpers.end());
    return !endingHelpers.empty() || (sessionHelper && !sessionHelper->hasEnded());
}

void Client::dropWaitingAttempt() {
    attemptWaiting = false;
    waitingAssistant.reset();
}

void Client::clearPresence() {
    if (platform) platform->clearPresence();
}

void Client::setMenuPresence() {
    if (platform) platform->setMenuPresence();
}

void Client::setLobbyPresence(const std::string& levelName) {
    if (!platform) return;
    platform->setLobbyLevel(levelName, levelName);
    platform->setLobbyPresence();
}

void Client::setGamePresence() {
    if (platform) platform->setPlayingPresence();
}

void Client::removeVoicePeers() {
    if (!platform) return;
    if (VOIP* voice = platform->getVoice()) voice->removeAllPeers();
}

void Client::restoreResourceSnapshot() {
    // Back to what the preload left: the level's models, textures, sounds and definitions go, and
    // a later level's definition of one of its element ids is that level's own (the definition
    // cache keeps the first entry of a name). Nothing with the preload setting off.
    if (resourceManager) resourceManager->restoreToSnapshot();
}

std::string Client::getLevelTitle(const std::string& levelId) {
    // Only a definition already loaded (the preload loads every level's): the look-up never loads.
    const eng::Handle<LevelCGO> level =
        resourceManager ? resourceManager->getCGO<LevelCGO>("level." + levelId) : eng::Handle<LevelCGO>();
    if (!level) return levelId;
    return eng::formatString("%s (%s)", level->levelName, level->levelSubName);
}

LevelPtr Client::makeLevel(Session* session) {
    // The level's start menu activates (the hub subscribes).
    return LevelPtr(new Level(session, resourceManager));
}

std::vector<eng::Handle<Channel> > Client::getVoiceChannels() {
    if (window && window->getAudioManager()) return window->getAudioManager()->getChannels();
    return std::vector<eng::Handle<Channel> >();
}

void Client::onJoinRequested() {
    if (LoginMenus* menus = loginMenus()) menus->onJoinRequested();
}

FriendsFrame* Client::getFriendsFrame() const {
    const eng::Handle<MenuPanel> hub = getMenu();
    return hub ? hub->getFriendsFrame() : nullptr;
}

void Client::setFriends(const std::vector<FriendEntry>& friends) {
    // Before the first main menu there is no frame: the main menu asks for the list when it shows.
    if (FriendsFrame* frame = getFriendsFrame()) frame->setFriends(friends);
}

FriendsList* Client::getFriendsList() {
    FriendsFrame* frame = getFriendsFrame();
    return frame ? frame->list : nullptr;
}

ClientMain::ClientMain(int argc, char* argv[]) : m_argc(argc), m_argv(argv), m_platform(new Platform::Service()) {}

ClientMain::~ClientMain() {}

bool ClientMain::startPlatform(std::string& reason) {
    // The platform's own warnings, in its words: information at Debug, the rest at Warn. Those of
    // the start come before the settings' logging applies: the client logs them again then.
    m_platform->setWarningHook([this](int severity, const std::string& text) {
        if (severity == 0) {
            ENG_LOG_DEBUG(clientLogger, "%s", text);
            return;
        }
        ENG_LOG_WARN(clientLogger, "%s", text);
        if (m_platformStarting) clientServices.startWarnings.push_back(text);
    });
    m_platformStarting = true;
    try {
        Platform::Settings settings;
        settings.folder = getUserDataPath();
        settings.recordsFolder = SessionServer::serverDatabaseFolder();
        // A machine's server processes verify this service's tickets through a folder they share.
        if (const char* tickets = std::getenv(TICKET_FOLDER_VARIABLE)) settings.ticketFolder = tickets;
        m_platform->start(settings);
        m_platformStarting = false;
        return true;
    } catch (const eng::Exception& e) {
        reason = startFailureLine(plainReason(e));
    } catch (const std::exception& e) {
        reason = startFailureLine(e.what());
    }
    m_platformStarting = false;
    return false;
}

void ClientMain::reportStartFailure(const std::string& reason) {
    ENG_LOG_ERROR(clientLogger, "The game cannot start: %s", reason);
    // The box before the plain line: a box that cannot open says so in the log, which goes to
    // standard error when the log file cannot be opened, and the plain line must stay the last
    // there.
    if (showStartFailure)
        showStartFailure(reason);
    else
        Platform::showErrorMessage(START_FAILURE_TITLE, reason);
    // A plain line, whatever the log holds: this may be all that a player starting the game from
    // a terminal sees.
    const std::string line = "Thornquill cannot start: " + reason + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

int ClientMain::run() {
    installQuitSignalHandlers();
    // Until the configuration sets up logging, lines go to standard error.
    eng::createAppenders();

    std::string reason;
    if (!startPlatform(reason)) {
        applyLoggingSettings();
        reportStartFailure(reason);
        return 1;
    }

    int exitCode = 0;
    // Default initialisation data: this communicator only reads assets.
    m_communicator = Ice::initialize(Ice::InitializationData(), ICE_INT_VERSION);
    eng::initAssetReader(m_communicator);

    // The client's platform services and the frame tick's callbacks go through the started service.
    if (!clientServices.platform) clientServices.platform = m_platform.get();
    // The program's menus: the menu scene makes the hub, which starts on the intro.
    const bool ownMenus = !clientServices.menu;
    if (ownMenus) {
        GWENScene::setMenuHubFactory([](GWENScene& scene, Client* owner, GameWindow& gameWindow) {
            return eng::Handle<MenuPanel>(new MenuPanel(scene, owner, gameWindow));
        });
    }
    ClientPtr client;
    guarded(exitCode, [&] { client = new Client(m_argc, m_argv, clientServices); }, &reason);
    if (client)
        guarded(exitCode, [&] { client->run(); });
    else
        reportStartFailure(reason);
    if (client) guarded(exitCode, [&] { client->shutdown(); });
    client = nullptr;
    if (ownMenus) GWENScene::setMenuHubFactory(GWENScene::MenuHubFactory());

    ENG_LOG_OUTPUT(clientLogger, "Client starting shutting down");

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
