// Target areas and the choice of targets: the gathering of candidates in a line, a wedge, a cone
// and a circle with their keys and edge distances, and the targeting kinds over a scripted scene.
#include "cgo/TargetingData.h"
#include "client/Aiming.h"
#include "scene/node/EntityNode.h"

#include "support/scene/SceneKit.h"

#include <eng/Node>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace AimingTest {

using namespace GameClient;
using eng::Handle;

// An entity of a given radius, a monster or not, at a ground position.
class Blob : public EntityNode {
public:
    // The name is passed on twice and names() reads it back through getDisplayName, so the
    // expected strings below can be written with the names given to blob().
    Blob(const Handle<LevelScene>& scene, const std::string& name, float radius, bool monster)
        : EntityNode(scene, Handle<eng::Spatial>(new eng::Node(name)), name, name), radius(radius), monster(monster) {}
    // The areas test a candidate's circle and not only its centre, so this radius decides the
    // cases near an edge.
    float getSize() const override { return radius; }
    bool isMonster() const override { return monster; }
    float radius;
    bool monster;
};

class AimingTest : public ::testing::Test {
protected:
    // The geometric state is updated after the move so that a reader of the spatial's world
    // transform sees the new place. The entity also joins `all`, the pool the gather calls search,
    // so a test that wants a fresh pool has to clear it.
    Handle<EntityNode> blob(const std::string& name, float x, float z, float radius = 1.0f, bool monster = true) {
        Handle<Blob> node(new Blob(kit.scene, name, radius, monster));
        node->setPosition(glm::vec3(x, 0.0f, z));
        node->getSpatial()->updateGeometricState(0.0f, true);
        all.push_back(Handle<EntityNode>(node));
        return Handle<EntityNode>(node);
    }
    // Joins the names in list order, so one string comparison checks both membership and order. An
    // empty list gives an empty string.
    static std::string names(const std::vector<Handle<EntityNode> >& targets) {
        std::string out;
        for (const auto& t : targets) out += (out.empty() ? "" : " ") + t->getDisplayName();
        return out;
    }
    static std::string names(const Aiming::CandidateList& list) {
        std::string out;
        for (const auto& c : list) out += (out.empty() ? "" : " ") + c.entity->getDisplayName();
        return out;
    }
    // Rays toward an entity beyond x = `wall` hit a wall 0.5 from the source.
    void wallBeyond(float wall) {
        kit.picks->obstructionPick = [wall](const eng::Ray& ray, glm::vec3& hit) {
            // The test looks at the point 20 along the ray. From a source at x = 0 with a wall of
            // 3, a unit direction is blocked once its x exceeds 0.15: an entity at x = 0 or -1
            // stays visible, one at x = 5, z = 2 does not.
            if (ray.direction.x * 20.0f + ray.origin.x <= wall) return false;
            hit = ray.origin + ray.direction * 0.5f;
            return true;
        };
    }

    // Declared before `all`, so the entity handles are released before the kit and its scene are
    // destroyed.
    testsupport::SceneKit kit;
    std::vector<Handle<EntityNode> > all;
    // Ground vectors hold x and z, so `ahead` is +z.
    const glm::vec2 origin{0.0f, 0.0f};
    const glm::vec2 ahead{0.0f, 1.0f};
};

TEST_F(AimingTest, GatheringKeepsTheAreasEdgesKeysAndEdgeDistances) {
    // Line of length 10 along +z: near the origin the key is the distance off the line, farther
    // the distance along it.
    blob("near", 0.5f, 2.0f);
    // Only 0.2 off the line, less than "near" with 0.5: keyed by that offset it would sort first.
    // Its key is 8, the distance along the line, which puts it second.
    blob("far", 0.2f, 8.0f);
    // 1.5 off the line with a radius of 1, so its circle misses the line by 0.5.
    blob("beside", 1.5f, 5.0f);
    // Its circle overlaps the line's end at 10, but its centre lies past it, and that rules it
    // out.
    blob("beyond", 0.0f, 10.5f);
    Aiming::CandidateList line;
    Aiming::gatherLine(origin, ahead, 10.0f, all, line);
    ASSERT_EQ("near far", names(line));
    EXPECT_FLOAT_EQ(0.5f, line[0].key);
    // Measured along the line: 2 less the radius of 1. The straight distance of about 2.06 would
    // give 1.06.
    EXPECT_FLOAT_EQ(1.0f, line[0].edgeDistance);
    EXPECT_FLOAT_EQ(8.0f, line[1].key);

    struct Case {
        const char* name;
        float x, z, radius;
        bool wedge, angle;
    };
    // Wedge 2 to 6 over 10: half width 2 + radius at t = 5. Cone of 90 degrees reaching 10: a
    // candidate 60 degrees off whose circle reaches the 45-degree edge (4 sin 15 = 1.035).
    const float s60 = std::sin(1.0471976f) * 4.0f, c60 = std::cos(1.0471976f) * 4.0f;
    // In the rows 60 degrees off, z is 2, where the wedge's half width is 1.4. With a radius of
    // 1.1 that reaches 2.5, short of x = 3.46, so the wedge refuses both while the cone takes the
    // larger one.
    const std::vector<Case> cases = {
        {"wedge inside at t 5", 2.9f, 5.0f, 1.0f, true, true},
        {"wedge outside at t 5", 3.1f, 5.0f, 1.0f, false, true},
        {"behind, origin in its circle", 0.0f, -0.5f, 1.0f, true, true},
        {"behind, origin outside", 0.0f, -1.5f, 1.0f, false, false},
        {"60 off reaching the edge", s60, c60, 1.1f, false, true},
        {"60 off short of the edge", s60, c60, 0.9f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gathers from a single candidate, so a list of size 1 means that this one is
        // inside.
        all.clear();
        blob(c.name, c.x, c.z, c.radius);
        Aiming::CandidateList wedge, angle;
        Aiming::gatherWedge(origin, ahead, 10.0f, 2.0f, 6.0f, all, wedge);
        // The angle is the full opening in radians, 45 degrees to each side of `ahead`.
        Aiming::gatherAngle(origin, ahead, 1.5707964f, 10.0f, all, angle);
        EXPECT_EQ(c.wedge, wedge.size() == 1);
        EXPECT_EQ(c.angle, angle.size() == 1);
    }

    // Circle of 5: a candidate of radius 1 centred 5 away is in with key 4 and edge distance 3.
    all.clear();
    // 3, 4, 5 triangle: the centre lies exactly on the circle. "out" is 6.1 away, so its near edge
    // at 5.1 just misses the radius of 5.
    blob("rim", 3.0f, 4.0f);
    blob("out", 6.1f, 0.0f);
    Aiming::CandidateList area;
    Aiming::gatherArea(origin, 5.0f, all, area);
    ASSERT_EQ("rim", names(area));
    EXPECT_FLOAT_EQ(4.0f, area[0].key);
    EXPECT_FLOAT_EQ(3.0f, area[0].edgeDistance);
}

// The list is kept in ascending order of key. "b" with 1 goes before "a" with 2, and "c", also 2,
// goes behind "a".
TEST_F(AimingTest, EqualKeysKeepTheirOrderOfInsertion) {
    Aiming::CandidateList list;
    const char* order[] = {"a", "b", "c"};
    const float keys[] = {2.0f, 1.0f, 2.0f};
    for (int i = 0; i < 3; ++i) {
        TargetCandidate c;
        c.entity = blob(order[i], 0.0f, 0.0f);
        c.key = keys[i];
        Aiming::insertCandidate(list, c);
    }
    EXPECT_EQ("b a c", names(list));
}

TEST_F(AimingTest, TargetingKindsChooseVisibleCandidatesUpToTheMaximum) {
    TargetingData data;
    const glm::vec3 source(0.0f, 1.0f, 0.0f);
    Aiming::CandidateList list;
    // Sorted by key, the list becomes prop, wolf, hidden. The positions matter only for
    // visibility, since key and edge distance are set by hand.
    auto add = [&](const std::string& name, float x, float key, bool monster) {
        TargetCandidate c;
        c.entity = blob(name, x, 2.0f, 0.5f, monster);
        c.edgeDistance = 2.0f;
        c.key = key;
        Aiming::insertCandidate(list, c);
    };
    // It has the lowest key but is no monster, so "wolf prop" shows that being a monster outweighs
    // the key.
    add("prop", -1.0f, 0.5f, false);
    add("wolf", 0.0f, 1.0f, true);
    add("hidden", 5.0f, 2.0f, true);
    wallBeyond(3.0f);

    struct Case {
        const char* name;
        int32_t kind;
        int32_t maxTargets;
        bool repeat;
        const char* expected;
    };
    // Without repeats a maximum of 5 still yields two, as only two are visible. With repeats the
    // choice starts over after "prop" until it has three. FARTHEST starts from the highest key,
    // skips "hidden" and takes "wolf".
    const std::vector<Case> cases = {
        {"closest: monsters first, hidden skipped", TargetingData::CLOSEST, 5, false, "wolf prop"},
        {"closest repeats to the maximum", TargetingData::CLOSEST, 3, true, "wolf prop wolf"},
        {"farthest from the end", TargetingData::FARTHEST, 1, false, "wolf"},
        {"an unknown kind selects none", 7, 3, false, ""},
        {"no targets for a maximum of 0", TargetingData::CLOSEST, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data.selectionType = TargetingData::SelectionType(c.kind);
        data.maxTargets = c.maxTargets;
        data.allowRepeatTargets = c.repeat;
        std::vector<Handle<EntityNode> > targets;
        Aiming::selectTargets(kit.level.get(), data, source, list, targets);
        EXPECT_EQ(c.expected, names(targets));
    }

    // One visible candidate repeated three times, once without repeats.
    Aiming::CandidateList one(list.begin() + 1, list.begin() + 2);
    // The slice above holds list index 1 alone, which is "wolf" in the order prop, wolf, hidden.
    // Inserting another candidate or changing a key would shift it.
    std::vector<Handle<EntityNode> > targets;
    Aiming::selectClosest(kit.scene.get(), source, one, 3, true, targets);
    EXPECT_EQ("wolf wolf wolf", names(targets));
    targets.clear();
    Aiming::selectClosest(kit.scene.get(), source, one, 3, false, targets);
    EXPECT_EQ("wolf", names(targets));

    // RANDOM never returns the hidden one and ends when the candidates run out.
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        // A fixed seed makes a failure repeatable, and twenty of them vary the order of the draws.
        // Two targets are expected each time: "prop" and "wolf".
        eng::RandomGen random(seed);
        targets.clear();
        Aiming::selectRandom(kit.scene.get(), source, list, 5, false, targets, random);
        EXPECT_EQ(2u, targets.size()) << "seed " << seed;
        for (const auto& t : targets) EXPECT_NE("hidden", t->getDisplayName()) << "seed " << seed;
    }
}

TEST_F(AimingTest, ThreatsComeFirstWhereAnotherCharacterStandsClose) {
    Aiming::CandidateList list;
    // The two stand on opposite sides of the source, 8 apart, so that the ally added below is
    // close to one of them only.
    for (const char* name : {"quiet", "threat"}) {
        TargetCandidate c;
        c.entity = blob(name, name[0] == 'q' ? -4.0f : 4.0f, 0.0f);
        c.edgeDistance = 1.0f;
        c.key = name[0] == 'q' ? 2.0f : 1.0f;
        Aiming::insertCandidate(list, c);
    }
    // One unit from "threat" and about 8 from "quiet". With a maximum of 1, just the first choice
    // is returned.
    kit.addCharacter("character.ally", glm::vec3(4.0f, 0.0f, 1.0f));
    std::vector<Handle<EntityNode> > targets;
    Aiming::selectThreats(kit.scene.get(), glm::vec3(0.0f, 1.0f, 0.0f), list, 1, false, targets);
    EXPECT_EQ("threat", names(targets));
}

TEST_F(AimingTest, TheHeroIsNearAPointOnlyWhileItCanBeHit) {
    const Handle<MainCharacterNode> hero = kit.mainCharacter;
    // Protection above 0 makes the answer false, as the last check shows, so it is cleared before
    // the checks that depend on distance.
    hero->respawnProtection = 0.0f;
    // The point is 5 up, far more than the radius of 1.5, and still counts as near: only the
    // distance on the ground matters.
    EXPECT_TRUE(Aiming::isMainCharacterNear(kit.level.get(), glm::vec3(1.0f, 5.0f, 0.0f), 1.5f));
    EXPECT_FALSE(Aiming::isMainCharacterNear(kit.level.get(), glm::vec3(2.0f, 0.0f, 0.0f), 1.5f));
    hero->swapState = 3;
    EXPECT_FALSE(Aiming::isMainCharacterNear(kit.level.get(), glm::vec3(1.0f, 0.0f, 0.0f), 1.5f));
    // Put back to 0 so that the last check can fail through the protection alone.
    hero->swapState = 0;
    hero->respawnProtection = 1.0f;
    EXPECT_FALSE(Aiming::isMainCharacterNear(kit.level.get(), glm::vec3(1.0f, 0.0f, 0.0f), 1.5f));
}

} // namespace AimingTest
