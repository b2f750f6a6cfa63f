// A linear change of one sound's gain over a time, stepped by the music manager; optionally the
// sound stops when the ramp reaches its end. Started again, a ramp begins from the sound's
// current gain, so a fade that changes direction has no jump.
#ifndef GAMECLIENT_FX_SOUNDGAINRAMP_H
#define GAMECLIENT_FX_SOUNDGAINRAMP_H

#include <eng/Handle>

namespace GameClient {

class Sound;

class SoundGainRamp : public virtual EngObject {
public:
    explicit SoundGainRamp(const eng::Handle<Sound>& sound);

    void start(bool stopAtEnd, float duration, float to);
    // Advances by `elapsed` seconds and sets the gain; false once the ramp has ended (the gain
    // is then `to`, and the sound stopped when it was asked to).
    bool step(float elapsed);

    const eng::Handle<Sound>& getSound() const { return sound; }

private:
    eng::Handle<Sound> sound;
    bool stopAtEnd;
    float from;
    float to;
    float duration;
    float remaining;
};
typedef eng::Handle<SoundGainRamp> SoundGainRampPtr;

} // namespace GameClient

#endif
