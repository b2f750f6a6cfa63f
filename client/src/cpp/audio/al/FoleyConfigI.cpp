/*
 * Holds the settings that foleys read while they play; the setters return the config itself so
 * that calls can be chained. FoleyI squares the maximum distance once, in its constructor, so a
 * later change reaches only foleys made afterwards, while gain and looping are read afresh at each
 * use.
 */
#include "audio/al/FoleyConfigI.h"

namespace GameClient {
namespace OpenAL {

// A distance of -1 means unset.
FoleyConfigI::FoleyConfigI(const eng::Handle<AudioData>& data)
    : audioData(data),
      rolloffFactor(1.0f),
      referenceDistance(-1.0f),
      maxDistance(-1.0f),
      gain(1.0f),
      priority(0),
      looping(false),
      streamed(false) {}

FoleyConfigI::FoleyConfigI(const eng::Handle<AudioStreamFactory>& factory)
    : streamFactory(factory),
      rolloffFactor(1.0f),
      referenceDistance(-1.0f),
      maxDistance(-1.0f),
      gain(1.0f),
      priority(0),
      looping(false),
      streamed(true) {}

eng::Handle<FoleyConfig> FoleyConfigI::setGain(float value) {
    gain = value;
    return this;
}

eng::Handle<FoleyConfig> FoleyConfigI::setLooping(bool value) {
    looping = value;
    return this;
}

eng::Handle<FoleyConfig> FoleyConfigI::setMaxDistance(float distance) {
    // Zero or a negative distance is ignored and the former value stays.
    if (distance > 0.0f) maxDistance = distance;
    return this;
}

eng::Handle<FoleyConfig> FoleyConfigI::setPriority(int value) {
    priority = value;
    return this;
}

eng::Handle<FoleyConfig> FoleyConfigI::setReferenceDistance(float distance) {
    referenceDistance = distance;
    return this;
}

eng::Handle<FoleyConfig> FoleyConfigI::setRolloffFactor(float factor) {
    rolloffFactor = factor;
    return this;
}

void FoleyConfigI::correctDistances(float maximum, float reference) {
    maxDistance = maximum;
    referenceDistance = reference;
}

} // namespace OpenAL
} // namespace GameClient
