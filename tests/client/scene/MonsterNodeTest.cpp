// The monster node and builder on the sample wolf: the initial state's monster is spawned before
// it enters the map, a spawn animation holds it invulnerable until its keyframes, a missing spawn
// animation spawns at once, the collision volume by "collisionSize", its death and despawn, and
// the builder's reading of the add-monster update.
#include "cgo/MonsterCGO.h"
#include "client/cgo/fx/support/FXStage.h"
#include "fx/KeyframeFXManager.h"
#include "fx/KeyframeListener.h"
#include "scene/builder/MonsterBuilder.h"
#include "scene/node/MonsterNode.h"

#include "support/CaptureAppender.h"

#include <GameContract/Packing.h>

#include <eng/Node>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace MonsterNodeTest {

using namespace GameClient;
using eng::Handle;

// The keyframes a node fires on itself, by name.
class FiredKeyframes : public KeyframeListener {
public:
    // Firings under any other source kind are dropped, so the exact counts in the tests refer to
    // keyframes fired by name alone.
    void keyframeReached(int sourceKind, const std::string&, const std::string& keyframe) override {
        if (sourceKind == ByName) names.push_back(keyframe);
    }
    int count(const std::string& name) const {
        int n = 0;
        // The comparison yields 0 or 1, so the sum is the number of matches: with vulnerable,
        // shadowEnable, vulnerable recorded, count("vulnerable") is 2.
        for (const auto& fired : names) n += fired == name;
        return n;
    }
    // Kept in firing order, with duplicates; the spawn test relies on the front being the first
    // keyframe heard.
    std::vector<std::string> names;
};

// What a monster listener sees of the monster when it enters the map.
class EntryWatch : public MonsterListener {
public:
    // The state is sampled inside the callback, so a monster that became ready only after entering
    // would still leave false here. A node that is not a MonsterNode casts to null and also
    // records false. Vulnerability state 1 is the vulnerable one, 2 the invulnerable one, and 0
    // that of a node that has had neither keyframe.
    void monsterAdded(const Handle<BeingNode>& node) override {
        const MonsterNode* monster = dynamic_cast<const MonsterNode*>(node.get());
        seen.push_back(monster && monster->spawned && monster->vulnerabilityState == 1 && monster->isTargetable());
    }
    void monsterRemoved(const Handle<BeingNode>&) override { ++removed; }
    std::vector<bool> seen;
    int removed = 0;
};

// An ordinary add-monster update that tests adjust field by field. The label is not set here; the
// builder test fills it in to name the monster whose place is taken.
GameContract::SAAddMonster addMonster(const std::string& id, const std::string& type, const glm::vec3& at) {
    GameContract::SAAddMonster update;
    update.info.id = id;
    update.info.otherLabel = type;
    update.info.floatValue = 1.0f;
    update.info.position = GameContract::packPosition(at);
    update.info.flagA = true;
    update.info.flagB = true;
    // Maximum and current health differ on purpose of the checks: with 30 and 20, a builder that
    // mixed up the two fields would fail.
    update.info.maxHealth = 30;
    update.info.health = 20;
    return update;
}

class MonsterNodeTest : public ::testing::Test {
protected:
    // The level gets its resource manager before any test body builds a monster. Registering the
    // watch can already add entries to it, so tests compare against a size taken beforehand
    // instead of assuming an empty list.
    MonsterNodeTest() {
        stage.kit.level->resourceManager = stage.bucket->getManager();
        stage.scene->addMonsterListener(watch);
    }
    // Built through the builder as the level observer does, with a keyframe recorder attached
    // before the node enters the scene.
    Handle<MonsterNode> build(const GameContract::SAAddMonster& update, const std::string& spawn = "",
                              float duration = 0.0f) {
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void and this one returns the node.
        EXPECT_TRUE(stage.load<MonsterCGO>(update.info.otherLabel));
        const Handle<MonsterBuilder> builder(new MonsterBuilder(stage.scene.get(), update, spawn, duration));
        builder->loadResources(*stage.bucket);
        const Handle<MonsterNode> node = eng::dynamicHandleCast<MonsterNode>(builder->createNode());
        // An initial-state monster fires its keyframes during addToScene, and an animated spawn
        // fires invulnerable there too. A recorder added after that call would miss them.
        node->getKeyframeFXManager()->addListener(fired);
        node->addToScene();
        return node;
    }

    fxstage::FXStage stage;
    Handle<EntryWatch> watch{new EntryWatch};
    // One recorder serves every node built in a test, so counts add up across builds; clear the
    // names or build a single monster before counting.
    Handle<FiredKeyframes> fired{new FiredKeyframes};
};

TEST_F(MonsterNodeTest, TheBuilderReadsTheUpdateAndTakesTheOriginsPlace) {
    GameContract::SAAddMonster update = addMonster("monster.wolf.7", "monster.wolf", glm::vec3(2.0f, 0.0f, 3.0f));
    // The single float becomes a uniform scale, 1.5 on each axis.
    update.info.floatValue = 1.5f;
    const Handle<MonsterNode> wolf = build(update);
    EXPECT_EQ("monster.wolf.7", wolf->getName());
    EXPECT_EQ("Wolf", wolf->getDisplayName());
    EXPECT_EQ(glm::vec3(1.5f), wolf->getSpatial()->getScale());
    EXPECT_FLOAT_EQ(30.0f, wolf->getMaxHealth()) << "maximum health first";
    EXPECT_FLOAT_EQ(20.0f, wolf->getHealth());
    EXPECT_EQ(1, wolf->alignment);
    EXPECT_TRUE(wolf->vulnerable);

    // The replacement stands where the first stands now, not where its update says.
    wolf->setPosition(glm::vec3(5.0f, 0.0f, -1.0f));
    // Brings the node's geometric state up to date with the move without running a frame, before
    // the next builder asks where the wolf stands.
    wolf->getSpatial()->updateGeometricState(0.0f, true);
    GameContract::SAAddMonster second = addMonster("monster.wolf.8", "monster.wolf", glm::vec3(0.0f));
    second.info.label = "monster.wolf.7";
    const Handle<MonsterBuilder> builder(new MonsterBuilder(stage.scene.get(), second, "", 0.0f));
    // The place is settled in the builder's constructor: neither loadResources nor createNode has
    // run. The update says (0, 0, 0), yet the result is the wolf's (5, 0, -1).
    EXPECT_EQ(glm::vec3(5.0f, 0.0f, -1.0f), builder->pathInfo.position);
    second.info.label = "monster.nobody";
    const Handle<MonsterBuilder> unknown(new MonsterBuilder(stage.scene.get(), second, "", 0.0f));
    EXPECT_EQ(glm::vec3(0.0f), unknown->pathInfo.position) << "an unknown origin keeps the update's place";

    // No type of this name was loaded or defined. The builder can still be constructed and takes
    // the name "error".
    const Handle<MonsterBuilder> missing(
        new MonsterBuilder(stage.scene.get(), addMonster("monster.x.1", "monster.nowhere", glm::vec3(0.0f)), "", 0.0f));
    EXPECT_EQ("error", missing->getName());
}

TEST_F(MonsterNodeTest, AMonsterOfTheInitialStateIsSpawnedBeforeItEntersTheMapFiringEachKeyframeOnce) {
    const size_t before = watch->seen.size();  // the listener heard the stage's own monster at once
    const Handle<MonsterNode> wolf = build(addMonster("monster.wolf.7", "monster.wolf", glm::vec3(2.0f, 0.0f, 0.0f)));
    // Fatal, since back() on an empty vector is undefined; it also proves that entering the map is
    // announced exactly once.
    ASSERT_EQ(before + 1, watch->seen.size());
    EXPECT_TRUE(watch->seen.back()) << "spawned, vulnerable and targetable when the map takes it";
    EXPECT_EQ(1, fired->count("shadowEnable"));
    EXPECT_EQ(1, fired->count("vulnerable"));
    // Without a spawn animation the monster becomes vulnerable directly and never passes through
    // the invulnerable state.
    EXPECT_EQ(0, fired->count("invulnerable"));
    EXPECT_TRUE(wolf->isPickable());
    EXPECT_FALSE(wolf->isImmobilized());
    EXPECT_EQ(stage.scene->findMonster("monster.wolf.7"), wolf.get());
}

TEST_F(MonsterNodeTest, ASpawnWithAVulnerableKeyframeIsInvulnerableUntilItAndFinishesAtFinish) {
    const Handle<MonsterNode> wolf =
        build(addMonster("monster.wolf.7", "monster.wolf", glm::vec3(2.0f, 0.0f, 0.0f)), "spawn", 1.0f);
    // Guards the front() call below.
    ASSERT_FALSE(fired->names.empty());
    EXPECT_EQ("invulnerable", fired->names.front());
    EXPECT_EQ(2, wolf->vulnerabilityState);
    EXPECT_FALSE(wolf->spawned);
    EXPECT_FALSE(wolf->isTargetable());
    EXPECT_FALSE(wolf->isPickable());
    EXPECT_TRUE(wolf->isImmobilized());
    EXPECT_EQ("spawn", wolf->spawnState);

    stage.run(0.3f);
    EXPECT_TRUE(wolf->shadowEnabled) << "the spawn's shadowEnable comes before its finish";
    EXPECT_FALSE(wolf->spawned);
    // Together with the 0.3 already run this makes 1.3, past the spawn duration of 1.0, so the
    // finish has been reached.
    stage.run(1.0f);
    EXPECT_TRUE(wolf->spawned);
    EXPECT_FALSE(wolf->isImmobilized());
    EXPECT_EQ(1, wolf->vulnerabilityState);
    EXPECT_EQ(1, fired->count("invulnerable"));
    EXPECT_EQ(1, fired->count("vulnerable")) << "no second vulnerable when the spawn finishes";
    EXPECT_EQ(1, fired->count("shadowEnable"));
    EXPECT_TRUE(wolf->isPickable());
}

TEST_F(MonsterNodeTest, ASpawnAnimationTheModelLacksSpawnsAtOnceWithAWarn) {
    // Must exist before the build, because the warning is logged while the monster is being built.
    testsupport::CaptureAppender capture;
    const Handle<MonsterNode> wolf =
        build(addMonster("monster.wolf.7", "monster.wolf", glm::vec3(2.0f, 0.0f, 0.0f)), "spawn.nowhere", 1.0f);
    EXPECT_EQ(1u, capture.count("monster.wolf.7: no spawn animation `spawn.nowhere'; spawned at once"));
    EXPECT_TRUE(wolf->spawned);
    EXPECT_FALSE(wolf->isImmobilized());
    EXPECT_EQ(1, fired->count("vulnerable"));
    EXPECT_EQ(0, fired->count("invulnerable"));
}

TEST_F(MonsterNodeTest, TheCollisionVolumeFollowsCollisionSizeAndLeavesTheGridAtTheDeathNotice) {
    // Both types render as the wolf, so collisionSize is the difference that matters between them:
    // 0 for the ghost, 0.35 for the pup.
    stage.define("monster.ghost", "cgo/monster", "renderingTypeName = \"wolf\", name = \"Ghost\", collisionSize = 0");
    stage.define("monster.pup", "cgo/monster", "renderingTypeName = \"wolf\", name = \"Pup\", collisionSize = 0.35");
    const Handle<eng::Node>& grid = stage.kit.grid->getMonsterObstructionGridNode();
    const Handle<MonsterNode> ghost = build(addMonster("monster.ghost.1", "monster.ghost", glm::vec3(1.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(ghost->collidable);
    // A monster that does not collide still has a volume object; it is simply attached to no
    // parent.
    EXPECT_FALSE(ghost->getCollisionVolume()->getParent());
    const Handle<MonsterNode> pup = build(addMonster("monster.pup.1", "monster.pup", glm::vec3(3.0f, 0.0f, 2.0f)));
    EXPECT_TRUE(pup->collidable);
    EXPECT_EQ(grid.get(), pup->getCollisionVolume()->getParent());
    EXPECT_FLOAT_EQ(0.35f, pup->getCollisionVolume()->radius);
    EXPECT_FLOAT_EQ(0.35f, pup->getCollisionVolume()->radius2);
    EXPECT_FLOAT_EQ(2.0f, pup->getCollisionVolume()->height);

    pup->setPosition(glm::vec3(6.0f, 0.0f, 1.0f));
    // The volume is compared after a frame has run, not straight after setPosition.
    stage.frame();
    EXPECT_EQ(glm::vec3(6.0f, 0.0f, 1.0f), pup->getCollisionVolume()->getTranslation()) << "follows the model";
    pup->markDead();
    // No frame runs in between: markDead itself takes the volume off the grid.
    EXPECT_FALSE(pup->getCollisionVolume()->getParent());
}

TEST_F(MonsterNodeTest, ADeathPlaysDeathAndRemovesTheNodeAndADeadMonsterGoesAtOnce) {
    const Handle<MonsterNode> wolf = build(addMonster("monster.wolf.7", "monster.wolf", glm::vec3(2.0f, 0.0f, 0.0f)));
    wolf->destroyLater();
    // The monster stops being alive and pickable within the destroyLater call, while the node
    // stays until its animation has played.
    EXPECT_FALSE(wolf->isAlive());
    EXPECT_FALSE(wolf->isPickable());
    stage.frame();
    EXPECT_FALSE(wolf->isDestroyed()) << "the death animation plays first";
    stage.run(3.0f);
    EXPECT_TRUE(wolf->isDestroyed());
    EXPECT_FALSE(stage.scene->findMonster("monster.wolf.7"));
    EXPECT_EQ(1, watch->removed);

    wolf->destroyLater();  // already gone: nothing more
    const Handle<MonsterNode> second = build(addMonster("monster.wolf.8", "monster.wolf", glm::vec3(2.0f, 0.0f, 0.0f)));
    // Set directly, so destroyLater meets a monster that is already dead. A single frame is then
    // enough, where the living wolf above was still there after one.
    second->alive = false;
    second->destroyLater();
    stage.frame();
    EXPECT_TRUE(second->isDestroyed()) << "no animation for a monster already dead";
}

TEST_F(MonsterNodeTest, ADespawnPlaysItsAnimationEvenOneTheModelLacksAndKeepsTheVolume) {
    stage.define("monster.pup", "cgo/monster", "renderingTypeName = \"wolf\", name = \"Pup\", collisionSize = 0.35");
    const Handle<MonsterNode> pup = build(addMonster("monster.pup.1", "monster.pup", glm::vec3(3.0f, 0.0f, 2.0f)));
    pup->animateDespawn("despawn.nowhere", 1.0f);
    EXPECT_TRUE(pup->isImmobilized());
    EXPECT_TRUE(pup->getCollisionVolume()->getParent()) << "a despawn does not mark it dead";
    // Far beyond the requested 1.0; the test fixes that the node is gone by then, not the exact
    // moment.
    stage.run(12.0f);
    EXPECT_TRUE(pup->isDestroyed());
    testsupport::CaptureAppender capture;
    // The handle keeps the destroyed node usable for this call, which is expected to log its
    // message once.
    pup->detachTextureProp("a", "b");
    EXPECT_EQ(1u, capture.count("monsters don't support detach of texture props"));
}

TEST_F(MonsterNodeTest, VulnerabilityKeyframesCountOnlyAcrossStates) {
    const Handle<MonsterNode> wolf = build(addMonster("monster.wolf.7", "monster.wolf", glm::vec3(2.0f, 0.0f, 0.0f)));
    // Building the wolf has already recorded one vulnerable; without clearing, the next count
    // would be 1 instead of 0.
    fired->names.clear();
    wolf->forwardKeyframe(1, "any", "vulnerable");
    EXPECT_EQ(0, fired->count("vulnerable")) << "already vulnerable";
    wolf->forwardKeyframe(1, "any", "invulnerable");
    EXPECT_EQ(2, wolf->vulnerabilityState);
    // Repeated in state 2, it fires nothing, so the count stays at 1 from the first change.
    wolf->forwardKeyframe(1, "any", "invulnerable");
    EXPECT_EQ(1, fired->count("invulnerable"));
    wolf->forwardKeyframe(1, "any", "finish");
    EXPECT_FALSE(wolf->isImmobilized()) << "a finish outside the spawn releases nothing";
    wolf->forwardKeyframe(1, "any", "vulnerable");
    EXPECT_EQ(1, wolf->vulnerabilityState);

    // Made without the builder and never added to the scene, so no spawn has moved it out of state
    // 0.
    const Handle<MonsterNode> fresh(new MonsterNode(stage.scene, new eng::Node("monster.f"), "F", "F"));
    fresh->forwardKeyframe(1, "any", "invulnerable");
    EXPECT_EQ(0, fresh->vulnerabilityState) << "invulnerable counts only while vulnerable";
}

} // namespace MonsterNodeTest
