// The announcer, music and level music FX on the OpenAL manager (null driver) and a music manager,
// with the sample definitions and the sound tool's sounds.
#include "cgo/fx/AnnouncerCGO.h"
#include "cgo/fx/LevelMusicCGO.h"
#include "cgo/fx/MusicCGO.h"
#include "cgo/fx/SoundCGO.h"

#include "audio/Sound.h"
#include "audio/al/AudioManagerI.h"
#include "audio/al/SourcePool.h"
#include "fx/SimpleTargetFXContext.h"
#include "scene/builder/BuilderFailure.h"
#include "ui/Narrator.h"

#include "client/cgo/fx/SoundWorld.h"
#include "client/cgo/fx/support/KindTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace announcermusictest {

// A music FX plays for the local hero by default, and the table's context targets the monster.
const fxstage::KindRows rows({
    fxstage::kindRow<GameClient::AnnouncerCGO>("cgo/fx/announcer", "AnnouncerCGO", GameClient::WithdrawType::Self, fxstage::KindRow::Failure),
    fxstage::kindRow<GameClient::MusicCGO>("cgo/fx/music", "MusicCGO", GameClient::WithdrawType::Self, fxstage::KindRow::Nothing),
    fxstage::kindRow<GameClient::LevelMusicCGO>("cgo/fx/levelmusic", "LevelMusicCGO", GameClient::WithdrawType::Self, fxstage::KindRow::Controller),
});

using GameClient::FXControllerPtr;

class AnnouncerMusicFXTest : public ::testing::Test {
protected:
    float duck() const {
        return dynamic_cast<GameClient::OpenAL::AudioManagerI*>(stage.audio)->getSourcePool()->getDuckFactor();
    }
    GameClient::Narrator& narrator() { return *stage.scene->uiManager->getNarrator(); }
    // One frame of 1/60 s, in real time, since the sounds play in real time.
    void realFrame() {
        stage.frames(1.0f / 60.0f, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    FXControllerPtr deploy(const eng::Handle<GameClient::FXCGO>& definition,
                           const eng::Handle<GameClient::FXContext>& context = GameClient::FXCGO::emptyContext()) {
        FXControllerPtr fx = definition->build(stage.scene, stage.hero, context);
        stage.deploy(fx);
        return fx;
    }

    soundfx::SoundStage stage;
};

TEST_F(AnnouncerMusicFXTest, AnnouncementsOfOneFramePlayInTurnWithTheMusicDuckedUntilTheLastHasEnded) {
    eng::Handle<GameClient::AnnouncerCGO> announce = stage.load<GameClient::AnnouncerCGO>("fx.announce.01");
    ASSERT_TRUE(announce && announce->getSound());
    FXControllerPtr first = deploy(announce);
    FXControllerPtr second = deploy(announce);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(2u, narrator().getQueue().size());
    const FXControllerPtr playing = narrator().getQueue().front();
    const FXControllerPtr waiting = narrator().getQueue().back();
    EXPECT_TRUE(playing->isDeployed());
    EXPECT_FALSE(waiting->isDeployed());
    EXPECT_EQ("The field is yours.", narrator().getMessage());
    EXPECT_EQ("king", narrator().getImage());

    // The queue's adders are done at the next frame; the announcements live on in the queue.
    realFrame();
    EXPECT_TRUE(first->isDestroyed());
    bool overlapped = false, secondStarted = false, undDuckedEarly = false;
    float lastDuck = duck(), lowestDuck = duck();
    // Real time: the announcements' sounds play on OpenAL's mixer, which a loaded machine may hold
    // back.
    for (int i = 0; i < 2000 && !waiting->isDestroyed(); ++i) {
        realFrame();
        overlapped |= playing->isDeployed() && waiting->isDeployed();
        if (waiting->isDeployed() && !secondStarted) {
            secondStarted = true;
            EXPECT_TRUE(playing->isDestroyed()) << "the second starts once the first has ended";
        }
        // The music only goes down until the last announcement has ended (its withdraw lifts it in
        // the frame it ends, which may come a frame before the controller is destroyed). How far
        // down it is by then depends on how much real time the frames took.
        const bool lastEnded = secondStarted && !waiting->isDeployed();
        if (!lastEnded) undDuckedEarly |= duck() > lastDuck + 1e-6f;
        lastDuck = duck();
        lowestDuck = std::min(lowestDuck, lastDuck);
    }
    EXPECT_TRUE(secondStarted);
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(waiting->isDestroyed()) << "the second ends too";
    EXPECT_FALSE(undDuckedEarly) << "the music stays down between the two";
    EXPECT_LT(lowestDuck, 0.3f) << "ducked";
    EXPECT_FALSE(narrator().isActive());
    for (int i = 0; i < 40; ++i) realFrame();
    EXPECT_FLOAT_EQ(1.0f, duck()) << "and comes back after the last";
    EXPECT_EQ(0u, stage.log.size()) << "the sample plays without a warning";
}

TEST_F(AnnouncerMusicFXTest, TheLevelsTeardownBringsTheMusicBackAndStartsNothingMore) {
    eng::Handle<GameClient::AnnouncerCGO> announce = stage.load<GameClient::AnnouncerCGO>("fx.announce.01");
    deploy(announce);
    deploy(announce);
    const FXControllerPtr waiting = narrator().getQueue().back();
    for (int i = 0; i < 45; ++i) realFrame();
    EXPECT_LT(duck(), 0.3f) << "ducked";
    stage.kit.level->tearDown();
    EXPECT_FALSE(waiting->isDeployed());
    EXPECT_TRUE(waiting->isDestroyed());
    for (int i = 0; i < 40; ++i) stage.audio->update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(1.0f, duck());

    // Once the HUD has gone the narrator takes nothing more.
    narrator().teardown();
    EXPECT_TRUE(narrator().isStopping());
    EXPECT_TRUE(narrator().getQueue().empty());
}

TEST_F(AnnouncerMusicFXTest, AnAnnouncerWithoutSoundFailsAndOneForTheLocalHeroIgnoresOthers) {
    stage.define("fx.test.silent", "cgo/fx/announcer", "source = { name = \"no.such.line.ogg\", type = \"SOUND\" }");
    eng::Handle<GameClient::AnnouncerCGO> silent = stage.load<GameClient::AnnouncerCGO>("fx.test.silent");
    EXPECT_EQ(1u, stage.log.count("cannot locate sound `no.such.line.ogg'"))
        << ::testing::PrintToString(stage.log.messages());
    EXPECT_THROW(silent->build(stage.scene, stage.hero), GameClient::BuilderFailure);

    stage.define("fx.test.own", "cgo/fx/announcer",
                 "source = { name = \"announce.ready.01.ogg\", type = \"SOUND\" }, mainCharacter = true");
    eng::Handle<GameClient::AnnouncerCGO> own = stage.load<GameClient::AnnouncerCGO>("fx.test.own");
    EXPECT_FALSE(deploy(own, stage.context(stage.otherHero, stage.monster)));
    EXPECT_TRUE(narrator().getQueue().empty());
    EXPECT_TRUE(deploy(own, stage.context(stage.monster, stage.hero)));
    EXPECT_EQ(1u, narrator().getQueue().size());
}

TEST_F(AnnouncerMusicFXTest, LevelMusicPlaysItsIntroThenItsMusicUnderTheSameSet) {
    eng::Handle<GameClient::LevelMusicCGO> field = stage.load<GameClient::LevelMusicCGO>("fx.level.field.music");
    ASSERT_TRUE(field && field->intro.sound && field->music.sound && field->ambient.sound);
    EXPECT_TRUE(field->music.looping) << "withdrawn from outside, its tracks loop";
    FXControllerPtr fx = deploy(field);
    stage.frames(0.5f, 2);
    EXPECT_TRUE(field->intro.sound->isPlaying());
    EXPECT_TRUE(field->ambient.sound->isPlaying());
    EXPECT_FALSE(field->music.sound->isPlaying());
    stage.frames(0.5f, 7); // 4.5 s
    EXPECT_FALSE(field->music.sound->isPlaying());
    stage.frames(0.5f, 6); // 7.5 s: the intro has faded out
    EXPECT_TRUE(field->music.sound->isPlaying());
    EXPECT_TRUE(field->ambient.sound->isPlaying());
    EXPECT_FALSE(field->intro.sound->isPlaying());

    fx->withdraw(true);
    stage.frames(0.5f, 5);
    EXPECT_FALSE(field->music.sound->isPlaying()) << "the set is popped";
    EXPECT_EQ(0u, stage.log.size()) << "the sample plays without a warning";
}

TEST_F(AnnouncerMusicFXTest, ASecondMusicTakesOverAndTheFirstWithdrawsWithoutStoppingIt) {
    const std::string looped = ", withdrawType = { external = { } }";
    stage.define("fx.test.a", "cgo/fx/music", "music = { source = { name = \"test.music.a.ogg\", type = \"MUSIC\" } }" + looped);
    stage.define("fx.test.b", "cgo/fx/music", "music = { source = { name = \"test.music.b.ogg\", type = \"MUSIC\" } }" + looped);
    eng::Handle<GameClient::MusicCGO> a = stage.load<GameClient::MusicCGO>("fx.test.a");
    eng::Handle<GameClient::MusicCGO> b = stage.load<GameClient::MusicCGO>("fx.test.b");
    FXControllerPtr first = deploy(a);
    stage.frames(0.1f, 2);
    EXPECT_EQ("fx.test.a", stage.music->getCurrentMusicId());
    FXControllerPtr second = deploy(b);
    EXPECT_EQ("fx.test.b", stage.music->getCurrentMusicId());
    stage.frames(0.1f, 1);
    EXPECT_TRUE(first->isDestroyed());
    EXPECT_TRUE(second->isDeployed());
    EXPECT_EQ("fx.test.b", stage.music->getCurrentMusicId()) << "the first's withdraw leaves the second's music";
    stage.frames(0.1f, 2);
    EXPECT_TRUE(b->music.sound->isPlaying());

    // For the local hero only, by default: a monster's music builds nothing.
    EXPECT_FALSE(stage.build(a, stage.monster, GameClient::AttachmentType::NONE, stage.context(stage.hero, stage.monster)));
    EXPECT_TRUE(stage.build(a, stage.monster, GameClient::AttachmentType::NONE, stage.context(stage.monster, stage.hero)));

    // A fanfare that ends by itself does not loop, and ends with its time or its piece.
    eng::Handle<GameClient::MusicCGO> fanfare = stage.load<GameClient::MusicCGO>("fx.fanfare.01");
    ASSERT_TRUE(fanfare && fanfare->music.sound);
    EXPECT_FALSE(fanfare->music.looping);
    FXControllerPtr short_ = deploy(fanfare);
    stage.frames(0.5f, 7);
    EXPECT_TRUE(short_->isDestroyed());
}

// The sample sound FX used twice while its sound (0.2 s) still plays: one source plays it once,
// not again from its start; each use ends in the frame after its deploy, leaving the sound on.
TEST_F(AnnouncerMusicFXTest, ASoundBuiltTwiceWithinItsLengthPlaysOnce) {
    const eng::Handle<GameClient::SoundCGO> pickup = stage.load<GameClient::SoundCGO>("fx.coin.pickup.01");
    ASSERT_TRUE(pickup && pickup->sound);
    GameClient::OpenAL::SourcePool& pool = *dynamic_cast<GameClient::OpenAL::AudioManagerI*>(stage.audio)->getSourcePool();
    const size_t freeSources = pool.getFreeSourceCount();

    const FXControllerPtr first = deploy(pickup);
    ASSERT_TRUE(first);
    realFrame();
    ASSERT_TRUE(pickup->sound->isPlaying());
    EXPECT_EQ(1u, pool.getSoundCount());
    EXPECT_EQ(freeSources - 1, pool.getFreeSourceCount()) << "one source plays it";

    const FXControllerPtr second = deploy(pickup);
    ASSERT_TRUE(second);
    realFrame();
    EXPECT_EQ(1u, pool.getSoundCount()) << "not started a second time";
    EXPECT_EQ(freeSources - 1, pool.getFreeSourceCount());
    EXPECT_TRUE(first->isWithdrawn() || first->isDestroyed());
    EXPECT_TRUE(second->isWithdrawn() || second->isDestroyed());
    EXPECT_TRUE(pickup->sound->isPlaying()) << "the uses end, the sound plays on";
}

} // namespace announcermusictest
