/*
 * Carries out each Source operation as a short run of OpenAL calls on one source name, with the
 * lock held until the error check so that an error found there belongs to the calls just made. One
 * of the setup methods prepares the source for its next use; a static buffer then needs play,
 * while a stream is fed through queueBuffer, which starts playback itself. To refill, a stream
 * asks getBuffersProcessed, takes those buffers off with unqueueBuffer and queues them again.
 * reset ends a use by detaching everything, but leaves gain, position and the other attributes for
 * the next setup to overwrite.
 */
#include "audio/al/Source.h"

#include "audio/al/BufferPool.h"
#include "audio/al/FoleyConfigI.h"
#include "audio/al/OpenALUtil.h"
#include "audio/al/SoundConfigI.h"

#include <eng/Logger>

#include <AL/al.h>

#include <ostream>

namespace GameClient {
namespace OpenAL {

namespace {
eng::Logger sourceLogger("com.corvane.client.audio.al.Source", __FILE__);

// The OpenAL name of a static buffer; any other kind of buffer is a caller's error.
ALint staticBufferName(const eng::Handle<AudioBuffer>& buffer) {
    // The cast yields null for a buffer of another class, which becomes an exception here instead
    // of a wrong name passed to OpenAL.
    NSAudioBuffer* staticBuffer = dynamic_cast<NSAudioBuffer*>(buffer.get());
    if (!staticBuffer) eng::throwNullHandleException(__LINE__);
    return static_cast<ALint>(staticBuffer->getName());
}
} // namespace

unsigned Source::unqueueBuffer() {
    IceUtil::Mutex::Lock guard(alMutex);
    // OpenAL gives back only a buffer that has been played through, so the caller checks
    // getBuffersProcessed first. The preset 0 keeps the result defined when the call fails.
    ALuint buffer = 0;
    alSourceUnqueueBuffers(name, 1, &buffer);
    GAMECLIENT_CHECK_AL(sourceLogger);
    return buffer;
}

int Source::getBuffersProcessed() {
    IceUtil::Mutex::Lock guard(alMutex);
    ALint processed = 0;
    alGetSourcei(name, AL_BUFFERS_PROCESSED, &processed);
    GAMECLIENT_CHECK_AL(sourceLogger);
    return processed;
}

void Source::setupFoley(const eng::Handle<AudioBuffer>& buffer, const glm::vec3& position, const glm::vec3& velocity,
                        const eng::Handle<FoleyConfigI>& config, float gainFactor) {
    const bool streamed = config->isStreamed();
    // Resolved before the lock and before the first OpenAL call, so an exception for a wrong
    // buffer leaves the source unchanged.
    const ALint bufferName = streamed ? 0 : staticBufferName(buffer);
    IceUtil::Mutex::Lock guard(alMutex);
    // Looping stays off for a stream: OpenAL would repeat the queue and never report its buffers
    // as processed, so no refill could take place.
    alSourcei(name, AL_LOOPING, !streamed && config->isLooping() ? AL_TRUE : AL_FALSE);
    // The source must not be playing here, since OpenAL rejects the change then. Name 0 leaves a
    // streamed source without a static buffer, which it needs before buffers can be queued.
    alSourcei(name, AL_BUFFER, bufferName);
    alSourcef(name, AL_ROLLOFF_FACTOR, config->getRolloffFactor());
    alSourcef(name, AL_MAX_DISTANCE, config->getMaxDistance());
    alSourcef(name, AL_REFERENCE_DISTANCE, config->getReferenceDistance());
    // With a config gain of 0.5 and a factor of 0.4 the source plays at 0.2.
    alSourcef(name, AL_GAIN, config->getGain() * gainFactor);
    alSourcei(name, AL_SOURCE_RELATIVE, AL_FALSE);
    alSource3f(name, AL_POSITION, position.x, position.y, position.z);
    alSource3f(name, AL_VELOCITY, velocity.x, velocity.y, velocity.z);
    GAMECLIENT_CHECK_AL(sourceLogger);
}

void Source::setupChannel(float gain) {
    IceUtil::Mutex::Lock guard(alMutex);
    alSourcei(name, AL_LOOPING, AL_FALSE);
    alSourcei(name, AL_BUFFER, 0);
    alSourcef(name, AL_PITCH, 1.0f);
    alSourcef(name, AL_GAIN, gain);
    // Relative to the listener, the zero position below means at the listener, wherever it moves.
    alSourcei(name, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(name, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(name, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    GAMECLIENT_CHECK_AL(sourceLogger);
}

void Source::setupSound(const eng::Handle<AudioBuffer>& buffer, const eng::Handle<SoundConfigI>& config, float gain) {
    const bool streamed = config->isStreamed();
    const ALint bufferName = streamed ? 0 : staticBufferName(buffer);
    IceUtil::Mutex::Lock guard(alMutex);
    alSourcei(name, AL_LOOPING, !streamed && config->isLooping() ? AL_TRUE : AL_FALSE);
    alSourcei(name, AL_BUFFER, bufferName);
    alSourcef(name, AL_PITCH, 1.0f);
    // The gain is used as it comes; unlike setupFoley, this does not multiply in the config's
    // gain.
    alSourcef(name, AL_GAIN, gain);
    alSourcei(name, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(name, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(name, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    GAMECLIENT_CHECK_AL(sourceLogger);
}

bool Source::isPlaying() {
    IceUtil::Mutex::Lock guard(alMutex);
    ALint state = 0;
    alGetSourcei(name, AL_SOURCE_STATE, &state);
    GAMECLIENT_CHECK_AL(sourceLogger);
    // False for a paused source and also for a stream that has run dry, even if it is to be
    // refilled.
    return state == AL_PLAYING;
}

void Source::play() {
    IceUtil::Mutex::Lock guard(alMutex);
    alSourcePlay(name);
    GAMECLIENT_CHECK_AL(sourceLogger);
}

void Source::queueBuffer(unsigned bufferName) {
    IceUtil::Mutex::Lock guard(alMutex);
    ALuint buffer = bufferName;
    alSourceQueueBuffers(name, 1, &buffer);
    GAMECLIENT_CHECK_AL(sourceLogger);
    ALint state = 0;
    // Read after queueing, so the new buffer is already there if the source has to be started. A
    // source that never played is not AL_PLAYING either, so the first buffer of a stream starts
    // it. A stopped source restarts at the head of its queue, so processed buffers should be taken
    // off first or they are heard again.
    alGetSourcei(name, AL_SOURCE_STATE, &state);
    // A source that played out its queue before the refill came has stopped; it would stay
    // silent with buffers queued.
    if (state != AL_PLAYING) {
        ENG_LOG_DEBUG(sourceLogger, "%s: replaying stalled source", this);
        alSourcePlay(name);
    }
    GAMECLIENT_CHECK_AL(sourceLogger);
}

void Source::reset() {
    IceUtil::Mutex::Lock guard(alMutex);
    // Rewound first: OpenAL refuses to detach the buffer of a source that still plays, and a
    // source handed out with its old buffer attached would keep that buffer's name in use.
    alSourceRewind(name);
    // Buffer 0 empties a stream's whole queue as well as detaching a static buffer.
    alSourcei(name, AL_BUFFER, 0);
    GAMECLIENT_CHECK_AL(sourceLogger);
}

void Source::setGain(float gain) {
    IceUtil::Mutex::Lock guard(alMutex);
    alSourcef(name, AL_GAIN, gain);
    GAMECLIENT_CHECK_AL(sourceLogger);
}

float Source::getGain() {
    IceUtil::Mutex::Lock guard(alMutex);
    ALfloat gain = 0.0f;
    alGetSourcef(name, AL_GAIN, &gain);
    GAMECLIENT_CHECK_AL(sourceLogger);
    return gain;
}

void Source::setPosition(const glm::vec3& position) {
    ENG_LOG_TRACE(sourceLogger, "%s: position: %s", this, position);
    IceUtil::Mutex::Lock guard(alMutex);
    alSource3f(name, AL_POSITION, position.x, position.y, position.z);
    GAMECLIENT_CHECK_AL(sourceLogger);
}

void Source::setSampleOffset(int offset) {
    IceUtil::Mutex::Lock guard(alMutex);
    // Counted in samples, not seconds: 22050 is half a second into a 44100 Hz buffer. On a source
    // that is not playing, the offset takes effect at the next play.
    alSourcei(name, AL_SAMPLE_OFFSET, offset);
    GAMECLIENT_CHECK_AL(sourceLogger);
}

void Source::setVelocity(const glm::vec3& velocity) {
    IceUtil::Mutex::Lock guard(alMutex);
    // Velocity feeds only the Doppler effect; it does not move the source, so a moving one needs
    // setPosition too.
    alSource3f(name, AL_VELOCITY, velocity.x, velocity.y, velocity.z);
    GAMECLIENT_CHECK_AL(sourceLogger);
}

void Source::stop() {
    IceUtil::Mutex::Lock guard(alMutex);
    // The buffers stay attached, and those of a queue all count as processed afterwards.
    alSourceStop(name);
    GAMECLIENT_CHECK_AL(sourceLogger);
}

void Source::print(std::ostream& os) const { os << "Source [" << name << "]"; }

} // namespace OpenAL
} // namespace GameClient
