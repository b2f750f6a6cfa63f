/*
 * Runs a foley through its states: play registers it as Pending, update offers it to the pool
 * while it is in range, start makes it Playing, and grab takes the source away again. A looping
 * foley that loses its source goes to Waiting and may be started again, while a one-shot ends. The
 * playhead keeps counting in both Playing and Waiting, so it tells where the sound would be by
 * now. Source, buffer use and stream player are given up together, and the pool handle is cleared
 * last because releasing the source needs it.
 */
#include "audio/al/FoleyI.h"

#include "audio/AudioData.h"
#include "audio/AudioStream.h"
#include "audio/AudioStreamFactory.h"
#include "audio/al/AudioManagerI.h"
#include "audio/al/AudioStreamPlayer.h"
#include "audio/al/BufferPool.h"
#include "audio/al/Source.h"
#include "audio/al/SourcePool.h"

#include <eng/Logger>

#include <IceUtil/Mutex.h>

#include <cmath>
#include <ostream>

namespace GameClient {
namespace OpenAL {

namespace {
eng::Logger foleyILogger("com.corvane.client.audio.al.FoleyI", __FILE__);

// Copies of one sound closer than this in the ground plane share a source (squared distance).
const float ADOPTION_RADIUS2 = 9.0f;
} // namespace

// The range is kept squared so that update can compare it without a square root: 20 becomes 400.
// The duration is copied here and stays 0 when the config has neither data nor factory.
FoleyI::FoleyI(AudioManagerI* manager, const std::string& name, const eng::Handle<FoleyConfigI>& config)
    : m_manager(manager), m_config(config), m_duration(0.0f), m_state(Stopped), m_position(0.0f), m_velocity(0.0f),
      m_distance2(0.0f), m_range2(config->getMaxDistance() * config->getMaxDistance()), m_name(name),
      m_playhead(0.0f) {
    if (m_config->getAudioData())
        m_duration = m_config->getAudioData()->getDuration();
    else if (m_config->getStreamFactory())
        m_duration = m_config->getStreamFactory()->getDuration();
}

FoleyI::~FoleyI() {}

bool FoleyI::isLooping() { return m_config->isLooping(); }

// Must run before the held source is touched, which is why the public calls that may reach it
// begin with this check. The buffer is still told that its user left; only the source and player
// are dropped silently.
bool FoleyI::detachIfOutputReopened() {
    if (m_state == Stopped || m_pool == m_manager->getSourcePool()) return false;
    // The output was closed and opened again since play: the pool that held this foley is gone,
    // and its source name may now belong to another source of the new device, so it is
    // forgotten without a call.
    ENG_LOG_DEBUG(foleyILogger, "%s: stop: the output was reopened", this);
    m_source = nullptr;
    m_player = nullptr;
    if (m_buffer) {
        m_buffer->stop(this);
        m_buffer = nullptr;
    }
    becomeStopped();
    return true;
}

void FoleyI::play() {
    detachIfOutputReopened();
    if (m_state != Stopped) return;
    ENG_LOG_DEBUG(foleyILogger, "%s: start", this);
    // Without a device the foley stays Stopped, and a later play can try again.
    if (!m_manager->hasDevice()) return;
    m_pool = m_manager->getSourcePool();
    m_pool->addFoley(this);
    m_state = Pending;
}

void FoleyI::setPlayhead(float seconds) {
    // With a 10 s sound, 23 becomes 3 when looping and 10 otherwise, which makes start end the
    // one-shot at once. The duration check keeps fmod from dividing by zero. A source already
    // playing is not moved.
    if (seconds > m_duration)
        m_playhead = m_config->isLooping() && m_duration > 0.0f ? std::fmod(seconds, m_duration) : m_duration;
    else
        m_playhead = seconds;
}

void FoleyI::setPosition(const glm::vec3& position) {
    m_position = position;
    detachIfOutputReopened();
    if (m_state == Playing && m_source) m_source->setPosition(position);
}

void FoleyI::setVelocity(const glm::vec3& velocity) {
    m_velocity = velocity;
    detachIfOutputReopened();
    if (m_state == Playing && m_source) m_source->setVelocity(velocity);
}

void FoleyI::silenceSource() {
    // A streamed foley is stopped through its player, which works on the same source. m_source
    // stays set, so the caller still has to release it or pass it on.
    if (m_player) {
        m_player->stop();
        m_player = nullptr;
    } else if (m_source) {
        m_source->stop();
    }
}

void FoleyI::becomeStopped() {
    m_state = Stopped;
    m_playhead = 0.0f;
    // Whoever still has a source to release must do so before this call or keep its own handle to
    // the pool, as update does.
    m_pool = nullptr;
}

void FoleyI::stop() {
    if (detachIfOutputReopened() || m_state == Stopped) return;
    ENG_LOG_DEBUG(foleyILogger, "%s: stop", this);
    if (m_source) {
        silenceSource();
        m_pool->releaseSource(m_source);
        m_source = nullptr;
    }
    m_player = nullptr;
    if (m_buffer) {
        m_buffer->stop(this);
        m_buffer = nullptr;
    }
    becomeStopped();
}

bool FoleyI::isPlaying() {
    detachIfOutputReopened();
    return m_state != Stopped;
}

// Called by a starting copy on each of its nearby users in turn, with the same three handles. The
// first that holds a source fills them and leaves the source unsilenced; the rest find source set
// and release their own.
void FoleyI::stop(Stoppable* requester, eng::Handle<Source>& source, eng::Handle<AudioStreamPlayer>& player,
                  eng::Handle<AudioBuffer>& buffer) {
    if (m_state == Stopped) return;
    if (source || !m_source) {
        // Someone nearer already handed its source over (or this one holds none): just stop.
        ENG_LOG_DEBUG(foleyILogger, "%s: stop", this);
        if (m_source) {
            silenceSource();
            m_pool->releaseSource(m_source);
        }
        if (m_buffer) m_buffer->stop(this);
    } else {
        ENG_LOG_DEBUG(foleyILogger, "%s: stop: transferring to %p", this, static_cast<const void*>(requester));
        // The requester takes over this foley's place among the buffer's users, so stop must not
        // be called on the buffer as well.
        if (m_buffer) m_buffer->transfer(this, requester);
        source = m_source;
        player = m_player;
        buffer = m_buffer;
    }
    m_source = nullptr;
    m_player = nullptr;
    m_buffer = nullptr;
    becomeStopped();
}

glm::vec3 FoleyI::getPosition() { return m_position; }

void FoleyI::print(std::ostream& os) const {
    os << "FoleyI [" << m_name << "]";
    if (m_config->getAudioData()) os << " data=" << m_config->getAudioData();
}

bool FoleyI::isAlive() {
    if (m_state == Stopped) return false;
    // A stream's end is known by its player; decoded data, or a foley without a source, is judged
    // by the playhead.
    if (m_state == Playing && m_player) return m_player->isActive();
    return m_duration > m_playhead;
}

// Returns false once the foley is Stopped. A foley that keeps its source goes into held, one that
// wants a source into waiting; one that is alive but out of range goes into neither.
bool FoleyI::update(float frameTime, const glm::vec3& listener, std::vector<PooledFoley*>& held,
                    std::vector<PooledFoley*>& waiting) {
    glm::vec3 d = m_position - listener;
    m_distance2 = d.x * d.x + d.y * d.y + d.z * d.z;
    if (m_state == Pending) {
        if (m_distance2 > m_range2) {
            // Out of range at its first update, it starts waiting and its time begins to run, so a
            // one-shot may end unheard.
            m_state = Waiting;
        } else {
            // The playhead holds still until the foley first gets a source.
            waiting.push_back(this);
            return true;
        }
    }
    m_playhead += frameTime;
    // At 10.02 s of a 10 s loop the playhead becomes 0.02.
    if (m_config->isLooping() && m_duration > 0.0f && m_playhead > m_duration)
        m_playhead = std::fmod(m_playhead, m_duration);

    if (m_state == Playing) {
        bool alive = m_player ? m_player->isActive() : m_duration > m_playhead;
        // Out of range, a looping foley falls back to Waiting and can return; a one-shot ends here
        // for good.
        if (!alive || m_distance2 > m_range2) {
            SourcePoolPtr pool = m_pool; // a foley that stops here forgets its pool
            eng::Handle<Source> source = grab();
            if (source) pool->releaseSource(source);
        } else {
            held.push_back(this);
        }
    } else if (m_state == Waiting) {
        if (isAlive()) {
            if (m_distance2 <= m_range2) waiting.push_back(this);
        } else {
            ENG_LOG_DEBUG(foleyILogger, "%s: stopped", this);
            becomeStopped();
        }
    }
    return m_state != Stopped;
}

// The returned source is silent and belongs to the caller, which must release it or give it to
// another foley. Empty unless the foley was Playing.
eng::Handle<Source> FoleyI::grab() {
    if (m_state != Playing) return eng::Handle<Source>();
    if (m_config->isLooping()) {
        // Its time runs on while it waits, so it resumes where it would have been.
        ENG_LOG_DEBUG(foleyILogger, "%s: coopt (foley grabbed)", this);
        m_state = Waiting;
    } else {
        ENG_LOG_DEBUG(foleyILogger, "%s: stop: (foley grabbed)", this);
        becomeStopped();
    }
    silenceSource();
    if (m_buffer) {
        m_buffer->stop(this);
        m_buffer = nullptr;
    }
    eng::Handle<Source> source = m_source;
    m_source = nullptr;
    return source;
}

void FoleyI::applyGain(float duckFactor) {
    if (m_state == Playing && m_source)
        m_source->setGain(m_config->getGain() * m_manager->getSoundGain() * duckFactor);
}

bool FoleyI::start(float duckFactor, const eng::Handle<Source>& source) {
    // A one-shot may have run out while it waited for a source.
    if (!m_config->isLooping() && m_playhead >= m_duration) {
        ENG_LOG_DEBUG(foleyILogger, "%s: stopped", this);
        becomeStopped();
        return false;
    }

    BufferPool* pool = m_manager->getBufferPool().get();
    eng::Handle<StreamAudioBuffer> streamBuffer;
    if (m_config->getAudioData()) {
        // The pool adds this foley to the buffer's users, so from here on each way out must either
        // keep m_buffer or call stop on it.
        m_buffer = pool->get(m_config->getAudioData(), this);
    } else {
        streamBuffer = pool->get(m_config->getStreamFactory(), this);
        m_buffer = streamBuffer;
    }
    if (!m_buffer) {
        // A looping foley keeps its state, so a later update offers it again while it is in range;
        // a one-shot gives up.
        if (m_config->isLooping()) {
            ENG_LOG_DEBUG(foleyILogger, "%s: no buffer available", this);
        } else {
            ENG_LOG_DEBUG(foleyILogger, "%s: stopped: no buffer available", this);
            becomeStopped();
        }
        return false;
    }

    // This foley is already among the users, so two means that at least one other copy exists.
    if (!m_config->isLooping() && m_buffer->getUsers().size() >= 2) {
        // Copies of this sound playing nearby stop; the first hands over its source, so the sound is
        // heard once, restarted, instead of stacking up.
        std::vector<Stoppable*> nearby;
        // Collected first and stopped afterwards, because those stops go back to this same buffer
        // and its set of users.
        for (Stoppable* user : m_buffer->getUsers()) {
            if (user == this) continue;
            glm::vec3 p = user->getPosition();
            float dx = p.x - m_position.x;
            float dz = p.z - m_position.z;
            // Height is ignored. Offsets of 2 and 2 give 8, which is near enough; 3 and 0 give 9,
            // which is not.
            if (dx * dx + dz * dz < ADOPTION_RADIUS2) nearby.push_back(user);
        }
        if (!nearby.empty()) {
            ENG_LOG_DEBUG(foleyILogger, "%s: stopping %d foleys", this, static_cast<int>(nearby.size()));
            eng::Handle<Source> adoptedSource;
            eng::Handle<AudioStreamPlayer> adoptedPlayer;
            eng::Handle<AudioBuffer> adoptedBuffer;
            for (Stoppable* user : nearby) user->stop(this, adoptedSource, adoptedPlayer, adoptedBuffer);
            // Empty when none of the copies held a source; the foley then goes on with the source
            // it was offered.
            if (adoptedBuffer) {
                m_source = adoptedSource;
                ENG_LOG_DEBUG(foleyILogger, "%s: foley playing with adopted source `%s' (playhead=%.2f)", this, m_source,
                              m_playhead);
                m_source->setPosition(m_position);
                m_source->setVelocity(m_velocity);
                m_source->setGain(m_config->getGain() * m_manager->getSoundGain() * duckFactor);
                m_state = Playing;
                m_player = adoptedPlayer;
                m_buffer = adoptedBuffer;
                // An adopted stream keeps its player and is rewound. Decoded data is stopped and
                // played again to start from the beginning, then moved to the playhead.
                if (m_player) {
                    m_player->requestRewind();
                } else {
                    m_source->stop();
                    m_source->play();
                    if (m_playhead > 0.0f)
                        m_source->setSampleOffset(static_cast<int>(m_config->getAudioData()->getSampleRate() * m_playhead));
                }
                // False although the foley is now Playing: the offered source was not used and
                // stays with the pool.
                return false;
            }
        }
    }

    BufferPair pair;
    // get makes a pair only along with a new stream buffer, so a further user may still need its
    // own here. On failure the foley leaves the buffer's users again.
    if (streamBuffer && !pool->getStreamPair(m_config->getStreamFactory(), streamBuffer, this, pair)) {
        if (m_config->isLooping()) {
            ENG_LOG_DEBUG(foleyILogger, "%s: no buffer available", this);
        } else {
            ENG_LOG_DEBUG(foleyILogger, "%s: stopped: no buffer available", this);
            becomeStopped();
        }
        m_buffer->stop(this);
        m_buffer = nullptr;
        return false;
    }

    m_source = source;
    m_source->setupFoley(m_buffer, m_position, m_velocity, m_config, m_manager->getSoundGain() * duckFactor);
    m_state = Playing;
    ENG_LOG_DEBUG(foleyILogger, "%s: foley playing with source `%s' (playhead=%.2f)", this, m_source, m_playhead);
    if (m_config->getAudioData()) {
        m_source->play();
        // Turns seconds into samples: 0.5 s at 22050 Hz is sample 11025.
        if (m_playhead > 0.0f)
            m_source->setSampleOffset(static_cast<int>(m_config->getAudioData()->getSampleRate() * m_playhead));
    } else {
        eng::Handle<AudioStream> stream = m_config->getStreamFactory()->create(m_config->isLooping(), 0.0f);
        // Streamed foley gets no play call here; the player is handed the source, the stream and
        // the buffer pair.
        m_player = new AudioStreamPlayer(m_source, stream, pair);
    }
    return true;
}

} // namespace OpenAL
} // namespace GameClient
