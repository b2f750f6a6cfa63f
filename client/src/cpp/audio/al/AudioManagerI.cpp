/*
 * Runs the client's sound on OpenAL: it opens the device and context, generates all sources and
 * buffers up front, and splits them between the fixed voice channels and two pools. Sounds and
 * foley are created here, while the per-frame update drives the pools that serve them. A non-null
 * device marks a running output; without one, most calls do nothing or only store their value.
 * Restart tears the output down and builds it again around the same channel objects. The shared
 * alMutex is not recursive, so code holding it must not call a method that takes it.
 */
#include "audio/al/AudioManagerI.h"

#include "audio/AudioFactory.h"
#include "audio/AudioUtil.h"
#include "audio/al/ChannelI.h"
#include "audio/al/FoleyConfigI.h"
#include "audio/al/FoleyI.h"
#include "audio/al/OggAudioData.h"
#include "audio/al/OggAudioStreamFactory.h"
#include "audio/al/OpenALUtil.h"
#include "audio/al/SoundConfigI.h"
#include "audio/al/SoundI.h"
#include "audio/al/Source.h"
#include "audio/al/StreamTimer.h"
#include "util/Utils.h"

#include <eng/Logger>
#include <eng/File>
#include <eng/ResourceSource>

#include <AL/al.h>
#include <AL/alc.h>

#include <glm/geometric.hpp>

#include <cstdlib>
#include <string>

namespace GameClient {
namespace OpenAL {

namespace {
eng::Logger audioManagerILogger("com.corvane.client.audio.al.AudioManagerI", __FILE__);

// The voice channels take two buffers each, 8 in all, which leaves 1015 for the buffer pool.
const int BUFFER_COUNT = 1023;
const int CHANNEL_COUNT = 4;
const float DEFAULT_MAX_DISTANCE = 15.0f;
const float DUCK_GAIN = 0.2f;
const float UNDUCK_GAIN = 1.0f;
const float DUCK_SECONDS = 0.5f;

// A variable that exists but is empty counts as set and is left alone.
void setUnlessSet(const char* name, const std::string& value) {
    // The player's own choice (or a test's) wins over ours.
    if (!std::getenv(name)) ::setenv(name, value.c_str(), 0);
}
} // namespace

// Can run repeatedly, from the device list and from each start: variables set by the first call
// are found and kept. It takes alMutex itself, so call it before locking.
void prepareOpenALEnvironment() {
    const std::string folder = eng::simplifyPath(getUserDataPath());
    IceUtil::Mutex::Lock guard(alMutex);
    setUnlessSet("ALSOFT_CONF", folder + "/alsoft.rc");
    // Once a log file is chosen, later calls skip this block and do not claim another one.
    if (!std::getenv("ALSOFT_LOGFILE")) {
        // OpenAL truncates its log when it opens it: a second copy of the game over the same
        // folder must leave the running copy's log alone, as it does "tqv.log".
        const std::string log = eng::holdOwnLogFile(folder + "/clientaudio.log");
        if (log.empty()) {
            // Both logs are held by other copies: without a file OpenAL would write to standard
            // error, so it writes nothing.
            setUnlessSet("ALSOFT_LOGLEVEL", "0");
        } else {
            ::setenv("ALSOFT_LOGFILE", log.c_str(), 0);
        }
    }
    // Comes after the log file choice on purpose: a level of 0 set above is already in the
    // environment, so this default does not turn logging back on.
    setUnlessSet("ALSOFT_LOGLEVEL", "2");
}

// The gains are read from the settings only here. Later changes arrive through the setters, and a
// restart keeps the current gains and mute state.
AudioManagerI::AudioManagerI(const eng::Handle<AudioConfig>& configuration)
    : config(configuration),
      device(nullptr),
      context(nullptr),
      nameCounter(0),
      gain(configuration->getGain()),
      mute(false),
      soundGain(configuration->getSoundGain()),
      musicGain(configuration->getMusicGain()),
      listenerPosition(0.0f, 0.0f, 0.0f),
      metaDB(configuration->getAudioMetaDB()) {
    // An AudioException does not leave the constructor: initialise logs it and shuts down, so the
    // manager exists either way, possibly without a device.
    initialise(true);
}

AudioManagerI::~AudioManagerI() {
    ENG_LOG_DEBUG(audioManagerILogger, "~AudioManagerI");
    // The refill thread must not outlive the manager whose channels it refills; after the
    // window's shutdown this finds the thread already ended.
    if (sourcePool) sourcePool->shutdown();
}

// Builds everything from the device up to the channels, for the first start and for each restart.
// The device name and source count are read from the settings anew each time. With
// allowDefaultDevice false, a named device that cannot be opened is a failure instead of falling
// back to the default; an empty name still opens the default.
void AudioManagerI::initialise(bool allowDefaultDevice) {
    // Only a fallback, 32 unless configured: a count reported by the device replaces it below.
    int sourceCount = config->getMaxChannels();
    try {
        // Stays outside the locked block because it locks alMutex itself; inside, the thread would
        // block on its own lock.
        prepareOpenALEnvironment();
        {
            IceUtil::Mutex::Lock guard(alMutex);
            const std::string name = config->getDevice();
            if (!name.empty()) {
                device = alcOpenDevice(name.c_str());
                if (!device && allowDefaultDevice) device = alcOpenDevice(nullptr);
            } else {
                device = alcOpenDevice(nullptr);
            }
            if (!device) throw AudioException(__FILE__, __LINE__, "cannot initialize openAL");

            context = alcCreateContext(device, nullptr);
            alcMakeContextCurrent(context);
            if (!context) throw AudioException(__FILE__, __LINE__, "cannot initialize openAL");
            GAMECLIENT_CHECK_AL(audioManagerILogger);

            // The device says how many sources it mixes; asking for more would fail part way.
            ALCint attributeCount = 0;
            alcGetIntegerv(device, ALC_ATTRIBUTES_SIZE, 1, &attributeCount);
            if (attributeCount > 0) {
                std::vector<ALCint> attributes(static_cast<size_t>(attributeCount), 0);
                alcGetIntegerv(device, ALC_ALL_ATTRIBUTES, attributeCount, attributes.data());
                // Ending one short of the list's size keeps attributes[i + 1] in range.
                for (size_t i = 0; i + 1 < attributes.size(); ++i) {
                    if (attributes[i] == ALC_MONO_SOURCES) {
                        sourceCount = attributes[i + 1];
                        break;
                    }
                }
            }

            const char* version = alGetString(AL_VERSION);
            const char* renderer = alGetString(AL_RENDERER);
            const char* vendor = alGetString(AL_VENDOR);
            const char* extensions = alGetString(AL_EXTENSIONS);
            audioManagerILogger.log(eng::LEVEL_OUTPUT, audioManagerILogger.sourcePath(), __LINE__,
                       eng::formatString("openAL: version=`%s' renderer=`%s' vendor=`%s' extensions=`%s'",
                                         version ? version : "", renderer ? renderer : "", vendor ? vendor : "",
                                         extensions ? extensions : ""));

            // Gain falls in a straight line from the reference to the maximum distance and stays
            // constant outside them. With reference 3.75, maximum 15 and rolloff 1, a source 9.375
            // away plays at half gain, and one at 15 or beyond is silent.
            alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
            GAMECLIENT_CHECK_AL(audioManagerILogger);

            // A negative count would become a huge size in the cast below.
            if (sourceCount < 0) sourceCount = 0;
            sourceNames.assign(static_cast<size_t>(sourceCount), 0);
            if (sourceCount > 0) alGenSources(sourceCount, sourceNames.data());
            ALenum error = alGetError();
            if (error != AL_NO_ERROR)
                throw AudioException(__FILE__, __LINE__,
                                     eng::formatString("alGenSources failed: `%s'", getALErrorName(error)));
            // The voice channels need four of them.
            if (sourceNames.size() < static_cast<size_t>(CHANNEL_COUNT))
                throw AudioException(__FILE__, __LINE__,
                                     eng::formatString("alGenSources failed: `%s'", "too few sources"));

            bufferNames.assign(BUFFER_COUNT, 0);
            alGenBuffers(BUFFER_COUNT, bufferNames.data());
            error = alGetError();
            if (error != AL_NO_ERROR)
                throw AudioException(__FILE__, __LINE__,
                                     eng::formatString("alGenBuffers failed: `%s'", getALErrorName(error)));

            // The copies are consumed from the back for the channels and the remainder goes to the
            // pools, while the members keep the full lists. With 32 sources, the source pool
            // receives 28; with exactly 4, it receives none.
            std::vector<unsigned> sources(sourceNames);
            std::vector<unsigned> buffers(bufferNames);
            // The same four channel objects live across restarts: the voice chat holds them.
            const bool rebinding = channels.size() == static_cast<size_t>(CHANNEL_COUNT);
            for (int i = 0; i < CHANNEL_COUNT; ++i) {
                // Each channel owns its source outright, so voice does not compete with sounds and
                // foley for the pool's sources.
                const SourcePtr source(new Source(sources.back()));
                sources.pop_back();
                const unsigned a = buffers.back();
                buffers.pop_back();
                const unsigned b = buffers.back();
                buffers.pop_back();
                if (rebinding)
                    channels[i]->rebind(source, a, b);
                else
                    channels.push_back(new ChannelI(this, source, a, b));
            }
            // Both pools are made anew at each start, since the names of a destroyed context mean
            // nothing in the next one.
            sourcePool = new SourcePool(sources, createStreamTimer());
            bufferPool = new BufferPool(buffers);
            GAMECLIENT_CHECK_AL(audioManagerILogger);
            ENG_LOG_DEBUG(audioManagerILogger, "openAL: allocated %llu buffers and %llu sources",
                          static_cast<unsigned long long>(bufferNames.size()),
                          static_cast<unsigned long long>(sourceNames.size()));
        }

        {
            // A fresh context starts at full listener gain, so the stored gain and mute state must
            // be applied again after a restart.
            IceUtil::Mutex::Lock guard(alMutex);
            alListenerf(AL_GAIN, mute ? 0.0f : gain);
            GAMECLIENT_CHECK_AL(audioManagerILogger);
        }
        // These calls stand outside the locked blocks because each setter takes alMutex itself.
        // They also reset the stored listener position to the origin, where it stays until the
        // next setListenerPosition.
        setListenerOrientation(glm::normalize(glm::vec3(-0.707f, 0.0f, -0.707f)), glm::vec3(0.0f, 1.0f, 0.0f));
        setListenerPosition(glm::vec3(0.0f, 0.0f, 0.0f));
        setListenerVelocity(glm::vec3(0.0f, 0.0f, 0.0f));
        // Needed on a restart too: the channel objects are old, but their sources and the pool are
        // new.
        for (size_t i = 0; i < channels.size(); ++i) {
            channels[i]->getSource()->setupChannel(1.0f);
            sourcePool->addChannel(channels[i]);
        }
    } catch (const AudioException& e) {
        // Unwinding has already released the lock, so shutdown can take it. It closes whatever was
        // opened and clears the device, which turns the later calls into no-ops.
        ENG_LOG_WARN(audioManagerILogger, "AudioSystem: %s", e.message());
        shutdown();
    }
}

eng::Handle<AudioMetaDB> AudioManagerI::getAudioMetaDB() { return metaDB; }

// Gives up the running output first, so if the chosen device fails to open, the manager stays
// silent until another restart succeeds.
void AudioManagerI::restart() {
    shutdown();
    initialise(false);
}

// Also cleans up after a failed start, so each part may be missing. Clearing the handles keeps a
// second call from closing them twice.
void AudioManagerI::shutdown() {
    // The pools stop while the context still exists and before alMutex is taken, because source
    // operations are guarded by that same lock.
    if (sourcePool) sourcePool->shutdown();
    if (bufferPool) bufferPool->shutdown();
    IceUtil::Mutex::Lock guard(alMutex);
    if (context) {
        // The order matters: a context is made non-current before it is destroyed, and a device
        // can be closed only once its contexts are gone.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        context = nullptr;
    }
    if (device) {
        alcCloseDevice(device);
        device = nullptr;
    }
}

void AudioManagerI::releaseBuffers() {
    if (bufferPool) bufferPool->releaseAll();
}

// Checks the table up front because the factory needs the rate, channels and duration without
// decoding. An unlisted resource is logged and gives an empty handle.
eng::Handle<AudioStreamFactory> AudioManagerI::createAudioStreamFactory(const eng::Handle<eng::ResourceSource>& source) {
    AudioMetaData meta;
    if (!metaDB->find(source, meta)) {
        ENG_LOG_WARN(audioManagerILogger, "%s: cannot find meta data", source);
        return eng::Handle<AudioStreamFactory>();
    }
    return eng::Handle<AudioStreamFactory>(new OggAudioStreamFactory(meta, source));
}

// The meta data serves only as a gate here: what was found is not passed on, but an unlisted
// resource is still refused.
eng::Handle<AudioData> AudioManagerI::loadAudioData(const eng::Handle<eng::ResourceSource>& source) {
    AudioMetaData meta;
    if (!metaDB->find(source, meta)) {
        ENG_LOG_WARN(audioManagerILogger, "%s: cannot find meta data", source);
        return eng::Handle<AudioData>();
    }
    return eng::Handle<AudioData>(new OggAudioData(source));
}

eng::Handle<Sound> AudioManagerI::load(const eng::Handle<SoundConfig>& soundConfig) {
    const std::string name = nextName();
    // The cast gives an empty handle for a null config and for one of another class; both throw to
    // the caller. Only an AudioException while making the sound becomes an empty result.
    const eng::Handle<SoundConfigI> configI = eng::dynamicHandleCast<SoundConfigI>(soundConfig);
    if (!configI) eng::throwNullHandleException(__LINE__);
    try {
        return eng::Handle<Sound>(new SoundI(this, name, configI));
    } catch (const AudioException& e) {
        ENG_LOG_WARN(audioManagerILogger, "AudioException: creating new sound failed\n%s", e);
        return eng::Handle<Sound>();
    }
}

eng::Handle<Foley> AudioManagerI::load(const eng::Handle<FoleyConfig>& foleyConfig) {
    const eng::Handle<FoleyConfigI> configI = eng::dynamicHandleCast<FoleyConfigI>(foleyConfig);
    if (!configI) eng::throwNullHandleException(__LINE__);
    const std::string name = nextName();
    // Unset distances are corrected in the config itself, so every foley of it sees them.
    float maxDistance = configI->getMaxDistance();
    if (maxDistance < 0.0f) maxDistance = DEFAULT_MAX_DISTANCE;
    float referenceDistance = configI->getReferenceDistance();
    // A reference beyond the maximum is replaced as well, not only an unset one: maximum 10 with
    // reference 20 becomes 2.5, while reference 4 is kept.
    if (referenceDistance < 0.0f || referenceDistance > maxDistance) referenceDistance = maxDistance * 0.25f;
    configI->correctDistances(maxDistance, referenceDistance);
    return eng::Handle<Foley>(new FoleyI(this, name, configI));
}

// Returns a new list of handles to the manager's own channels. It is empty if no start has yet got
// as far as creating them.
std::vector<eng::Handle<Channel> > AudioManagerI::getChannels() {
    return std::vector<eng::Handle<Channel> >(channels.begin(), channels.end());
}

void AudioManagerI::setGain(float value) {
    IceUtil::Mutex::Lock guard(alMutex);
    // Clamped to 0..1, so 1.5 becomes 1. While muted or without a device the value is only stored;
    // unmuting or the next start applies it.
    gain = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
    if (device && !mute) {
        alListenerf(AL_GAIN, gain);
        GAMECLIENT_CHECK_AL(audioManagerILogger);
    }
}

// Stored unclamped, even without a device. Sources that are already playing need the refresh to
// pick up the new factor.
void AudioManagerI::setSoundGain(float value) {
    soundGain = value;
    if (device) sourcePool->refreshGains();
}

void AudioManagerI::setMusicGain(float value) {
    musicGain = value;
    if (device) sourcePool->refreshGains();
}

// Mute leaves the stored gain alone and sends 0 to the listener instead, so unmuting restores the
// latest gain, including one set while muted.
void AudioManagerI::setMute(bool value) {
    mute = value;
    if (!device) return;
    IceUtil::Mutex::Lock guard(alMutex);
    alListenerf(AL_GAIN, mute ? 0.0f : gain);
    GAMECLIENT_CHECK_AL(audioManagerILogger);
}

void AudioManagerI::setListenerPosition(const glm::vec3& position) {
    if (device) {
        IceUtil::Mutex::Lock guard(alMutex);
        alListener3f(AL_POSITION, position.x, position.y, position.z);
        GAMECLIENT_CHECK_AL(audioManagerILogger);
    }
    // Kept even without a device, because update passes it to the source pool, which ranks foley
    // by distance.
    listenerPosition = position;
}

void AudioManagerI::setListenerOrientation(const glm::vec3& at, const glm::vec3& up) {
    if (!device) return;
    const ALfloat orientation[6] = {at.x, at.y, at.z, up.x, up.y, up.z};
    IceUtil::Mutex::Lock guard(alMutex);
    alListenerfv(AL_ORIENTATION, orientation);
    GAMECLIENT_CHECK_AL(audioManagerILogger);
}

void AudioManagerI::setListenerVelocity(const glm::vec3& velocity) {
    if (!device) return;
    IceUtil::Mutex::Lock guard(alMutex);
    alListener3f(AL_VELOCITY, velocity.x, velocity.y, velocity.z);
    GAMECLIENT_CHECK_AL(audioManagerILogger);
}

void AudioManagerI::update(float frameTime) {
    // initialise either finishes with a device or calls shutdown, which clears it, so past this
    // check both pools exist.
    if (!device) return;
    bufferPool->update(frameTime);
    sourcePool->update(frameTime, listenerPosition);
}

// Goes through the source pool and leaves the listener gain alone, so sounds marked as not
// duckable can keep their level.
void AudioManagerI::duck() {
    if (device) sourcePool->fadeDuck(DUCK_GAIN, DUCK_SECONDS);
}

void AudioManagerI::unduck() {
    if (device) sourcePool->fadeDuck(UNDUCK_GAIN, DUCK_SECONDS);
}

// Sounds and foley share this counter, and a restart does not reset it, so names run "0", "1", "2"
// across both kinds.
std::string AudioManagerI::nextName() { return std::to_string(nameCounter++); }

} // namespace OpenAL
} // namespace GameClient
