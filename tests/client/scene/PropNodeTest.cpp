// The prop node and its builders on the sample coin: the add-prop update's scale and yaw, invisible
// and popping props, the pick-up request and what refuses it, the death notice's delay, the
// removal, loot rules, and munged level props split out for a highlight.
#include "cgo/PropCGO.h"
#include "client/PowerupManager.h"
#include "client/cgo/fx/support/FXStage.h"
#include "fx/KeyframeFXManager.h"
#include "fx/KeyframeListener.h"
#include "scene/builder/PropBuilder.h"
#include "scene/builder/PropLevelBuilder.h"
#include "scene/builder/TileBuilder.h"
#include "scene/node/MungePropNode.h"
#include "scene/node/PropNode.h"
#include "scene/node/controllers/TrajectoryController.h"

#include "support/CaptureAppender.h"

#include <GameContract/Packing.h>

#include <eng/EngMath>
#include <eng/IndexBufferData>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Logger>
#include <eng/Node>

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <string>
#include <vector>

namespace PropNodeTest {

using namespace GameClient;
using eng::Handle;

// Records the keyframes reported by name, in firing order, and drops those reported under other
// source kinds so that they cannot inflate a count. One instance listens to every prop a test
// builds through the fixture, so counts add up across props until names is cleared.
class FiredKeyframes : public KeyframeListener {
public:
    void keyframeReached(int sourceKind, const std::string&, const std::string& keyframe) override {
        if (sourceKind == ByName) names.push_back(keyframe);
    }
    int count(const std::string& name) const {
        int n = 0;
        // The comparison adds 1 for each match, so a keyframe that never fired counts 0.
        for (const auto& fired : names) n += fired == name;
        return n;
    }
    std::vector<std::string> names;
};

// Fills in an ordinary standing prop: unit scale, targetable, quantity 5. Orientation and source
// position keep their defaults, and tests overwrite only the fields they are about.
GameContract::SAAddProp addProp(const std::string& id, const std::string& type, const glm::vec3& at) {
    GameContract::SAAddProp update;
    update.info.id = id;
    update.info.goId = type;
    update.info.quantity = 5;
    update.info.position = GameContract::packPosition(at);
    update.info.scale = GameContract::packPosition(1.0f, 1.0f, 1.0f);
    update.info.targetable = true;
    return update;
}

class PropNodeTest : public ::testing::Test {
protected:
    // The definitions have to exist before builder() loads them by id. They differ in what the
    // tests need: one is invisible, one may not pop out, and one names no fade times.
    PropNodeTest() {
        stage.kit.level->resourceManager = stage.bucket->getManager();
        stage.define("prop.ghost", "cgo/prop/prop",
                     "name = \"Ghost\", lootType = \"AlwaysLootable\", invisible = true, model = \"model.coin\"");
        stage.define("prop.still", "cgo/prop/prop",
                     "name = \"Still\", lootType = \"AlwaysLootable\", allowPopOut = false, model = \"model.coin\"");
        stage.define("prop.bare", "cgo/prop/prop", "name = \"Bare\", lootType = \"AlwaysLootable\", model = \"model.coin\"");
    }
    // Loads the definition the update names before making the builder, then the builder's own
    // resources. It stops short of creating the node, so a test can inspect the model and the
    // values read from the update.
    Handle<PropBuilder> builder(const GameContract::SAAddProp& update, const std::string& parentId = "") {
        EXPECT_TRUE(stage.load<PropCGO>(update.info.goId));
        const Handle<PropBuilder> made(new PropBuilder(stage.scene.get(), update, parentId));
        made->loadResources(*stage.bucket);
        return made;
    }
    Handle<PropNode> build(const GameContract::SAAddProp& update, const std::string& parentId = "") {
        const Handle<PropBuilder> made = builder(update, parentId);
        const Handle<PropNode> node = eng::dynamicHandleCast<PropNode>(made->createNode());
        // The listener goes on before addToScene, because entering the scene already fires
        // keyframes such as "show", "hide" and "trajectoryBegin", which would otherwise be missed.
        node->getKeyframeFXManager()->addListener(fired);
        node->addToScene();
        return node;
    }

    fxstage::FXStage stage;
    Handle<FiredKeyframes> fired{new FiredKeyframes};
};

TEST_F(PropNodeTest, TheUpdatesScaleIsItsMiddleCoordinateAboveAHundredthAndTheYawStaysWithinATurn) {
    struct Case {
        float scale;
        float expected;
    } cases[] = {{0.0f, 1.0f}, {0.005f, 1.0f}, {3.0f, 3.0f}};
    for (const Case& c : cases) {
        GameContract::SAAddProp update = addProp("prop.coin.1", "prop.coin", glm::vec3(1.0f, 0.0f, 2.0f));
        // Only the middle coordinate is set, yet the model must come out scaled alike on all three
        // axes: 3 gives (3, 3, 3), while 0 and 0.005 fall back to 1.
        update.info.scale = GameContract::packPosition(0.0f, c.scale, 0.0f);
        const Handle<PropBuilder> made = builder(update);
        EXPECT_EQ(glm::vec3(c.expected), made->getModel()->getScale()) << c.scale;
    }
    GameContract::SAAddProp turned = addProp("prop.coin.2", "prop.coin", glm::vec3(1.0f, 0.0f, 2.0f));
    // 255 is the largest value a byte holds, so this is the upper end of the yaw an update can
    // carry.
    turned.info.orientation = static_cast<Ice::Byte>(255);
    const Handle<PropBuilder> made = builder(turned);
    EXPECT_GE(made->orientation, 0.0f);
    EXPECT_LE(made->orientation, 6.2831855f);
    const glm::quat rotation = made->getModel()->getRotation();
    // A whole turn's quaternion has w = cos(180 degrees) = -1 and no turn has w = 1. Both face the
    // same way, hence the absolute value.
    EXPECT_NEAR(1.0f, std::fabs(rotation.w), 1e-2f) << "a whole turn faces as none";
    EXPECT_EQ(glm::vec3(1.0f, 0.0f, 2.0f), made->getModel()->getTranslation());
    // The value comes from the update's quantity, and pickable from its targetable flag.
    EXPECT_EQ(5, made->value);
    EXPECT_TRUE(made->pickable);
    EXPECT_EQ("Coin", made->getName());
}

TEST_F(PropNodeTest, AnInvisiblePropEntersAtAlphaZeroWithHideAndIsUsableAtOnceNeverShown) {
    const Handle<PropNode> ghost = build(addProp("prop.ghost.1", "prop.ghost", glm::vec3(1.0f, 0.0f, 1.0f)));
    EXPECT_EQ(1, fired->count("hide"));
    EXPECT_EQ(1, fired->count("hidden")) << "alpha 0 at once";
    EXPECT_TRUE(ghost->usable);
    // Running on for a second shows that no later update fades the prop in.
    stage.run(1.0f);
    EXPECT_EQ(0, fired->count("show"));
    EXPECT_EQ(0, fired->count("visible"));
    // Though invisible, the prop is registered with the scene and can be found by its id.
    EXPECT_EQ(stage.scene->findProp("prop.ghost.1"), ghost.get());

    const Handle<PropNode> coin = build(addProp("prop.coin.1", "prop.coin", glm::vec3(2.0f, 0.0f, 1.0f)));
    // The listener still holds the ghost's keyframes, but the ghost fired no "show", so this one
    // is the coin's.
    EXPECT_EQ(1, fired->count("show"));
    stage.run(0.5f);
    EXPECT_EQ(1, fired->count("visible")) << "faded in over the coin's fadeInTime";
}

TEST_F(PropNodeTest, APoppingPropIsUsableWhenItsFlightEndsOrTouchesTheMainCharacter) {
    struct Case {
        glm::vec3 from;
        const char* type;
        bool usableAtOnce;
        // Time since the build by which the prop must be usable. It is not read for a prop that is
        // usable at once.
        float usableBefore;  // seconds
    } cases[] = {
        // Past the hero (at the origin) halfway: touched at half the flight.
        {glm::vec3(-4.0f, 0.0f, 0.0f), "prop.coin", false, 0.7f},
        // Away from the hero: only the flight's end (1 s: both timing values are the distance).
        {glm::vec3(4.0f, 0.0f, 4.0f), "prop.coin", false, 1.2f},
        {glm::vec3(4.0f, 0.0f, 4.0f), "prop.still", true, 0.0f},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The listener is shared by all cases; without clearing it the second flight would count
        // two "trajectoryBegin".
        fired->names.clear();
        // Every flight lands at the same point, and each prop gets its own id because the earlier
        // ones are still in the scene.
        GameContract::SAAddProp update = addProp("prop.pop." + std::to_string(n++), c.type, glm::vec3(4.0f, 0.0f, 0.0f));
        update.info.sourcePos = GameContract::packPosition(c.from);
        update.info.useSourcePos = true;
        const Handle<PropNode> prop = build(update);
        EXPECT_EQ(c.usableAtOnce, prop->usable) << c.type;
        // A prop that may not pop out makes no flight, so the checks below do not apply to it.
        if (c.usableAtOnce) continue;
        EXPECT_EQ(1, fired->count("trajectoryBegin"));
        EXPECT_FALSE(prop->canInteract(true));
        stage.run(0.2f);
        EXPECT_FALSE(prop->usable) << c.from.x;
        // Brings the total to 0.7 s, just past the touch at 0.5 s, or to 1.2 s, just past the end
        // of the flight at 1 s.
        stage.run(c.usableBefore - 0.2f);
        EXPECT_TRUE(prop->usable) << c.from.x;
        // The total is now 1.2 or 1.7 s, beyond the flight's end in both cases. A prop made usable
        // by the touch still flies on, fires its end once and lands exactly on its target.
        stage.run(0.5f);
        EXPECT_EQ(1, fired->count("trajectoryEnd")) << c.from.x;
        EXPECT_EQ(glm::vec3(4.0f, 0.0f, 0.0f), prop->getSpatial()->getTranslation());
    }
}

TEST_F(PropNodeTest, PickupIsSentOnceWithinLootDistanceAndInSight) {
    const Handle<PropNode> coin = build(addProp("prop.coin.1", "prop.coin", glm::vec3(1.5f, 0.0f, 0.0f)));
    const Handle<PropNode> far = build(addProp("prop.coin.2", "prop.coin", glm::vec3(2.5f, 0.0f, 0.0f)));
    // No frame runs between building the props and using them, so the world transforms are brought
    // up to date by hand before distances are measured.
    stage.scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
    coin->getSpatial()->updateGeometricState(0.0f, true);
    far->getSpatial()->updateGeometricState(0.0f, true);

    // Tried before any obstruction is set up, so only the distance, 2.5 against 2, can refuse it.
    far->interact();
    EXPECT_TRUE(stage.kit.facade->pickups.empty()) << "beyond the coin's lootDistance of 2";
    // A wall 1 unit ahead of the hero.
    stage.kit.picks->obstructionPick = [](const eng::Ray&, glm::vec3& hit) {
        hit = glm::vec3(1.0f, 1.0f, 0.0f);
        return true;
    };
    // The hit lies at x = 1 and the coin at x = 1.5, so the wall is nearer than the prop and the
    // request is held back. This refusal must not use up the one request sent below.
    coin->interact();
    EXPECT_TRUE(stage.kit.facade->pickups.empty()) << "behind an obstruction";
    // A hit beyond the prop does not block it.
    stage.kit.picks->obstructionPick = [](const eng::Ray&, glm::vec3& hit) {
        hit = glm::vec3(5.0f, 1.0f, 0.0f);
        return true;
    };
    coin->interact();
    // The second call has to add nothing: the list compared below holds the id a single time.
    coin->interact();
    EXPECT_EQ(std::vector<std::string>{"prop.coin.1"}, stage.kit.facade->pickups) << "sent once";
    EXPECT_FALSE(coin->canInteract(false));
    // Calling back() on an empty vector is undefined, so the test stops here if no ray was cast.
    ASSERT_FALSE(stage.kit.picks->obstructionRays.empty());
    EXPECT_EQ(glm::vec3(0.0f, 1.0f, 0.0f), stage.kit.picks->obstructionRays.back().origin) << "from above the feet";
}

TEST_F(PropNodeTest, TheDeathNoticeDestroysAfterTenSecondsAndARemovalWithoutFadeAtTheNextUpdate) {
    const Handle<PropNode> coin = build(addProp("prop.coin.1", "prop.coin", glm::vec3(1.5f, 0.0f, 0.0f)));
    // Both the log level and the appender are in place before the prop is marked, so the warning
    // is let through and caught when the delay expires.
    testsupport::ScopedLogLevel warnings("com.corvane.scene.node.PropNode", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    coin->markDead();
    // Steps of 0.1 s stop at 9.9 s and then at 10.1 s. The margin on either side of 10 keeps
    // rounding in the summed steps from deciding the result.
    stage.run(9.9f, 0.1f);
    EXPECT_FALSE(coin->isDestroyed());
    stage.run(0.2f, 0.1f);
    EXPECT_TRUE(coin->isDestroyed());
    EXPECT_EQ(1u, capture.count("prop.coin.1: markedDeadDelay expired"));
    EXPECT_FALSE(stage.scene->findProp("prop.coin.1"));

    const Handle<PropNode> bare = build(addProp("prop.bare.1", "prop.bare", glm::vec3(1.5f, 0.0f, 0.0f)));
    bare->onRemoved();
    // The removal takes effect in two stages: the prop stops being pickable at once, but is
    // destroyed only by the next update.
    EXPECT_FALSE(bare->isPickable());
    EXPECT_EQ(1, fired->count("removed"));
    stage.frame();
    EXPECT_TRUE(bare->isDestroyed()) << "fadeOutTime 0 and no FX running";

    const Handle<PropNode> fading = build(addProp("prop.coin.3", "prop.coin", glm::vec3(1.5f, 0.0f, 0.0f)));
    fading->fadeOutAndDestroy();
    // With a delay of 0.5 s the prop is still there after 0.4 s and gone after 0.6 s.
    EXPECT_FLOAT_EQ(0.5f, fading->removalDelay);
    EXPECT_FALSE(fading->isLootable()) << "on its way out";
    stage.run(0.4f, 0.1f);
    EXPECT_FALSE(fading->isDestroyed());
    stage.run(0.2f, 0.1f);
    EXPECT_TRUE(fading->isDestroyed());
}

TEST_F(PropNodeTest, LootRulesFollowTheHerosHealthEnergyAndPowerUp) {
    struct Case {
        const char* lootType;
        bool full;      // the hero's health and energy at their maximum
        bool powerUp;   // a power-up held
        bool lootable;
    } cases[] = {
        {"NotLootable", false, false, false},     {"AlwaysLootable", true, true, true},
        {"LootHealth", false, false, true},       {"LootHealth", true, false, false},
        {"LootRage", false, false, true},         {"LootRage", true, false, false},
        {"LootGenericPowerup", false, false, true}, {"LootGenericPowerup", false, true, false},
    };
    const Handle<MainCharacterNode>& hero = stage.hero;
    int n = 0;
    for (const Case& c : cases) {
        const std::string id = "prop.rule." + std::to_string(n++);
        // The loot type belongs to the definition, not to the update, so each case defines a prop
        // type of its own; the instance's id adds ".1" to it.
        stage.define(id, "cgo/prop/prop", std::string("lootType = \"") + c.lootType + "\", model = \"model.coin\"");
        const Handle<PropNode> prop = build(addProp(id + ".1", id, glm::vec3(3.0f, 0.0f, 3.0f)));
        // All the cases share one hero, so every value a rule may read is written again each time
        // and nothing carries over. Not full means 50 of 100 health and 2 of 10 energy.
        hero->maxHealth = 100.0f;
        hero->health = c.full ? 100.0f : 50.0f;
        hero->energyCapacity = 10.0f;
        hero->energy = c.full ? 10.0f : 2.0f;
        // Any object stands for a held power-up; the empty handle clears the one a previous case
        // left.
        stage.scene->getPowerupManager()->powerUp = c.powerUp ? Handle<EngObject>(new EngObject) : Handle<EngObject>();
        EXPECT_EQ(c.lootable, prop->isLootable()) << c.lootType << " full " << c.full << " power-up " << c.powerUp;
    }
}

TEST_F(PropNodeTest, AHighlightedMungedPropIsSplitOutOfItsMungeAndPoppingPutsItBack) {
    ASSERT_TRUE(stage.load<PropCGO>("prop.coin"));
    ResourceManager* context = stage.bucket->getManager();
    const TileBuilderPtr tile(new TileBuilder(context, "tile", TileKey(0.0f, 0.0f), ProjectionMap()));
    // The range names the merged mesh and covers indices 0 to 2, its end being exclusive. The mesh
    // made below must carry the same name for the prop to be found in it.
    const PropLevelBuilderPtr level(new PropLevelBuilder(context, "prop.level.1", "prop.coin",
                                                         PropIndexRanges{PropIndexRange("merged", 0, 3)},
                                                         PropIndexRanges()));
    level->loadResources(ResourceLoaderBucketPtr(stage.bucket));
    level->build(stage.scene, tile);
    const Handle<PropNode> prop = eng::dynamicHandleCast<PropNode>(level->getSceneSpatial());
    ASSERT_TRUE(prop);
    EXPECT_TRUE(prop->munged);
    EXPECT_TRUE(prop->hasTile);

    // A munge of one mesh named "merged": six 16-bit indices, the prop's triangle first.
    const Handle<eng::Mesh> mesh(new eng::Mesh("merged"));
    const Handle<eng::MeshData> data(new eng::MeshData);
    data->indexBuffer = new eng::IndexBufferData(6, 300);
    // Writes 1 to 6, so no index starts as zero and a blanked one can be told from an untouched
    // one.
    for (int i = 0; i < 6; ++i) data->indexBuffer->put(i, i + 1);
    mesh->setMeshData(data);
    const Handle<eng::Node> model(new eng::Node("munge.1"));
    model->attachChild(mesh);
    const Handle<MungePropNode> munge(new MungePropNode(AbstractSceneNodeBuilderPtr(), stage.scene, model,
                                                        Handle<AbstractModelCGO>(), Handle<AnimationControllerBuilder>()));
    // The munge has to be among the tile's spatials before processPropMunge runs, since that call
    // is handed only the tile.
    tile->getSceneSpatials().push_back(munge);
    level->processPropMunge(tile);
    ASSERT_EQ(munge.get(), prop->munge);
    level->attachToParent(tile, stage.scene);
    EXPECT_EQ(stage.scene->findProp("prop.level.1"), prop.get());
    EXPECT_TRUE(prop->usable) << "level props never pop out";
    EXPECT_FALSE(prop->getSpatial()->getParent()) << "drawn by the munge";

    // The returned id is what popHighlight needs later to end this same highlight.
    const int id = prop->pushHighlight();
    EXPECT_TRUE(prop->getSpatial()->getParent()) << "its own node under its tile";
    // The last index of the prop's triangle, 3 before, is now zero, while its neighbour just past
    // the range keeps its 4: only the prop's own part leaves the merged mesh.
    EXPECT_EQ(0, mesh->getMeshData()->indexBuffer->get(2));
    EXPECT_EQ(4, mesh->getMeshData()->indexBuffer->get(3));
    prop->popHighlight(id);
    EXPECT_FALSE(prop->getSpatial()->getParent());
    // Ending the highlight writes the old index back, so the munge draws the prop again and its
    // own node leaves the tile.
    EXPECT_EQ(3, mesh->getMeshData()->indexBuffer->get(2));
}

} // namespace PropNodeTest
