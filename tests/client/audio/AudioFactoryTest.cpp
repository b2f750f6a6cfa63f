// The audio factory: which manager the settings give, the silent manager's stand-ins, the settings
// read live, and the walk over OpenAL's device lists.
#include "audio/AudioData.h"
#include "audio/AudioFactory.h"
#include "audio/AudioManager.h"
#include "audio/AudioUtil.h"
#include "audio/Sound.h"
#include "audio/SoundConfig.h"
#include "audio/al/AudioManagerI.h"
#include "util/Configuration.h"

#include "support/TempDir.h"

#include <eng/ResourceSource>

#include <Ice/Initialize.h>

#include <gtest/gtest.h>

using namespace GameClient;

namespace {

// The environment is set up before a test creates its manager, so OpenAL finds the null driver and
// a temporary per-user folder instead of the machine's own.
class AudioFactoryTest : public ::testing::Test {
protected:
    AudioFactoryTest()
        : home("LOCALAPPDATA", dir.path()),
          drivers("ALSOFT_DRIVERS", "null"),
          metaDB(new AudioMetaDB()),
          configuration(new Configuration(Ice::createProperties())) {}

    // Changes the properties object that the configuration already holds, so objects created from
    // it earlier can see the new value.
    void set(const std::string& key, const std::string& value) {
        configuration->getProperties()->setProperty(key, value);
    }

    // Members are built in this order: `dir` has to exist before `home` takes its path, and it is
    // destroyed after it.
    testsupport::TempDir dir;
    testsupport::ScopedEnv home;
    testsupport::ScopedEnv drivers;
    eng::Handle<AudioMetaDB> metaDB;
    eng::Handle<Configuration> configuration;
};

TEST_F(AudioFactoryTest, OnlyANonZeroDisableSettingGivesTheSilentManager) {
    const struct {
        const char* value;
        bool silent;
    } cases[] = {{"1", true}, {"0", false}, {nullptr, false}, {"not a number", false}};
    for (const auto& c : cases) {
        if (c.value) set("audio.disable", c.value);
        eng::Handle<AudioManager> manager = createAudioManager(metaDB, configuration);
        ASSERT_TRUE(manager);
        // The OpenAL manager is recognised by its type; any other manager counts as the silent
        // one.
        EXPECT_EQ(c.silent, !dynamic_cast<OpenAL::AudioManagerI*>(manager.get())) << (c.value ? c.value : "absent");
        EXPECT_EQ(metaDB.get(), manager->getAudioMetaDB().get());
        // Closed in each round, so that the next manager does not start beside an open one.
        manager->shutdown();
    }
}

TEST_F(AudioFactoryTest, TheSilentManagerDecodesNothingAndNeverPlays) {
    set("audio.disable", "1");
    // Nothing was loaded into metaDB, so it has no entry for this resource. The silent manager
    // must still return usable objects rather than null, which spares its callers a special case.
    eng::Handle<AudioManager> manager = createAudioManager(metaDB, configuration);
    eng::Handle<eng::ResourceSource> source(new eng::FileResourceSource("sound/anything.ogg"));

    eng::Handle<AudioData> data = manager->loadAudioData(source);
    ASSERT_TRUE(data);
    EXPECT_EQ("", data->getName());
    EXPECT_EQ(0.0f, data->getDuration());
    ASSERT_TRUE(manager->createAudioStreamFactory(source));

    eng::Handle<Sound> sound = manager->load(createSoundConfig(data));
    ASSERT_TRUE(sound);
    sound->play();
    manager->update(0.1f);
    EXPECT_FALSE(sound->isPlaying());
    EXPECT_TRUE(manager->getChannels().empty());
}

TEST_F(AudioFactoryTest, SettingsAreReadAtEveryCallWithTheirDefaults) {
    // Created once, before the settings below are changed. The later expectations hold only if the
    // getters look the values up at the time of the call instead of keeping those from creation.
    eng::Handle<AudioConfig> config = createAudioConfig(metaDB, configuration);
    EXPECT_EQ(32, config->getMaxChannels());
    EXPECT_EQ(1.0f, config->getGain());
    EXPECT_EQ("", config->getDevice());
    EXPECT_FALSE(config->isDisabled());
    set("audio.maxchannels", "8");
    set("audio.music.gain", "0.25");
    set("audio.device", "headset");
    EXPECT_EQ(8, config->getMaxChannels());
    EXPECT_EQ(0.25f, config->getMusicGain());
    EXPECT_EQ("headset", config->getDevice());
}

TEST_F(AudioFactoryTest, DeviceListsAreZeroTerminatedNamesEndedByAnEmptyOne) {
    // A null list is accepted and gives no names. In the next case the first name is already
    // empty, which ends the list at once.
    EXPECT_TRUE(splitAudioDeviceList(nullptr).empty());
    EXPECT_TRUE(splitAudioDeviceList("\0").empty());
    // The literal's own terminator supplies the second zero: after "Headset" and its written zero
    // comes the implicit one, read as the empty name that ends the list.
    const char list[] = "Speakers\0Headset\0";
    EXPECT_EQ((std::vector<std::string>{"Speakers", "Headset"}), splitAudioDeviceList(list));
    // The null driver offers its one device.
    EXPECT_FALSE(getAudioDeviceNames().empty());
}

} // namespace
