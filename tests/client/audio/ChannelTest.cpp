// Voice channels: chunks written before the refill wait for a free buffer, each plays at its own
// rate, a peer's backlog is bounded, and a channel follows the output to a new device.
#include "PlaybackSupport.h"

#include "audio/Channel.h"
#include "audio/al/ChannelI.h"
#include "audio/al/Source.h"

namespace playbacktest {

using GameClient::OpenAL::ChannelI;

class ChannelTest : public PlaybackFixture {
protected:
    // A channel on a source and two buffers of its own, refilled only when the test says so (the
    // manager's four channels are refilled by the pool's timer thread).
    void makeChannel() {
        eng::Handle<GameClient::OpenAL::Source> source = freeSource();
        m_sourceName = source->getName();
        genBuffers(m_buffers);
        channel = new ChannelI(manager.get(), source, m_buffers[0], m_buffers[1]);
    }
    // The device's sources all belong to the manager: borrow one from its pool.
    eng::Handle<GameClient::OpenAL::Source> freeSource() {
        eng::Handle<GameClient::OpenAL::Source> source = manager->getSourcePool()->acquireSource();
        source->setupChannel(1.0f);
        return source;
    }
    static void genBuffers(unsigned* buffers) {
        IceUtil::Mutex::Lock lock(GameClient::OpenAL::alMutex);
        alGenBuffers(2, buffers);
        ASSERT_EQ(AL_NO_ERROR, alGetError());
    }
    void writeChunk(int rate, size_t frames) {
        std::vector<int16_t> pcm = tonePcm(rate, 1, float(frames) / rate, 300.0f);
        pcm.resize(frames);
        channel->write(rate, reinterpret_cast<const unsigned char*>(pcm.data()), pcm.size() * 2);
    }

    eng::Handle<ChannelI> channel;
    unsigned m_sourceName = 0;
    unsigned m_buffers[2] = {0, 0};
};

TEST_F(ChannelTest, ThreeChunksBeforeTheFirstRefillQueueTwoEachAtItsRateAndTheThirdWaits) {
    openNull();
    makeChannel();
    EXPECT_TRUE(channel->update()); // nothing written: nothing happens
    EXPECT_EQ(0u, channel->queuedCount());

    writeChunk(11000, 550);
    writeChunk(22050, 1102);
    writeChunk(11000, 550);
    EXPECT_TRUE(channel->update());
    EXPECT_EQ(2u, channel->queuedCount());
    EXPECT_EQ(1u, channel->pendingCount());
    EXPECT_EQ(11000, bufferInt(m_buffers[0], AL_FREQUENCY));
    EXPECT_EQ(22050, bufferInt(m_buffers[1], AL_FREQUENCY));
    EXPECT_EQ(AL_PLAYING, sourceInt(m_sourceName, AL_SOURCE_STATE));

    // 50 ms later the first buffer has played; the next refill puts the third chunk in it.
    ASSERT_TRUE(waitFor([&] { return sourceInt(m_sourceName, AL_BUFFERS_PROCESSED) > 0; }));
    channel->update();
    EXPECT_EQ(0u, channel->pendingCount());
    EXPECT_EQ(2u, channel->queuedCount());
}

TEST_F(ChannelTest, ARemotePeerKeepsAtMostTwoSecondsWaitingTheOldestDropped) {
    openNull();
    makeChannel();
    // Thirty chunks of 0.1 s and i frames, so a buffer's size tells which chunk it got: the
    // newest 19 make 1.93 s, the newest 20 would make 2.04 s.
    for (size_t i = 0; i < 30; ++i) writeChunk(11000, 1100 + i);
    EXPECT_EQ(19u, channel->pendingCount());
    channel->update();
    EXPECT_EQ(2 * 1111, bufferInt(m_buffers[0], AL_SIZE));

    // A single chunk longer than the bound keeps its newest two seconds.
    makeChannel();
    writeChunk(11000, 33000);
    EXPECT_EQ(1u, channel->pendingCount());
    channel->update();
    EXPECT_EQ(2 * 22000, bufferInt(m_buffers[0], AL_SIZE));
}

TEST_F(ChannelTest, ClearDropsWhatWaitsAndARebindStartsOverOnTheNewNames) {
    openNull();
    makeChannel();
    for (int i = 0; i < 3; ++i) writeChunk(11000, 1100);
    channel->update();
    channel->clear();
    EXPECT_EQ(0u, channel->pendingCount());
    EXPECT_EQ(2u, channel->queuedCount()); // what was queued plays out

    writeChunk(11000, 1100);
    eng::Handle<GameClient::OpenAL::Source> other = freeSource();
    unsigned source = other->getName(), buffers[2] = {0, 0};
    genBuffers(buffers);
    channel->rebind(other, buffers[0], buffers[1]);
    EXPECT_EQ(0u, channel->pendingCount());
    EXPECT_EQ(0u, channel->queuedCount());
    writeChunk(22050, 2205);
    channel->update();
    EXPECT_EQ(1u, channel->queuedCount());
    EXPECT_EQ(22050, bufferInt(buffers[0], AL_FREQUENCY));
    EXPECT_EQ(1, sourceInt(source, AL_BUFFERS_QUEUED));
}

TEST_F(ChannelTest, TheVoiceServiceKeepsItsFourChannelsAcrossARestartAndTheyPlayOnTheNewDevice) {
    openNull();
    std::vector<eng::Handle<GameClient::Channel> > before = manager->getChannels();
    ASSERT_EQ(4u, before.size());
    manager->restart();
    ASSERT_TRUE(manager->hasDevice());
    std::vector<eng::Handle<GameClient::Channel> > after = manager->getChannels();
    ASSERT_EQ(4u, after.size());
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(before[i].get(), after[i].get());

    eng::Handle<ChannelI> voice = eng::dynamicHandleCast<ChannelI>(after[0]);
    std::vector<int16_t> pcm = tonePcm(11000, 1, 1.0f, 300.0f);
    voice->write(11000, reinterpret_cast<const unsigned char*>(pcm.data()), pcm.size() * 2);
    unsigned source = voice->getSource()->getName();
    // The new pool's timer thread refills it.
    EXPECT_TRUE(waitFor([&] { return voice->queuedCount() > 0; }));
    EXPECT_EQ(AL_PLAYING, sourceInt(source, AL_SOURCE_STATE));
}

} // namespace playbacktest
