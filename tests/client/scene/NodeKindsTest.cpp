// What the level scene and the colour picker read of the node kinds: which monsters can be picked,
// the monster's collision volume, the character's intros and the entity's immobilisation running
// out.
#include "cgo/MonsterCGO.h"
#include "scene/node/MonsterNode.h"

#include "support/scene/SceneKit.h"

#include <eng/Node>

#include <gtest/gtest.h>

#include <functional>

namespace nodekindstest {

using namespace GameClient;
using eng::Handle;

// Each case changes one field of a pickable monster, so a failure names the single condition that
// isPickable missed.
TEST(MonsterPick, OnlyAnEvilLivingVulnerableTargetableMonsterCanBePicked) {
    testsupport::SceneKit kit;
    const Handle<MonsterCGO> definition(new MonsterCGO);
    const Handle<MonsterNode> monster(new MonsterNode(kit.scene, new eng::Node("monster.a"), "A", "a", definition));
    // Writes all five fields at once, so calling it again also undoes whatever the previous case
    // changed.
    const auto pickable = [&monster]() {
        monster->alignment = 1;
        monster->alive = true;
        monster->vulnerabilityState = 1;
        monster->vulnerable = true;
        monster->teleporting = false;
    };
    pickable();
    // The baseline must be pickable, otherwise the refusals below could pass for a reason
    // unrelated to their case.
    EXPECT_TRUE(monster->isPickable());
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"good", [&] { monster->alignment = 0; }},
        {"dead", [&] { monster->alive = false; }},
        {"spawning", [&] { monster->vulnerabilityState = 0; }},
        {"invulnerable state", [&] { monster->vulnerabilityState = 2; }},
        {"not vulnerable", [&] { monster->vulnerable = false; }},
        {"teleporting", [&] { monster->teleporting = true; }},
    };
    // The reset comes before the change: without it "dead" would leave alive false, and the later
    // cases would be refused whatever their own field did.
    for (const auto& c : cases) {
        pickable();
        c.change();
        EXPECT_FALSE(monster->isPickable()) << c.what;
    }
    EXPECT_EQ(3, monster->getEntityKind());
    EXPECT_TRUE(monster->isMonster());
}

TEST(MonsterCollision, TheVolumeTakesTheCollisionSizeAndNoSizeMeansNoCollision) {
    testsupport::SceneKit kit;
    // Zero is the boundary: 0.35 makes the monster collidable, 0 does not, yet the volume is still
    // sized in both rounds.
    for (const float size : {0.35f, 0.0f}) {
        const Handle<MonsterCGO> definition(new MonsterCGO);
        definition->collisionSize = size;
        const Handle<MonsterNode> monster(new MonsterNode(kit.scene, new eng::Node("monster.a"), "A", "a", definition));
        const eng::Cylinder& volume = *monster->getCollisionVolume();
        EXPECT_EQ("collision volume", volume.getName());
        EXPECT_EQ(nullptr, volume.getParent()) << "hung nowhere yet";
        monster->sizeCollisionVolume();
        EXPECT_EQ(size > 0.0f, monster->collidable) << size;
        // Both radii take the definition's size, so the cylinder does not taper; the height stays
        // 2 even at radius 0.
        EXPECT_EQ(size, volume.radius);
        EXPECT_EQ(size, volume.radius2);
        EXPECT_EQ(2.0f, volume.height);
        // Upright: the cylinder's axis turned from z to y.
        const glm::vec3 axis = volume.getRotation() * glm::vec3(0.0f, 0.0f, 1.0f);
        // The sign counts: a quarter turn the other way would give -1 and fail. The tolerance
        // absorbs rounding in the rotation.
        EXPECT_NEAR(1.0f, axis.y, 1e-5f);
    }
}

TEST(CharacterIntro, TheOwnIntroComesAtOnceAnotherLaterAndEachOnlyOnceWhileAlive) {
    testsupport::SceneKit kit;
    const Handle<CharacterNode> squire = kit.addCharacter("character.squire.01", glm::vec3(0.0f));
    // Added beside the main character, the scene's intro check queued the main character's (no
    // definition, so the same empty name as its own): at once.
    ASSERT_EQ(1u, squire->queuedIntros.size());
    EXPECT_EQ("", squire->queuedIntros.back().first);
    EXPECT_EQ(0.0f, squire->queuedIntros.back().second) << "its own character (none here) at once";
    EXPECT_FALSE(squire->queueIntro("")) << "once";
    EXPECT_TRUE(squire->queueIntro("character.knight.01"));
    const float delay = squire->queuedIntros.back().second;
    // The random-looking bounds are half open: a delay of exactly 2 passes, one of exactly 7
    // fails.
    EXPECT_LE(2.0f, delay);
    EXPECT_GT(7.0f, delay);
    EXPECT_FALSE(squire->queueIntro("character.knight.01")) << "once";
    // The next name has not been queued before, so its refusal can come only from the character
    // being dead, not from the duplicate rule.
    squire->alive = false;
    EXPECT_FALSE(squire->queueIntro("character.wolf.01")) << "not while dead";
    // Only the two accepted intros are in the queue; the three refused calls added nothing.
    EXPECT_EQ(2u, squire->queuedIntros.size());
}

TEST(EntityUpdate, TheAbilitysImmobilisationRunsOut) {
    testsupport::SceneKit kit;
    const Handle<BeingNode> wolf = kit.addMonster("monster.wolf", glm::vec3(0.0f));
    wolf->incImmobilize(false);
    // The first update leaves 0.25 - 0.2 = 0.05 s. The second takes 0.1 s, more than is left, and
    // the timer must end at exactly 0 rather than at -0.05.
    wolf->immobilizeTimer = 0.25f;
    wolf->updateTime(0.2f);
    EXPECT_TRUE(wolf->isImmobilized());
    wolf->updateTime(0.1f);
    EXPECT_FALSE(wolf->isImmobilized());
    EXPECT_EQ(0.0f, wolf->immobilizeTimer);
}

} // namespace nodekindstest
