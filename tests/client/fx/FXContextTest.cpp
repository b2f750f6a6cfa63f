/*
 * Builds each kind of FX context on nodes of a test level and checks what it answers for target,
 * source, direction, position, text and damage. The fixture's helpers make entities with
 * up-to-date world transforms and pack them into an ability target, from which an ability context
 * picks by its virtual target type. The later tests cover what the contexts do when a party is
 * missing, what a copy keeps or swaps, and how a child context hands questions to its parent.
 * Table-driven cases often share nodes, so state such as health is written anew before each
 * context is asked.
 */
#include "FXFixtures.h"

#include "contract/AbilityTarget.h"
#include "contract/FeedbackResultI.h"
#include "contract/HitResultI.h"
#include "fx/AbilityFXContext.h"
#include "fx/ChildFXContext.h"
#include "fx/DamageFXContext.h"
#include "fx/MessageFXContext.h"
#include "fx/SimpleEntityTargetFXContext.h"
#include "fx/SimpleTargetFXContext.h"
#include "fx/StaticFXContext.h"
#include "scene/builder/StaticFXBuilder.h"
#include "scene/node/BeingNode.h"
#include "scene/node/EntityNode.h"
#include "scene/node/MainCharacterNode.h"

#include <eng/Exception>
#include <eng/Node>
#include <eng/Random>

#include <Ice/Object.h>

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

namespace fxcontexttest {

using namespace GameClient;

class FXContextTest : public ::testing::Test, public fxtest::LevelFixture {
protected:
    // A node at a place in the world, its transforms current.
    template <class Node>
    eng::Handle<Node> place(eng::Handle<Node> node, const glm::vec3& at) {
        // Setting the position alone does not bring the world transform up to date, and the tests
        // compare world positions and the directions taken from them.
        node->setPosition(at);
        node->getSpatial()->updateGeometricState(0.0f, true);
        return node;
    }
    eng::Handle<BeingNode> being(const std::string& name, const glm::vec3& at = glm::vec3(0.0f)) {
        return place(eng::Handle<BeingNode>(new BeingNode(scene, new eng::Node(name), name, name)), at);
    }
    eng::Handle<EntityNode> entity(const std::string& name, const glm::vec3& at = glm::vec3(0.0f)) {
        return place(eng::Handle<EntityNode>(new EntityNode(scene, new eng::Node(name), name, name)), at);
    }
    // Not placed in the world, unlike the other helpers' nodes; it serves where only the identity
    // and name of the main character matter.
    eng::Handle<MainCharacterNode> hero(const std::string& name) {
        return eng::Handle<MainCharacterNode>(new MainCharacterNode(scene, new eng::Node(name), name, name));
    }
    eng::Handle<SceneSpatial> spot(const glm::vec3& at) {
        return place(eng::Handle<SceneSpatial>(new SceneSpatial(scene, new eng::Node("spot"))), at);
    }
    // The nearest and farthest indices are taken from the caller, not measured, so they must agree
    // with where the test put the entities. With no entities both become -1, whatever was passed.
    eng::Handle<AbilityTarget> targets(const std::vector<eng::Handle<EntityNode>>& entities, const glm::vec3& aim,
                                       int nearest = 0, int farthest = 0) {
        eng::Handle<AbilityTarget> target(new AbilityTarget);
        target->points.push_back(aim);
        target->entities = entities;
        target->nearestIndex = entities.empty() ? -1 : nearest;
        target->farthestIndex = entities.empty() ? -1 : farthest;
        return target;
    }
    // Fixes the height argument at 0, so tests that need the raised target node build their
    // context themselves.
    eng::Handle<AbilityFXContext> ability(const eng::Handle<BeingNode>& source, const eng::Handle<AbilityTarget>& target,
                                          int32_t type) {
        return new AbilityFXContext("attack", source, target, glm::vec3(0.0f), false, 0.0f, type);
    }
};

// A contract object as the network layer hands one over.
class NetworkEffect : public Ice::Object {};

// Compares by component with a small tolerance, so a failure names the axis that is off.
void expectNear(const glm::vec3& expected, const glm::vec3& actual) {
    EXPECT_NEAR(expected.x, actual.x, 1e-5f);
    EXPECT_NEAR(expected.y, actual.y, 1e-5f);
    EXPECT_NEAR(expected.z, actual.z, 1e-5f);
}

TEST_F(FXContextTest, ARandomTargetIsDrawnOnceFromTheSharedGeneratorAndAnsweredAlike) {
    auto knight = being("knight");
    std::vector<eng::Handle<EntityNode>> wolves = {entity("wolf0"), entity("wolf1"), entity("wolf2")};
    std::set<size_t> seen;
    for (uint64_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        // Seeds before the context is made, so that the context's draw is the first number after
        // the seed and can be worked out independently below.
        eng::globalThreadSafeRandom().setSeed(seed);
        // The generator's 32-bit engine is the standard one from the low half of the seed.
        const double pick = std::mt19937(static_cast<uint32_t>(seed))() * (1.0 / 4294967296.0);
        // Follows the context's arithmetic, including the narrowing of the pick to float. A pick
        // of 0.5 gives 1.5 and so index 1; 0.9 gives 2.7 and so index 2. A pick just below 1 can
        // round up to 1.0f and give 3, which the remainder brings back to index 0 instead of
        // running past the end.
        const size_t index = static_cast<size_t>(3 * static_cast<double>(static_cast<float>(pick))) % 3;
        seen.insert(index);
        auto context = ability(knight, targets(wolves, glm::vec3(5.0f, 0.0f, 0.0f)), AbilityFXContext::Random);
        EXPECT_FLOAT_EQ(static_cast<float>(pick), context->getRandomPick());
        // Asks several times, and through both getters, because a context that drew again on each
        // question would sooner or later name another wolf.
        for (int ask = 0; ask < 3; ++ask) {
            EXPECT_EQ(wolves[index].get(), context->getTarget().get());
            EXPECT_EQ(wolves[index].get(), context->getTargetEntity().get());
        }
        // With entities to pick from, a random context makes no node of its own.
        EXPECT_FALSE(context->getTargetNode());
    }
    // A pick in the middle third (0.5 among them) answers the middle entity.
    EXPECT_EQ((std::set<size_t>{0, 1, 2}), seen);
}

TEST_F(FXContextTest, TheVirtualTargetTypesChooseTheirTargets) {
    auto knight = being("knight", glm::vec3(0.0f, 1.0f, 0.0f));
    std::vector<eng::Handle<EntityNode>> wolves = {entity("near", glm::vec3(2.0f, 0.0f, 0.0f)),
                                                   entity("far", glm::vec3(0.0f, 0.0f, 6.0f))};
    // The word "node" stands for the context's own target node. The types that aim at a place
    // answer with it and have no target entity, while the types that choose an entity answer with
    // that entity from both getters.
    struct Case {
        int32_t type;
        const char* target;       // entity name, "node", or "" for none
        const char* targetEntity; // entity name or ""
    } cases[] = {
        {AbilityFXContext::First, "near", "near"},
        {AbilityFXContext::Nearest, "near", "near"},
        {AbilityFXContext::Farthest, "far", "far"},
        {AbilityFXContext::DistanceOfFarthest, "node", ""},
        {AbilityFXContext::Centroid, "node", ""},
        {AbilityFXContext::AttackerDestination, "node", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The last two arguments mark wolves[0] as nearest and wolves[1] as farthest. First and
        // Nearest therefore give the same wolf here.
        auto context = ability(knight, targets(wolves, glm::vec3(0.0f, 0.0f, 10.0f), 0, 1), c.type);
        eng::Handle<SceneSpatial> target = context->getTarget();
        std::string expected(c.target);
        if (expected == "node") {
            EXPECT_EQ(context->getTargetNode().get(), target.get());
            ASSERT_TRUE(target);
        } else if (expected.empty()) {
            EXPECT_FALSE(target);
        } else {
            ASSERT_TRUE(target);
            EXPECT_EQ(expected, target->getName());
        }
        eng::Handle<EntityNode> entityTarget = context->getTargetEntity();
        // A missing entity is turned into an empty name, so one comparison covers both the cases
        // with an entity and those without.
        EXPECT_EQ(std::string(c.targetEntity), entityTarget ? entityTarget->getDisplayName() : std::string());
    }
    // Centroid: the mean of the entities; DistanceOfFarthest: toward the aim, as far as the farthest.
    auto centroid = ability(knight, targets(wolves, glm::vec3(0.0f, 0.0f, 10.0f), 0, 1), AbilityFXContext::Centroid);
    // The context's node is new, so its world transform has to be worked out before it is read.
    centroid->getTargetNode()->getSpatial()->updateGeometricState(0.0f, true);
    // The mean of (2, 0, 0) and (0, 0, 6) is (1, 0, 3). The aim point at z = 10 plays no part in
    // it.
    expectNear(glm::vec3(1.0f, 0.0f, 3.0f), centroid->getTargetNode()->getSpatial()->getWorldTranslation());
    // The aim is raised to y = 1, level with the knight, so the direction runs purely along z and
    // the expected point is easy to state.
    auto reach = ability(knight, targets(wolves, glm::vec3(0.0f, 1.0f, 10.0f), 0, 1),
                         AbilityFXContext::DistanceOfFarthest);
    reach->getTargetNode()->getSpatial()->updateGeometricState(0.0f, true);
    // Measured from the knight at (0, 1, 0) to the far wolf at (0, 0, 6): the root of 1 + 36,
    // about 6.083. The node therefore lands at (0, 1, 6.083), short of the aim at z = 10.
    const float farthest = glm::length(glm::vec3(0.0f, 0.0f, 6.0f) - glm::vec3(0.0f, 1.0f, 0.0f));
    expectNear(glm::vec3(0.0f, 1.0f, farthest), reach->getTargetNode()->getSpatial()->getWorldTranslation());
}

TEST_F(FXContextTest, WithoutTargetEntitiesTheContextAimsAtItsOwnNode) {
    auto knight = being("knight", glm::vec3(1.0f, 2.0f, 1.0f));
    const glm::vec3 aim(4.0f, 0.0f, 5.0f);
    // Centroid puts the node on the aim point itself. First and Random keep the aim's x and z but
    // take their height from the source: the knight's y of 2 plus the height argument of 0.5 gives
    // 2.5.
    struct Case {
        int32_t type;
        glm::vec3 at;
    } cases[] = {
        {AbilityFXContext::Centroid, aim},
        {AbilityFXContext::First, glm::vec3(4.0f, 2.5f, 5.0f)},
        {AbilityFXContext::Random, glm::vec3(4.0f, 2.5f, 5.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        eng::Handle<AbilityFXContext> context(
            new AbilityFXContext("attack", knight, targets({}, aim), glm::vec3(0.0f), false, 0.5f, c.type));
        ASSERT_TRUE(context->getTargetNode());
        EXPECT_EQ(context->getTargetNode().get(), context->getTarget().get());
        EXPECT_FALSE(context->getTargetEntity());
        context->getTargetNode()->getSpatial()->updateGeometricState(0.0f, true);
        expectNear(c.at, context->getTargetNode()->getSpatial()->getWorldTranslation());
        glm::vec3 position;
        // The target position stays the plain aim point even where the node has been raised. The
        // direction uses that point too: (4, 0, 5) less (1, 2, 1) is (3, -2, 4), so its length
        // also carries the distance.
        EXPECT_TRUE(context->getTargetPosition(position));
        expectNear(aim, position);
        // Not normalised: from the source to the aim point.
        expectNear(aim - glm::vec3(1.0f, 2.0f, 1.0f), context->getDirection());
    }
}

TEST_F(FXContextTest, EntityPlaceholdersReplaceTheirFirstOccurrenceOnly) {
    auto knight = being("Knight");
    auto wolf = entity("Wolf");
    auto context = ability(knight, targets({wolf}, glm::vec3(1.0f)), AbilityFXContext::First);
    struct Case {
        const char* text;
        const char* formatted;
    } cases[] = {
        {"<source> hits <target>", "Knight hits Wolf"},
        {"<target> and <target>", "Wolf and <target>"},
        {"no placeholder", "no placeholder"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(std::string(c.formatted), context->format(c.text)) << c.text;

    // Without a source entity the source placeholder is left standing in the text; it is neither
    // blanked nor treated as an error.
    eng::Handle<SimpleEntityTargetFXContext> targetOnly(new SimpleEntityTargetFXContext(wolf, nullptr));
    EXPECT_EQ("<source> bites Wolf", targetOnly->format("<source> bites <target>"));
}

// A number is filled in only when the scene's switch is on, a hit result is set, and the main
// character is either target or source. If one of these fails the text comes back unchanged. Where
// the number does appear, it replaces the first placeholder and leaves the second.
TEST_F(FXContextTest, DamageNumbersAppearOnlyWhereTheMainCharacterTakesPart) {
    auto main = hero("Knight");
    auto wolf = being("Wolf");
    auto other = being("Squire");
    eng::Handle<HitResultI> hit(new HitResultI);
    hit->damage = 42;
    struct Case {
        eng::Handle<EntityNode> target, source;
        bool numbers;
        bool withHit;
        const char* formatted;
    } cases[] = {
        {wolf, main, true, true, "42 <damage>"},
        {main, wolf, true, true, "42 <damage>"},
        {wolf, other, true, true, "<damage> <damage>"},
        {wolf, main, false, true, "<damage> <damage>"},
        {wolf, main, true, false, "<damage> <damage>"},
    };
    for (const Case& c : cases) {
        // The switch lives on the scene, which the cases share, so each case sets it before its
        // context is asked.
        scene->showDamageNumbers = c.numbers;
        eng::Handle<DamageFXContext> context(new DamageFXContext(scene, "attack", c.target, c.source, nullptr, 0, 0));
        if (c.withHit) context->setHitResult(hit);
        EXPECT_EQ(std::string(c.formatted), context->format("<damage> <damage>"))
            << c.target->getDisplayName() << " from " << c.source->getDisplayName();
    }
}

// One context is taken through the order of precedence: 0 with no result, 7 from the feedback
// alone, 30 once a hit is set as well, and 0 again when the target is no longer alive, although
// both results are still there.
TEST_F(FXContextTest, DamageIsTheHitsElseTheFeedbacksAndNoneForTheDead) {
    auto wolf = being("Wolf");
    auto knight = being("Knight");
    eng::Handle<DamageFXContext> context(new DamageFXContext(scene, "attack", wolf, knight, nullptr, 1, 0));
    EXPECT_EQ(0, context->getDamage());
    eng::Handle<FeedbackResultI> feedback(new FeedbackResultI);
    feedback->damage = 7;
    context->setFeedbackResult(feedback);
    EXPECT_EQ(7, context->getDamage());
    eng::Handle<HitResultI> hit(new HitResultI);
    hit->damage = 30;
    context->setHitResult(hit);
    EXPECT_EQ(30, context->getDamage());
    wolf->alive = false;
    EXPECT_EQ(0, context->getDamage());
    EXPECT_EQ("source=`Knight' target=`Wolf' abilityId=`attack'", context->describe());

    eng::Handle<DamageFXContext> targetless(new DamageFXContext(scene, "attack", nullptr, knight, nullptr, 0, 0));
    // The target is needed even when there is no result to read, so a context without one throws
    // instead of answering 0.
    EXPECT_THROW(targetless->getDamage(), eng::NullHandleException);
}

// A hit marked as died is fatal for any of these targets. Without the mark, health counts only for
// a being, and zero already is enough: the wolf at 0 is dead, while the post, a plain entity, is
// not.
TEST_F(FXContextTest, AHitIsFatalByItsMarkOrABeingWithoutHealth) {
    auto wolf = being("Wolf");
    auto post = entity("Post");
    eng::Handle<HitResultI> hit(new HitResultI);
    struct Case {
        eng::Handle<EntityNode> target;
        float health;
        bool died;
        bool fatal;
    } cases[] = {
        {wolf, 10.0f, false, false}, {wolf, 0.0f, false, true}, {wolf, -3.0f, false, true},
        {wolf, 10.0f, true, true},   {post, 0.0f, false, false}, {post, 0.0f, true, true},
    };
    for (const Case& c : cases) {
        // The cases share the wolf, the post and the hit, so health and mark are written each
        // time; otherwise a case would see the values of the one before.
        c.target->health = c.health;
        hit->died = c.died;
        eng::Handle<DamageFXContext> context(new DamageFXContext(scene, "attack", c.target, nullptr, nullptr, 0, 0));
        context->setHitResult(hit);
        EXPECT_EQ(c.fatal, context->isFatal()) << c.target->getDisplayName() << " at " << c.health;
    }
}

TEST_F(FXContextTest, TheDirectionRunsFromSourceToTargetAndIsNoneWhereItIsUndefined) {
    auto from = spot(glm::vec3(1.0f, 0.0f, 1.0f));
    auto to = spot(glm::vec3(1.0f, 0.0f, 4.0f));
    auto same = spot(glm::vec3(1.0f, 0.0f, 1.0f));
    // From (1, 0, 1) to (1, 0, 4) the difference is (0, 0, 3), which is normalised to (0, 0, 1).
    // An ability context, by contrast, keeps the full length.
    expectNear(glm::vec3(0.0f, 0.0f, 1.0f), eng::Handle<SimpleTargetFXContext>(new SimpleTargetFXContext(to, from))->getDirection());
    expectNear(glm::vec3(0.0f), eng::Handle<SimpleTargetFXContext>(new SimpleTargetFXContext(to, nullptr))->getDirection());
    // Two nodes in one place give a difference of length zero, which cannot be normalised; the
    // answer is the zero vector, the same as for a missing source.
    expectNear(glm::vec3(0.0f), eng::Handle<SimpleTargetFXContext>(new SimpleTargetFXContext(same, from))->getDirection());
    // Only the source may be missing. A null target throws.
    EXPECT_THROW(eng::Handle<SimpleTargetFXContext>(new SimpleTargetFXContext(nullptr, from))->getDirection(),
                 eng::NullHandleException);
}

TEST_F(FXContextTest, AnEntityContextFallsBackToASourceThatSetSourceReplaces) {
    auto wolf = entity("Wolf");
    auto knight = entity("Knight");
    auto squire = entity("Squire");
    eng::Handle<SimpleEntityTargetFXContext> sourceless(new SimpleEntityTargetFXContext(wolf, nullptr));
    EXPECT_FALSE(sourceless->getSource());
    sourceless->setSource(squire);
    EXPECT_EQ(squire.get(), sourceless->getSource().get());
    // The fallback is seen through getSource alone. Although the squire is an entity,
    // getSourceEntity still answers for the source given at construction, which is null.
    EXPECT_FALSE(sourceless->getSourceEntity());

    eng::Handle<SimpleEntityTargetFXContext> sourced(new SimpleEntityTargetFXContext(wolf, knight));
    // A source given at construction wins, so the replacement has no visible effect here.
    sourced->setSource(squire);
    EXPECT_EQ(knight.get(), sourced->getSource().get());

    // A copy plays back the other way.
    eng::Handle<SimpleEntityTargetFXContext> back =
        eng::dynamicHandleCast<SimpleEntityTargetFXContext>(sourced->clone());
    ASSERT_TRUE(back);
    EXPECT_EQ(knight.get(), back->getTarget().get());
    EXPECT_EQ(wolf.get(), back->getSource().get());
}

// What a copy carries differs by class. A damage context keeps its parties and its hit but drops
// the feedback; a simple target context swaps source and target; an ability context keeps its
// target and its set direction; a static context stays static on the same node. The network object
// goes along in both kinds where it is checked.
TEST_F(FXContextTest, CopiesKeepTheirClassValuesAndNetworkObject) {
    Ice::ObjectPtr effect(new NetworkEffect);
    auto wolf = being("Wolf");
    auto knight = being("Knight");
    auto node = spot(glm::vec3(0.0f));

    eng::Handle<DamageFXContext> damage(new DamageFXContext(scene, "attack", wolf, knight, nullptr, 1, 1));
    damage->setHitResult(new HitResultI);
    damage->setFeedbackResult(new FeedbackResultI);
    damage->setNetworkObject(effect);
    // The cast is part of the check: it would give null if clone had produced only a base-class
    // context.
    eng::Handle<DamageFXContext> damageCopy = eng::dynamicHandleCast<DamageFXContext>(damage->clone());
    ASSERT_TRUE(damageCopy);
    EXPECT_EQ(damage->getHitResult().get(), damageCopy->getHitResult().get());
    EXPECT_FALSE(damageCopy->getFeedbackResult());
    EXPECT_EQ(wolf.get(), damageCopy->getTarget().get());
    EXPECT_EQ(effect, damageCopy->getNetworkObject());

    eng::Handle<SimpleTargetFXContext> simple(new SimpleTargetFXContext(wolf, knight));
    simple->setNetworkObject(effect);
    eng::Handle<TargetFXContext> simpleCopy = eng::dynamicHandleCast<TargetFXContext>(simple->clone());
    ASSERT_TRUE(simpleCopy);
    EXPECT_EQ(knight.get(), simpleCopy->getTarget().get());
    EXPECT_EQ(wolf.get(), simpleCopy->getSource().get());
    EXPECT_EQ(effect, simpleCopy->getNetworkObject());

    eng::Handle<AbilityFXContext> ranged = ability(knight, targets({wolf}, glm::vec3(3.0f)), AbilityFXContext::First);
    // Points away from the aim at (3, 3, 3), so a copy that worked its direction out anew could
    // not pass.
    ranged->setDirection(glm::vec3(0.0f, 0.0f, -1.0f));
    eng::Handle<AbilityFXContext> rangedCopy = eng::dynamicHandleCast<AbilityFXContext>(ranged->clone());
    ASSERT_TRUE(rangedCopy);
    expectNear(glm::vec3(0.0f, 0.0f, -1.0f), rangedCopy->getDirection());
    EXPECT_EQ(wolf.get(), rangedCopy->getTarget().get());

    eng::Handle<StaticFXContext> placed(new StaticFXContext(node, new StaticFXBuilder));
    eng::Handle<FXContext> placedCopy = placed->clone();
    EXPECT_TRUE(placedCopy->isStatic());
    EXPECT_EQ(node.get(), placedCopy->getSpatial().get());
    EXPECT_FALSE(eng::Handle<FXContext>(new FXContext(node))->isStatic());
}

// An empty format gives the message itself. Otherwise the first occurrence of the word is replaced
// and later ones stay, and a text without the word comes back unchanged, so the message is then
// not shown at all.
TEST_F(FXContextTest, AMessageContextPutsItsMessageInPlaceOfTheWordMessage) {
    eng::Handle<MessageFXContext> context(new MessageFXContext("Blocked!"));
    EXPECT_EQ("Blocked!", context->format(""));
    EXPECT_EQ("<b>Blocked!</b> message", context->format("<b>message</b> message"));
    EXPECT_EQ("no word here", context->format("no word here"));
}

TEST_F(FXContextTest, AChildContextAnswersAsItsParentAndElseByItsNodes) {
    auto anchor = spot(glm::vec3(1.0f, 0.0f, 0.0f));
    auto node = spot(glm::vec3(2.0f, 0.0f, 0.0f));
    auto wolf = entity("Wolf", glm::vec3(5.0f, 0.0f, 0.0f));
    auto knight = entity("Knight");

    // The parent has a target and a source of its own, so it answers for both, and the child's
    // anchor and node are passed over.
    eng::Handle<ChildFXContext> underTarget(
        new ChildFXContext(anchor, new SimpleEntityTargetFXContext(wolf, knight), nullptr, node));
    EXPECT_EQ(wolf.get(), underTarget->getTarget().get());
    EXPECT_EQ(knight.get(), underTarget->getSource().get());
    EXPECT_EQ("Wolf", underTarget->format("<target>"));

    // A plain context knows no target or source. The anchor then stands in as source and the node
    // as target, but the spatial is still the parent's.
    eng::Handle<ChildFXContext> underPlain(new ChildFXContext(anchor, new FXContext(knight), nullptr, node));
    EXPECT_EQ(anchor.get(), underPlain->getSource().get());
    EXPECT_EQ(node.get(), underPlain->getTarget().get());
    EXPECT_EQ(knight.get(), underPlain->getSpatial().get());
    glm::vec3 position;
    EXPECT_TRUE(underPlain->getTargetPosition(position));
    expectNear(glm::vec3(2.0f, 0.0f, 0.0f), position);

    // Without a parent the spatial falls back to the anchor. Formatting and direction have no such
    // fallback and throw.
    eng::Handle<ChildFXContext> orphan(new ChildFXContext(anchor, nullptr, nullptr, node));
    EXPECT_EQ(anchor.get(), orphan->getSpatial().get());
    EXPECT_THROW(orphan->format("text"), eng::NullHandleException);
    EXPECT_THROW(orphan->getDirection(), eng::NullHandleException);
}

} // namespace fxcontexttest
