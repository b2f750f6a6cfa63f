// Many sounds and foley started and stopped every frame on the main thread while the timer thread
// refills streams and voice channels, with the output reopened midway; run under ThreadSanitizer
// (-DTHQ_TSAN=ON) it shows that the two threads meet only under their locks.
#include "PlaybackSupport.h"

#include "audio/Channel.h"
#include "audio/al/FoleyI.h"
#include "audio/al/SoundI.h"
#include "audio/al/SourcePool.h"

#include <eng/ResourceSource>

#include <deque>
#include <random>

namespace playbacktest {

using GameClient::OpenAL::FoleyI;
using GameClient::OpenAL::SoundI;

class AudioStressTest : public PlaybackFixture {};

TEST_F(AudioStressTest, SoundsAndFoleyComeAndGoEachFrameWhileStreamsRefillAcrossARestart) {
    // The streams are the sound tool's Ogg Vorbis files, decoded on the timer thread.
    const std::string root = THQ_SAMPLE_CONTENT_DIR;
    config().metaDB = new GameClient::AudioMetaDB(root);
    config().metaDB->load(new eng::FileResourceSource(root + "/audio.xml"));
    openNull();
    std::mt19937 random(34);
    std::uniform_real_distribution<float> spread(-20.0f, 20.0f);
    const eng::Handle<GameClient::AudioData> shortTone = new ToneData(0.05f);
    const eng::Handle<GameClient::AudioData> longTone = new ToneData(0.5f, 660.0f);
    const eng::Handle<GameClient::AudioStreamFactory> stream =
        manager->createAudioStreamFactory(new eng::FileResourceSource(root + "/sound/test.stereo.ogg"));
    const eng::Handle<GameClient::AudioStreamFactory> loop =
        manager->createAudioStreamFactory(new eng::FileResourceSource(root + "/music/test.loop.ogg"));
    ASSERT_TRUE(stream && loop);
    const std::vector<int16_t> voice = tonePcm(11000, 1, 0.02f, 300.0f);

    std::deque<eng::Handle<GameClient::Sound> > sounds;
    std::deque<eng::Handle<GameClient::Foley> > foleys;
    const int frames = 300;
    for (int frame = 0; frame < frames; ++frame) {
        if (frame == frames / 2) {
            manager->restart();
            ASSERT_TRUE(manager->hasDevice());
        }
        switch (frame % 4) {
        case 0: sounds.push_back(manager->load(GameClient::createSoundConfig(shortTone))); break;
        case 1: sounds.push_back(manager->load(GameClient::createSoundConfig(stream))); break;
        case 2: sounds.push_back(manager->load(GameClient::createSoundConfig(loop)->setLooping(true))); break;
        default: sounds.push_back(manager->load(GameClient::createSoundConfig(longTone)->setMusic(true))); break;
        }
        sounds.back()->play();
        eng::Handle<GameClient::FoleyConfig> config = frame % 3 == 0
                                                          ? GameClient::createFoleyConfig(stream)
                                                          : GameClient::createFoleyConfig(frame % 2 ? shortTone : longTone);
        config->setLooping(frame % 5 == 0);
        foleys.push_back(manager->load(config));
        foleys.back()->setPosition(glm::vec3(spread(random), 0.0f, spread(random)));
        foleys.back()->play();
        // Each lives a few frames; the short tones end and are reaped on their own, the rest are
        // stopped.
        if (sounds.size() > 6) {
            if ((frame - 6) % 4 != 0) sounds.front()->stop();
            sounds.pop_front();
        }
        if (foleys.size() > 12) {
            foleys.front()->stop();
            foleys.pop_front();
        }
        for (const eng::Handle<GameClient::Channel>& channel : manager->getChannels())
            channel->write(11000, reinterpret_cast<const unsigned char*>(voice.data()), voice.size() * 2);
        if (frame % 40 == 0) manager->duck();
        if (frame % 40 == 20) manager->unduck();
        manager->setListenerPosition(glm::vec3(spread(random) / 4, 0.0f, spread(random) / 4));
        manager->update(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }

    for (const eng::Handle<GameClient::Sound>& sound : sounds) sound->stop();
    for (const eng::Handle<GameClient::Foley>& foley : foleys) foley->stop();
    // The short tones left to end on their own go once OpenAL has played them.
    GameClient::OpenAL::SourcePool& pool = *manager->getSourcePool();
    EXPECT_TRUE(waitFor([&] {
        manager->update(1.0f / 60.0f);
        return pool.getSoundCount() == 0 && pool.getFoleyCount() == 0;
    }));
    // Every source is back exactly once: none was lost, none given back twice.
    EXPECT_EQ(manager->getSourceCount() - 4, manager->getSourcePool()->getFreeSourceCount());
}

} // namespace playbacktest
