// What the ability and damage tests share: a level whose scene has a chat model, scene texts and
// a facade that records the health it is told, beings that record their deaths, and definitions
// made from their text.
#ifndef THQ_TESTS_CLIENT_CGO_ABILITYFIXTURES_H
#define THQ_TESTS_CLIENT_CGO_ABILITYFIXTURES_H

#include "cgo/CharacterCGO.h"
#include "cgo/MonsterCGO.h"
#include "client/LevelFacade.h"
#include "client/LevelInstance.h"
#include "fx/AnimationFXController.h"
#include "fx/FXController.h"
#include "fx/FXControllerManager.h"
#include "lua/LuaParser.h"
#include "lua/LuaState.h"
#include "scene/builder/DynamicEntityBuilder.h"
#include "scene/node/BeingNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AnimationController.h"
#include "ui/ChatWindowModel.h"
#include "ui/SceneTextController.h"

#include <eng/Camera>
#include <eng/Node>

#include <string>
#include <utility>
#include <vector>

namespace abilitytest {

template <class T>
eng::Handle<T> definition(const std::string& name, const std::string& text) {
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
    GameClient::LuaStatePtr state =
        GameClient::LuaParser(nullptr, name, eng::ByteBufferHandle(new eng::ByteBuffer(data, data + text.size())))
            .createState();
    return GameClient::AbstractCGOFactoryRegistry::instance().create<T>(name, *state, nullptr, name);
}

class RecordingFacade : public GameClient::LevelFacade {
public:
    RecordingFacade() : LevelFacade(GameContract::LevelFacadePrx()) {}
    void publishHealth(int32_t health, const std::string& sourceId) override {
        published.push_back(std::make_pair(health, sourceId));
    }
    std::vector<std::pair<int32_t, std::string> > published;
};

// A being that records whether it was marked dead and whether its death controller was asked for.
template <class Base>
class Recording : public Base {
public:
    using Base::Base;
    void markDead() override {
        ++markedDead;
        Base::markDead();
    }
    eng::Handle<GameClient::FXController> createDeathController(const eng::Handle<GameClient::Animation>& animation,
                                                                const eng::Handle<GameClient::FXContext>& context,
                                                                float time) override {
        ++deathControllers;
        return Base::createDeathController(animation, context, time);
    }
    int markedDead = 0;
    int deathControllers = 0;
};
typedef Recording<GameClient::BeingNode> RecordingMonster;
typedef Recording<GameClient::MainCharacterNode> RecordingMain;

// A builder that waits for a hit and counts how often it is finished.
class WaitingBuilder : public GameClient::DynamicEntityBuilder {
public:
    explicit WaitingBuilder(const std::string& id) : DynamicEntityBuilder(id) {}
    eng::Handle<GameClient::DynamicEntityNode> finish() override {
        ++finished;
        return eng::Handle<GameClient::DynamicEntityNode>();
    }
    int finished = 0;
};

class SceneLevel : public GameClient::Level {
public:
    void enter(const eng::Handle<GameClient::SessionHelper>&, const GameContract::LevelFacadePrx&) override {}
    bool update(float) override { return true; }
    void destroy() override {}
    const GameClient::LoadingTrackerPtr& getLoadingTracker() const override { return tracker; }
    void tearDown() { tearDownScene(); }
    GameClient::LoadingTrackerPtr tracker;
};

// A level with the main character "character.knight.01" (health 120) and the monster
// "monster.wolf.1" (health 50), another player "character.squire.01" and a second monster.
class DamageScene {
public:
    DamageScene() : level(new SceneLevel) {
        // A level without a renderer: the scene is given the camera the renderer would hold.
        scene = new GameClient::LevelScene(level.get(), eng::Handle<eng::Camera>(new eng::Camera(1280, 1024)));
        level->scene = scene;
        scene->chatWindowModel = new GameClient::ChatWindowModel(nullptr);
        scene->sceneTextController = new GameClient::SceneTextController;
        facade = new RecordingFacade;
        scene->levelFacade = facade;
        main = new RecordingMain(scene, new eng::Node("character.knight.01"), "Knight", "Knight");
        main->maxHealth = main->health = 120.0f;
        // Hits land from the start: no protection after entering.
        main->respawnProtection = 0.0f;
        scene->addCharacter(main);
        scene->setMainCharacter(main);
        squire = new GameClient::CharacterNode(scene, new eng::Node("character.squire.01"), "Squire", "Squire");
        squire->maxHealth = squire->health = 90.0f;
        scene->addCharacter(squire);
        wolf = monster("monster.wolf.1", "Wolf");
        other = monster("monster.wolf.2", "Wolf");
    }
    ~DamageScene() {
        level->tearDown();
        scene = nullptr;
    }
    DamageScene(const DamageScene&) = delete;
    DamageScene& operator=(const DamageScene&) = delete;

    eng::Handle<RecordingMonster> monster(const std::string& id, const std::string& name) {
        eng::Handle<RecordingMonster> node(new RecordingMonster(scene, new eng::Node(id), name, name));
        node->maxHealth = node->health = 50.0f;
        scene->addMonster(node);
        return node;
    }

    GameClient::FXControllerManager& manager() { return *level->getFXControllerManager(); }
    const std::vector<GameClient::SceneTextPtr>& texts() const { return scene->sceneTextController->getTexts(); }
    const std::deque<GameClient::MessagePtr>& chat() const {
        return scene->chatWindowModel->getMessages();
    }

    eng::Handle<SceneLevel> level;
    eng::Handle<GameClient::LevelScene> scene;
    eng::Handle<RecordingFacade> facade;
    eng::Handle<RecordingMain> main;
    eng::Handle<GameClient::CharacterNode> squire;
    eng::Handle<RecordingMonster> wolf;
    eng::Handle<RecordingMonster> other;
};

} // namespace abilitytest

#endif
