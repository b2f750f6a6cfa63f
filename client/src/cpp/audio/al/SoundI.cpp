/*
 * Plays one sound on a pooled OpenAL source, from a static buffer or through a stream player.
 * play() hands the sound to the source pool as Pending, start() takes a source and buffer and
 * makes it Playing, and update() advances the playhead until release() returns it to Stopped.
 * play(), stop(), setGain() and isPlaying() first check for a reopened output, because a source of
 * the old pool must not be touched.
 */
#include "audio/al/SoundI.h"

#include "audio/AudioData.h"
#include "audio/AudioStream.h"
#include "audio/AudioStreamFactory.h"
#include "audio/al/AudioManagerI.h"
#include "audio/al/AudioStreamPlayer.h"
#include "audio/al/BufferPool.h"
#include "audio/al/OpenALUtil.h"
#include "audio/al/Source.h"
#include "audio/al/SourcePool.h"

#include <eng/Logger>

#include <ostream>

namespace GameClient {
namespace OpenAL {

namespace {
eng::Logger soundILogger("com.corvane.client.audio.al.SoundI", __FILE__);
}

SoundI::SoundI(AudioManagerI* manager, const std::string& name, const eng::Handle<SoundConfigI>& config)
    : m_manager(manager), m_name(name), m_config(config), m_state(Stopped), m_playhead(0.0f),
      m_gain(config->getGain()), m_duckable(true), m_duckFactor(1.0f) {}

SoundI::~SoundI() {}

float SoundI::getGain() { return m_gain; }

bool SoundI::detachIfOutputReopened() {
    if (m_state == Stopped || m_pool == m_manager->getSourcePool()) return false;
    // The output was closed and opened again since play: the pool that held this sound is gone,
    // and its source name may now belong to another source of the new device, so it is
    // forgotten without a call.
    ENG_LOG_DEBUG(soundILogger, "%s: sound stopped: the output was reopened", this);
    // Unlike release(), this neither stops the player nor returns the source to a pool.
    m_source = nullptr;
    m_player = nullptr;
    if (m_buffer) {
        m_buffer->stop(this);
        m_buffer = nullptr;
    }
    m_pool = nullptr;
    m_state = Stopped;
    m_playhead = 0.0f;
    return true;
}

void SoundI::play() {
    detachIfOutputReopened();
    // A sound already Pending or Playing is left as it is, so a second play() does not restart it.
    if (m_state != Stopped || !m_manager->hasDevice()) return;
    ENG_LOG_DEBUG(soundILogger, "%s: play. transition state to Pending", this);
    // State and pool are set before addSound, so a start() made from within that call would not
    // have its result overwritten.
    m_state = Pending;
    m_pool = m_manager->getSourcePool();
    m_pool->addSound(this);
}

void SoundI::setPlayhead(float seconds) {
    // Seeking to 5 s in a 3 s sound stores 3 s, which start() then treats as finished and resets
    // to 0.
    float duration = getDuration();
    m_playhead = seconds > duration ? duration : seconds;
}

void SoundI::setGain(float gain) {
    // Kept even without a source; start() applies it later through effectiveGain().
    m_gain = gain;
    detachIfOutputReopened();
    if (m_source) m_source->setGain(effectiveGain());
}

void SoundI::stop() {
    if (detachIfOutputReopened() || m_state == Stopped) return;
    ENG_LOG_DEBUG(soundILogger, "%s: sound stopped", this);
    release();
}

bool SoundI::isPlaying() {
    detachIfOutputReopened();
    return m_state != Stopped;
}

void SoundI::setDuckable(bool duckable) { m_duckable = duckable; }

float SoundI::getDuration() {
    if (m_config->getAudioData()) return m_config->getAudioData()->getDuration();
    if (m_config->getStreamFactory()) return m_config->getStreamFactory()->getDuration();
    return 0.0f;
}

eng::Handle<SoundConfig> SoundI::getConfig() { return m_config; }

void SoundI::stop(Stoppable*, eng::Handle<Source>&, eng::Handle<AudioStreamPlayer>&, eng::Handle<AudioBuffer>&) {
    // A foley sharing this sound's buffer cannot take a sound's source: the sound just ends.
    stop();
}

glm::vec3 SoundI::getPosition() { return glm::vec3(0.0f); }

void SoundI::print(std::ostream& os) const {
    os << "SoundI [" << m_name << "]";
    if (m_config->getAudioData()) os << " data=" << m_config->getAudioData();
}

// A category gain of 0.5, own gain of 0.8 and duck factor of 0.25 give 0.1; a sound that is not
// duckable ignores the last factor and gives 0.4.
float SoundI::effectiveGain() const {
    float category = m_config->isMusic() ? m_manager->getMusicGain() : m_manager->getSoundGain();
    return category * m_gain * (m_duckable ? m_duckFactor : 1.0f);
}

bool SoundI::start(float duckFactor, const eng::Handle<Source>& source) {
    float duration = getDuration();
    // A duration of 0 also ends here, so a config with neither data nor factory does not start.
    if (m_playhead >= duration) {
        m_state = Stopped;
        m_playhead = 0.0f;
        return false;
    }
    BufferPool* pool = m_manager->getBufferPool().get();
    eng::Handle<StreamAudioBuffer> streamBuffer;
    if (m_config->getAudioData()) {
        m_buffer = m_manager->getBufferPool()->get(m_config->getAudioData(), this);
    } else {
        streamBuffer = m_manager->getBufferPool()->get(m_config->getStreamFactory(), this);
        m_buffer = streamBuffer;
    }
    // A stream also needs its own pair of buffers; the pool may have run short of names since the
    // stream's buffer was made for another user.
    BufferPair pair;
    if (m_buffer && streamBuffer && !pool->getStreamPair(m_config->getStreamFactory(), streamBuffer, this, pair)) {
        m_buffer->stop(this);
        m_buffer = nullptr;
    }
    // The source has not been stored yet, so a failure here leaves nothing for release() to
    // return.
    if (!m_buffer) {
        ENG_LOG_DEBUG(soundILogger, "%s: no buffer available", this);
        m_state = Stopped;
        m_playhead = 0.0f;
        return false;
    }

    m_source = source;
    ENG_LOG_DEBUG(soundILogger, "%s: sound playing with source `%s' (playhead=%.2f)", this, m_source, m_playhead);
    // Must precede setupSound, whose gain argument is calculated from this factor.
    m_duckFactor = duckFactor;
    m_source->setupSound(m_buffer, m_config, effectiveGain());
    m_state = Playing;
    if (m_config->getAudioData()) {
        m_source->play();
        // At 44100 Hz a playhead of 1.5 s becomes sample offset 66150.
        if (m_playhead > 0.0f)
            m_source->setSampleOffset(static_cast<int>(m_config->getAudioData()->getSampleRate() * m_playhead));
    } else {
        // A stream always starts from its beginning; the playhead only measures how far it came.
        eng::Handle<AudioStream> stream =
            m_config->getStreamFactory()->create(m_config->isLooping(), m_config->getLoopStart());
        m_player = new AudioStreamPlayer(m_source, stream, pair);
    }
    return true;
}

bool SoundI::update(float frameTime) {
    if (m_state != Playing) return false;
    m_playhead += frameTime;
    bool goesOn;
    // A stream lasts as long as its player is active. Static data is asked about only once the
    // playhead passes the duration, so a source still playing by then keeps the sound alive.
    if (m_player)
        goesOn = m_player->isActive();
    else
        goesOn = m_playhead <= getDuration() || m_source->isPlaying();
    if (goesOn) return true;
    ENG_LOG_DEBUG(soundILogger, "%s: sound reaped", this);
    release();
    return false;
}

// Gives back no source, player or buffer; a Pending sound holds none yet, as start() is what takes
// them.
void SoundI::abandon() {
    m_state = Stopped;
    m_playhead = 0.0f;
}

void SoundI::duck(float duckFactor) {
    if (m_state != Playing || !m_duckable) return;
    m_duckFactor = duckFactor;
    if (m_source) m_source->setGain(effectiveGain());
}

void SoundI::refreshGain() {
    if (m_source) m_source->setGain(effectiveGain());
}

// The player stops before its source goes back to the pool, and m_pool is cleared only after that
// return has used it. A Pending sound skips the source steps.
void SoundI::release() {
    if (m_state == Playing) {
        if (m_player) {
            m_player->stop();
            m_player = nullptr;
        } else if (m_source) {
            m_source->stop();
        }
        if (m_source) {
            m_pool->releaseSource(m_source);
            m_source = nullptr;
        }
    }
    if (m_buffer) {
        m_buffer->stop(this);
        m_buffer = nullptr;
    }
    m_pool = nullptr;
    m_state = Stopped;
    m_playhead = 0.0f;
}

} // namespace OpenAL
} // namespace GameClient
