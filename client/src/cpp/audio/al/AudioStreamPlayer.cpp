/*
 * Passes two buffer entries round a loop: free list, decode, source queue, and back once played.
 * update first collects the played entries, then refills in passes that hold the lock to queue one
 * entry and choose the next, and let it go for the read. Once active is false it never turns true
 * again, and the next update answers false. atEnd says only that the stream has nothing more to
 * read, so the player lives on until its queue has played out.
 */
#include "audio/al/AudioStreamPlayer.h"

#include "audio/AudioStream.h"
#include "audio/al/OpenALUtil.h"

#include <eng/Exception>
#include <eng/Logger>

#include <AL/al.h>

namespace GameClient {
namespace OpenAL {

namespace {
eng::Logger audioStreamPlayerLogger("com.corvane.client.audio.al.AudioStreamPlayer", __FILE__);
} // namespace

AudioStreamPlayer::AudioStreamPlayer(const SourcePtr& source, const eng::Handle<AudioStream>& stream,
                                     const BufferPair& pair)
    : stream(stream),
      source(source),
      queuedCount(0),
      freeCount(2),
      active(true),
      atEnd(false),
      rewindPending(true) {
    // Both entries start free and a rewind is pending, so the first update reads from the stream's
    // beginning and tries to fill both.
    freeEntries[0] = pair.first;
    freeEntries[1] = pair.second;
    ENG_LOG_DEBUG(audioStreamPlayerLogger, "%p: source=%s data=%s buffers=[%d,%p %d,%p]", static_cast<const void*>(this), source,
                  stream, pair.first.name, pair.first.block, pair.second.name, pair.second.block);
}

AudioStreamPlayer::~AudioStreamPlayer() { ENG_LOG_DEBUG(audioStreamPlayerLogger, "%p: ~AudioStreamPlayer", static_cast<const void*>(this)); }

// Takes from the front, so entries leave in the order they came in, matching the source's own
// queue. count must be above zero; the stale copy left in the second slot is hidden by the lowered
// count.
BufferEntry AudioStreamPlayer::takeFirst(BufferEntry* list, int& count) {
    const BufferEntry first = list[0];
    list[0] = list[1];
    --count;
    return first;
}

bool AudioStreamPlayer::update() {
    const void* self = this;
    const int processed = source->getBuffersProcessed();
    if (processed != 0) {
        IceUtil::Mutex::Lock guard(lock);
        ENG_LOG_TRACE(audioStreamPlayerLogger, "%p: processed=%d", self, processed);
        // The count was read before the lock was taken, so stop may have detached those buffers in
        // between.
        if (!active) return false;
        for (int i = 0; i < processed; ++i) source->unqueueBuffer();
        for (int i = 0; i < processed && queuedCount > 0; ++i) {
            const BufferEntry entry = takeFirst(queued, queuedCount);
            ENG_LOG_TRACE(audioStreamPlayerLogger, "%p: dequeue=%d,%p", self, entry.name, entry.block);
            freeEntries[freeCount++] = entry;
        }
        // The end alone is not enough: with one entry still queued, the player has to stay until
        // that one is played too.
        if (queuedCount == 0 && atEnd) {
            active = false;
            return false;
        }
    }

    bool havePending = false;
    BufferEntry pending;
    // With both entries free, the first pass takes A and decodes it, the second queues A and takes
    // B, and the third queues B, finds the free list empty and returns true. A stop during a read
    // shows up at the next check of active, and the pending entry is dropped instead of queued.
    for (;;) {
        {
            IceUtil::Mutex::Lock guard(lock);
            if (!active) return false;
            if (havePending) {
                ENG_LOG_TRACE(audioStreamPlayerLogger, "%p: queue=%d,%p nq=%d", self, pending.name, pending.block, queuedCount);
                queued[queuedCount++] = pending;
                source->queueBuffer(pending.name);
                havePending = false;
            }
            if (freeCount == 0) return true;
            // Comes before the atEnd test, so a request made while the last buffer still plays
            // clears the end and refilling goes on behind it.
            if (rewindPending) {
                rewindPending = false;
                atEnd = false;
                stream->rewind();
            }
            if (atEnd) {
                if (queuedCount == 0) active = false;
                return active;
            }
            pending = takeFirst(freeEntries, freeCount);
            havePending = true;
            ENG_LOG_TRACE(audioStreamPlayerLogger, "%p: buffer=%d,%p", self, pending.name, pending.block);
        }

        ENG_LOG_TRACE(audioStreamPlayerLogger, "%p: -> read %d,%p", self, pending.name, pending.block);
        bool ok = false;
        try {
            ok = stream->fillBuffer(pending.block, pending.size, pending.name);
        } catch (const eng::IOException& e) {
            return endOnError(pending, e);
        } catch (const eng::ReadException& e) {
            // Decoding errors are read errors too; they end the stream as quietly.
            return endOnError(pending, e);
        } catch (...) {
            // Anything else leaves through the pool, which logs it and drops the player; the entry
            // goes back so that stop still finds both buffers accounted for.
            IceUtil::Mutex::Lock guard(lock);
            freeEntries[freeCount++] = pending;
            throw;
        }
        ENG_LOG_TRACE(audioStreamPlayerLogger, "%p: <- read %d,%p: %d", self, pending.name, pending.block, ok);
        if (!ok) {
            ENG_LOG_DEBUG(audioStreamPlayerLogger, "%p: reached EOF", self);
            IceUtil::Mutex::Lock guard(lock);
            // Answers true even with nothing queued; a stream that yields no data at all is ended
            // by the next update, which finds atEnd set and the queue empty.
            atEnd = true;
            freeEntries[freeCount++] = pending;
            return true;
        }
    }
}

bool AudioStreamPlayer::endOnError(const BufferEntry& pending, const eng::Exception& e) {
    ENG_LOG_DEBUG(audioStreamPlayerLogger, "%p: Exception\n%s", static_cast<const void*>(this), e);
    IceUtil::Mutex::Lock guard(lock);
    active = false;
    freeEntries[freeCount++] = pending;
    return false;
}

void AudioStreamPlayer::stop() {
    const void* self = this;
    IceUtil::Mutex::Lock guard(lock);
    ENG_LOG_DEBUG(audioStreamPlayerLogger, "%p: stop: source=%s", self, source);
    source->stop();
    ENG_LOG_DEBUG(audioStreamPlayerLogger, "%p: source->stop: playing=%d", self, source->isPlaying());
    // OpenAL counts all queued buffers of a stopped source as processed, which is why the source
    // is stopped before they are unqueued.
    const int processed = source->getBuffersProcessed();
    ENG_LOG_TRACE(audioStreamPlayerLogger, "%p: source.stop: dequeuing %d buffers (nq=%d)", self, processed, queuedCount);
    for (int i = 0; i < processed; ++i) {
        const unsigned name = source->unqueueBuffer();
        ENG_LOG_TRACE(audioStreamPlayerLogger, "%p: dequeue=%d", self, name);
    }
    // Detaches whatever is still queued, so the pair can go back to the buffer pool.
    source->reset();
    // Both lists are emptied because the pair no longer belongs to this player; a read still under
    // way can put its entry back without overrunning the two slots.
    queuedCount = 0;
    freeCount = 0;
    active = false;
}

bool AudioStreamPlayer::isActive() {
    IceUtil::Mutex::Lock guard(lock);
    return active;
}

void AudioStreamPlayer::requestRewind() {
    IceUtil::Mutex::Lock guard(lock);
    rewindPending = true;
}

} // namespace OpenAL
} // namespace GameClient
