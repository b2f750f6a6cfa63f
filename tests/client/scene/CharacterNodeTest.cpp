// A player's hero: the state listeners it tells of its life and its other hero's, the name tag
// with its suffix and persona names, its intros, and its abilities counted from 1.
#include "cgo/ability/AttackAbilityCGO.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/CharacterResurrect.h"
#include "scene/node/MainCharacterNode.h"
#include "ui/ChatWindowModel.h"
#include "cgo/CharacterCGO.h"
#include "cgo/FXCGO.h"
#include "contract/EntityEffectBuilder.h"
#include "fx/EntityTargetFXContext.h"
#include "fx/WithdrawType.h"
#include "scene/node/LevelScene.h"

#include "support/CaptureAppender.h"
#include "support/scene/SceneKit.h"

#include <eng/BMFont>
#include <eng/BMText>
#include <eng/Logger>
#include <eng/Node>
#include <eng/ResourceSource>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace characternodetest {

using namespace GameClient;
using eng::Handle;

// Writes what it hears, in order.
class RecordingStateListener : public CharacterStateListener {
public:
    void revived() override { heard.push_back("revived"); }
    void alternateRevived() override { heard.push_back("alternateRevived"); }
    void died() override { heard.push_back("died"); }
    void alternateDied() override { heard.push_back("alternateDied"); }
    // Compared as a whole vector, so a missing, repeated or misplaced call fails a test just as a
    // wrong one does.
    std::vector<std::string> heard;
};

// An FX definition whose controllers record their callbacks, prefixed with its name.
class AirlockFXCGO : public FXCGO {
public:
    // The parameters have the members' names: inside the parentheses the name means the parameter,
    // outside it the member.
    AirlockFXCGO(const testsupport::EventLogPtr& log, const std::string& name) : log(log), name(name) {}

protected:
    Handle<FXController> buildImpl(const Handle<LevelScene>& levelScene, const Handle<SceneSpatial>&,
                                   const AttachmentType&, const Handle<FXContext>&) override {
        // State FX withdraw by themselves: a must-auto-withdraw FX that does not is refused.
        return new testsupport::RecordingFXController(levelScene, name, WithdrawType::createTime(30.0f), log, true);
    }

private:
    testsupport::EventLogPtr log;
    std::string name;
};

class CharacterNodeTest : public ::testing::Test {
protected:
    // A living hero at the origin that is not the local player's; that one is kit.mainCharacter,
    // and the tests of reports to the server use it.
    void SetUp() override { hero = kit.addCharacter("hero", glm::vec3(0.0f)); }

    testsupport::SceneKit kit;
    Handle<CharacterNode> hero;
};

TEST_F(CharacterNodeTest, ListenersHearThePresentStateAtOnceAndEveryChangeAfter) {
    const Handle<RecordingStateListener> listener(new RecordingStateListener);
    // Adding a listener brings it up to date with two calls, first for the hero itself and then
    // for the player's other hero, which starts out dead here.
    hero->addCharacterListener(listener);
    EXPECT_EQ((std::vector<std::string>{"revived", "alternateDied"}), listener->heard);

    listener->heard.clear();
    hero->setAlternateAlive();
    EXPECT_EQ((std::vector<std::string>{"alternateRevived"}), listener->heard);

    // Dead with a living alternate: a new listener hears died, then alternateRevived.
    hero->alive = false;
    // Setting the field above tells nobody; this call does. The empty handle is a death without an
    // animation, and the first listener hears "died" once from it.
    hero->setDeathAnimationController(Handle<FXController>());
    const Handle<RecordingStateListener> late(new RecordingStateListener);
    hero->addCharacterListener(late);
    EXPECT_EQ((std::vector<std::string>{"died", "alternateRevived"}), late->heard);
    EXPECT_EQ((std::vector<std::string>{"alternateRevived", "died"}), listener->heard);
}

TEST_F(CharacterNodeTest, RemovingAListenerThatIsNotThereOnlyWarns) {
    // Sets the node's logger to WARN for this test, so that the warning counted below can reach
    // the capture.
    testsupport::ScopedLogLevel warnings("com.corvane.client.scene.node", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    const Handle<RecordingStateListener> listener(new RecordingStateListener);
    hero->addCharacterListener(listener);
    hero->removeCharacterListener(listener);
    EXPECT_EQ(0u, capture.count("remove duplicate listener"));
    // The listener is already gone, so the second removal changes nothing and leaves one warning
    // that names the hero.
    hero->removeCharacterListener(listener);
    EXPECT_EQ(1u, capture.count("hero: remove duplicate listener"));
    EXPECT_TRUE(hero->getStateListeners().empty());
}

TEST_F(CharacterNodeTest, TheNameTagShowsTheSuffixAndFollowsThePlayersPersonaName) {
    const Handle<eng::BMFont> font(
        new eng::BMFont(Handle<eng::ResourceSource>(new eng::FileResourceSource(THQ_TEXTURE_DIR "/../fonts/dejavusans-16.fnt"))));
    // This hero comes from the kit and not from a builder, so the test attaches the tag by hand.
    // The child name "nameTag" is the one under which the builder's tag is found too.
    const Handle<eng::BMText> tag(new eng::BMText("nameTag", "hero", font, 5, 2, true));
    hero->getNode()->attachChild(tag);
    // Needed before personaChanged(), which compares this id with the one it is given and drops
    // the change when they differ.
    hero->playerId = "s:42";

    hero->setNameSuffix("Away");
    EXPECT_EQ("hero (Away)", tag->getText());
    // A persona change of another player is ignored; the player's own keeps the suffix.
    hero->personaChanged("s:7", "Other", "Other Player");
    EXPECT_EQ("hero (Away)", tag->getText());
    // The short name goes to the tag, the longer one to getDisplayName().
    hero->personaChanged("s:42", "Wren", "Wren the Bold");
    EXPECT_EQ("Wren (Away)", tag->getText());
    EXPECT_EQ("Wren the Bold", hero->getDisplayName());
    // An empty suffix takes the blank and the brackets away with it, instead of leaving "Wren ()".
    hero->setNameSuffix("");
    EXPECT_EQ("Wren", tag->getText());
    // A persona name is shown as it is, never read as a format.
    hero->personaChanged("s:42", "%s%n", "%s%n");
    EXPECT_EQ("%s%n", tag->getText());
}

TEST_F(CharacterNodeTest, AbilitiesCountFromOneAndAnIndexOutsideTheListAnswersNone) {
    testsupport::ScopedLogLevel warnings("com.corvane.client.scene.node", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    const Handle<AttackAbilityCGO> first(new AttackAbilityCGO), second(new AttackAbilityCGO);
    hero->setAbilities({first, second});
    EXPECT_EQ(first, hero->getAbilityCGO(1));
    EXPECT_EQ(second, hero->getAbilityCGO(2));
    // 0 is below the first ability, 3 is one past the second, and 255 is the largest value the
    // type holds. Counting from 1 means that 0 must not reach the list as an index of -1.
    for (uint8_t index : {uint8_t(0), uint8_t(3), uint8_t(255)}) {
        // Cast to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(static_cast<int>(index));
        EXPECT_FALSE(hero->getAbilityCGO(index));
    }
    // The capture also ran during the two good lookups, so 3 means one warning for each bad index
    // and none for the good ones.
    EXPECT_EQ(3u, capture.count("hero: no ability"));
}

TEST_F(CharacterNodeTest, AnIntroIsQueuedOncePerLifeAndLeavesTheQueueWhenItsDelayRunsOut) {
    // Another hero's intro waits 2 to 7 s (the scene's own intros of the hero are set aside).
    hero->queuedIntros.clear();
    hero->introNames.clear();
    ASSERT_TRUE(hero->queueIntro("character.other"));
    EXPECT_FALSE(hero->queueIntro("character.other"));
    ASSERT_EQ(1u, hero->queuedIntros.size());
    const float delay = hero->queuedIntros[0].second;
    EXPECT_GE(delay, 2.0f);
    EXPECT_LT(delay, 7.0f);
    // The steps fit any delay from 2 up to 7: after 1 even the shortest still waits, and after 1 +
    // 7 = 8 even the longest has run out.
    kit.step(1.0f);
    EXPECT_EQ(1u, hero->queuedIntros.size());
    kit.step(7.0f);
    EXPECT_TRUE(hero->queuedIntros.empty());
    // Its name stays until the next death.
    EXPECT_FALSE(hero->queueIntro("character.other"));
}

TEST_F(CharacterNodeTest, ADeathCancelsTheQueuedIntrosSoTheyMayComeAgain) {
    ASSERT_TRUE(hero->queueIntro("character.other"));
    // A death empties the whole queue and forgets the name as well. Forgetting the name is what
    // lets the same intro be queued again in the next life, unlike an intro that merely ran out.
    hero->setDeathAnimationController(Handle<FXController>());
    EXPECT_TRUE(hero->queuedIntros.empty());
    EXPECT_EQ(0u, hero->introNames.count("character.other"));
}

TEST_F(CharacterNodeTest, MonsterCollisionFollowsTheDefinitionUnlessSuppressed) {
    EXPECT_TRUE(hero->collidesWithMonsters());
    // The override wins over the definition, but for collision alone: the hero is still targetable
    // below while it is set.
    hero->collisionSuppressed = true;
    EXPECT_FALSE(hero->collidesWithMonsters());
    EXPECT_EQ(glm::vec4(0.0f, 1.0f, 0.0f, 0.8f), hero->getHighlightColour());
    EXPECT_TRUE(hero->isTargetable());
}

TEST_F(CharacterNodeTest, AResurrectionWaitsForTheDeathAndRestoresItsShareOfHealth) {
    hero->maxHealth = 200.0f;
    const Handle<RecordingStateListener> listener(new RecordingStateListener);
    hero->alive = false;
    hero->setHealth(0.0f, false);
    // Added while the hero is dead and then cleared, which drops the opening report of the present
    // state. What is heard afterwards comes from the resurrection.
    hero->addCharacterListener(listener);
    listener->heard.clear();
    // The death animation still plays: the resurrection waits.
    hero->pendingDeathAnimation =
        new testsupport::RecordingFXController(kit.scene, "death", WithdrawType::external(), kit.events);
    // Only stores the share of the maximum. The hero takes it up in a later step, and as long as
    // the death animation is pending the 0.5 stays stored.
    hero->setResurrectHealth(0.5f);
    kit.step(0.1f);
    EXPECT_FALSE(hero->isAlive());
    EXPECT_FLOAT_EQ(0.5f, hero->getResurrectHealth());

    kit.step(0.1f);
    EXPECT_FALSE(hero->isAlive()) << "the death animation plays";
    // Ends the death, after which the next step brings the hero back with 0.5 * 200 = 100 health
    // and sets the stored share back to 0.
    hero->finishDeath();
    kit.step(0.1f);
    EXPECT_TRUE(hero->isAlive());
    EXPECT_FLOAT_EQ(100.0f, hero->getHealth());
    EXPECT_FLOAT_EQ(0.0f, hero->getResurrectHealth());
    EXPECT_FALSE(hero->isResurrecting());
    EXPECT_EQ((std::vector<std::string>{"revived"}), listener->heard);
    // Only the local player's hero tells the server.
    EXPECT_EQ(0, kit.facade->resurrectsFinished);
}

TEST_F(CharacterNodeTest, TheResurrectInteractionIsOfferedOnlyOnADeadResurrectableHero) {
    // The interaction exists on a living hero too. Whether it is offered is worked out at each
    // question: both a dead hero and the resurrectable flag are needed, as the steps below show
    // one at a time.
    const Handle<CharacterResurrect> interaction = hero->resurrectInteraction;
    ASSERT_TRUE(interaction);
    EXPECT_FALSE(interaction->canInteract(true)) << "alive";
    hero->alive = false;
    EXPECT_FALSE(interaction->canInteract(true)) << "not resurrectable";
    hero->resurrectable = true;
    EXPECT_TRUE(interaction->canInteract(true));
    EXPECT_EQ("Press and Hold 'E' to Resurrect hero.", interaction->getPrompt());
    EXPECT_FALSE(interaction->completesOnPress());
    EXPECT_FLOAT_EQ(4.0f, interaction->getInteractRange());
    // Interacting reports the start to the facade under the hero's name.
    interaction->interact();
    EXPECT_EQ((std::vector<std::string>{"hero"}), kit.facade->resurrectsStarted);
}

TEST_F(CharacterNodeTest, TheLocalHeroTellsTheServerWhenItIsBackToLife) {
    const Handle<MainCharacterNode> main = kit.mainCharacter;
    main->maxHealth = 100.0f;
    main->alive = false;
    main->setResurrectHealth(1.0f);
    // Called directly, so no step is needed. With no effect set the hero is alive again when the
    // call returns, and the server is told once.
    main->startResurrection();
    EXPECT_TRUE(main->isAlive());
    EXPECT_EQ(1, kit.facade->resurrectsFinished);
}

// The server's resurrection effect plays on the hero itself (entity effects build their FX on the
// context's target), and its FX's "resurrect" keyframe brings the hero back.
TEST_F(CharacterNodeTest, AResurrectionEffectPlaysOnTheHeroAndItsKeyframeBringsItBack) {
    // One object in two roles: it is handed to the hero as the contract's effect, and the hero
    // finds the builder in it to have the FX made.
    class Effect : public GameContract::EntityEffect, public EntityEffectBuilder {
    public:
        Handle<FXController> build(const AttachmentType&, const Handle<EntityTargetFXContext>& context) override {
            contexts.push_back(context);
            // With no controller returned nothing plays, so no keyframe fires by itself and the
            // test fires it by hand.
            return Handle<FXController>();
        }
        std::vector<Handle<EntityTargetFXContext> > contexts;
    };
    const Handle<MainCharacterNode> main = kit.mainCharacter;
    main->maxHealth = 100.0f;
    main->alive = false;
    const IceUtil::Handle<Effect> effect(new Effect());
    main->setResurrectHealth(1.0f);
    // Has to be set before the start: without an effect startResurrection() revives at once, as in
    // the test above, while with one it waits for the keyframe.
    main->setResurrectEffect(effect);
    main->startResurrection();
    ASSERT_EQ(1u, effect->contexts.size());
    EXPECT_EQ(Handle<EntityNode>(main), effect->contexts[0]->getTargetEntity());
    EXPECT_EQ(Handle<EntityNode>(main), effect->contexts[0]->getSourceEntity());
    EXPECT_FALSE(main->isAlive()) << "until the effect's keyframe";
    // Takes the place of the FX's own keyframe. The health, 1.0 * 100, and the single report to
    // the server belong to this moment and not to the start.
    main->fireKeyframe("resurrect");
    EXPECT_TRUE(main->isAlive());
    EXPECT_FLOAT_EQ(100.0f, main->getHealth());
    EXPECT_EQ(1, kit.facade->resurrectsFinished);
}

TEST_F(CharacterNodeTest, ChatAndGroupLinesGoToTheChatWindowAsTheyAre) {
    const Handle<ChatWindowModel> chat(new ChatWindowModel(nullptr));
    // The hero reaches the chat window through its scene, so the model has to be set there before
    // the messages are shown.
    kit.scene->chatWindowModel = chat;
    hero->showChatMessage("hi %s%n");
    hero->showGroupMessage("regroup");
    ASSERT_EQ(2u, chat->getMessages().size());
    // A chat line is filed as type 2 and a group line as type 5; both get the hero's name and a
    // colon in front.
    EXPECT_EQ(2, chat->getMessages()[0]->type);
    EXPECT_EQ("hero: hi %s%n", chat->getMessages()[0]->text);
    EXPECT_EQ(5, chat->getMessages()[1]->type);
    EXPECT_EQ("hero: regroup", chat->getMessages()[1]->text);
}

TEST(CharacterAirlock, APendingAirlockRunsUntilTheNextStateAndADeathCancelsIt) {
    // No fixture here: the hero needs a definition with airlock FX, and that has to be filled
    // before the node is made from it.
    testsupport::SceneKit kit;
    const Handle<CharacterCGO> definition(new CharacterCGO);
    definition->name = "character.knight.01";
    for (const char* state : {"AirlockPending", "AirlockCancelled"})
        definition->airlockFXs.insert(std::make_pair(std::string(state), FXCGOPtr(new AirlockFXCGO(kit.events, state))));
    const Handle<CharacterNode> knight(
        new CharacterNode(kit.scene, Handle<eng::Spatial>(new eng::Node("knight")), "knight", "knight", definition));
    kit.scene->addCharacter(knight);

    knight->alive = true;
    knight->airlockPending = true;
    knight->playStateFX("AirlockPending");
    // The same state played again does not stack. The first play logs a deploy; the second
    // withdraws and destroys that FX and then deploys a new one, which makes the four events
    // below.
    knight->playStateFX("AirlockPending");
    EXPECT_EQ("AirlockPending:deploy AirlockPending:withdraw AirlockPending:destroy AirlockPending:deploy",
              kit.events->joined());
    kit.events->clear();
    // The hero is marked dead before finishDeath(), which clears the pending airlock, takes down
    // its FX and turns to the one for "AirlockCancelled".
    knight->alive = false;
    knight->finishDeath();
    EXPECT_FALSE(knight->airlockPending);
    EXPECT_TRUE(knight->getStateFX().empty());
    // The dying hero's cancelled FX are built (a dead being refuses to keep them).
    EXPECT_EQ(0u, kit.events->joined().find("AirlockPending:withdraw AirlockPending:destroy AirlockCancelled:"))
        << kit.events->joined();
}

} // namespace characternodetest
