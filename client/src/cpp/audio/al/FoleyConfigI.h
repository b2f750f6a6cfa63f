// The OpenAL foley config: decoded data or a stream factory (exactly one of them), gain,
// distances, rolloff, priority and looping. The manager's load writes the corrected distances
// back into it, so every foley of one config sees them.
#ifndef GAMECLIENT_AUDIO_AL_FOLEYCONFIGI_H
#define GAMECLIENT_AUDIO_AL_FOLEYCONFIGI_H

#include "audio/AudioData.h"
#include "audio/AudioStreamFactory.h"
#include "audio/FoleyConfig.h"

namespace GameClient {
namespace OpenAL {

class FoleyConfigI : public FoleyConfig {
public:
    explicit FoleyConfigI(const eng::Handle<AudioData>& data);
    explicit FoleyConfigI(const eng::Handle<AudioStreamFactory>& factory);

    eng::Handle<FoleyConfig> setGain(float gain) override;
    eng::Handle<FoleyConfig> setLooping(bool looping) override;
    eng::Handle<FoleyConfig> setMaxDistance(float distance) override;
    eng::Handle<FoleyConfig> setPriority(int priority) override;
    eng::Handle<FoleyConfig> setReferenceDistance(float distance) override;
    eng::Handle<FoleyConfig> setRolloffFactor(float factor) override;

    const eng::Handle<AudioStreamFactory>& getStreamFactory() const { return streamFactory; }
    const eng::Handle<AudioData>& getAudioData() const { return audioData; }
    float getRolloffFactor() const { return rolloffFactor; }
    float getReferenceDistance() const { return referenceDistance; }
    float getMaxDistance() const { return maxDistance; }
    float getGain() const { return gain; }
    int getPriority() const { return priority; }
    bool isLooping() const { return looping; }
    bool isStreamed() const { return streamed; }

    // The manager's corrections of unset distances; unlike setMaxDistance they store any value.
    void correctDistances(float maxDistance, float referenceDistance);

private:
    eng::Handle<AudioStreamFactory> streamFactory;
    eng::Handle<AudioData> audioData;
    float rolloffFactor;
    float referenceDistance;
    float maxDistance;
    float gain;
    int priority;
    bool looping;
    bool streamed;
};

} // namespace OpenAL
} // namespace GameClient

#endif
