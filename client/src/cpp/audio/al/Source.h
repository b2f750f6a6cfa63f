// One OpenAL source name, shared by handle between the source pool and the sound, foley, stream
// player or voice channel that plays on it. Every operation holds alMutex around its OpenAL calls
// and checks the error after them. A Source never deletes its name: closing the device does.
#ifndef GAMECLIENT_AUDIO_AL_SOURCE_H
#define GAMECLIENT_AUDIO_AL_SOURCE_H

#include <eng/Handle>

#include <glm/vec3.hpp>

namespace GameClient {
namespace OpenAL {

class AudioBuffer;
class FoleyConfigI;
class SoundConfigI;

class Source : public virtual EngObject {
public:
    explicit Source(unsigned name) : name(name) {}

    unsigned getName() const { return name; }

    // Takes one processed buffer off the queue; its name.
    unsigned unqueueBuffer();
    int getBuffersProcessed();
    // Positional playback. The buffer must be a static one unless the config is streamed (a
    // stream queues its buffers itself); gain = config gain × gainFactor.
    void setupFoley(const eng::Handle<AudioBuffer>& buffer, const glm::vec3& position, const glm::vec3& velocity,
                    const eng::Handle<FoleyConfigI>& config, float gainFactor);
    // Listener-relative playback at `gain`, nothing attached.
    void setupChannel(float gain);
    // Listener-relative playback of a sound at `gain`; the buffer as for setupFoley.
    void setupSound(const eng::Handle<AudioBuffer>& buffer, const eng::Handle<SoundConfigI>& config, float gain);
    bool isPlaying();
    void play();
    // Queues one buffer and starts the source again when it had run dry.
    void queueBuffer(unsigned bufferName);
    // Detaches every buffer and rewinds: the state a free source is handed out in.
    void reset();
    void setGain(float gain);
    float getGain();
    void setPosition(const glm::vec3& position);
    void setSampleOffset(int offset);
    void setVelocity(const glm::vec3& velocity);
    void stop();

    void print(std::ostream& os) const override;

private:
    const unsigned name;
};
typedef eng::Handle<Source> SourcePtr;

} // namespace OpenAL
} // namespace GameClient

#endif
