/*
 * Carries voice PCM from write to an OpenAL source by way of two buffer names. write appends
 * chunks to a list bounded by playing time; update first takes back the names the source has
 * finished with, then uploads the oldest chunks into free names and queues them. Both run under
 * the channel's lock, so either may be called while the other is busy. Each name sits in either
 * m_queued or m_free, and the two counts add up to 2.
 */
#include "audio/al/ChannelI.h"

#include "audio/al/AudioManagerI.h"
#include "audio/al/OpenALUtil.h"
#include "audio/al/Source.h"

#include <eng/Logger>

#include <AL/al.h>

#include <cstring>

namespace GameClient {
namespace OpenAL {

namespace {
eng::Logger channelILogger("com.corvane.client.audio.al.ChannelI", __FILE__);

const std::size_t BYTES_PER_FRAME = 2; // signed 16-bit mono

// Counts whole frames only, so 3200 bytes at 16000 Hz are 1600 frames, or 0.1 s. A rate of 0 or
// less gives 0 instead of a division by zero.
double secondsOf(std::size_t bytes, int sampleRate) {
    return sampleRate > 0 ? double(bytes / BYTES_PER_FRAME) / sampleRate : 0.0;
}
} // namespace

const double ChannelI::MAX_PENDING_SECONDS = 2.0;

ChannelI::ChannelI(AudioManagerI* manager, const eng::Handle<Source>& source, unsigned bufferA, unsigned bufferB)
    : m_manager(manager), m_source(source), m_pendingSeconds(0.0), m_queuedCount(0), m_freeCount(2) {
    // Only the slots below m_queuedCount and m_freeCount mean anything; the zeros here are never
    // used as names.
    m_queued[0] = m_queued[1] = 0;
    m_free[0] = bufferA;
    m_free[1] = bufferB;
}

ChannelI::~ChannelI() {}

void ChannelI::clear() {
    IceUtil::Mutex::Lock lock(m_lock);
    m_pending.clear();
    m_pendingSeconds = 0.0;
}

void ChannelI::write(int sampleRate, const unsigned char* bytes, std::size_t byteCount) {
    // OpenAL takes whole frames at a positive rate; anything else from a peer is not voice.
    byteCount -= byteCount % BYTES_PER_FRAME;
    if (sampleRate <= 0 || byteCount == 0) return;
    // Built before the lock is taken, so that update on the timer thread does not wait for it.
    eng::Handle<eng::Buffer<unsigned char> > chunk(new eng::Buffer<unsigned char>(bytes, bytes + byteCount));
    IceUtil::Mutex::Lock lock(m_lock);
    m_pending.push_back(Chunk(sampleRate, chunk));
    m_pendingSeconds += secondsOf(byteCount, sampleRate);
    // A peer that sends faster than we play (or a channel no longer refilled) must not grow without
    // bound: keep the newest two seconds.
    while (m_pendingSeconds > MAX_PENDING_SECONDS && m_pending.size() > 1) {
        m_pendingSeconds -= secondsOf(m_pending.front().second->size(), m_pending.front().first);
        m_pending.pop_front();
    }
    // Reached with one chunk left that is too long by itself, so its tail is kept. Three seconds
    // at 16000 Hz are 96000 bytes; keep is 32000 frames, or 64000 bytes, and the first 32000 bytes
    // go. Multiplying after the cast keeps the cut on a frame boundary.
    if (m_pendingSeconds > MAX_PENDING_SECONDS) {
        Chunk& only = m_pending.front();
        std::size_t keep = static_cast<std::size_t>(MAX_PENDING_SECONDS * only.first) * BYTES_PER_FRAME;
        const unsigned char* end = only.second->data() + only.second->size();
        only.second = new eng::Buffer<unsigned char>(end - keep, end);
        m_pendingSeconds = secondsOf(keep, only.first);
    }
}

bool ChannelI::update() {
    IceUtil::Mutex::Lock lock(m_lock);
    if (!m_source) return true;
    int processed = m_source->getBuffersProcessed();
    if (processed != 0) {
        ENG_LOG_TRACE(channelILogger, "%p: processed=%d", static_cast<const void*>(this), processed);
        for (int i = 0; i < processed; ++i) m_source->unqueueBuffer();
        // Mirrors the unqueueing in m_queued: the oldest name is in slot 0, the other moves down,
        // and the freed one goes to the end of m_free.
        for (int i = 0; i < processed; ++i) {
            unsigned name = m_queued[0];
            m_queued[0] = m_queued[1];
            --m_queuedCount;
            m_free[m_freeCount++] = name;
            ENG_LOG_TRACE(channelILogger, "%p: dequeue=%d", static_cast<const void*>(this), name);
        }
    }
    while (m_freeCount > 0 && !m_pending.empty()) {
        unsigned name = m_free[0];
        m_free[0] = m_free[1];
        --m_freeCount;
        ENG_LOG_TRACE(channelILogger, "%p: buffer=%d", static_cast<const void*>(this), name);
        Chunk chunk = m_pending.front();
        m_pending.pop_front();
        m_pendingSeconds -= secondsOf(chunk.second->size(), chunk.first);
        // Clears the rounding error left by repeated adding and subtracting, which would otherwise
        // build up and skew the limit in write.
        if (m_pending.empty()) m_pendingSeconds = 0.0;
        {
            // Held for the upload alone: queueBuffer below takes alMutex itself, so this scope
            // must end first.
            IceUtil::Mutex::Lock al(alMutex);
            alBufferData(name, AL_FORMAT_MONO16, chunk.second->data(), static_cast<ALsizei>(chunk.second->size()),
                         chunk.first);
            checkALError(__FILE__, __LINE__, channelILogger);
        }
        ENG_LOG_TRACE(channelILogger, "%p: queue=%d nq=%d", static_cast<const void*>(this), name, m_queuedCount);
        m_queued[m_queuedCount++] = name;
        m_source->queueBuffer(name);
    }
    return true;
}

void ChannelI::rebind(const eng::Handle<Source>& source, unsigned bufferA, unsigned bufferB) {
    // No lock: the manager calls this holding alMutex, and update takes the channel's lock before
    // alMutex. No refill runs meanwhile: the old pool's timer thread has been joined and the new
    // pool's not started yet.
    m_source = source;
    m_pending.clear();
    m_pendingSeconds = 0.0;
    // The old names are dropped without any OpenAL call, and both new ones start out free.
    m_queuedCount = 0;
    m_free[0] = bufferA;
    m_free[1] = bufferB;
    m_freeCount = 2;
}

eng::Handle<Source> ChannelI::getSource() {
    IceUtil::Mutex::Lock lock(m_lock);
    return m_source;
}

std::size_t ChannelI::pendingCount() {
    IceUtil::Mutex::Lock lock(m_lock);
    return m_pending.size();
}

std::size_t ChannelI::queuedCount() {
    IceUtil::Mutex::Lock lock(m_lock);
    return static_cast<std::size_t>(m_queuedCount);
}

} // namespace OpenAL
} // namespace GameClient
