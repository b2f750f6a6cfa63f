// What the fuzz targets of the contract servants share: the client's side of a connection (a
// communicator with the client's effect factory installed and an adapter that the servants are
// added to) and a level as the client runs one, without a window, over the sample definitions.
//
// A call reaches a servant through Ice's own dispatch: the input is the encapsulation of the
// operation's parameters, handed to `ice_invoke` on a proxy of the servant. The proxy is
// collocated, so the request never leaves the process, and a synchronous collocated call without
// a dispatcher runs on the calling thread, as the client's main thread runs its servants.
#ifndef GAMECLIENT_CONTRACT_FUZZ_CONTRACTFUZZWORLD_H
#define GAMECLIENT_CONTRACT_FUZZ_CONTRACTFUZZWORLD_H

#include "FuzzSupport.h"

#include "cgo/GoalCGO.h"
#include "cgo/MaterialCGO.h"
#include "client/CameraControl.h"
#include "client/Goal.h"
#include "client/LevelFacade.h"
#include "client/LevelInstance.h"
#include "contract/ObjectFactoryI.h"
#include "lua/ScriptingManager.h"
#include "panels/LoadingTracker.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceLocation.h"
#include "resource/ResourceManager.h"
#include "scene/node/GridNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/MonsterNode.h"
#include "ui/ChatWindowModel.h"
#include "ui/UIManager.h"
#include "util/GameTask.h"

#include <eng/Camera>
#include <eng/Logger>
#include <eng/Node>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>

#include <Ice/Communicator.h>
#include <Ice/Initialize.h>
#include <Ice/LocalException.h>
#include <Ice/ObjectAdapter.h>
#include <Ice/Properties.h>
#include <Ice/Proxy.h>

#include <map>
#include <string>
#include <vector>

namespace contractfuzz {

// The client's end of the level and session connections, made once.
struct ClientEnd {
    ClientEnd() {
        Ice::InitializationData init;
        init.properties = Ice::createProperties();
        // A servant's failure is the target's to judge, not a line on the console.
        init.properties->setProperty("Ice.Warn.Dispatch", "0");
        init.properties->setProperty("Ice.Warn.Connections", "0");
        communicator = Ice::initialize(init, ICE_INT_VERSION);
        factory = new GameClient::ObjectFactoryI;
        factory->install(communicator);
        adapter = communicator->createObjectAdapter("");
        queue = new GameClient::GameTaskQueue;
    }
    ~ClientEnd() {
        queue->destroy();
        communicator->destroy();
    }

    // The servant's well-known proxy: collocated while it is in the adapter.
    Ice::ObjectPrx add(const Ice::ObjectPtr& servant, const std::string& name) {
        adapter->add(servant, Ice::stringToIdentity(name));
        return communicator->stringToProxy(name);
    }
    void remove(const std::string& name) { adapter->remove(Ice::stringToIdentity(name)); }

    Ice::CommunicatorPtr communicator;
    GameClient::ObjectFactoryIPtr factory;
    Ice::ObjectAdapterPtr adapter;
    GameClient::GameTaskQueuePtr queue;
};

// How a call ended: the servant ran to its end, the parameters were refused (Ice refuses an
// encapsulation whose header does not match it before the request is sent, and answers a failed
// unmarshalling of the parameters with a local exception), or the servant threw (answered as an
// unknown exception, with its text).
enum class Outcome { Done, Refused, Threw };

inline Outcome invoke(const Ice::ObjectPrx& proxy, const std::string& operation, const uint8_t* data, size_t size,
                      std::string& thrown) {
    const std::vector<Ice::Byte> in(data, data + size);
    std::vector<Ice::Byte> out;
    try {
        proxy->ice_invoke(operation, Ice::Normal, in, out);
        return Outcome::Done;
    } catch (const Ice::UnknownLocalException&) {
        return Outcome::Refused;
    } catch (const Ice::UnknownUserException& e) {
        thrown = e.unknown;
        return Outcome::Threw;
    } catch (const Ice::UnknownException& e) {
        thrown = e.unknown;
        return Outcome::Threw;
    } catch (const Ice::LocalException&) {
        return Outcome::Refused;
    }
}

// The sample definitions of the content folder, and the material types that the definitions
// read (built from the project's shader texts; nothing is compiled, there is no GL here). Once.
inline void installDefinitions(const std::string& definitionFolder, const std::string& shaderFolder) {
    eng::ResourceLocatorTool::addLocator(GameClient::ResourceLocation::CGO.kind,
                                         new eng::DirectoryResourceLocator(definitionFolder));
    eng::ResourceLocatorTool::addLocator(GameClient::ResourceLocation::Shader.kind,
                                         new eng::DirectoryResourceLocator(shaderFolder));
    GameClient::MaterialCGO::initialize(nullptr);
}

// A level as the session enters one, without a window or connection: it counts what it is asked
// to do (destroy, subscription completed) and does nothing else of its own.
class FuzzLevel : public GameClient::Level {
public:
    explicit FuzzLevel(const GameClient::GameTaskQueuePtr& queue) {
        loadingTracker = new GameClient::LoadingTracker(queue);
        loading = false;
    }
    void enter(const eng::Handle<GameClient::SessionHelper>&, const GameContract::LevelFacadePrx&) override {}
    bool update(float) override { return true; }
    void destroy() override { ++destroys; }
    void subscribeCompleted() override { ++subscriptions; }
    // The client's own teardown of a level (UI, goals, FX, scene, camera).
    void tearDown() { cleanup(); }

    int destroys = 0;
    int subscriptions = 0;
};

// One level with its scene, the local player's hero and a monster, camera control, UI, chat and
// level facade (whose requests go nowhere: it has no proxy), the resource manager over the sample
// definitions and the sample level's goal. Made for each input, so that no input sees another's
// state. There are no models or textures: their GL work has no context to run in here, so a
// monster or prop that the state adds fails to build (which ends the building part of `init`),
// while characters, which build without a model of their own, and every effect are built.
struct LevelWorld {
    LevelWorld(ClientEnd& end, const eng::Handle<GameClient::DefinitionReader>& definitions) {
        GameClient::ResourceServices services;
        services.mainQueue = end.queue;
        services.definitions = definitions;
        resources = new GameClient::ResourceManager(services);
        level = new FuzzLevel(end.queue);
        level->resourceManager = resources.get();
        level->levelId = "field";
        level->cameraControl = new GameClient::CameraControl;
        level->uiManager = new GameClient::UIManager;
        const eng::Handle<eng::Camera> camera(new eng::Camera(1280, 720));
        scene = new GameClient::LevelScene(level.get(), camera);
        level->scene = scene;
        scene->uiManager = level->uiManager;
        scene->levelFacade = new GameClient::LevelFacade(GameContract::LevelFacadePrx());
        scene->chatWindowModel = new GameClient::ChatWindowModel(nullptr);
        scene->setGridNode(new GameClient::GridNode(scene, eng::Handle<eng::Node>(new eng::Node("grid"))));
        hero = new GameClient::MainCharacterNode(scene, eng::Handle<eng::Spatial>(new eng::Node("character.main")),
                                                 "Main", "Main");
        scene->addCharacter(hero);
        scene->setMainCharacter(hero);
        // A monster that was there before: effects and auras of the state can name it.
        const eng::Handle<GameClient::MonsterNode> wolf(new GameClient::MonsterNode(
            scene, eng::Handle<eng::Spatial>(new eng::Node("monster.wolf.1")), "monster.wolf.1", "monster.wolf.1"));
        scene->addMonster(wolf);
        scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
        const GameClient::ResourceLoaderBucketPtr bucket = resources->createBucket();
        level->goals["goal.field.wolf"] =
            new GameClient::Goal(scene.get(), bucket->loadCGO<GameClient::GoalCGO>("goal.field.wolf"));
        end.factory->setLevel(level);
        factory = end.factory;
    }
    ~LevelWorld() {
        factory->setLevel(GameClient::LevelPtr());
        hero = nullptr;
        level->tearDown();
    }

    eng::Handle<GameClient::ResourceManager> resources;
    eng::Handle<FuzzLevel> level;
    eng::Handle<GameClient::LevelScene> scene;
    eng::Handle<GameClient::MainCharacterNode> hero;
    GameClient::ObjectFactoryIPtr factory;
};

} // namespace contractfuzz

#endif
