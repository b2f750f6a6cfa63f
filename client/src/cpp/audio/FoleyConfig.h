// How a positional sound plays: gain, distances, rolloff and looping. Made by createFoleyConfig
// (audio/AudioFactory.h); every setter answers the config itself so that calls chain. The
// manager's load corrects unset distances in the config itself: maximum 15, reference a quarter
// of the maximum.
#ifndef GAMECLIENT_AUDIO_FOLEYCONFIG_H
#define GAMECLIENT_AUDIO_FOLEYCONFIG_H

#include <eng/Handle>

namespace GameClient {

class FoleyConfig : public virtual EngObject {
public:
    virtual eng::Handle<FoleyConfig> setGain(float gain) = 0;
    virtual eng::Handle<FoleyConfig> setLooping(bool looping) = 0;
    // Stored only when above 0; also the audible range.
    virtual eng::Handle<FoleyConfig> setMaxDistance(float distance) = 0;
    virtual eng::Handle<FoleyConfig> setPriority(int priority) = 0;
    virtual eng::Handle<FoleyConfig> setReferenceDistance(float distance) = 0;
    virtual eng::Handle<FoleyConfig> setRolloffFactor(float factor) = 0;
};
typedef eng::Handle<FoleyConfig> FoleyConfigPtr;

} // namespace GameClient

#endif
