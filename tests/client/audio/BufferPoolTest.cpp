// The buffer pool on OpenAL's null driver: static buffers shared and kept a while, stream pairs
// with their recycled blocks, and names that go back only when OpenAL no longer holds them.
#include "OpenALFixture.h"

#include "audio/al/BufferPool.h"

#include <list>

using namespace GameClient::OpenAL;
using audiotest::CountingData;
using audiotest::FixedFactory;
using audiotest::User;

namespace {

class BufferPoolTest : public audiotest::OpenALTest {
protected:
    eng::Handle<BufferPool> makePool(int names) {
        created = genBuffers(names);
        return new BufferPool(created);
    }
    std::vector<unsigned> created;
};

TEST_F(BufferPoolTest, DataIsUploadedOnceSharedAndKeptFiveSecondsAfterItsLastUser) {
    eng::Handle<BufferPool> pool = makePool(4);
    eng::Handle<CountingData> data(new CountingData);
    User a, b, c;

    eng::Handle<NSAudioBuffer> first = pool->get(data, &a);
    eng::Handle<NSAudioBuffer> second = pool->get(data, &b);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(1, data->reads);
    EXPECT_EQ(created[0], first->getName());
    ALint size = 0;
    alGetBufferi(first->getName(), AL_SIZE, &size);
    EXPECT_EQ(4410, size);

    first->stop(&a);
    pool->update(1.0f);
    EXPECT_EQ(3u, pool->getFreeCount()) << "one user left";
    second->stop(&b);
    pool->update(4.0f);
    EXPECT_EQ(3u, pool->getFreeCount()) << "idle for 4 of its 5 seconds";

    // Played again within the grace time: the same buffer, no second upload, the clock stopped.
    EXPECT_EQ(first.get(), pool->get(data, &c).get());
    EXPECT_EQ(1, data->reads);
    pool->update(10.0f);
    EXPECT_EQ(3u, pool->getFreeCount());

    first->stop(&c);
    pool->update(4.5f);
    EXPECT_EQ(3u, pool->getFreeCount());
    pool->update(0.5f); // exactly 0 left: released
    ASSERT_EQ(4u, pool->getFreeCount());
    EXPECT_EQ(created[0], pool->getFreeNames().back()) << "a name goes back to the end of the list";
}

TEST_F(BufferPoolTest, OneFreeNameServesDataButNoStream) {
    eng::Handle<BufferPool> pool = makePool(1);
    User user;
    eng::Handle<FixedFactory> factory(new FixedFactory(44100, 1));
    EXPECT_FALSE(pool->get(factory, &user));
    EXPECT_TRUE(pool->get(eng::Handle<CountingData>(new CountingData), &user));
    eng::Handle<CountingData> other(new CountingData);
    EXPECT_FALSE(pool->get(other, &user)) << "no name left";
    EXPECT_EQ(0, other->reads);
}

TEST_F(BufferPoolTest, StreamBlocksAreHalfASecondOfWholeFrames) {
    struct Case {
        int rate, channels, bytes;
    };
    // 11025 Hz mono: 11025 bytes would split a frame, so the block holds 5512 whole frames.
    const Case cases[] = {{44100, 2, 88200}, {22050, 1, 22050}, {11025, 1, 11024}, {11025, 2, 22048}};
    for (const Case& c : cases) {
        eng::Handle<BufferPool> pool = makePool(2);
        User user;
        eng::Handle<StreamAudioBuffer> buffer = pool->get(eng::Handle<FixedFactory>(new FixedFactory(c.rate, c.channels)), &user);
        ASSERT_TRUE(buffer);
        BufferPair pair;
        ASSERT_TRUE(buffer->getBuffers(&user, pair));
        EXPECT_EQ(c.bytes, pair.first.size) << c.rate << " Hz, " << c.channels << " channels";
        EXPECT_EQ(pair.first.block, pair.second.block);
        EXPECT_NE(pair.first.name, pair.second.name);
        pool->shutdown();
    }
}

TEST_F(BufferPoolTest, GivenUpPairsReturnAfterFiveSecondsAndTheirBlockServesTheNextPair) {
    eng::Handle<BufferPool> pool = makePool(6);
    eng::Handle<FixedFactory> factory(new FixedFactory(22050, 1));
    User a, b;

    eng::Handle<StreamAudioBuffer> buffer = pool->get(factory, &a);
    BufferPair pairA;
    ASSERT_TRUE(pool->getStreamPair(factory, buffer, &a, pairA));
    BufferPair again;
    ASSERT_TRUE(pool->getStreamPair(factory, buffer, &a, again)) << "a user keeps its pair";
    EXPECT_EQ(pairA.first.name, again.first.name);
    EXPECT_EQ(4u, pool->getFreeCount());

    buffer->stop(&a);
    pool->update(5.0f); // exactly 0 left: kept until the next update
    EXPECT_EQ(4u, pool->getFreeCount());
    pool->update(0.01f);
    ASSERT_EQ(6u, pool->getFreeCount());
    const std::list<unsigned>& names = pool->getFreeNames();
    EXPECT_EQ(pairA.second.name, names.back());
    EXPECT_EQ(pairA.first.name, *std::prev(names.end(), 2));

    // The stream buffer was forgotten; a new one is made, and its pair reuses the block.
    eng::Handle<StreamAudioBuffer> fresh = pool->get(factory, &b);
    EXPECT_NE(buffer.get(), fresh.get());
    BufferPair pairB;
    ASSERT_TRUE(fresh->getBuffers(&b, pairB));
    EXPECT_EQ(pairA.first.block, pairB.first.block);
    pool->shutdown();
    EXPECT_EQ(6u, pool->getFreeCount());
}

TEST_F(BufferPoolTest, ReleaseAllKeepsANamePlayedFromUntilItsLastUserLeaves) {
    eng::Handle<BufferPool> pool = makePool(3);
    eng::Handle<CountingData> playing(new CountingData), idle(new CountingData);
    User player, gone;
    eng::Handle<NSAudioBuffer> held = pool->get(playing, &player);
    eng::Handle<NSAudioBuffer> left = pool->get(idle, &gone);
    left->stop(&gone);

    // A source still plays `held`: OpenAL would refuse to refill it, and a new sound handed that
    // name would play the old data.
    std::vector<unsigned> source = genSources(1);
    alSourcei(source[0], AL_BUFFER, static_cast<ALint>(held->getName()));
    alSourcePlay(source[0]);

    pool->releaseAll();
    EXPECT_EQ(2u, pool->getFreeCount());
    for (unsigned name : pool->getFreeNames()) EXPECT_NE(held->getName(), name);
    EXPECT_EQ(2, pool->get(playing, &player) ? playing->reads : -1) << "the data is uploaded anew after releaseAll";

    alSourceStop(source[0]);
    alSourcei(source[0], AL_BUFFER, 0);
    held->stop(&player);
    pool->update(0.0f);
    EXPECT_EQ(2u, pool->getFreeCount()) << "the new buffer of that data keeps its name";
    bool returned = false;
    for (unsigned name : pool->getFreeNames()) returned = returned || name == held->getName();
    EXPECT_TRUE(returned) << "the old name is back once its last user left";
    alDeleteSources(1, source.data());
}

} // namespace
