// Auras: the crossing test of polygons on the ground, entity auras as discs and view cones, and
// the enter and leave requests the hero's tests send, with the return into an aura.
#include "client/AuraController.h"
#include "client/LevelFacade.h"
#include "scene/node/LevelScene.h"

#include "support/scene/SceneKit.h"

#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AuraControllerTest {

using namespace GameClient;
using eng::Handle;

// Turns each request into one line of text, so a test can compare kinds, ids, positions and order
// in a single vector.
class AuraFacade : public testsupport::RecordingLevelFacade {
public:
    void auraEnter(const std::string& id, const glm::vec3& position) override { record("enter", id, position); }
    void auraLeave(const std::string& id, const glm::vec3& position) override { record("leave", id, position); }
    void record(const char* what, const std::string& id, const glm::vec3& p) {
        // The casts cut the fraction off and the height is left out, so tests that compare these
        // strings should place the hero at whole coordinates: x 12, z 5 reads "12,5".
        requests.push_back(std::string(what) + " " + id + " " + std::to_string(int(p.x)) + "," + std::to_string(int(p.z)));
    }
    std::vector<std::string> requests;
};

class AuraControllerTest : public ::testing::Test {
protected:
    // The initializers follow the order of declaration, so `kit` has to stay the first member:
    // `auras` is taken from its scene.
    AuraControllerTest() : facade(new AuraFacade), auras(kit.scene->getAuraController()) {
        kit.scene->levelFacade = facade;
    }
    // The hero stands at the point, then the auras are tested.
    void heroAt(float x, float z) {
        kit.mainCharacter->setPosition(glm::vec3(x, 0.0f, z));
        // Brings the world transform up to date before the auras are tested against the hero's
        // position.
        kit.scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
        // Called directly, it tests at once whatever is left of the countdown, so successive
        // heroAt calls need no time between them.
        auras->updateTime();
    }
    // The corners run around the square from the origin, which is a corner and not the centre. For
    // an entity's aura they are relative to the entity.
    static std::vector<glm::vec3> square(float size) {
        return {glm::vec3(0, 0, 0), glm::vec3(size, 0, 0), glm::vec3(size, 0, size), glm::vec3(0, 0, size)};
    }

    testsupport::SceneKit kit;
    Handle<AuraFacade> facade;
    Handle<AuraController> auras;
};

TEST_F(AuraControllerTest, APolygonIgnoresHeightsAndADuplicateIdKeepsTheFirst) {
    auras->addPolygonAura("pit", "", square(10.0f));
    // This 1 by 1 square would not hold the point (5, 5) tested below, so a hit there proves that
    // the first "pit" stayed.
    auras->addPolygonAura("pit", "", square(1.0f));
    const AuraDefinitionPtr pit = auras->auras.at("pit");
    EXPECT_TRUE(pit->contains(glm::vec3(5.0f, 3.0f, 5.0f)));
    EXPECT_FALSE(pit->contains(glm::vec3(10.5f, 0.0f, 5.0f)));
    // An aura without points is still registered under its id, but contains nothing.
    auras->addPolygonAura("empty", "", std::vector<glm::vec3>());
    EXPECT_FALSE(auras->auras.at("empty")->contains(glm::vec3(0.0f)));
}

TEST_F(AuraControllerTest, EntityAurasAreDiscsOrViewConesAboutTheEntitysFacing) {
    // A guard at (20, 0, 0) facing +z.
    kit.addCharacter("guard", glm::vec3(20.0f, 0.0f, 0.0f));
    struct Case {
        const char* name;
        // In whole degrees. 360 makes a disc, while 0 admits nothing, not even a point straight
        // ahead.
        int32_t angle;
        glm::vec3 point;
        bool inside;
    };
    // The distance is horizontal too: the raised point is 6 up but only about 3.04 away on the
    // ground, within the radius of 4. At the entity's centre there is no direction to compare, and
    // the point counts as inside.
    const std::vector<Case> cases = {
        {"disc beside", 360, glm::vec3(23.0f, 0.0f, 0.0f), true},
        {"disc beyond the radius", 360, glm::vec3(24.5f, 0.0f, 0.0f), false},
        {"no angle ahead", 0, glm::vec3(20.0f, 0.0f, 3.0f), false},
        {"90 ahead", 90, glm::vec3(20.0f, 0.0f, 3.0f), true},
        {"90 beside", 90, glm::vec3(23.0f, 0.0f, 0.0f), false},
        {"90 behind", 90, glm::vec3(20.0f, 0.0f, -3.0f), false},
        // The direction is horizontal: a raised point ahead is as inside as one on the ground.
        {"90 ahead on raised ground", 90, glm::vec3(20.5f, 6.0f, 3.0f), true},
        {"90 at the entity's centre", 90, glm::vec3(20.0f, 2.0f, 0.0f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name serves as the aura's id. The auras of earlier cases remain, and a
        // duplicate id keeps the first, so the names must differ.
        auras->addEntityAura(c.name, "guard", 4.0f, c.angle);
        EXPECT_EQ(c.inside, auras->auras.at(c.name)->contains(c.point));
    }
}

TEST_F(AuraControllerTest, AnEntityPolygonWorksOnceItsEntityIsThereAndTurnsWithIt) {
    // Added before its entity exists: the aura is accepted and contains nothing until "cart.1" is
    // there. With the cart at x = 30 the square covers x 30 to 32 and z 0 to 2.
    auras->addPolygonAura("cart", "cart.1", square(2.0f));
    EXPECT_FALSE(auras->auras.at("cart")->contains(glm::vec3(31.0f, 0.0f, 1.0f)));
    const Handle<CharacterNode> cart = kit.addCharacter("cart.1", glm::vec3(30.0f, 0.0f, 0.0f));
    EXPECT_TRUE(auras->auras.at("cart")->contains(glm::vec3(31.0f, 0.0f, 1.0f)));
    // Turned half a circle about y, the square lies on the other side of the cart.
    cart->setOrientation(glm::angleAxis(3.1415927f, glm::vec3(0.0f, 1.0f, 0.0f)));
    kit.scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
    // After the half turn the square covers x 28 to 30 and z -2 to 0, so the old point falls
    // outside and its mirror image about the cart, (29, -1), inside.
    EXPECT_FALSE(auras->auras.at("cart")->contains(glm::vec3(31.0f, 0.0f, 1.0f)));
    EXPECT_TRUE(auras->auras.at("cart")->contains(glm::vec3(29.0f, 0.0f, -1.0f)));
}

// The move from (5, 5) to (6, 6) stays inside and sends nothing. The leave request carries the
// first position found outside, not the last one inside.
TEST_F(AuraControllerTest, EnteringLeavingAndReenteringSendTheTestedPositions) {
    auras->addPolygonAura("pit", "", square(10.0f));
    heroAt(5.0f, 5.0f);
    heroAt(6.0f, 6.0f);
    heroAt(12.0f, 5.0f);
    heroAt(3.0f, 4.0f);
    EXPECT_EQ((std::vector<std::string>{"enter pit 5,5", "leave pit 12,5", "enter pit 3,4"}), facade->requests);
    // Each test sets the countdown back to a tenth of a second.
    EXPECT_FLOAT_EQ(0.1f, auras->checkCountdown);
    // Removing sends nothing.
    auras->removeAura("pit");
    // An unknown id is ignored. The hero stood inside "pit" when it was removed, yet walking off
    // afterwards sends no leave.
    auras->removeAura("unknown");
    heroAt(20.0f, 20.0f);
    EXPECT_EQ(3u, facade->requests.size());
}

TEST_F(AuraControllerTest, TheSceneTestsEveryTenthOfASecondWhileItHasAHero) {
    auras->addPolygonAura("pit", "", square(10.0f));
    kit.mainCharacter->setPosition(glm::vec3(5.0f, 0.0f, 5.0f));
    kit.scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
    // The first step already tests, without waiting for a tenth of a second to pass, and finds the
    // hero inside.
    kit.step(0.04f);
    EXPECT_EQ(1u, facade->requests.size());
    kit.mainCharacter->setPosition(glm::vec3(15.0f, 0.0f, 5.0f));
    kit.scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
    // Two steps make 0.08 s, short of the interval, so the hero's move goes unnoticed. The third
    // step brings it to 0.12 s and the leave is sent.
    kit.step(0.04f, 2);
    EXPECT_EQ(1u, facade->requests.size());
    kit.step(0.04f);
    EXPECT_EQ(2u, facade->requests.size());
}

TEST_F(AuraControllerTest, ForcingPutsTheHeroBackWhereItLastStoodInsideOnlyAfterItEntered) {
    auras->addPolygonAura("ring", "", square(10.0f));
    auras->addPolygonAura("never", "", std::vector<glm::vec3>());
    // Entering here records the place to return to. The next call takes the hero out of the ring
    // and leaves that place as it was.
    heroAt(2.0f, 3.0f);
    heroAt(15.0f, 15.0f);
    // Neither an aura the hero has not been in nor an unknown id moves it.
    auras->forceToAura("never");
    auras->forceToAura("unknown");
    EXPECT_EQ(glm::vec3(15.0f, 0.0f, 15.0f), kit.mainCharacter->getSpatial()->getLocalTransform().translation);
    auras->forceToAura("ring");
    // The local translation is read because no geometric update follows the forced move.
    EXPECT_EQ(glm::vec3(2.0f, 0.0f, 3.0f), kit.mainCharacter->getSpatial()->getLocalTransform().translation);
}

} // namespace AuraControllerTest
