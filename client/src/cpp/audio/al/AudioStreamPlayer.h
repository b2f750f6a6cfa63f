// Plays one AudioStream on one source through a pair of buffers used in turn: while one plays,
// the other is decoded into the shared block and queued behind it.
//
// update runs on the source pool's timer thread every 100 ms; stop and the rewind request run on
// the main thread. The player's lock guards the lists and flags and is never held while the
// stream decodes, so stop may come during a read: the refill then finds the player inactive and
// queues nothing. Lock order: the player's lock, then alMutex (inside the Source calls).
#ifndef GAMECLIENT_AUDIO_AL_AUDIOSTREAMPLAYER_H
#define GAMECLIENT_AUDIO_AL_AUDIOSTREAMPLAYER_H

#include "audio/al/BufferPool.h"
#include "audio/al/Source.h"

#include <eng/Handle>

#include <IceUtil/Mutex.h>

namespace eng {
class Exception;
}

namespace GameClient {

class AudioStream;

namespace OpenAL {

class AudioStreamPlayer : public virtual EngObject {
public:
    AudioStreamPlayer(const SourcePtr& source, const eng::Handle<AudioStream>& stream, const BufferPair& pair);
    ~AudioStreamPlayer() override;

    // Timer thread: recycles what was played and refills the free buffers; true while the player
    // should stay in the pool's streaming list.
    bool update();
    // Main thread: stops the source, detaches every buffer and rewinds it; the next update
    // answers false.
    void stop();

    // False once the stream has played out or the player was stopped.
    bool isActive();
    // The stream starts again from its beginning at the next update (a foley adopted the player).
    void requestRewind();

private:
    // The first two-element list's first entry out, the second moves forward.
    static BufferEntry takeFirst(BufferEntry* list, int& count);
    // A read error ends the player quietly; the entry goes back to the free list.
    bool endOnError(const BufferEntry& pending, const eng::Exception& e);

    IceUtil::Mutex lock;
    eng::Handle<AudioStream> stream;
    SourcePtr source;
    BufferEntry queued[2];
    int queuedCount;
    BufferEntry freeEntries[2];
    int freeCount;
    bool active;
    bool atEnd;
    bool rewindPending;
};
typedef eng::Handle<AudioStreamPlayer> AudioStreamPlayerPtr;

} // namespace OpenAL
} // namespace GameClient

#endif
