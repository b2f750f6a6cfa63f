// A killing blow on the player's hero as a close fight deals it: the wolf's bite lands while the
// hero's hit layer still fades out from the hit before, so its hit animation is queued there, and
// a frame later the hero's own "hit" cross-fade on that layer (a flinch) cancels what is queued.
// The hero was marked dead by the bite and refuses every move from then on: it must still fall,
// and the player must get the death menu. A real hero on an animated model of the asset writer's,
// stepped with the level's frames; the death menu on the HUD harness's GL window (skipped without
// a display).
#include "client/ui/support/MenuHarness.h"

#include "cgo/Animation.h"
#include "cgo/AnimationSpecification.h"
#include "cgo/FXCGO.h"
#include "cgo/ability/DamageCGO.h"
#include "contract/HitResultI.h"
#include "fx/KeyframeListener.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/controllers/AnimationController.h"
#include "ui/GameOverMenu.h"

#include "support/AnimationAssets.h"
#include "support/AssetSupport.h"

#include <eng/AnimationLayer>
#include <eng/AnimationManager>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace killingblowtest {

using eng::Handle;
using GameClient::AnimationController;
using testsupport::ClipSpec;

// The being's layer of "hit" animations.
const int32_t HIT_LAYER = 8;

// The keyframes the hero fires to its listeners ("startDeath" among them).
class HeardKeyframes : public GameClient::KeyframeListener {
public:
    void keyframeReached(int, const std::string&, const std::string& keyframe) override { heard.push_back(keyframe); }
    bool has(const std::string& keyframe) const { return std::count(heard.begin(), heard.end(), keyframe) > 0; }
    std::vector<std::string> heard;
};

class KillingBlow : public menutest::MenuTest {
protected:
    void SetUp() override {
        menutest::MenuTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        type = testsupport::animatedType("hero", {ClipSpec{"idle", 1.0f, "Loop", {}}, ClipSpec{"hit", 0.4f, "Once", {}},
                                                  ClipSpec{"death", 1.0f, "Clamp", {{"end", 1.0f}}}});
        const Handle<eng::Spatial> model = type->createNodeInstance(true);
        model->setName("hero");
        const Handle<GameClient::AnimationControllerBuilder> animations(new GameClient::AnimationControllerBuilder(
            kit->scene->getAnimationEventManager(), model, type,
            GameClient::AnimationControllerBuilder::SpecificationMap()));
        // The only hero of the level: a solo death.
        kit->scene->removeCharacter(kit->mainCharacter);
        hero = new GameClient::MainCharacterNode(kit->scene, model, "Hero", "Hero",
                                                 Handle<GameClient::CharacterCGO>(), animations);
        hero->maxHealth = hero->health = 20.0f;
        hero->respawnProtection = 0.0f;
        kit->scene->addCharacter(hero);
        kit->scene->setMainCharacter(hero);
        hero->getKeyframeFXManager()->addListener(keyframes);
        wolf = kit->addMonster("monster.wolf.1", glm::vec3(1.0f, 0.0f, 0.0f));
        bite = new GameClient::DamageCGO;
        bite->damageAnimation = new GameClient::Animation("hit");
        bite->deathAnimation = new GameClient::Animation("death");
        makeUi();
    }

    eng::AnimationLayer& hitLayer() const {
        return *hero->getAnimationController()->getAnimationManager()->getLayer(HIT_LAYER);
    }
    bool hitLayerFadesOut() const {
        return dynamic_cast<eng::APSFadeOut*>(hitLayer().getCurrent().get()) != nullptr;
    }
    // One frame of the level (its scene, the hero's own update) and of the HUD.
    void levelFrame(float dt = 0.05f) {
        kit->step(dt);
        frame(dt);
        think(dt);
    }
    Handle<GameClient::FXController> biteOnHero(int32_t damage, bool died) {
        Handle<GameClient::HitResultI> hit(new GameClient::HitResultI);
        hit->id = hero->getName();
        hit->damage = damage;
        hit->died = died;
        return GameClient::DamageCGO::play(kit->scene, wolf, Handle<GameClient::EntityNode>(),
                                           Handle<GameClient::AttackAbilityCGO>(), false, false, hit, bite);
    }

    testsupport::AssetReaderScope reader;
    Handle<GameClient::AnimatedRenderingType> type;
    Handle<GameClient::MainCharacterNode> hero;
    Handle<GameClient::MonsterNode> wolf;
    Handle<GameClient::DamageCGO> bite;
    Handle<HeardKeyframes> keyframes = new HeardKeyframes;
};

TEST_F(KillingBlow, QueuedOnTheFadingHitLayerAndCancelledThereStillFellsTheHeroWithTheDeathMenu) {
    GameClient::GameOverMenu* menu = ui->getGameOverMenu();
    // A first bite: its hit plays, ends, and the layer fades out after it.
    const Handle<GameClient::FXController> first = biteOnHero(5, false);
    ASSERT_TRUE(first);
    first->deploy();
    for (int i = 0; i < 40 && !hitLayerFadesOut(); ++i) levelFrame();
    ASSERT_TRUE(hitLayerFadesOut()) << "the first hit never ended";
    EXPECT_FLOAT_EQ(15.0f, hero->getHealth());

    // The killing bite: the hero is dead from here on, its hit waits behind the fade-out.
    const Handle<GameClient::FXController> killing = biteOnHero(15, true);
    ASSERT_TRUE(killing);
    killing->deploy();
    EXPECT_FALSE(hero->isAlive());
    ASSERT_EQ(1u, hitLayer().getQueueLength()) << "the killing hit is queued, not started";
    // The hero's own flinch a frame later, on the same layer.
    hero->getAnimationController()->playAnimation("hit", AnimationController::CrossFade, 0.0f);
    EXPECT_EQ(0u, hitLayer().getQueueLength()) << "the cross-fade cancels what was queued";

    for (int i = 0; i < 40 && menu->IsHidden(); ++i) levelFrame();
    EXPECT_TRUE(keyframes->has("startDeath")) << "the death never started";
    ASSERT_FALSE(menu->IsHidden()) << "no death menu";
    EXPECT_EQ("YOU ARE DEAD", std::string(menu->getTitleLabel()->GetText()));
    // The death animation plays to its end.
    for (int i = 0; i < 60 && !keyframes->has("finishDeath"); ++i) levelFrame();
    EXPECT_TRUE(keyframes->has("finishDeath"));
    EXPECT_FALSE(hero->isAlive());
}

// The death's own FX dropped before it was deployed (as a carrier that ends without reaching its
// keyframe drops it): while the hero stands dead it starts the death all the same; once the hero
// lives again it starts none.
TEST_F(KillingBlow, ADeathDestroyedBeforeItWasDeployedStartsOnlyWhileTheHeroStandsDead) {
    const Handle<GameClient::FXController> revoked =
        hero->createDeathController(bite->deathAnimation, GameClient::FXCGO::emptyContext(), 0.0f);
    ASSERT_TRUE(revoked);
    hero->resurrectInternal();
    ASSERT_TRUE(hero->isAlive());
    revoked->destroy();
    levelFrame();
    EXPECT_FALSE(keyframes->has("startDeath")) << "a death that no longer holds";

    const Handle<GameClient::FXController> death =
        hero->createDeathController(bite->deathAnimation, GameClient::FXCGO::emptyContext(), 0.0f);
    ASSERT_TRUE(death);
    death->destroy();
    for (int i = 0; i < 40 && ui->getGameOverMenu()->IsHidden(); ++i) levelFrame();
    EXPECT_TRUE(keyframes->has("startDeath"));
    EXPECT_FALSE(ui->getGameOverMenu()->IsHidden());
}

} // namespace killingblowtest
