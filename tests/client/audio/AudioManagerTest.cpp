// The OpenAL manager on the null driver: what the device decides, restarts, gains and mute, the
// corrections of foley configs, the environment OpenAL is started in, and a closed manager.
#include "PlaybackSupport.h"

#include "audio/Channel.h"
#include "audio/Foley.h"
#include "audio/FoleyConfig.h"
#include "audio/Sound.h"
#include "audio/al/ChannelI.h"
#include "audio/al/FoleyConfigI.h"
#include "audio/al/SourcePool.h"

#include "support/CaptureAppender.h"

#include <eng/Format>

#include <cstdlib>

using namespace GameClient;
using namespace GameClient::OpenAL;
using playbacktest::PlaybackFixture;

namespace {

class AudioManagerTest : public PlaybackFixture {
protected:
    // Asks OpenAL itself rather than the manager, so a test sees the gain that really arrived. The
    // lock keeps other users of alMutex out during the query. The initial -1 is a gain no test
    // expects, so a query that sets nothing shows up as a mismatch.
    static float listenerGain() {
        IceUtil::Mutex::Lock lock(alMutex);
        ALfloat gain = -1.0f;
        alGetListenerf(AL_GAIN, &gain);
        return gain;
    }
    // Reads the number from the device of the current context, so a manager has to be open. If the
    // query sets nothing, -1 remains and fails the caller's check.
    static int deviceMonoSources() {
        IceUtil::Mutex::Lock lock(alMutex);
        ALCdevice* device = alcGetContextsDevice(alcGetCurrentContext());
        ALCint mono = -1;
        alcGetIntegerv(device, ALC_MONO_SOURCES, 1, &mono);
        return mono;
    }
};

TEST_F(AudioManagerTest, TheDeviceDecidesHowManySourcesThereAre) {
    openNull(); // the settings ask for 32
    const int mono = deviceMonoSources();
    // With more than the 32 asked for, the next expectation can tell the device's number from the
    // configured one.
    ASSERT_GT(mono, 32);
    EXPECT_EQ(static_cast<size_t>(mono), manager->getSourceCount());
    // The four channels hold one source each, which is why four are missing from the pool: a
    // device with 255 would leave 251 free.
    EXPECT_EQ(static_cast<size_t>(mono - 4), manager->getSourcePool()->getFreeSourceCount());
    EXPECT_EQ(1023u, manager->getBufferCount());
    EXPECT_EQ(1015u, manager->getBufferPool()->getFreeCount());
    EXPECT_EQ(4u, manager->getChannels().size());
}

TEST_F(AudioManagerTest, AnUnknownDeviceFallsBackAtStartButNotAfterARestart) {
    // The same unknown name is used twice: the first start falls back to another device, while the
    // restart fails and leaves the manager without one.
    config().device = "no such output";
    openNull();
    EXPECT_TRUE(manager->hasDevice());

    std::vector<eng::Handle<Channel> > before = manager->getChannels();
    testsupport::ScopedLogLevel level("com.corvane.client.audio", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    manager->restart();
    EXPECT_FALSE(manager->hasDevice());
    EXPECT_TRUE(capture.contains("AudioSystem: cannot initialize openAL"));

    // Closed: nothing reaches OpenAL, positions are still kept.
    manager->update(0.1f);
    manager->duck();
    manager->setGain(0.5f);
    manager->setListenerPosition(glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(glm::vec3(1.0f, 2.0f, 3.0f), manager->getListenerPosition());
    // The channels outlive the device, so whoever holds them keeps valid objects after a failed
    // restart.
    EXPECT_EQ(before.size(), manager->getChannels().size());
}

TEST_F(AudioManagerTest, ARestartHandsTheSameChannelsTheNewDevicesNames) {
    openNull();
    std::vector<eng::Handle<Channel> > before = manager->getChannels();
    // Holding the old sources keeps their memory in use. Otherwise a new source could be placed at
    // a freed address and the comparison of pointers below would fail by chance.
    std::vector<SourcePtr> oldSources;
    for (size_t i = 0; i < before.size(); ++i)
        oldSources.push_back(eng::dynamicHandleCast<ChannelI>(before[i])->getSource());
    // Queues a chunk of silence on the first channel, so that the restart has something to drop.
    // Without it the check for no pending chunks would prove nothing.
    before[0]->write(11000, std::vector<unsigned char>(2200, 0).data(), 2200);

    manager->restart();
    ASSERT_TRUE(manager->hasDevice());
    std::vector<eng::Handle<Channel> > after = manager->getChannels();
    ASSERT_EQ(4u, after.size()) << "the voice chat holds the four it was given";
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(before[i].get(), after[i].get());
        EXPECT_NE(oldSources[i].get(), eng::dynamicHandleCast<ChannelI>(after[i])->getSource().get());
    }
    EXPECT_EQ(0u, eng::dynamicHandleCast<ChannelI>(after[0])->pendingCount()) << "chunks for the old device dropped";
    EXPECT_EQ(manager->getSourceCount() - 4, manager->getSourcePool()->getFreeSourceCount());
}

TEST_F(AudioManagerTest, GainsAreClampedForTheListenerAndMuteHoldsItAtZero) {
    openNull();
    const struct {
        float set, stored;
    } gains[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.4f, 0.4f}};
    // The clamped value is expected in both places: 1.5 is stored as 1 and reaches the listener as
    // 1, -0.2 becomes 0, and 0.4 passes unchanged.
    for (const auto& g : gains) {
        manager->setGain(g.set);
        EXPECT_FLOAT_EQ(g.stored, manager->getGain()) << g.set;
        EXPECT_FLOAT_EQ(g.stored, listenerGain()) << g.set;
    }
    manager->setSoundGain(1.5f);
    EXPECT_FLOAT_EQ(1.5f, manager->getSoundGain()) << "category gains are not clamped";

    manager->setMute(true);
    EXPECT_FLOAT_EQ(0.0f, listenerGain());
    // A gain set while muted is stored but held back: getGain gives 0.5 and the listener stays at
    // 0 until the mute ends, when 0.5 is applied without another call to setGain.
    manager->setGain(0.5f);
    EXPECT_FLOAT_EQ(0.5f, manager->getGain());
    EXPECT_FLOAT_EQ(0.0f, listenerGain()) << "muted, the listener stays silent";
    manager->setMute(false);
    EXPECT_FLOAT_EQ(0.5f, listenerGain());
}

TEST_F(AudioManagerTest, UnsetFoleyDistancesAreCorrectedInTheConfig) {
    openNull();
    // An unset maximum becomes 15. A reference distance that is unset or beyond the maximum
    // becomes a quarter of the maximum: 15 / 4 = 3.75, and for 8 with 10 it is 8 / 4 = 2. A
    // reference of 3 within 8 is kept.
    const struct {
        float maxDistance, referenceDistance, expectedMax, expectedReference;
    } cases[] = {{-1.0f, -1.0f, 15.0f, 3.75f}, {8.0f, 10.0f, 8.0f, 2.0f}, {8.0f, 3.0f, 8.0f, 3.0f}};
    for (const auto& c : cases) {
        eng::Handle<FoleyConfig> config = createFoleyConfig(eng::Handle<AudioData>(new playbacktest::ToneData(0.1f)));
        config->setMaxDistance(c.maxDistance)->setReferenceDistance(c.referenceDistance);
        EXPECT_TRUE(manager->load(config));
        // The corrected distances are read from the config passed to load: the manager changes the
        // caller's object, not a copy.
        const FoleyConfigI& corrected = dynamic_cast<const FoleyConfigI&>(*config);
        EXPECT_FLOAT_EQ(c.expectedMax, corrected.getMaxDistance()) << c.maxDistance << "/" << c.referenceDistance;
        EXPECT_FLOAT_EQ(c.expectedReference, corrected.getReferenceDistance())
            << c.maxDistance << "/" << c.referenceDistance;
    }
}

TEST_F(AudioManagerTest, SoundsAndFoleyAreNamedByOneCounter) {
    openNull();
    eng::Handle<AudioData> data(new playbacktest::ToneData(0.1f));
    eng::Handle<Sound> first = manager->load(createSoundConfig(data));
    eng::Handle<Foley> second = manager->load(createFoleyConfig(data));
    eng::Handle<Sound> third = manager->load(createSoundConfig(data));
    // A find result of 0 means that the text begins with this name. The numbers count from 0 in a
    // fresh manager, so loading anything earlier in this test would shift them.
    EXPECT_EQ(0u, eng::formatString("%s", first).find("SoundI [0]"));
    EXPECT_EQ(0u, eng::formatString("%s", second).find("FoleyI [1]"));
    EXPECT_EQ(0u, eng::formatString("%s", third).find("SoundI [2]"));
}

TEST_F(AudioManagerTest, DuckFadesTheGameSoundDownAndBack) {
    openNull();
    // The factor falls by 0.4 in a quarter of a second, from 1 to 0.6 and then 0.2. After unduck,
    // half a second is enough to climb the 0.8 back to 1. It moves with the time given to update,
    // not with the clock.
    manager->duck();
    manager->update(0.25f);
    EXPECT_NEAR(0.6f, manager->getSourcePool()->getDuckFactor(), 1e-6f);
    manager->update(0.25f);
    EXPECT_NEAR(0.2f, manager->getSourcePool()->getDuckFactor(), 1e-6f);
    manager->unduck();
    manager->update(0.5f);
    EXPECT_NEAR(1.0f, manager->getSourcePool()->getDuckFactor(), 1e-6f);
}

TEST_F(AudioManagerTest, OpenALIsPointedAtThePerUserFolderUnlessTheUserChoseOtherwise) {
    // Has to be set before the manager opens. It stands for a user's own choice, which must
    // survive while the variables left unset are pointed at the per-user folder.
    testsupport::ScopedEnv ownLevel("ALSOFT_LOGLEVEL", "3");
    openNull(); // the null driver is chosen by the per-user "alsoft.rc": it was read from there
    // Checked first because comparing a string with a null pointer is undefined.
    ASSERT_NE(nullptr, std::getenv("ALSOFT_CONF"));
    EXPECT_EQ(userFolder() + "/alsoft.rc", std::getenv("ALSOFT_CONF"));
    EXPECT_EQ(userFolder() + "/clientaudio.log", std::string(std::getenv("ALSOFT_LOGFILE")));
    EXPECT_EQ(std::string("3"), std::getenv("ALSOFT_LOGLEVEL"));
}

TEST_F(AudioManagerTest, MetaDataDecidesWhetherAResourceCanBeLoaded) {
    openNull();
    testsupport::ScopedLogLevel level("com.corvane.client.audio", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    eng::Handle<eng::ResourceSource> missing(new eng::FileResourceSource("sound/nothing.ogg"));
    // Without meta data both calls return null, and each logs one warning, which makes the two
    // counted below.
    EXPECT_FALSE(manager->loadAudioData(missing));
    EXPECT_FALSE(manager->createAudioStreamFactory(missing));
    EXPECT_EQ(2u, capture.count("cannot find meta data"));
    EXPECT_TRUE(capture.contains("sound/nothing.ogg"));
}

} // namespace
