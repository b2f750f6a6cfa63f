// The stream player on OpenAL's null driver, which plays queued buffers in real time, with a
// stream that hands out silence and counts what it was asked.
#include "OpenALFixture.h"

#include "audio/al/AudioStreamPlayer.h"
#include "audio/al/OpenALUtil.h"

#include <eng/Exception>

#include <chrono>
#include <thread>

using namespace GameClient::OpenAL;

namespace {

// Checks how a stream player moves data from a stream into two OpenAL buffers queued on one
// source. Each test builds a player over the fixture's source and buffer pair, calls update()
// itself in place of a timer, then compares the stream's counters with the state OpenAL reports.
// The counters show how often the player read or rewound, while the queue shows what reached the
// source. A player's return value from update() says whether it still wants refills.
const int BLOCK = 882; // 10 ms of 44.1 kHz mono

class SilentStream : public GameClient::AudioStream {
public:
    explicit SilentStream(int bytes) : bytes(bytes), left(bytes), fills(0), rewinds(0), failAt(0), failIO(false) {}
    bool fillBuffer(unsigned char* block, int size, unsigned bufferName) override {
        ++fills;
        // Counts from 1, so 0 never fails. The throw comes before any bytes are taken or uploaded,
        // so the failing call leaves its buffer unfilled.
        if (failAt && fills == failAt) {
            if (failIO) throw eng::IOException(__FILE__, __LINE__, "disk gone");
            throw eng::ReadException(__FILE__, __LINE__, "corrupt packet");
        }
        // The last fill may be short: with 300 bytes left and a size of 882 it uploads 300, and
        // the next call finds 0 and reports the end.
        const int n = std::min(size, left);
        if (n == 0) return false;
        std::fill(block, block + n, 0);
        left -= n;
        // Taken only around the OpenAL call. The mutex is not recursive, so a caller must not
        // already hold it here.
        IceUtil::Mutex::Lock guard(alMutex);
        alBufferData(bufferName, AL_FORMAT_MONO16, block, n, 44100);
        return true;
    }
    void rewind() override {
        ++rewinds;
        left = bytes;
    }
    int skip(float) override { return -1; }

    int bytes, left, fills, rewinds, failAt;
    bool failIO;
};

class AudioStreamPlayerTest : public audiotest::OpenALTest {
protected:
    void SetUp() override {
        OpenALTest::SetUp();
        source = new Source(genSources(1)[0]);
        std::vector<unsigned> names = genBuffers(2);
        pair.first.name = names[0];
        pair.second.name = names[1];
        pair.first.size = pair.second.size = BLOCK;
        // Both buffers can share one block because alBufferData copies the samples before it
        // returns.
        pair.first.block = pair.second.block = block;
    }
    // Runs the player's refills every 5 ms until it leaves the list or the time is up.
    bool runUntilDone(AudioStreamPlayer& player, int milliseconds) {
        // Counts only the sleeps asked for, so the real wait can be longer than the limit.
        for (int waited = 0; waited < milliseconds; waited += 5) {
            if (!player.update()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    int queued() { return sourceInt(source->getName(), AL_BUFFERS_QUEUED); }

    SourcePtr source;
    BufferPair pair;
    unsigned char block[BLOCK];
};

TEST_F(AudioStreamPlayerTest, TheFirstUpdateRewindsAndQueuesBothBuffers) {
    eng::Handle<SilentStream> stream(new SilentStream(44100));
    eng::Handle<AudioStreamPlayer> player(new AudioStreamPlayer(source, stream, pair));
    EXPECT_TRUE(player->update());
    EXPECT_EQ(1, stream->rewinds);
    EXPECT_EQ(2, stream->fills);
    EXPECT_EQ(2, queued());
    EXPECT_TRUE(source->isPlaying());
    EXPECT_TRUE(player->update()) << "nothing played yet, nothing to refill";
    EXPECT_EQ(2, stream->fills);

    // Played buffers are refilled as they come back, and the stream plays on to its end.
    EXPECT_TRUE(runUntilDone(*player, 30000));
    EXPECT_FALSE(player->isActive());
    EXPECT_EQ(1, stream->rewinds);
    // 44100 bytes in blocks of 882 take 50 fills, and the call that finds the end may add one
    // more.
    EXPECT_GE(stream->fills, 44100 / BLOCK);
}

TEST_F(AudioStreamPlayerTest, AStreamShorterThanOneBufferPlaysItOutThenEnds) {
    eng::Handle<SilentStream> stream(new SilentStream(300));
    eng::Handle<AudioStreamPlayer> player(new AudioStreamPlayer(source, stream, pair));
    // The first fill queues all 300 bytes and the second returns false, which gives two fills but
    // one queued buffer.
    EXPECT_TRUE(player->update()) << "the end was reached, the queued buffer still plays";
    EXPECT_EQ(2, stream->fills);
    EXPECT_EQ(1, queued());
    EXPECT_TRUE(player->isActive());
    EXPECT_TRUE(runUntilDone(*player, 30000));
    EXPECT_FALSE(player->isActive());
}

TEST_F(AudioStreamPlayerTest, StopDetachesEveryBufferAndEndsTheRefills) {
    eng::Handle<SilentStream> stream(new SilentStream(44100));
    eng::Handle<AudioStreamPlayer> player(new AudioStreamPlayer(source, stream, pair));
    ASSERT_TRUE(player->update());
    player->stop();
    EXPECT_EQ(0, queued());
    EXPECT_EQ(0, sourceInt(source->getName(), AL_BUFFER));
    // A plain alSourceStop would leave AL_STOPPED, so this also requires the source to be rewound.
    EXPECT_EQ(AL_INITIAL, sourceInt(source->getName(), AL_SOURCE_STATE));
    EXPECT_FALSE(player->isActive());
    EXPECT_FALSE(player->update());
    EXPECT_EQ(2, stream->fills);
}

TEST_F(AudioStreamPlayerTest, ARewindRequestStartsTheStreamAgainEvenAfterItsEnd) {
    eng::Handle<SilentStream> stream(new SilentStream(300));
    eng::Handle<AudioStreamPlayer> player(new AudioStreamPlayer(source, stream, pair));
    ASSERT_TRUE(player->update());
    ASSERT_EQ(2, stream->fills) << "at its end";
    player->requestRewind();
    EXPECT_TRUE(player->update());
    EXPECT_EQ(2, stream->rewinds);
    // The rewind sets the stream back to its full 300 bytes, so one fill succeeds where the
    // previous one had found the end.
    EXPECT_EQ(3, stream->fills) << "the free buffer was filled from the start again";
    EXPECT_EQ(2, queued());
}

TEST_F(AudioStreamPlayerTest, AReadErrorEndsThePlayerQuietly) {
    for (bool io : {true, false}) {
        eng::Handle<SilentStream> stream(new SilentStream(44100));
        // The first buffer is filled before the error strikes, so the player has to give up with
        // data already in hand.
        stream->failAt = 2;
        stream->failIO = io;
        eng::Handle<AudioStreamPlayer> player(new AudioStreamPlayer(source, stream, pair));
        EXPECT_FALSE(player->update()) << (io ? "IOException" : "ReadException");
        EXPECT_FALSE(player->isActive());
        // Both rounds use the same source and buffer names, and OpenAL refuses to refill a buffer
        // that is still attached to a source.
        player->stop();
    }
}

} // namespace
