// The level scene's heroes: a duplicate id replaces the old hero, the intro check greets once and
// then rests for ten seconds, a hero whose update throws is logged while the others go on, and the
// teardown ends every hero without the removals it sets off touching the map.
#include "cgo/CharacterCGO.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/LevelScene.h"

#include "support/CaptureAppender.h"
#include "support/scene/SceneKit.h"

#include <eng/Exception>
#include <eng/Logger>
#include <eng/Node>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace levelscenecharactertest {

using namespace GameClient;
using eng::Handle;

// A hero that records its updates, its leaving the scene and its destroy in the kit's log; its
// update can throw.
class StandInCharacter : public CharacterNode {
public:
    StandInCharacter(testsupport::SceneKit& kit, const std::string& id, const std::string& definition)
        : CharacterNode(kit.scene, Handle<eng::Spatial>(new eng::Node(id)), id, id, heroDefinition(definition)),
          log(kit.events) {}
    void updateTime(float dt) override {
        CharacterNode::updateTime(dt);
        log->add("update:" + getName());
        if (throwEngine) throw eng::Exception(__FILE__, __LINE__, "broken");
        if (throwStd) throw std::runtime_error("bent");
    }
    void detachedFromScene() override {
        log->add("detached:" + getName());
        CharacterNode::detachedFromScene();
    }
    void destroy() override {
        if (!isDestroyed()) log->add("destroy:" + getName());
        CharacterNode::destroy();
    }

    static Handle<CharacterCGO> heroDefinition(const std::string& name) {
        if (name.empty()) return Handle<CharacterCGO>();
        Handle<CharacterCGO> definition(new CharacterCGO);
        definition->name = name;
        return definition;
    }

    testsupport::EventLogPtr log;
    bool throwEngine = false;
    bool throwStd = false;
};

class Listener : public CharacterListener {
public:
    explicit Listener(const testsupport::EventLogPtr& log) : log(log) {}
    void characterAdded(const Handle<CharacterNode>& n) override { log->add("added:" + n->getName()); }
    void characterRemoved(const Handle<CharacterNode>& n) override { log->add("removed:" + n->getName()); }
    void characterSwapped(const Handle<CharacterNode>& n) override { log->add("swapped:" + n->getName()); }
    testsupport::EventLogPtr log;
};

class LevelSceneCharacterTest : public ::testing::Test {
protected:
    Handle<StandInCharacter> hero(const std::string& id, const std::string& definition = std::string(),
                                  bool alive = true) {
        Handle<StandInCharacter> node(new StandInCharacter(kit, id, definition));
        node->alive = alive;
        kit.scene->addCharacter(node);
        return node;
    }
    // How many intros were queued since each hero's last death, over every hero of the scene.
    size_t introsQueued() const {
        size_t count = 0;
        for (const auto& entry : kit.scene->getCharacters()) count += entry.second->introNames.size();
        return count;
    }

    testsupport::SceneKit kit;
    // The scene's Warn lines (duplicates, removals of unknown heroes) reach the captures.
    testsupport::ScopedLogLevel warnings{"com.corvane.client.scene.node", eng::LEVEL_WARN};
};

TEST_F(LevelSceneCharacterTest, ADuplicateIdEndsTheOldHeroWhichLeavesTheMapBeforeTheNewOneEnters) {
    testsupport::CaptureAppender capture;
    const Handle<StandInCharacter> old = hero("c:1");
    kit.scene->addCharacterListener(Handle<CharacterListener>(new Listener(kit.events)));
    kit.events->clear();
    const Handle<StandInCharacter> replacement(new StandInCharacter(kit, "c:1", std::string()));
    kit.scene->addCharacter(replacement);
    EXPECT_EQ(1u, capture.count("addCharacter: duplicate"));
    EXPECT_EQ("destroy:c:1 detached:c:1 removed:c:1 added:c:1", kit.events->joined());
    EXPECT_TRUE(old->isDestroyed());
    EXPECT_FALSE(old->getSpatial()->getParent());
    EXPECT_EQ(replacement.get(), kit.scene->findCharacter("c:1"));
    EXPECT_EQ(kit.scene->getCharacterNodeRoot().get(), replacement->getSpatial()->getParent());
    EXPECT_EQ(0u, capture.count("removeCharacter: node not in map"));
}

TEST_F(LevelSceneCharacterTest, TheIntroCheckGreetsOnceAndRestsForTenSeconds) {
    // The kit's own hero has no definition: its name is empty, and the first arrival greets it.
    hero("c:1", "character.knight.01");
    EXPECT_EQ(10.0f, kit.scene->introCooldown);
    EXPECT_EQ(1u, introsQueued()) << "one intro per check";

    kit.step(4.0f);
    hero("c:2", "character.squire.01");
    EXPECT_EQ(1u, introsQueued()) << "within ten seconds no check runs";
    EXPECT_FLOAT_EQ(6.0f, kit.scene->introCooldown);
    kit.step(6.5f);
    EXPECT_EQ(0.0f, kit.scene->introCooldown) << "never below 0";

    // The newcomer cannot greet (it is dead): the first hero in id order greets it instead.
    const Handle<StandInCharacter> fallen = hero("c:3", "character.ranger.01", false);
    EXPECT_EQ(10.0f, kit.scene->introCooldown);
    EXPECT_TRUE(fallen->introNames.empty());
    EXPECT_EQ(1u, kit.scene->findCharacter("c:1")->introNames.count("character.ranger.01"));
}

TEST_F(LevelSceneCharacterTest, AHeroWhoseUpdateThrowsIsLoggedAndEveryOtherHeroStillUpdates) {
    testsupport::CaptureAppender capture;
    hero("c:1")->throwEngine = true;
    hero("c:2")->throwStd = true;
    hero("c:3");
    kit.events->clear();
    kit.step(0.1f);
    EXPECT_EQ("update:c:1 update:c:2 update:c:3", kit.events->joined());
    EXPECT_EQ(1u, capture.count("CharacterNode::updateTime: Exception\n"));
    EXPECT_EQ(1u, capture.count("CharacterNode::updateTime: std::exception: `bent'"));
}

TEST_F(LevelSceneCharacterTest, TeardownEndsEveryHeroInIdOrderAndItsRemovalsLeaveTheMapAlone) {
    testsupport::CaptureAppender capture;
    const Handle<StandInCharacter> second = hero("c:2");
    const Handle<StandInCharacter> first = hero("c:1");
    kit.scene->addCharacterListener(Handle<CharacterListener>(new Listener(kit.events)));
    kit.events->clear();
    kit.scene->destroy();
    // Each hero's destroy asks the scene to remove it; the scene, closing, does nothing.
    EXPECT_EQ("detached:c:1 destroy:c:1 detached:c:2 destroy:c:2", kit.events->joined());
    EXPECT_EQ(0u, capture.count("removeCharacter: node not in map"));
    EXPECT_TRUE(kit.scene->getCharacters().empty());
    EXPECT_TRUE(kit.scene->getCharacterNodeRoot()->getChildren().empty());
    EXPECT_TRUE(kit.mainCharacter->isDestroyed());

    // A removal after the teardown began touches nothing.
    const Handle<StandInCharacter> late(new StandInCharacter(kit, "c:late", std::string()));
    const Handle<eng::Node> parent(new eng::Node("parent"));
    parent->attachChild(late->getSpatial());
    kit.events->clear();
    kit.scene->removeCharacter(late);
    EXPECT_EQ(parent.get(), late->getSpatial()->getParent());
    EXPECT_TRUE(kit.events->events.empty());
}

} // namespace levelscenecharactertest
