// A player's hero swapped for the player's other hero, and a hero entering the scene: the swap waits
// while the character is busy and only the last hero asked for enters, the new hero stands where
// the old one stood with its own model, definition and FX, the state listeners hear what changed,
// and a hero that enters dead shows the last frame of its death at once.
#include "cgo/CharacterCGO.h"
#include "cgo/FXCGO.h"
#include "client/PersonaRegistry.h"
#include "fx/EffectAgent.h"
#include "fx/KeyframeFXManager.h"
#include "fx/SimpleEntityTargetFXContext.h"
#include "fx/WithdrawType.h"
#include "scene/builder/CharacterBuilder.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/controllers/OrientationController.h"

#include "support/AnimationAssets.h"
#include "support/AssetSupport.h"
#include "support/CaptureAppender.h"
#include "support/scene/SceneKit.h"

#include <eng/AnimationState>
#include <eng/BMFont>
#include <eng/BMText>
#include <eng/Node>
#include <eng/ResourceSource>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace characterswaptest {

using namespace GameClient;
using eng::Handle;
using testsupport::ClipSpec;

// Maps a coordinate to 16 bits in steps of 1/32, shifted so that -1024 becomes 0: 0.0 gives 32768
// and 3.0 gives 32864. The value must lie from -1024 up to but not including 1024, because 1024
// would need 65536, which does not fit, and converting such a float is undefined.
uint16_t packed(float value) { return static_cast<uint16_t>((value + 1024.0f) * 32.0f); }

// Writes what it hears, in order.
class RecordingStateListener : public CharacterStateListener {
public:
    void revived() override { heard.push_back("revived"); }
    void alternateRevived() override { heard.push_back("alternateRevived"); }
    void died() override { heard.push_back("died"); }
    void alternateDied() override { heard.push_back("alternateDied"); }
    // Holds the callbacks' own names, so comparing the whole vector catches a missing, an extra or
    // a misplaced call. Tests clear it to separate the news given on registration from the news of
    // a swap.
    std::vector<std::string> heard;
};

// A swap FX that logs "<definition>:<key>:deploy"; it ends by itself, as swap FX must.
class SwapFXCGO : public FXCGO {
public:
    SwapFXCGO(const testsupport::EventLogPtr& log, const std::string& name) : log(log), name(name) {}

protected:
    // Ignores the target, the attachment and the context: the tests ask which FX was chosen, not
    // where it plays. The withdraw time of one second outlasts the 0.1 s steps, so the logs
    // compared after a step hold deploys and no withdrawals.
    Handle<FXController> buildImpl(const Handle<LevelScene>& levelScene, const Handle<SceneSpatial>&,
                                   const AttachmentType&, const Handle<FXContext>&) override {
        return new testsupport::RecordingFXController(levelScene, name, WithdrawType::createTime(1.0f), log, true);
    }

private:
    // Shared by the FX of all heroes in a test, so one log shows the order of events across the
    // old and the new hero.
    testsupport::EventLogPtr log;
    std::string name;
};

// A hero's definition over an animated model with an idle and a death clip; its swap FX log under
// its name.
class HeroCGO : public CharacterCGO {
public:
    // The id serves as definition name, model name and log prefix, which lets a log entry be
    // traced back to its hero. The death clip runs 2 s, once, with keyframes "start" at 0 and
    // "end" at 2; an FX registered under "start" therefore reveals whether the clip was played
    // from its beginning.
    HeroCGO(const std::string& id, const testsupport::EventLogPtr& log) {
        name = id;
        renderingType = testsupport::animatedType(
            id, {ClipSpec{"idle", 1.0f, "Loop", {}}, ClipSpec{"death", 2.0f, "Once", {{"start", 0.0f}, {"end", 2.0f}}}});
        // Each hero offers every key, so a wrong choice shows up as a different log entry instead
        // of as silence. The knight's way out, for example, logs
        // "character.knight.01:SwapOutDefault:deploy".
        for (const char* key : {"SwapOutDefault", "SwapInDefault", "SwapInFromAlt", "SwapInFromSasquatch"})
            swapFXs.insert(std::make_pair(std::string(key), FXCGOPtr(new SwapFXCGO(log, id + ":" + key))));
    }
};

// The builder of a swap update with its model and definition made as loadResources would.
class HeroBuilder : public CharacterBuilder {
public:
    // The definition and the model are set before validate and initNode, which run on the filled
    // builder. The closing update computes the world transforms of the fresh model, which no scene
    // has updated yet.
    HeroBuilder(LevelScene* scene, const Handle<HeroCGO>& definition, bool dead, bool alternateDead)
        : CharacterBuilder(scene, update(definition->name, dead, alternateDead), false, false) {
        cgo = definition;
        model = definition->getAnimatedRenderingType()->createNodeInstance(true);
        modelNode = Handle<eng::Node>(model->asNode());
        validate();
        initNode();
        model->updateWorldTransform(true);
    }

    // Static because the constructor above calls it for the base class's argument, before the
    // builder itself exists. Health and the dead flag are kept in agreement: a dead hero has 0 of
    // 200, a living one 200 of 200. The id "hero" is the one the fixture's hero is filed under.
    static GameContract::SAAddCharacter update(const std::string& definition, bool dead, bool alternateDead) {
        GameContract::SAAddCharacter added;
        added.info.playerId = "s:42";
        added.info.characterId = "hero";
        added.info.state.sgoId = definition;
        added.info.state.maxHealth = 200;
        added.info.state.health = dead ? 0 : 200;
        added.info.state.dead = dead;
        added.info.state.scale = 1.0f;
        const uint16_t origin = packed(0.0f);
        // The packed zero is 32768, which as a signed 16-bit number reads -32768; the bits stay
        // the same. The builder's place is thus the origin, away from the fixture hero's (3, 0,
        // -2), so a swap that took over the builder's position would be noticed.
        added.info.state.position.x = added.info.state.position.y = added.info.state.position.z =
            static_cast<int16_t>(origin);
        // Tells about the player's other hero, not this one: false here is what leads the
        // listeners to hear alternateRevived after a swap.
        added.info.flagA = alternateDead;
        return added;
    }
};

// A hero whose ability a test switches on and off.
class BusyCharacter : public CharacterNode {
public:
    BusyCharacter(const Handle<LevelScene>& scene, const Handle<HeroCGO>& definition)
        : CharacterNode(scene, namedModel(definition, "hero"), "hero", "hero", definition) {}
    // Static because it runs while the base class's arguments are being made. The model gets the
    // hero's id as its name before the node takes it.
    static Handle<eng::Spatial> namedModel(const Handle<HeroCGO>& definition, const std::string& id) {
        const Handle<eng::Spatial> model = definition->getAnimatedRenderingType()->createNodeInstance(true);
        model->setName(id);
        return model;
    }
    // Adds to the real answer instead of replacing it, so an ability that is truly active still
    // counts while the switch is off.
    bool hasActiveAbility() const override { return busy || CharacterNode::hasActiveAbility(); }
    bool busy = false;
};

class CharacterSwapTest : public ::testing::Test {
protected:
    // The hero starts alive and off the origin. The forced geometric update carries the new
    // position into the world transforms, since no frame has been stepped yet.
    CharacterSwapTest()
        : knight(new HeroCGO("character.knight.01", kit.events)), hero(new BusyCharacter(kit.scene, knight)) {
        hero->alive = true;
        kit.scene->addCharacter(hero);
        hero->setPosition(glm::vec3(3.0f, 0.0f, -2.0f));
        kit.scene->getSceneNodeRoot()->updateGeometricState(0.0f, true);
    }
    Handle<HeroBuilder> builder(const Handle<HeroCGO>& definition, bool dead = false, bool alternateDead = false) {
        return new HeroBuilder(kit.scene.get(), definition, dead, alternateDead);
    }

    testsupport::AssetReaderScope reader;
    // Declared before the knight and the hero because their initialisers use its event log and
    // scene; members are built in order of declaration and destroyed in reverse.
    testsupport::SceneKit kit;
    Handle<HeroCGO> knight;
    Handle<BusyCharacter> hero;
};

TEST_F(CharacterSwapTest, ASecondRequestReplacesTheFirstAndOnlyTheLastHeroEnters) {
    // Keeps the old body alive after the swap, so that its missing parent can still be checked.
    const Handle<eng::Spatial> knightBody = hero->getModelChildren().front();
    const Handle<HeroCGO> squire(new HeroCGO("character.squire.01", kit.events));
    const Handle<HeroCGO> squire2(new HeroCGO("character.squire.02", kit.events));
    Handle<HeroBuilder> first = builder(squire);
    const Handle<HeroBuilder> second = builder(squire2);
    hero->requestSwap(first);
    hero->requestSwap(second);
    // The first builder is let go by the hero: only this test holds it now.
    EXPECT_EQ(1, first->getRefCount());
    first = nullptr;
    // No frame has run yet: the block on abilities begins with the request itself, and the
    // definition already answers for the waiting hero, while the character's name changes with the
    // swap.
    EXPECT_TRUE(hero->isAbilityStartBlocked());
    EXPECT_EQ(Handle<AbstractModelCGO>(squire2), hero->getModelCGO()) << "the waiting hero's definition";

    // Nothing holds the hero back, so a single frame's update carries out the whole swap.
    kit.step(0.1f);
    EXPECT_FALSE(hero->getPendingSwap());
    EXPECT_FALSE(hero->isAbilityStartBlocked());
    EXPECT_EQ("character.squire.02", hero->getCharacterName());
    EXPECT_EQ(Handle<AbstractModelCGO>(squire2), hero->getModelCGO());
    EXPECT_EQ(1, second->getRefCount()) << "the hero let the builder go after the swap";
    // The knight's mesh left; the squire's hangs under the hero's own engine node.
    EXPECT_FALSE(knightBody->getParent());
    ASSERT_EQ(1u, hero->getModelChildren().size());
    EXPECT_EQ(hero->getNode().get(), hero->getModelChildren().front()->getParent());
    EXPECT_EQ(hero->getName(), hero->getSpatial()->getName());
    // The new hero stands where the old one stood, turns with a run-gun controller and is filed once.
    EXPECT_NEAR(3.0f, hero->getWorldPosition().x, 1e-4f);
    EXPECT_NEAR(-2.0f, hero->getWorldPosition().z, 1e-4f);
    EXPECT_EQ(Handle<OrientationController>(hero->getRunGunController()), hero->getOrientationController());
    EXPECT_EQ(Handle<OrientationController>(hero->getRunGunController()),
              hero->getMovementController()->orientationController);
    // Whatever the swap added to the count it has taken back; a leftover would keep the hero from
    // moving.
    EXPECT_EQ(0, hero->immobilizeCount);
    EXPECT_EQ(hero.get(), kit.scene->findCharacter("hero"));
    // Only the knight went out and only the second squire came in.
    EXPECT_EQ("character.knight.01:SwapOutDefault:deploy character.squire.02:SwapInDefault:deploy",
              kit.events->joined());
}

TEST_F(CharacterSwapTest, ASwapWaitsOutAnAbilityAndAKnockback) {
    const Handle<HeroCGO> squire(new HeroCGO("character.squire.01", kit.events));
    hero->busy = true;
    // Set directly on the hero and ended by no timer, so the test alone decides when the knockback
    // is over.
    hero->knockbackController =
        new testsupport::RecordingFXController(kit.scene, "knockback", WithdrawType::external(), kit.events);
    hero->requestSwap(builder(squire));
    kit.step(0.1f, 3);
    EXPECT_TRUE(hero->isAbilityStartBlocked()) << "no new ability starts meanwhile";
    // The two obstacles are lifted one at a time, with a frame after each, to show that either one
    // alone holds the swap back.
    hero->busy = false;
    kit.step(0.1f);
    EXPECT_EQ("character.knight.01", hero->getCharacterName()) << "the knockback still runs";
    hero->knockbackController = nullptr;
    kit.step(0.1f);
    EXPECT_EQ("character.squire.01", hero->getCharacterName());
    EXPECT_FALSE(hero->isAbilityStartBlocked());
}

TEST_F(CharacterSwapTest, TheEffectAgentsOnTheHeroStayAcrossTheSwapAndItsOtherFXEnd) {
    const Handle<FXContext> context(
        new SimpleEntityTargetFXContext(Handle<EntityNode>(hero), Handle<EntityNode>(hero)));
    // Both controllers on the hero use an external withdrawal, so no timer can end them: a
    // withdrawal in the log must come from the swap.
    const Handle<EffectAgent> agent(new EffectAgent(kit.scene, "effect.7", context));
    agent->deploy();
    ASSERT_TRUE(hero->addFXController(agent, WithdrawType::external()));
    const Handle<FXController> other(
        new testsupport::RecordingFXController(kit.scene, "aura", WithdrawType::external(), kit.events, true));
    other->deploy();
    ASSERT_TRUE(hero->addFXController(other, WithdrawType::external()));

    hero->requestSwap(builder(Handle<HeroCGO>(new HeroCGO("character.squire.01", kit.events))));
    kit.step(0.1f);
    const std::vector<Handle<FXController> >& kept = hero->getKeyframeFXManager()->getControllers();
    EXPECT_NE(kept.end(), std::find(kept.begin(), kept.end(), Handle<FXController>(agent)));
    EXPECT_TRUE(agent->isDeployed());
    EXPECT_EQ(kept.end(), std::find(kept.begin(), kept.end(), other));
    EXPECT_NE(std::string::npos, kit.events->joined().find("aura:withdraw"));
}

TEST_F(CharacterSwapTest, ASwapWhoseBuilderHasNoModelFailsOnceAndLeavesTheHeroAsItWas) {
    // Set up before the request so that it sees whatever the failing swap logs.
    testsupport::CaptureAppender capture;
    // A builder whose resources were never loaded.
    const Handle<CharacterBuilder> unloaded(new CharacterBuilder(
        kit.scene.get(), HeroBuilder::update("character.squire.01", false, false), false, false));
    hero->requestSwap(unloaded);
    // Three frames, because a swap left pending after its failure would be tried again and logged
    // up to three times.
    kit.step(0.1f, 3);
    EXPECT_EQ(1u, capture.count("updateTime: Exception")) << "logged once, not every frame";
    EXPECT_FALSE(hero->getPendingSwap());
    EXPECT_FALSE(hero->isAbilityStartBlocked());
    EXPECT_EQ("character.knight.01", hero->getCharacterName());
    // The failure path must also undo the immobilising and the ability block, or the knight would
    // stay stuck after a swap that did not happen.
    EXPECT_EQ(0, hero->immobilizeCount);
    EXPECT_TRUE(hero->isAttachedToScene());
}

TEST_F(CharacterSwapTest, TheSwapInFXSayWhatTheOldHeroWas) {
    const struct {
        const char* from;
        bool alternate;
        const char* fx;
    } cases[] = {
        {"character.sasquatch.01", true, "SwapInFromAlt"},
        {"character.sasquatch.01", false, "SwapInFromSasquatch"},
        {"character.knight.01", false, "SwapInDefault"},
    };
    // The alternate flag outranks the definition's name: the sasquatch with the flag set gives
    // SwapInFromAlt, and the same sasquatch without it gives SwapInFromSasquatch. The old hero
    // decides the key, but the FX itself comes from the new hero's definition, hence the squire's
    // prefix.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fx);
        const Handle<HeroCGO> from(new HeroCGO(c.from, kit.events));
        from->isAltCharacter = c.alternate;
        const Handle<BusyCharacter> other(new BusyCharacter(kit.scene, from));
        other->alive = true;
        kit.scene->addCharacter(other);
        other->requestSwap(builder(Handle<HeroCGO>(new HeroCGO("character.squire.01", kit.events))));
        // Cleared between the request and the frame, so the comparison covers exactly what the
        // swap deploys.
        kit.events->clear();
        kit.step(0.1f);
        EXPECT_EQ(std::string(c.from) + ":SwapOutDefault:deploy character.squire.01:" + c.fx + ":deploy",
                  kit.events->joined());
        other->destroy();
    }
}

TEST_F(CharacterSwapTest, TheListenersHearBothHeroesLivesChangeAndADeadHeroShowsItsDeathPose) {
    const Handle<RecordingStateListener> listener(new RecordingStateListener);
    hero->addCharacterListener(listener);
    // A listener is told the present state as soon as it is added. The fixture's hero was set
    // alive, and its other hero counts as dead until an update says otherwise.
    EXPECT_EQ((std::vector<std::string>{"revived", "alternateDied"}), listener->heard);
    listener->heard.clear();

    // The player's other hero is dead, and this one is alive: the swap brings both news.
    hero->requestSwap(builder(Handle<HeroCGO>(new HeroCGO("character.squire.01", kit.events)), true, false));
    kit.step(0.1f);
    EXPECT_EQ((std::vector<std::string>{"died", "alternateRevived"}), listener->heard);
    EXPECT_FALSE(hero->isAlive());
    EXPECT_TRUE(hero->isAlternateAlive());
    // The last frame of the death shows at once.
    const Handle<eng::AnimationState> death = hero->getAnimationController()->getAnimationManager()->getState("death");
    ASSERT_TRUE(death);
    EXPECT_TRUE(death->playing);
    // Played from the start, the 2 s clip would stand near 0.1 s after this one frame; a time
    // equal to the length shows that it was moved to its end.
    EXPECT_FLOAT_EQ(death->length, death->time);

    // A new listener of the dead hero whose other hero lives hears died, then alternateRevived.
    const Handle<RecordingStateListener> late(new RecordingStateListener);
    hero->addCharacterListener(late);
    EXPECT_EQ((std::vector<std::string>{"died", "alternateRevived"}), late->heard);
}

TEST_F(CharacterSwapTest, AHeroAddedDeadStandsOnTheGroundInItsDeathPoseWithoutTheDeathsStartFX) {
    // Flat ground at height 1.5 under every ray, keeping the ray's x and z. The hero placed at (4,
    // 9, 1) must therefore end at height 1.5 with x still 4.
    kit.picks->navGridPick = [](const eng::Ray& ray, glm::vec3& hit) {
        hit = glm::vec3(ray.origin.x, 1.5f, ray.origin.z);
        return true;
    };
    const Handle<HeroCGO> squire(new HeroCGO("character.squire.01", kit.events));
    const Handle<HeroBuilder> made = builder(squire, true, false);
    // Set before the node is made, because the node takes its place from the builder.
    made->pathInfo.position = glm::vec3(4.0f, 9.0f, 1.0f);
    const Handle<CharacterNode> fallen(new CharacterNode(Handle<CharacterBuilder>(made), kit.scene));
    // The two FX check each other: "death.start" would log if the death clip passed its first
    // keyframe, while "entered" proves that FX registered this way do reach the log.
    fallen->getKeyframeFXManager()->addKeyframeFX("start", new SwapFXCGO(kit.events, "death.start"));
    fallen->getKeyframeFXManager()->addKeyframeFX("createMainCharacter", new SwapFXCGO(kit.events, "entered"));
    kit.events->clear();
    fallen->addToScene();
    kit.step(0.1f);

    // The fixture's hero was filed under the same id, and the lookup now answers with the
    // newcomer.
    EXPECT_EQ(fallen.get(), kit.scene->findCharacter("hero"));
    EXPECT_EQ("entered:deploy", kit.events->joined()) << "no FX of the death's start";
    const Handle<eng::AnimationState> death = fallen->getAnimationController()->getAnimationManager()->getState("death");
    ASSERT_TRUE(death);
    EXPECT_FLOAT_EQ(death->length, death->time);
    // Grounded with one ray straight down from high above.
    ASSERT_FALSE(kit.picks->navGridRays.empty());
    EXPECT_FLOAT_EQ(1000.0f, kit.picks->navGridRays.back().origin.y);
    EXPECT_FLOAT_EQ(-1.0f, kit.picks->navGridRays.back().direction.y);
    EXPECT_NEAR(1.5f, fallen->getSpatial()->getTranslation().y, 1e-4f);
    EXPECT_NEAR(4.0f, fallen->getSpatial()->getTranslation().x, 1e-4f);
}

TEST_F(CharacterSwapTest, ThePlayersPersonaNameFollowsARenameUntilTheNodeGoes) {
    const Handle<PersonaRegistry> registry(new PersonaRegistry);
    // The key is the player id from the builder's update, not the character's id "hero".
    registry->setName("s:42", "Wren");
    const Handle<eng::BMFont> font(new eng::BMFont(
        Handle<eng::ResourceSource>(new eng::FileResourceSource(THQ_TEXTURE_DIR "/../fonts/dejavusans-16.fnt"))));
    Handle<HeroBuilder> made = builder(Handle<HeroCGO>(new HeroCGO("character.squire.01", kit.events)));
    // Tag and suffix must be on the builder before the node is constructed from it.
    made->nameTag = new eng::BMText("nameTag", std::string(), font, 5, 2, true);
    made->getModelNode()->attachChild(made->nameTag);
    made->nameSuffix = "Away";
    Handle<CharacterNode> named(new CharacterNode(Handle<CharacterBuilder>(made), kit.scene));
    // A handle of the test's own keeps the tag readable after both the builder and the node are
    // gone.
    const Handle<eng::BMText> tag = made->nameTag;
    made = nullptr;
    EXPECT_EQ("s:42", named->playerId);

    // The name holds a format sign on purpose: it must appear as typed, with the suffix added in
    // brackets, and not be used as a format string.
    registry->rename("s:42", "Wren %s");
    EXPECT_EQ("Wren %s", named->getDisplayName());
    EXPECT_EQ("Wren %s (Away)", tag->getText());
    // Once the node has gone, a rename reaches nothing.
    named->destroy();
    // Drops the test's last handle, so a registry still calling the node would reach a dead
    // object. The tag's unchanged text shows that the rename no longer arrives.
    named = nullptr;
    registry->rename("s:42", "Wren Again");
    EXPECT_EQ("Wren %s (Away)", tag->getText());
}

} // namespace characterswaptest
