// The ability target's request to the level server, seen by a recording facade.
#include "contract/AbilityTarget.h"

#include "support/CaptureAppender.h"
#include "support/scene/SceneKit.h"

#include <eng/Exception>

#include <eng/Logger>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace GameClient;

// The ability requests as the facade receives them.
class AbilityFacade : public testsupport::RecordingLevelFacade {
public:
    // The parameters hide the members of the same name, hence this-> on each assignment.
    void performAbility(Ice::Byte index, const std::string& variation, const std::vector<glm::vec3>& picks,
                        const glm::vec3& actor, const GameContract::HitInfoSeq& targets, bool synchronize) override {
        calls.push_back("perform");
        this->index = index;
        this->variation = variation;
        this->picks = picks;
        this->actor = actor;
        this->targets = targets;
        this->synchronize = synchronize;
    }
    // Records the one point as a list of one and leaves variation, actor and synchronize as an
    // earlier perform set them.
    void updateOngoingAbility(Ice::Byte index, const glm::vec3& pick, const GameContract::HitInfoSeq& targets) override {
        calls.push_back("ongoing");
        this->index = index;
        picks = {pick};
        this->targets = targets;
    }
    // Picks and targets keep their earlier values; the mode and its state go into the call's name.
    void setAbilityMode(Ice::Byte index, const glm::vec3& actor, bool state) override {
        calls.push_back(std::string("mode:") + (state ? "on" : "off"));
        this->index = index;
        this->actor = actor;
    }
    std::vector<std::string> calls;
    // An int, so that -1 can mean that no request came: no byte sent equals it.
    int index = -1;
    std::string variation;
    std::vector<glm::vec3> picks;
    glm::vec3 actor = glm::vec3(0.0f);
    GameContract::HitInfoSeq targets;
    bool synchronize = false;
};

struct TargetScene {
    // The scene sends through this facade, and the handle kept here lets the test read what
    // arrived.
    TargetScene() : facade(new AbilityFacade) { kit.scene->levelFacade = facade; }
    testsupport::SceneKit kit;
    eng::Handle<AbilityFacade> facade;
};

} // namespace

// The delay to each target is its distance from the actor over the speed, encoded in 30ths of
// 255; the default delay without a speed; 30 s or more all give 255.
TEST(AbilityTarget, TheDelayToEachTargetFollowsTheSpeed) {
    TargetScene s;
    // The actor stands at the origin in every send below, so the x values are the distances: 25
    // and 450.
    const eng::Handle<CharacterNode> near = s.kit.addCharacter("character.near", glm::vec3(25, 0, 0));
    const eng::Handle<CharacterNode> far = s.kit.addCharacter("character.far", glm::vec3(450, 0, 0));
    AbilityTarget target(std::vector<glm::vec3>{glm::vec3(1, 0, 1), glm::vec3(2, 0, 2)}, false, false);
    target.entities = {near, far};
    target.secondaryTargets["character.near"] = {far};
    // At speed 10 the near target takes 2.5 s, and 2.5 * 255 / 30 = 21.25 is cut to 21; the far
    // one takes 45 s, which is held at 255. A speed of zero or below uses the default delay for
    // both: 1 s gives 8.5, cut to 8, and 45 s gives 255.
    struct Case {
        float speed;
        float defaultDelay;
        int nearByte;
        int farByte;
    } cases[] = {{10.0f, 0.0f, 21, 255}, {0.0f, 1.0f, 8, 8}, {-1.0f, 45.0f, 255, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        target.send(s.kit.level, 3, "heavy", glm::vec3(0.0f), false, c.speed, c.defaultDelay, true);
        // Stops the test before the two targets are indexed.
        ASSERT_EQ(2u, s.facade->targets.size());
        EXPECT_EQ(c.nearByte, static_cast<int>(s.facade->targets[0].timeToHit));
        EXPECT_EQ(c.farByte, static_cast<int>(s.facade->targets[1].timeToHit));
    }
    // Targets keep the order of entities. The secondary targets are looked up by the target's id,
    // so only the near one has any.
    EXPECT_EQ("character.near", s.facade->targets[0].id);
    EXPECT_EQ(std::vector<std::string>{"character.far"}, s.facade->targets[0].splashTargets);
    EXPECT_TRUE(s.facade->targets[1].splashTargets.empty()) << "no entry of its own";
}

// perform carries the variation, every point and the actor's position in its own place; ongoing
// uses send the last point; a mode switch sends only the mode.
TEST(AbilityTarget, EachFormSendsItsOwnRequest) {
    TargetScene s;
    // Differs from both points, so a position sent in the wrong place would show.
    const glm::vec3 actor(7, 0, 7);
    AbilityTarget target(std::vector<glm::vec3>{glm::vec3(1, 0, 1), glm::vec3(2, 0, 2)}, true, false);
    target.send(s.kit.level, 4, "quick", actor, false, 0.0f, 0.0f, true);
    EXPECT_EQ(std::vector<std::string>{"perform"}, s.facade->calls);
    EXPECT_EQ(4, s.facade->index);
    EXPECT_EQ("quick", s.facade->variation);
    EXPECT_EQ(target.points, s.facade->picks);
    EXPECT_EQ(actor, s.facade->actor);
    EXPECT_TRUE(s.facade->synchronize);

    // The fifth argument selects the ongoing form, which carries a single point: of the two, (2,
    // 0, 2).
    target.send(s.kit.level, 4, "quick", actor, true, 0.0f, 0.0f, false);
    EXPECT_EQ("ongoing", s.facade->calls.back());
    EXPECT_EQ(std::vector<glm::vec3>{glm::vec3(2, 0, 2)}, s.facade->picks);

    AbilityTarget mode(true);
    // Points and a target are present, yet the mode form sends neither.
    mode.points = {glm::vec3(1)};
    mode.entities = {s.kit.mainCharacter};
    mode.send(s.kit.level, 5, "", actor, false, 10.0f, 0.0f, false);
    EXPECT_EQ("mode:on", s.facade->calls.back());
    // One call for each send: the mode switch is not followed by a perform.
    EXPECT_EQ(3u, s.facade->calls.size());
}

// An ongoing use without a point would have no aim: nothing is sent. Missing handles are errors.
TEST(AbilityTarget, AnOngoingUseWithoutAPointSendsNothing) {
    TargetScene s;
    // The warning has to pass the logger's level, or the count below would find nothing.
    testsupport::ScopedLogLevel warn("com.corvane.client", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    AbilityTarget empty(std::vector<glm::vec3>(), true, false);
    empty.send(s.kit.level, 1, "", glm::vec3(0.0f), true, 0.0f, 0.0f, false);
    EXPECT_TRUE(s.facade->calls.empty());
    EXPECT_EQ(1u, capture.count("without a pick position"));

    // Not an ongoing use, so the missing point does not end the call early and the null level is
    // reached.
    EXPECT_THROW(empty.send(LevelPtr(), 1, "", glm::vec3(0.0f), false, 0.0f, 0.0f, false), eng::NullHandleException);
    AbilityTarget broken(glm::vec3(1), false, false);
    // A null handle among the targets throws while the request is being prepared, so nothing has
    // gone out by then.
    broken.entities = {eng::Handle<EntityNode>()};
    EXPECT_THROW(broken.send(s.kit.level, 1, "", glm::vec3(0.0f), false, 0.0f, 0.0f, false), eng::NullHandleException);
    EXPECT_TRUE(s.facade->calls.empty());
}

TEST(AbilityTarget, ACloneWithoutTargetsIsUntargeted) {
    TargetScene s;
    // pointOnly is false here, but the copy has it true, because there is no entity to aim at.
    // secondFlag is copied, and modeForm is not.
    AbilityTarget source(glm::vec3(1, 2, 3), false, true);
    source.modeForm = true;
    const AbilityTargetPtr copy = source.clone();
    EXPECT_TRUE(copy->pointOnly);
    EXPECT_TRUE(copy->secondFlag);
    EXPECT_FALSE(copy->modeForm);
    EXPECT_EQ(source.points, copy->points);

    // With an entity and both indices set, the copy keeps the entity and is no longer point-only.
    source.entities = {s.kit.mainCharacter};
    source.nearestIndex = 0;
    source.farthestIndex = 0;
    const AbilityTargetPtr targeted = source.clone();
    EXPECT_FALSE(targeted->pointOnly);
    EXPECT_EQ(source.entities, targeted->entities);
}
