#include "client/LevelInstance.h"

#include "client/AssetManager.h"
#include "client/ClientConstants.h"
#include "client/GameWindow.h"
#include "client/LevelData.h"
#include "client/LevelFacade.h"
#include "client/PlayerInput.h"
#include "client/SessionInstance.h"
#include "client/SteamWorks.h"
#include "ui/ChatWindow.h"
#include "ui/PlayerHUD.h"
#include "ui/SpawnMenu.h"
#include "ui/UIManager.h"
#include "panels/CharacterConfigurator.h"
#include "panels/MenuPanel.h"
#include "cgo/GoalCGO.h"
#include "cgo/LevelCGO.h"
#include "contract/LevelCallbackI.h"
#include "contract/LevelObserverI.h"
#include "network/SessionHelper.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceLocation.h"
#include "resource/ResourceManager.h"
#include "resource/ResourceRequest.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/GridNode.h"
#include "scene/node/MainCharacterNode.h"
#include "util/GameTaskExecutor.h"

#include <eng/CanvasRenderer>
#include <eng/File>
#include <eng/Format>
#include <eng/InputConditions>
#include <eng/InputTrigger>
#include <eng/Logger>
#include <eng/Node>
#include <eng/StringUtil>

#include <GameContract/Packing.h>

#include <Glacier2/Session.h>
#include <Ice/Ice.h>

#include <algorithm>
#include <exception>

namespace GameClient {

namespace {

eng::Logger levelInstanceLogger(LoggerNames::LevelInstance, __FILE__);

// The level's own input: after the level's triggers, the same input goes on to the player's
// layer, once the player input has handed it over.
class LevelForwardTriggerApplier : public eng::BasicTriggersApplier {
public:
    explicit LevelForwardTriggerApplier(Level* level) : level(level) {}

    void applyTriggers(const eng::TriggerSet& triggers, const eng::Handle<EngObject>& context,
                       const eng::TwoInputStates& states, float tpf) override {
        eng::BasicTriggersApplier::applyTriggers(triggers, context, states, tpf);
        const eng::Handle<eng::LogicalLayer> player = level->getPlayerLayer();
        if (player) player->getApplier()->applyTriggers(player->getTriggers(), context, states, tpf);
    }

private:
    // The level owns the layer that owns this applier.
    Level* level;
};

// Return or slash opens the chat entry ("/" already typed for slash) and stops the player, so
// that the keys typed into the chat do not also move the character.
class LevelChatTriggerAction : public eng::TriggerAction {
public:
    explicit LevelChatTriggerAction(Level* level) : level(level) {}

    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates& states, float) override {
        const bool slash = states.getCurrent()->getKeyboard()->getLastEvent().code == eng::KEY_SLASH;
        if (!level->uiManager) throw eng::NullHandleException(__FILE__, __LINE__);
        ChatWindow* chat = level->uiManager->getChatWindow();
        if (!chat) throw eng::NullHandleException(__FILE__, __LINE__);
        chat->open(slash);
        if (!level->playerControl) throw eng::NullHandleException(__FILE__, __LINE__);
        level->playerControl->stopMovement();
        level->playerControl->resetAbilityState(false);
    }

private:
    Level* level;
};

} // namespace

const std::vector<std::string>& Level::introTextureExclusions() {
    // In ascending byte order, as the lower-bound search needs; one name is listed twice.
    static const std::vector<std::string> names = {
        "t1.p1.q4.01.bloodTop.intro.01",       "t1.p1.q4.01.karateKlutz.intro.01",
        "t1.p1.q4.02.amazingHead.intro.01",    "t1.p1.q5.01.deathValleyGirl.intro.01",
        "t1.p1.q6.02.mallrog.intro.01",        "t1.p2.q1.01.hoboWarriors.intro.01",
        "t1.p2.q1.02.crazyCatLady.intro.01",   "t1.p2.q1.02.madMulligan.intro.01",
        "t1.p2.q2.01.zombilly.intro.01",       "t1.p2.q2.01.zombilly.intro.01",
        "t1.p2.q3.01.theTurtle.intro.01",      "t1.p2.q3.02.trashcalibur.intro.01",
        "t1.p2.q5.01.theTripper.intro.01",     "t1.p2.q5.02.theWalrus.intro.01",
        "t1.p2.q6.01.johnnyHollowlegs.intro.01", "t1.p2.q6.02.beelsteambub.intro.01",
        "t1.p3.q1.01.privateCorpsepile.intro.01", "t1.p3.q1.02.commandos.intro.01",
        "t1.p3.q2.01.goat.intro.01",           "t1.p3.q2.02.theGeneral.intro.01",
        "t1.p3.q4.01.nibbles.intro.01",        "t1.p3.q4.02.mommaNibbles.intro.01",
        "t1.p3.q5.02.ward.intro.01"};
    return names;
}

void Level::filterDependencies(std::vector<GameContract::AssetId>& deps) {
    const std::vector<std::string>& excluded = introTextureExclusions();
    std::size_t i = 0;
    while (i < deps.size()) {
        GameContract::AssetId& entry = deps[i];
        if (entry.type != GameContract::TEXTURE) {
            ++i;
            continue;
        }
        entry.name = stripTextureExtension(entry.name);
        const auto found = std::lower_bound(excluded.begin(), excluded.end(), entry.name);
        if (found == excluded.end() || *found != entry.name) {
            ++i;
            continue;
        }
        // The last entry takes the dropped one's place, and that place is examined again.
        std::swap(entry, deps.back());
        deps.pop_back();
    }
}

bool Level::isSafeLevelId(const std::string& id) {
    return eng::isSafeRelativePath(id) && id.find('/') == std::string::npos && id.find('\\') == std::string::npos &&
           id != "." && id != "..";
}

Level::Level() : fxControllerManager(new FXControllerManager) {}

Level::Level(Session* owner, const eng::Handle<ResourceManager>& manager)
    : fxControllerManager(new FXControllerManager) {
    session = owner;
    loading = true;
    levelId = session->getLobbyLevel();
    SessionClient* client = session->getClient();
    // Reports of the loading (some from the worker) reach the loading screen on the main thread.
    GameWindow* hostWindow = client->getWindow().get();
    loadingTracker = new LoadingTracker(hostWindow ? hostWindow->getMainQueue() : eng::Handle<GameTaskQueue>());
    logicalLayer = new eng::LogicalLayer();
    assetManager = new AssetManager(this, client->getAssetCache());
    audioListenerFollowsCamera = true;
    heldResourceManager = manager;
    resourceManager = manager.get();

    // What the scene reads of the window: its renderer, camera and size, the settings and the
    // sound; a level of no window draws nothing.
    configuration = client->getConfiguration();
    if (GameWindow* w = window()) {
        audioManager = w->getAudioManager();
        musicManager = w->getMusicManager();
        const eng::Handle<eng::CanvasRenderer>& canvas = w->getCanvasRenderer();
        if (canvas && canvas->renderer) {
            renderer = canvas->renderer.get();
            mainCamera = canvas->camera;
        }
        windowWidth = w->getWidth();
        windowHeight = w->getHeight();
        taskQueue = w->getLevelQueue();
        screenRect = ScreenRect{0, 0, windowWidth, windowHeight};
    }

    // Without the window's renderer (a level of no window) the scene still needs a camera.
    if (!renderer) mainCamera = new eng::Camera(windowWidth, windowHeight);
    cameraControl = new CameraControl(this, mainCamera);
    cameraControl->registerTriggers(logicalLayer);
    abilityListModel = new AbilityListModel();
    playerControl = new PlayerControl(this, abilityListModel);
    scene = new LevelScene(this, renderer ? eng::Handle<eng::Camera>() : mainCamera);
    playerInput = new PlayerInput();
    // Push-to-talk switches the platform's voice recording (none without a platform service).
    if (SteamWorks* platform = SteamWorks::instance()) playerInput->voice = platform->getVoice();
    playerInput->setupTriggers(this, playerControl.get());
    levelObserver = new LevelObserverI(resourceManager, scene.get(), session->getUserName());

    // This level, its player control and its camera control hear the main character change, each
    // told at once of the one the scene already has.
    const MainCharacterListenerPtr listeners[] = {MainCharacterListenerPtr(this), MainCharacterListenerPtr(playerControl),
                                                  MainCharacterListenerPtr(cameraControl)};
    for (const MainCharacterListenerPtr& listener : listeners) {
        scene->addSceneListener(listener);
        if (scene->getMainCharacter()) listener->mainCharacterChanged(scene->getMainCharacter());
    }
}

Level::~Level() { ENG_LOG_DEBUG(levelInstanceLogger, "~Level"); }

GameWindow* Level::getWindow() const {
    if (!session || !session->getClient()) return nullptr;
    return session->getClient()->getWindow().get();
}

MenuPanel* Level::getMenuPanel() const {
    if (!session || !session->getClient()) return nullptr;
    return session->getClient()->getMenu().get();
}

CharacterConfigModel* Level::getCharacterConfigModel() const {
    MenuPanel* menu = getMenuPanel();
    return menu ? menu->getCharacterConfigModel() : nullptr;
}

eng::Camera& Level::getCamera() {
    GameWindow* w = window();
    if (!w || !w->getCanvasRenderer() || !w->getCanvasRenderer()->camera)
        throw eng::NullHandleException(__FILE__, __LINE__);
    return *w->getCanvasRenderer()->camera;
}

void Level::enter(const eng::Handle<SessionHelper>& helper, const GameContract::LevelFacadePrx& proxy) {
    sessionHelper = helper;
    try {
        helper->addServantWithoutCategory(levelObserver, "o");
        helper->addServantWithoutCategory(new LevelCallbackI(this), "l");
    } catch (const Ice::AlreadyRegisteredException&) {
        // Only a level that was not torn down leaves its servants in place (the session tears the
        // last level down before it enters the next): they stay.
    }
    const int timeoutSeconds =
        session->getClient()->getConfiguration()->getProperties()->getPropertyAsIntWithDefault("timeout.level", 10);
    const GameContract::LevelFacadePrx direct = proxy->ice_router(Ice::RouterPrx())->ice_timeout(timeoutSeconds * 1000);
    facade = new LevelFacade(session->getChatModel(), session, direct);
    scene->levelFacade = facade;
    assetManager->proxy = direct;
    assetManager->listener = loadingTracker->getAssetListener();

    if (session->isReloading()) {
        loadLevel();
    } else if (session->getClient()->isPreloadDone()) {
        loadDependencies();
    } else {
        loadingTracker->updateLoadState(LoadWaitPreload, std::string());
        window()->getLevelQueue()->enqueue(new GameTaskImpl<Level, Level>(this, &Level::waitForPreload));
    }

    uiManager = new UIManager(this, session->hasExtraCommands());
    scene->uiManager = uiManager;
    // The party's two heroes at their upgrade tier, as the server names them: the hero swap asks
    // for the one that is not in play. Without the hero model's pair there is none to ask for.
    const CharacterConfigModel* heroes = getCharacterConfigModel();
    if (heroes && !heroes->primaryCharacterId.empty() && !heroes->secondaryCharacterId.empty())
        partyCharacterIds = uiManager->getCharacterIds();
    else
        partyCharacterIds.clear();
    // The HUD's ability icons follow the player's abilities whenever the scene names the hero.
    if (abilityListModel) {
        abilityListModel->addListener(uiManager);
        if (uiManager->getPlayerHud()) abilityListModel->addListener(uiManager->getPlayerHud());
    }
    scene->chatWindowModel = session->getChatModel();
}

void Level::loadDependencies() {
    loadingTracker->updateLoadState(LoadDependencies, std::string());
    ENG_LOG_INFO(levelInstanceLogger, "loading level assets");
    if (session->getNetworkStats()) session->getNetworkStats()->setLoading(false);
    assetManager->loadLevelAssets();
}

void Level::waitForPreload(bool) {
    if (destroyed) return;
    if (session->getClient()->isPreloadDone()) {
        loadDependencies();
        return;
    }
    window()->getLevelQueue()->enqueue(new GameTaskImpl<Level, Level>(this, &Level::waitForPreload));
}

void Level::loadLevel() {
    if (session->getNetworkStats()) session->getNetworkStats()->setLoading(true);
    // The lobby names the level: an id that could reach outside the level folder is refused as a
    // missing level file is.
    eng::Handle<eng::ResourceSource> source;
    if (isSafeLevelId(levelId)) {
        const ResourceLocation& location = ResourceLocation::Level;
        source = location.locate(ResourceRequest{nullptr, &location, levelId, location.stripExtension(levelId), 1});
    }
    if (!source) {
        ENG_LOG_ERROR(levelInstanceLogger, "Error loading level `%s', couldn't find level file", eng::quoted(levelId));
        session->logout();
        return;
    }
    const std::string lod =
        session->getClient()->getConfiguration()->getProperties()->getPropertyWithDefault("lod", "HIGH");
    try {
        levelData.reset();
        levelData.reset(new LevelData(session->isReloading(), resourceManager, source, lod));
    } catch (const BuilderFailure&) {
        ENG_LOG_ERROR(levelInstanceLogger, "BuilderFailure in parsing the level data");
        session->logout();
        return;
    }
    if (levelData->isMunged()) levelTileSize = static_cast<float>(static_cast<int32_t>(levelData->getTileSize()));
    loadingTracker->updateLoadState(LoadReadLevel, std::string());

    const eng::Handle<GameTaskExecutor>& executor = session->getClient()->getExecutor();
    if (!executor) throw IceUtil::NullHandleException(__FILE__, __LINE__);
    // The worker is handed the queue its results go to rather than finding it through the
    // session: the client may destroy and drop the session before the worker runs (a new login
    // while the level loads), and the level then outlives it.
    GameWindow* w = window();
    if (!w || !w->getLevelQueue()) throw eng::NullHandleException(__FILE__, __LINE__);
    assetsPending = true;
    executor->execute(new GameTaskImplWithParam1<Level, Level, eng::Handle<GameTaskQueue>, const eng::Handle<GameTaskQueue>&>(
        this, &Level::loadAssets, w->getLevelQueue()));
}

void Level::loadAssets(bool cancelled, const eng::Handle<GameTaskQueue>& levelQueue) {
    if (cancelled) {
        assetsPending = false;
        return;
    }
    try {
        const ResourceLoaderBucketPtr bucket = heldResourceManager->createBucket();
        std::vector<GameContract::AssetId> deps = assetManager->getDependencies();
        ENG_LOG_DEBUG(levelInstanceLogger, "dependencies to load `%d'", static_cast<int>(deps.size()));
        filterDependencies(deps);
        ENG_LOG_DEBUG(levelInstanceLogger, "dependencies to load `%d'", static_cast<int>(deps.size()));
        if (configuration && configuration->isPreload()) bucket->loadEntityDependencies(deps);
        // The HUD's own resources come with the level (the low-health warning among them).
        UIManager::requestResources(*bucket);
        levelQueue->enqueue(new GameTaskImplWithParam1<Level, Level, int32_t, int32_t>(this, &Level::setLoadState,
                                                                                     LoadStep));
        levelData->loadResources(bucket);
        levelQueue->enqueue(new GameTaskImplWithParam2<Level, Level, int32_t, std::string, int32_t, const std::string&>(
            this, &Level::setLoadStateText, LoadStep, "Subscribing to level events"));
        levelQueue->enqueue(new GameTaskImplWithParam1<Level, Level, ResourceLoaderBucketPtr, const ResourceLoaderBucketPtr&>(
            this, &Level::processAssets, bucket));
    } catch (const std::exception& ex) {
        // Left alone, the flag would stay set and the teardown wait for ever: the main thread
        // clears it (through the first processAssets' counterpart) and logs the player out.
        ENG_LOG_ERROR(levelInstanceLogger, "Error loading level `%s': %s", eng::quoted(levelId), ex.what());
        levelQueue->enqueue(new GameTaskImplWithParam1<Level, Level, ResourceLoaderBucketPtr, const ResourceLoaderBucketPtr&>(
            this, &Level::processAssets, ResourceLoaderBucketPtr()));
    } catch (...) {
        ENG_LOG_ERROR(levelInstanceLogger, "Error loading level `%s': unknown exception", eng::quoted(levelId));
        levelQueue->enqueue(new GameTaskImplWithParam1<Level, Level, ResourceLoaderBucketPtr, const ResourceLoaderBucketPtr&>(
            this, &Level::processAssets, ResourceLoaderBucketPtr()));
    }
}

void Level::setLoadState(bool cancelled, int32_t state) {
    if (!cancelled) loadingTracker->updateLoadState(state, std::string());
}

void Level::setLoadStateText(bool cancelled, int32_t state, const std::string& text) {
    if (!cancelled) loadingTracker->updateLoadState(state, text);
}

void Level::processAssets(bool, const ResourceLoaderBucketPtr& bucket) {
    assetsPending = false;
    if (destroyed) {
        // A level torn down while the worker loaded (the session let it go): what the worker
        // read can go now.
        if (tornDown) releaseLoading();
        return;
    }
    if (!bucket) {
        // The worker's loading failed (it logged why).
        loadFailed();
        return;
    }
    try {
        if (bucket->process(false)) {
            ENG_LOG_INFO(levelInstanceLogger, "assets for level `%s' loaded", eng::quoted(levelId));
            levelData->buildScene(scene);
            levelData.reset();
            facade->presubscribe();
            // The loading screen now offers to launch; its continue sends subscribe (the hub).
            loadingTracker->finish();
            return;
        }
        window()->getLevelQueue()->enqueue(
            new GameTaskImplWithParam1<Level, Level, ResourceLoaderBucketPtr, const ResourceLoaderBucketPtr&>(
                this, &Level::processAssets, bucket));
    } catch (const std::exception& ex) {
        ENG_LOG_ERROR(levelInstanceLogger, "Error loading level `%s': %s", eng::quoted(levelId), ex.what());
        loadFailed();
    } catch (...) {
        ENG_LOG_ERROR(levelInstanceLogger, "Error loading level `%s': unknown exception", eng::quoted(levelId));
        loadFailed();
    }
}

void Level::loadFailed() {
    window()->getLevelQueue()->enqueue(new GameTaskImpl<Level, Level>(this, &Level::logoutAfterFailure));
}

void Level::logoutAfterFailure(bool cancelled) {
    // A level torn down meanwhile has no session any more: the session let it go (a logout, a
    // new login, a level entered over it) and may be gone itself.
    if (!cancelled && session) session->logout();
}

void Level::subscribeCompleted() {
    ENG_LOG_INFO(levelInstanceLogger, "level subscribe completed");
    session->getClient()->setGamePresence();
    loadingTracker->updateLoadState(LoadStep, "Registering control scheme");
    registerInputTriggers();
    // The window's input reaches the level's layer through the HUD (its engine UI, then its
    // canvas), which polls it once per frame; without a HUD the level's layer listens itself.
    GameWindow* w = window();
    if (!uiManager && w && w->getPhysicalLayer())
        logicalLayer->attachPhysicalLayer(eng::Handle<EngObject>(), w->getPhysicalLayer());
    if (!scene->getCharacters().empty()) {
        cameraControl->target = scene->getCharacters().begin()->second->getSpatial();
        cameraControl->updateCamera(true);
    }
    loadingTracker->setLoadingAdapter(nullptr);
    swapScene();
    facade->getGoalState();
}

void Level::registerInputTriggers() {
    logicalLayer->setApplier(new LevelForwardTriggerApplier(this));
    const eng::Handle<eng::TriggerAction> action(new LevelChatTriggerAction(this));
    const eng::Handle<eng::InputCondition> slash(new eng::KeyPressedCondition(eng::KEY_SLASH));
    const eng::Handle<eng::InputCondition> enter(new eng::KeyPressedCondition(eng::KEY_RETURN));
    const eng::Handle<eng::InputCondition> either(new eng::PredicateOr<eng::TwoInputStates>(enter, slash));
    logicalLayer->registerTrigger(new eng::InputTrigger(either, action, std::string()));
}

void Level::swapScene() {
    if (!loading) return;
    ENG_LOG_TRACE(levelInstanceLogger, "swapScene");
    loading = false;
    if (GameWindow* w = window()) {
        w->setMouseCaptured(true);
        w->setLevelScene(scene);
    }
    uiManager->attachToScene();
    scene->activate();

    const eng::Handle<LevelCGO> definition = heldResourceManager->getCGO<LevelCGO>("level." + levelId);
    if (definition) {
        for (const std::string& goalId : definition->goals) {
            const eng::Handle<GoalCGO> goal = heldResourceManager->getCGO<GoalCGO>(goalId);
            if (!goal) {
                ENG_LOG_WARN(levelInstanceLogger, "GoalCGO: not loaded `%s'", goalId);
                continue;
            }
            goals.insert(std::make_pair(goalId, GoalPtr(new Goal(scene.get(), goal))));
        }
    }
    // The start menu greets the player, whose START activates; a checkpoint reload (and a window
    // without GUI, where no menu can be pressed) activates at once.
    // The scene can be swapped in again (a teleport before the hero arrives): the menu still opens
    // once, or its second opening would turn round the slide-out of a START.
    SpawnMenu* spawnMenu = uiManager ? uiManager->getSpawnMenu() : nullptr;
    if (!startOffered) {
        startOffered = true;
        if (session->isReloading() || !spawnMenu)
            facade->activate();
        else
            spawnMenu->open();
    }
    session->setReloading(false);
}

void Level::activateFailed() {
    if (destroyed || !uiManager) return;
    if (SpawnMenu* spawnMenu = uiManager->getSpawnMenu()) spawnMenu->reopen(LevelPtr(this));
}

void Level::mainCharacterChanged(const eng::Handle<MainCharacterNode>& node) {
    if (!node) return;
    loadingTracker->setLoadingAdapter(nullptr);
    swapScene();
    // The new character stands on the ground below it: the first hit of a ray cast straight down
    // from 1000 units above it (it keeps its place where nothing is hit).
    const glm::vec3 at = node->getWorldPosition();
    glm::vec3 ground;
    if (scene->pickNavGrid(eng::Ray(glm::vec3(at.x, at.y + 1000.0f, at.z), glm::vec3(0.0f, -1.0f, 0.0f)), ground))
        node->setPosition(ground);
}

void Level::moveTo(const GameContract::Vector& position) {
    ENG_LOG_TRACE(levelInstanceLogger, "moveTo %s",
                  eng::formatString("%d,%d,%d", static_cast<int>(position.x), static_cast<int>(position.y),
                                    static_cast<int>(position.z)));
    const glm::vec3 point = GameContract::unpackPosition(position);
    GameWindow* w = window();
    // The level's scene shows when the canvas renderer draws it (the window then has no current
    // scene of its own).
    if (!loading && w && w->getCanvasRenderer() && w->getCanvasRenderer()->scene.get() != scene.get()) loading = true;
    loadingTracker->updateLoadState(LoadStep, "Building Grids");
    if (scene->getGridNode()) scene->getGridNode()->setFocus(point);
    loadingTracker->gridRebuilt();
    const eng::Handle<eng::Node> emptyState(new eng::Node("emptyState"));
    emptyState->setTranslation(point);
    cameraControl->target = emptyState;
    cameraControl->updateCamera(true);
}

bool Level::update(float dt) {
    if (destroyed && !assetsPending) {
        cleanup();
        return false;
    }
    if (loading) return true;
    levelClock += dt;
    if (uiManager) uiManager->update(dt);
    playerControl->update(dt);
    cameraControl->update(dt);
    scene->updateTime(dt);
    if (GameWindow* w = window()) w->runTaskQueues();
    scene->updateGeometricState(dt);
    return true;
}

void Level::destroy() {
    ENG_LOG_DEBUG(levelInstanceLogger, "destroy");
    destroyed = true;
}

void Level::ended() {
    endedByServer = true;
    destroy();
}

void Level::tearDown() {
    destroy();
    cleanup();
}

void Level::releaseLoading() {
    levelData.reset();
    heldResourceManager = nullptr;
    assetManager = nullptr;
}

void Level::cleanup() {
    // The session's tearDown and a later update may both ask.
    if (tornDown) return;
    tornDown = true;
    if (facade) {
        // Either way the facade lets its shared reply go, and with it the requests that carry it:
        // a level torn down sends none of them any more.
        if (!session->isReloading() && !endedByServer)
            facade->destroy();
        else
            facade->release();
        if (!session->isReloading()) {
            facade = nullptr;
            if (scene) scene->levelFacade = nullptr;
        }
        try {
            if (sessionHelper) {
                const Ice::ObjectAdapterPtr adapter = sessionHelper->objectAdapter();
                if (adapter) {
                    adapter->remove(Ice::stringToIdentity("o"));
                    adapter->remove(Ice::stringToIdentity("l"));
                }
            }
        } catch (const Glacier2::SessionNotExistException&) {
        } catch (const Ice::Exception&) {
            // The connection is gone or the servants were never there: the teardown goes on.
        }
    }
    if (uiManager) {
        if (abilityListModel) {
            abilityListModel->removeListener(uiManager);
            if (uiManager->getPlayerHud()) abilityListModel->removeListener(uiManager->getPlayerHud());
        }
        uiManager->destroy();
        uiManager = nullptr;
        if (scene) scene->uiManager = nullptr;
    }
    goals.clear();
    // The level's scene does not stay on screen once it is torn down: unless the menus have shown
    // their own scene by now, the window's empty scene is current again.
    if (GameWindow* w = window()) {
        const eng::Handle<eng::CanvasRenderer>& canvas = w->getCanvasRenderer();
        if (canvas && scene && canvas->scene.get() == scene.get()) w->setScene(w->getEmptyScene().get());
    }
    tearDownScene();
    if (playerControl) playerControl->destroy();
    // The input goes first: its actions unregister through the player control they act for.
    playerInput = nullptr;
    playerControl = nullptr;
    if (abilityListModel) abilityListModel->clear();
    if (cameraControl) cameraControl->destroy();
    cameraControl = nullptr;
    if (GameWindow* w = window()) {
        w->setMouseCaptured(false);
        if (w->getAudioManager()) w->getAudioManager()->releaseBuffers();
        if (w->getMusicManager()) w->getMusicManager()->stop();
    }
    // The worker, still loading, reads these: they go with its completion (processAssets).
    if (!assetsPending) releaseLoading();
    levelObserver = nullptr;
    sessionHelper = nullptr;
    // The session lets the level go with this teardown and need not outlive it: what the level
    // still runs afterwards (the worker's completion, tasks already queued) finds no session.
    session = nullptr;
}

} // namespace GameClient
