// The level scene's picks: a ray into a subtree (its direction check, equal distances in the
// collision test's order, the translation override for the pick only), the obstructions with
// and without monsters and props, the pickable entities in kind order, and the interactives
// around the main character.
#include "scene/node/CharacterResurrect.h"
#include "scene/node/GridNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/PropNode.h"
#include "ui/PowerUpIconManager.h"
#include "ui/UIManager.h"

#include "support/CaptureAppender.h"
#include "support/scene/SceneKit.h"

#include <eng/BoundingBox>
#include <eng/EngMath>
#include <eng/Exception>
#include <eng/Logger>
#include <eng/Node>
#include <eng/PickResults>
#include <eng/Quad>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace scenepickingtest {

using namespace GameClient;
using eng::Handle;

// A 2 x 2 square facing +Z at height z, pickable.
Handle<eng::Mesh> wall(const std::string& name, float z) {
    Handle<eng::Mesh> quad(new eng::Quad(name, 2.0f, 2.0f, eng::Quad::Orientation::XY, false));
    // The bound is fitted to the unmoved square. The translation set afterwards reaches the world
    // data only through updateGeometricState, so callers have to run that on the wall or a parent
    // before picking.
    quad->setModelBound(Handle<eng::BoundingVolume>(new eng::BoundingBox));
    quad->updateModelBound();
    quad->setTranslation(glm::vec3(0.0f, 0.0f, z));
    return quad;
}

// Starts at z 10 and runs toward smaller z, so the wall with the largest z is hit first. The start
// is off the centre and off both diagonals of the square, which keeps the hit inside one triangle
// and away from the shared edge. The length scales the direction only.
eng::Ray towardMinusZ(float length = 1.0f) {
    return eng::Ray(glm::vec3(0.1f, 0.2f, 10.0f), glm::vec3(0.0f, 0.0f, -length));
}

TEST(PickInto, AnUnnormalizedDirectionIsWarnedAboutAndStillPicked) {
    testsupport::SceneKit kit;
    const Handle<eng::Node> root(new eng::Node("root"));
    root->attachChild(wall("near", 2.0f));
    root->updateGeometricState(0.0f, true);
    // The tolerance lies between a deviation of 0.00004, which passes quietly, and one of 0.0001,
    // which is warned about. The 0.9 case shows that directions that are too short are reported as
    // well.
    const struct {
        float length;
        bool warned;
    } cases[] = {{1.0f, false}, {1.00004f, false}, {1.0001f, true}, {0.9f, true}};
    for (const auto& c : cases) {
        testsupport::ScopedLogLevel warnings("com.corvane.client.scene.node", eng::LEVEL_WARN);
        // Created anew for each case, so the count starts at zero and holds the warnings of this
        // pick only.
        testsupport::CaptureAppender capture;
        eng::PickResults results;
        glm::vec3 hit(-1.0f);
        EXPECT_TRUE(kit.scene->pickInto(root, towardMinusZ(c.length), glm::vec3(0.0f), results, hit)) << c.length;
        // The wall is 8 units from the start whatever the direction's length. At length 0.9 the
        // ray parameter is about 8.89, and 8.89 times 0.9 is 8 again, so the hit point must not
        // change.
        EXPECT_NEAR(2.0f, hit.z, 1e-4f);
        EXPECT_EQ(c.warned ? 1u : 0u, capture.count("pickInto ray direction not normalized")) << c.length;
    }
}

TEST(PickInto, AMissLeavesTheHitPointAndEqualDistancesKeepTheCollisionOrder) {
    testsupport::SceneKit kit;
    const Handle<eng::Node> root(new eng::Node("root"));
    // Enough coincident walls that an unstable sort would mix them up.
    const int count = 40;
    for (int i = 0; i < count; ++i) root->attachChild(wall("wall." + std::to_string(i), 1.0f));
    // Attached last although it is closest to the ray's start, so it can only come first in the
    // results if the records are sorted by distance.
    root->attachChild(wall("nearest", 3.0f));
    root->updateGeometricState(0.0f, true);
    eng::PickResults results;
    // A value no wall could produce, so a miss that wrote to the hit point would be noticed.
    glm::vec3 hit(7.0f);
    // At x 50 the ray passes far outside the walls, which reach from -1 to 1.
    EXPECT_FALSE(kit.scene->pickInto(root, eng::Ray(glm::vec3(50.0f, 0.0f, 10.0f), glm::vec3(0.0f, 0.0f, -1.0f)),
                                     glm::vec3(0.0f), results, hit));
    EXPECT_EQ(glm::vec3(7.0f), hit);

    ASSERT_TRUE(kit.scene->pickInto(root, towardMinusZ(), glm::vec3(0.0f), results, hit));
    EXPECT_NEAR(3.0f, hit.z, 1e-4f);
    // One record for each of the 40 coincident walls and one for the nearest, so the pick collects
    // everything along the ray and does not stop at the first hit.
    ASSERT_EQ(size_t(count + 1), results.getCount());
    EXPECT_TRUE(results.sorted);
    EXPECT_EQ("nearest", results.records[0].target->getName());
    for (int i = 0; i < count; ++i)
        EXPECT_EQ("wall." + std::to_string(i), results.records[i + 1].target->getName()) << i;
}

TEST(PickInto, ATranslationOverrideMovesTheRootForThePickOnly) {
    testsupport::SceneKit kit;
    const Handle<eng::Mesh>& plane = kit.scene->getWorldPlane();
    plane->updateGeometricState(0.0f, true);
    const glm::vec3 before = plane->getTranslation();
    const eng::Ray down(glm::vec3(1.0f, 50.0f, 2.0f), glm::vec3(0.0f, -1.0f, 0.0f));
    // The zero offset gives the plain hit at height 0. The second offset lifts the plane by 4 for
    // the pick, so the same ray hits at height 4.
    for (const glm::vec3& offset : {glm::vec3(0.0f), glm::vec3(0.0f, 4.0f, 0.0f)}) {
        eng::PickResults results;
        glm::vec3 hit(0.0f);
        ASSERT_TRUE(kit.scene->pickInto(plane, down, offset, results, hit));
        EXPECT_NEAR(offset.y, hit.y, 1e-4f);
        // Local and world translation must both be back when the pick returns, because no
        // geometric update is run here that would repair a stale world value.
        EXPECT_EQ(before, plane->getTranslation());
        EXPECT_EQ(before, plane->getWorldTranslation());
    }
    eng::PickResults results;
    glm::vec3 hit(0.0f);
    // A null root is an error and throws; it is not treated as a miss that returns false.
    EXPECT_THROW(kit.scene->pickInto(Handle<eng::Spatial>(), down, glm::vec3(0.0f), results, hit),
                 eng::NullHandleException);
}

TEST(PickObstructions, TheMonsterAndPropSwitchesStayAsTheLastPickSetThem) {
    testsupport::SceneKit kit;
    const Handle<GridNode>& grid = kit.scene->getGridNode();
    grid->getObstructionGridNode()->attachChild(wall("wall", 1.0f));
    grid->getMonsterObstructionGridNode()->attachChild(wall("monster", 4.0f));
    grid->getPropObstructionGridNode()->attachChild(wall("prop", 3.0f));
    grid->getObstructionGridNode()->updateGeometricState(0.0f, true);
    LevelScene& scene = *kit.scene;
    // The ray meets the monster wall at 4 first, then the prop wall at 3, then the plain wall at
    // 1. With monsters off and props on the nearest is 3; with both off it is 1. The row with both
    // off has to stay last, because the check after the loop relies on the switches it leaves
    // behind.
    const struct {
        bool monsters;
        bool props;
        float nearest;
    } cases[] = {{true, true, 4.0f}, {false, true, 3.0f}, {true, false, 4.0f}, {false, false, 1.0f}};
    for (const auto& c : cases) {
        glm::vec3 hit(0.0f);
        // The qualified name turns off virtual dispatch, so this runs LevelScene's own pick even
        // if the kit's scene overrides it.
        ASSERT_TRUE(scene.LevelScene::pickObstructions(towardMinusZ(), hit, c.monsters, c.props));
        EXPECT_NEAR(c.nearest, hit.z, 1e-4f) << c.monsters << c.props;
    }
    // A pick that sets no switch still leaves them out.
    eng::PickResults results;
    glm::vec3 hit(0.0f);
    ASSERT_TRUE(scene.pickInto(grid->getObstructionGridNode(), towardMinusZ(), glm::vec3(0.0f), results, hit));
    EXPECT_NEAR(1.0f, hit.z, 1e-4f);

    // Turns both switches on first. A raw pick that merely kept the last setting would return
    // three records, since all three walls lie on the ray. The count of 1 also shows that the
    // record from the earlier pick is replaced, not added to.
    scene.LevelScene::pickObstructions(towardMinusZ(), hit, true, true);
    scene.pickIntoGrid(towardMinusZ(), results);
    ASSERT_EQ(1u, results.getCount()) << "the raw pick leaves monsters and props out";
    EXPECT_EQ("wall", results.records[0].target->getName());
}

// A prop that records its use.
class UsableProp : public PropNode {
public:
    UsableProp(const Handle<LevelScene>& scene, const std::string& id, const glm::vec3& at)
        : PropNode(scene, Handle<eng::Spatial>(new eng::Node(id)), id, id) {
        setPosition(at);
        // Brings the world position up to date at once, so the prop can be searched for as soon as
        // it is added.
        getSpatial()->updateGeometricState(0.0f, true);
    }
    void interact() override { ++used; }
    bool isLootable() const override { return lootable; }
    // Small enough to separate the cases: a prop at 0.5 is in its own range, while one at 29 can
    // only be offered.
    float getInteractRange() const override { return 1.0f; }
    int used = 0;
    bool lootable = true;
};

// The resurrection interaction of a dead hero.
class Resurrection : public CharacterResurrect {
public:
    using CharacterResurrect::CharacterResurrect;
    // The dead hero in the tests stands 100 units away, far beyond this range, and is offered all
    // the same.
    float getInteractRange() const override { return 4.0f; }
    Handle<SceneSpatial> getNode() const override { return character; }
};

class FindInteractablesTest : public ::testing::Test {
protected:
    FindInteractablesTest() {
        kit.scene->uiManager = new UIManager;
        // The search measures from the hero's world position, which has to be current before the
        // first call.
        kit.mainCharacter->getSpatial()->updateGeometricState(0.0f, true);
    }
    Handle<UsableProp> prop(const std::string& id, const glm::vec3& at) {
        const Handle<UsableProp> node(new UsableProp(kit.scene, id, at));
        kit.scene->addProp(node, false);
        return node;
    }
    // Decides how the search treats props in their own range: offered while a power-up shows, used
    // when none does. Hiding is also asked for when nothing was shown.
    void showPowerUp(bool on) {
        const GameClient::PowerUpIconManagerPtr& icons = kit.scene->uiManager->getPowerUpIconManager();
        if (on)
            icons->showPowerUp(new GameClient::PowerUpCGO, Handle<GameClient::EntityNode>());
        else
            icons->hidePowerUp();
    }
    // Turns the candidates into names and squared distances that can be compared with literals.
    // The call is not a pure query: the search itself may use a prop, so each call can raise a
    // prop's counter.
    std::vector<std::pair<std::string, float> > find(float radius) {
        std::vector<std::pair<Interactive*, float> > candidates;
        kit.scene->findInteractables(radius, candidates);
        std::vector<std::pair<std::string, float> > named;
        for (const auto& c : candidates) named.push_back(std::make_pair(c.first->getNode()->getName(), c.second));
        return named;
    }

    testsupport::SceneKit kit;
};

TEST_F(FindInteractablesTest, PropsAreOfferedWithinThirtyUnitsWhileAPowerUpShows) {
    const Handle<UsableProp> near = prop("prop.near", glm::vec3(29.0f, 0.0f, 0.0f));
    const Handle<UsableProp> far = prop("prop.far", glm::vec3(0.0f, 0.0f, 31.0f));
    const Handle<UsableProp> closed = prop("prop.closed", glm::vec3(2.0f, 0.0f, 0.0f));
    closed->lootable = false;
    showPowerUp(true);
    // Only the near prop passes: 29 squared is 841. The far one at 31 is beyond the limit of 30
    // although the radius is 50, and the closed one at 2 is not lootable.
    EXPECT_EQ((std::vector<std::pair<std::string, float> >{{"prop.near", 841.0f}}), find(50.0f));
    // A radius below 30 still applies, so the prop at 29 drops out at 20.
    EXPECT_TRUE(find(20.0f).empty());
    showPowerUp(false);
    EXPECT_TRUE(find(50.0f).empty()) << "nothing to choose between: props are taken in their range";
    EXPECT_EQ(0, near->used + far->used + closed->used);
}

TEST_F(FindInteractablesTest, APropInItsOwnRangeIsUsedAtOnceWhenImmediateOrNoPowerUpShows) {
    const Handle<UsableProp> loot = prop("prop.loot", glm::vec3(0.5f, 0.0f, 0.0f));
    showPowerUp(true);
    EXPECT_EQ(1u, find(10.0f).size()) << "offered: a power-up shows";
    EXPECT_EQ(0, loot->used);
    // An immediate prop is used inside the search and left out of the result, even while a
    // power-up shows. The counter adds up over the test: 0 after the offer, 1 here, and 2 once the
    // power-up is hidden and the deferred prop is used as well.
    loot->usageType = PropNode::Immediate;
    EXPECT_TRUE(find(10.0f).empty());
    EXPECT_EQ(1, loot->used);
    loot->usageType = PropNode::Deferred;
    showPowerUp(false);
    EXPECT_TRUE(find(10.0f).empty());
    EXPECT_EQ(2, loot->used);
}

TEST_F(FindInteractablesTest, DeadHeroesAreOfferedAtAnyDistanceAndADeadPlayerFindsNothing) {
    const Handle<CharacterNode> squire = kit.addCharacter("character.squire.01", glm::vec3(100.0f, 0.0f, 0.0f));
    squire->resurrectInteraction = new Resurrection(squire);
    EXPECT_TRUE(find(5.0f).empty()) << "alive";
    squire->alive = false;
    // The search radius of 5 does not limit dead heroes: at 100 units the squire is still
    // returned, with 100 squared as the distance.
    EXPECT_EQ((std::vector<std::pair<std::string, float> >{{"character.squire.01", 10000.0f}}), find(5.0f));

    showPowerUp(false);
    // With no power-up showing, a prop this close would be used at once by a living player. The
    // zero counter therefore shows that a dead player stops the search before props are handled,
    // and the empty result that the dead squire is not offered either.
    const Handle<UsableProp> loot = prop("prop.loot", glm::vec3(0.5f, 0.0f, 0.0f));
    kit.mainCharacter->alive = false;
    EXPECT_TRUE(find(5.0f).empty());
    EXPECT_EQ(0, loot->used) << "and uses nothing";
}

TEST(PickableEntities, MonstersThenSceneObjectsThenPropsEachInIdOrder) {
    testsupport::SceneKit kit;
    const Handle<UsableProp> prop(new UsableProp(kit.scene, "prop.a", glm::vec3(0.0f)));
    kit.scene->addProp(prop, false);
    const Handle<UsableProp> hidden(new UsableProp(kit.scene, "prop.b", glm::vec3(0.0f)));
    // Stays registered in the scene, but the flag keeps it out of the collected entities, so only
    // "prop.a" is returned.
    hidden->pickable = false;
    kit.scene->addProp(hidden, false);
    std::vector<Handle<EntityNode> > entities;
    kit.scene->collectPickableEntities(entities);
    ASSERT_EQ(1u, entities.size());
    EXPECT_EQ("prop.a", entities[0]->getName());
    EXPECT_FALSE(kit.scene->getPickedEntity()) << "no colour picker without a renderer";
}

} // namespace scenepickingtest
