// The ability object on the kit's scene with real performs: which entry of the combo list a press
// uses, the combo step, a lock-on ability's warmup before its perform, the aim under the gamepad's
// target marker, splash targets, and where a leap lands. The perform requests are read as the
// level server would receive them.
#include "cgo/Animation.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "cgo/ability/RangedAttackAbilityCGO.h"
#include "client/AbilityObject.h"
#include "client/PlayerControl.h"

#include "support/scene/SceneKit.h"

#include <eng/Node>

#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace AbilityObjectTest {

using namespace GameClient;
using eng::Handle;

// The "perform" requests: the targets' ids and, per target, its splash targets.
class PerformLog : public testsupport::RecordingLevelFacade {
public:
    struct Perform {
        std::vector<std::string> targets;
        std::map<std::string, std::vector<std::string> > splash;
        std::vector<glm::vec3> points;
    };
    void performAbility(Ice::Byte, const std::string&, const std::vector<glm::vec3>& points, const glm::vec3&,
                        const GameContract::HitInfoSeq& hits, bool) override {
        Perform perform;
        perform.points = points;
        for (const GameContract::HitInfo& hit : hits) {
            perform.targets.push_back(hit.id);
            perform.splash[hit.id] = hit.splashTargets;
        }
        performs.push_back(perform);
    }
    std::vector<Perform> performs;
};

// A character whose animations know three perform variants.
class ThreeVariants : public AbilityObject {
public:
    using AbilityObject::AbilityObject;
    int32_t countVariants() const override { return 3; }
};

Handle<AttackAbilityCGO> ability(const std::string& name, float recharge, float perform) {
    // The default targeting: a wedge of width 1, CLOSEST, one target.
    Handle<AttackAbilityCGO> a(new AttackAbilityCGO);
    a->name = name;
    a->recharge = recharge;
    a->performDuration = perform;
    a->range = 2.0f;
    // As a loaded definition has them: the phases without an animation have an empty name.
    a->performAnimation = new Animation("ability.primary");
    a->warmupAnimation = new Animation("");
    a->cooldownAnimation = new Animation("");
    a->lockOnAnimation = new Animation("");
    return a;
}

class AbilityObjectTest : public ::testing::Test {
protected:
    AbilityObjectTest() : log(new PerformLog) { kit.scene->levelFacade = log; }

    // A wolf the player may hit, at that place (radius 0.5).
    Handle<MonsterNode> wolf(const std::string& id, const glm::vec3& position) {
        const Handle<MonsterNode> node = kit.addMonster(id, position);
        node->alignment = 1;
        node->vulnerable = true;
        node->vulnerabilityState = 1;
        node->spawned = true;
        return node;
    }
    // A slot of the kit's hero whose default ability is `fallback`.
    template <class T = AbilityObject> Handle<T> slot(const Handle<AttackAbilityCGO>& fallback) {
        Handle<T> object(new T(fallback));
        object->level = kit.level.get();
        object->mainCharacter = kit.mainCharacter.get();
        object->levelScene = kit.scene.get();
        return object;
    }
    static std::string used(const Handle<AbilityObject>& object) {
        return object->currentAbility ? object->currentAbility->name : std::string("-");
    }

    testsupport::SceneKit kit;
    Handle<PerformLog> log;
};

TEST_F(AbilityObjectTest, PressesTakeTheFirstRechargedEntryAndWithoutATargetTheDefault) {
    struct Case {
        const char* name;
        bool target;
        std::vector<std::string> used;
    };
    const Case cases[] = {
        {"a wolf in reach", true, {"first", "second", "first"}},
        {"nothing in reach", false, {"default", "default", "default"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Handle<MonsterNode> target =
            c.target ? wolf("monster.wolf", glm::vec3(0.0f, 0.0f, 1.5f)) : Handle<MonsterNode>();
        const Handle<AbilityObject> object = slot(ability("default", 0.0f, 0.1f));
        object->entries.push_back(AbilityObject::Entry{"first", ability("first", 1.0f, 0.5f), -1000000.0f});
        object->entries.push_back(AbilityObject::Entry{"second", ability("second", 1.0f, 0.5f), -1000000.0f});
        std::vector<std::string> names;
        for (float now : {0.0f, 0.2f, 1.6f}) {
            object->use(glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f), 0, now);
            names.push_back(used(object));
        }
        EXPECT_EQ(c.used, names);
        if (target) {
            ASSERT_EQ(3u, log->performs.size());
            EXPECT_EQ(std::vector<std::string>{"monster.wolf"}, log->performs.back().targets);
            kit.scene->removeMonster(Handle<BeingNode>(target.get()));
            log->performs.clear();
        }
    }
}

TEST_F(AbilityObjectTest, TheComboCyclesThroughTheCharactersThreePerformAnimations) {
    wolf("monster.wolf", glm::vec3(0.0f, 0.0f, 1.5f));
    const Handle<ThreeVariants> object = slot<ThreeVariants>(ability("slash", 0.0f, 0.0f));
    std::vector<int32_t> combos;
    for (float now : {0.0f, 1.0f, 2.0f, 3.0f}) {
        combos.push_back(object->comboIndex);
        object->use(glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f), 0, now);
    }
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 1}), combos);
    EXPECT_EQ(4u, log->performs.size());
    // A probe that finds its target advances the combo without performing.
    EXPECT_TRUE(object->perform(object->getDefinition(), glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f), false, false));
    EXPECT_EQ(3, object->comboIndex);
    EXPECT_EQ(4u, log->performs.size());
}

TEST_F(AbilityObjectTest, ALockOnAbilityPerformsAfterItsWarmup) {
    wolf("monster.wolf", glm::vec3(0.0f, 0.0f, 1.5f));
    const Handle<AttackAbilityCGO> aimed = ability("aimed", 0.0f, 0.5f);
    aimed->lockOnDuration = 1.0f;
    aimed->warmupDuration = 0.3f;
    const Handle<AbilityObject> object = slot(aimed);
    const AbilityObject::UseResult result = object->use(glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f), 0, 0.0f);
    EXPECT_FLOAT_EQ(0.8f, result.performTime) << "the warmup comes first";
    EXPECT_TRUE(log->performs.empty());
    object->update(0.2f);
    EXPECT_TRUE(log->performs.empty());
    object->update(0.15f);
    ASSERT_EQ(1u, log->performs.size());
    EXPECT_EQ(std::vector<std::string>{"monster.wolf"}, log->performs.back().targets);
    EXPECT_FALSE(object->queuedAbility);

    // Nothing to lock on to: the press is not taken (the default would be, were it another).
    log->performs.clear();
    kit.scene->removeMonster(kit.scene->getMonsters().begin()->second);
    const Handle<AbilityObject> other = slot(ability("default", 0.0f, 0.1f));
    other->entries.push_back(AbilityObject::Entry{"aimed", aimed, -1000000.0f});
    other->use(glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f), 0, 5.0f);
    EXPECT_EQ("default", used(other));
    EXPECT_FALSE(other->queuedAbility);
}

TEST_F(AbilityObjectTest, TheAimFollowsTheGamepadMarkerWithinTwiceTheRangeAndShortOfAWall) {
    const Handle<PlayerControl> control(new PlayerControl(kit.level.get()));
    kit.level->playerControl = control;
    control->usingGamepad = true;
    control->targetPoint = glm::vec3(0.0f, 0.0f, 10.0f);
    const Handle<AbilityObject> object = slot(ability("bolt", 0.0f, 0.5f));
    struct Case {
        const char* name;
        float wall;  // distance of a wall from the ray's start; 0 for none
        float reached;
    };
    for (const Case& c : {Case{"open ground", 0.0f, 4.0f}, Case{"a wall at 3", 3.0f, 3.0f}}) {
        SCOPED_TRACE(c.name);
        kit.picks->obstructionPick = [&c](const eng::Ray& ray, glm::vec3& hit) {
            if (c.wall <= 0.0f) return false;
            hit = ray.origin + ray.direction * c.wall;
            return true;
        };
        glm::vec3 point;
        glm::quat rotation;
        object->computeAim(point, rotation, true, true);
        EXPECT_NEAR(0.0f, point.x, 1e-4f);
        EXPECT_NEAR(c.reached, point.z, 1e-4f);
        EXPECT_NEAR(1.0f, std::fabs(rotation.w), 1e-4f) << "facing +z: no turn";
    }
    kit.level->playerControl = nullptr;
    control->destroy();
}

TEST_F(AbilityObjectTest, ATeleportMovesTheHeroToTheAimedPointAtItsLeapKeyframe) {
    const Handle<PlayerControl> control(new PlayerControl(kit.level.get()));
    kit.level->playerControl = control;
    control->usingGamepad = true;
    control->targetPoint = glm::vec3(0.0f, 0.0f, 3.0f);
    // The kit's grid has no ground: the sweep walks the way only with collisions off.
    kit.scene->ghostMode = true;
    struct Case {
        const char* name;
        const char* keyframe;
        float before;  // seconds the hero still stands where it was
    };
    for (const Case& c : {Case{"no leap keyframe: at once", "", 0.0f}, Case{"at its keyframe", "land", 0.5f}}) {
        SCOPED_TRACE(c.name);
        kit.mainCharacter->setPosition(glm::vec3(0.0f));
        kit.scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
        const Handle<AttackAbilityCGO> blink = ability("blink", 0.0f, 0.5f);
        blink->teleport = true;
        blink->leapKeyframe = c.keyframe;
        const Handle<AbilityObject> object = slot(blink);
        object->use(glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f), 0, 0.0f);
        EXPECT_NEAR(3.0f, object->lastDestination.z, 1e-4f) << "the gamepad's marker, within twice the range";
        if (c.before > 0.0f) {
            object->update(c.before - 0.1f);
            EXPECT_NEAR(0.0f, kit.mainCharacter->getSpatial()->getTranslation().z, 1e-4f);
            object->update(0.1f);
        }
        EXPECT_NEAR(3.0f, kit.mainCharacter->getSpatial()->getTranslation().z, 1e-4f);
    }
    kit.level->playerControl = nullptr;
    control->destroy();
}

TEST_F(AbilityObjectTest, ASplashReachesTheNeighboursOfTheTargetAndALeapStopsShortOfIt) {
    wolf("monster.a", glm::vec3(0.0f, 0.0f, 1.5f));
    wolf("monster.b", glm::vec3(1.5f, 0.0f, 2.0f));
    wolf("monster.c", glm::vec3(1.0f, 0.0f, 2.5f));
    wolf("monster.far", glm::vec3(0.0f, 0.0f, 8.0f));
    const Handle<AttackAbilityCGO> cleave = ability("cleave", 0.0f, 0.5f);
    cleave->splashRadius = 2.0f;
    cleave->splashMaxTargets = 1;
    const Handle<AbilityObject> object = slot(cleave);
    object->use(glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f), 0, 0.0f);
    ASSERT_EQ(1u, log->performs.size());
    EXPECT_EQ(std::vector<std::string>{"monster.a"}, log->performs[0].targets);
    EXPECT_EQ(std::vector<std::string>{"monster.b"}, log->performs[0].splash["monster.a"])
        << "at most one, in the candidates' order; the far wolf is out of the splash";
    cleave->splashMaxTargets = -1;
    object->use(glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f), 0, 1.0f);
    EXPECT_EQ((std::vector<std::string>{"monster.b", "monster.c"}), log->performs[1].splash["monster.a"]);

    // A leap to a target 5 away: both radii (0.5 each) short of it, at its height.
    const Handle<AttackAbilityCGO> leap = ability("leap", 0.0f, 0.5f);
    leap->leapToTarget = true;
    const Handle<MonsterNode> far = eng::dynamicHandleCast<MonsterNode>(kit.scene->getMonsters().at("monster.far"));
    far->setPosition(glm::vec3(0.0f, 2.0f, 5.0f));
    kit.scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
    const std::vector<Handle<EntityNode> > targets{Handle<EntityNode>(far.get())};
    const glm::vec3 landing = object->leapDestination(leap, glm::vec3(9.0f), targets);
    EXPECT_NEAR(0.0f, landing.x, 1e-4f);
    EXPECT_NEAR(2.0f, landing.y, 1e-4f);
    EXPECT_NEAR(4.0f, landing.z, 1e-4f);
    EXPECT_EQ(glm::vec3(9.0f), object->leapDestination(leap, glm::vec3(9.0f), {})) << "no target: the aimed point";
    // Within its own radius of the target: onto the target's ground position.
    far->setPosition(glm::vec3(0.3f, 2.0f, 0.0f));
    kit.scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
    EXPECT_NEAR(0.3f, object->leapDestination(leap, glm::vec3(9.0f), targets).x, 1e-4f);
}

TEST_F(AbilityObjectTest, AShotAtTheGroundLandsOnTheNavigationGridWithinItsReach) {
    // A bolt of range 2 along +z from the origin aims at the reach's end, at chest height; the
    // grid's floor decides where it lands.
    kit.picks->navGridPick = [this](const eng::Ray& ray, glm::vec3& hit) {
        return kit.scene->LevelScene::pickNavGrid(ray, hit);
    };
    const float reach = kit.mainCharacter->getSize() + 2.0f;
    struct Case {
        const char* name;
        float floorEnd;  // the floor runs along z from -10 to here, x from -2 to 2
        glm::vec2 landed;  // x and z of the aim point, which stays at chest height
    };
    // Beyond the floor: the nearest point of the nearest triangle, (0, 1.5) on the edge of the
    // one with corners (-2, -10), (-2, 1.5), (2, 1.5), then 0.1% of the way toward its centre.
    const glm::vec2 edge(0.0f, 1.5f);
    const glm::vec2 centre(-2.0f / 3.0f, -7.0f / 3.0f);
    const Case cases[] = {
        {"over the floor: where it was aimed", 10.0f, glm::vec2(0.0f, reach)},
        {"beyond the floor's edge: just inside it", 1.5f, edge + 0.001f * (centre - edge)},
        {"no floor within reach: where it was aimed", -3.0f, glm::vec2(0.0f, reach)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Handle<eng::Mesh> floor = testsupport::addFloor(kit.grid->getNavGridNode(), "floor", -2.0f, -10.0f, 2.0f,
                                                              c.floorEnd, 0.0f);
        const Handle<RangedAttackAbilityCGO> bolt(new RangedAttackAbilityCGO);
        bolt->name = "bolt";
        bolt->range = 2.0f;
        bolt->onGround = true;
        bolt->performAnimation = new Animation("ability.primary");
        bolt->warmupAnimation = new Animation("");
        bolt->cooldownAnimation = new Animation("");
        bolt->lockOnAnimation = new Animation("");
        const Handle<AbilityObject> object = slot(Handle<AttackAbilityCGO>(bolt.get()));
        log->performs.clear();
        object->use(glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(0.0f), 0, 0.0f);
        ASSERT_EQ(1u, log->performs.size());
        ASSERT_FALSE(log->performs[0].points.empty());
        const glm::vec3 aim = log->performs[0].points.back();
        EXPECT_NEAR(c.landed.x, aim.x, 1e-5f);
        EXPECT_NEAR(c.landed.y, aim.z, 1e-5f);
        EXPECT_NEAR(1.0f, aim.y, 1e-5f);
        kit.grid->getNavGridNode()->detachChild(floor);
    }
}

} // namespace AbilityObjectTest
