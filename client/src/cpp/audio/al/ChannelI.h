// A voice channel on OpenAL: chunks of 16-bit mono PCM written on the main thread wait in a list
// and play on the channel's own source through two buffers that the pools never see. The source
// pool's timer thread calls update every 100 ms: it recycles played buffers and uploads the oldest
// waiting chunks into them.
#ifndef GAMECLIENT_AUDIO_AL_CHANNELI_H
#define GAMECLIENT_AUDIO_AL_CHANNELI_H

#include "audio/Channel.h"
#include "audio/al/SourcePool.h"

#include <eng/Buffer>
#include <eng/Handle>

#include <IceUtil/Mutex.h>

#include <cstddef>
#include <deque>
#include <utility>

namespace GameClient {
namespace OpenAL {

class AudioManagerI;
class Source;

class ChannelI : public Channel, public PooledChannel {
public:
    // A remote peer's voice keeps at most this much waiting per channel; older chunks are dropped.
    static const double MAX_PENDING_SECONDS;

    ChannelI(AudioManagerI* manager, const eng::Handle<Source>& source, unsigned bufferA, unsigned bufferB);
    ~ChannelI() override;

    void clear() override;
    void write(int sampleRate, const unsigned char* bytes, std::size_t byteCount) override;

    // Timer thread. Always true: a channel stays with the pool as long as the pool lives.
    bool update() override;

    // After the output was opened again: the channel plays on the new device's source and buffers,
    // and what waited for the old device is dropped. The voice service keeps its channel objects.
    // Main thread, only while no pool refills the channel.
    void rebind(const eng::Handle<Source>& source, unsigned bufferA, unsigned bufferB);
    eng::Handle<Source> getSource();

    // Chunks waiting and buffers queued on the source, for tests.
    std::size_t pendingCount();
    std::size_t queuedCount();

private:
    typedef std::pair<int, eng::Handle<eng::Buffer<unsigned char> > > Chunk;

    AudioManagerI* m_manager;
    // Guards everything below. update holds it for its whole run; the Source calls inside take
    // alMutex after it, never before.
    IceUtil::Mutex m_lock;
    eng::Handle<Source> m_source;
    std::deque<Chunk> m_pending;
    double m_pendingSeconds;
    unsigned m_queued[2];
    int m_queuedCount;
    unsigned m_free[2];
    int m_freeCount;
};

} // namespace OpenAL
} // namespace GameClient

#endif
