// A server notice of a hit on another character whose ability has no controller (its build failed,
// or it ended before the hit arrived): the damage is played anew from the ability's definition and
// the effect prepared for the controller is left unused.
#include "cgo/ability/AttackAbilityCGO.h"
#include "contract/HitResultI.h"
#include "fx/WithdrawType.h"
#include "scene/node/HitConfirm.h"

#include "support/CaptureAppender.h"
#include "support/scene/SceneKit.h"

#include <eng/Logger>

#include <gtest/gtest.h>

namespace StrikeWithoutControllerTest {

using namespace GameClient;
using eng::Handle;

TEST(StrikeWithoutController, TheDamageIsPlayedFromTheAbilityAndThePreparedEffectStaysUnused) {
    testsupport::SceneKit kit;
    const Handle<CharacterNode> other = kit.addCharacter("other", glm::vec3(2.0f, 0.0f, 0.0f));
    other->maxHealth = 100.0f;
    Handle<HitResultI> result(new HitResultI);
    result->resultId = "r.1";
    const Handle<testsupport::RecordingFXController> prepared(
        new testsupport::RecordingFXController(kit.scene, "prepared", WithdrawType::external(), kit.events, true));
    Handle<AttackAbilityCGO> ability(new AttackAbilityCGO);
    ability->name = "ability.bare";
    const Handle<CharacterHitConfirm> confirm(
        new CharacterHitConfirm(result, prepared, Handle<EntityNode>(kit.mainCharacter.get()), other, ability));

    testsupport::ScopedLogLevel errors("com.corvane.client", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    confirm->apply(true, 60);
    EXPECT_FLOAT_EQ(60.0f, other->getHealth());
    EXPECT_EQ("", kit.events->joined()) << "the prepared effect is not used";
    EXPECT_EQ(1u, capture.count("ability: `ability.bare' has no configured damage")) << "played from the definition";
    EXPECT_TRUE(kit.facade->confirmations.empty()) << "another character's hit is the server's to decide";
}

} // namespace StrikeWithoutControllerTest
