/*
 * Fades one sound by interpolating between the gain it had at start and a target gain, according
 * to the time left. start must come before the first step: a new ramp has no time left and a
 * target of 0, so stepping it would silence the sound.
 */
#include "fx/SoundGainRamp.h"

#include "audio/Sound.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger soundGainRampLogger("com.corvane.client.fx.SoundGainRamp", __FILE__);

} // namespace

SoundGainRamp::SoundGainRamp(const eng::Handle<Sound>& sound)
    : sound(sound), stopAtEnd(false), from(0.0f), to(0.0f), duration(0.0f), remaining(0.0f) {}

void SoundGainRamp::start(bool stop, float seconds, float target) {
    duration = seconds;
    remaining = seconds;
    from = sound->getGain();
    to = target;
    stopAtEnd = stop;
    ENG_LOG_DEBUG(soundGainRampLogger, "ramp %s: %s to to=%.2f from=%.2f (stop=%d)", to > from ? "up" : "down", sound, to, from,
                  stopAtEnd ? 1 : 0);
}

bool SoundGainRamp::step(float elapsed) {
    remaining -= elapsed;
    if (remaining > 0.0f) {
        // remaining > 0 implies duration > 0: no division by zero.
        const float f = remaining / duration;
        // f falls from 1 to 0 as time passes: fading from 1.0 to 0.0 over 2 s, after 0.5 s f is
        // 0.75 and so is the gain.
        const float gain = to == from ? to : (1.0f - f) * to + f * from;
        ENG_LOG_TRACE(soundGainRampLogger, "ramp: %s to %.2f (to=%.2f from=%.2f)", sound, gain, to, from);
        sound->setGain(gain);
        return true;
    }
    // The last step sets the target itself, so overshooting the time cannot carry the gain past
    // it.
    sound->setGain(to);
    if (stopAtEnd) {
        ENG_LOG_DEBUG(soundGainRampLogger, "ramped and stopped: %s to %.2f", sound, to);
        sound->stop();
    } else {
        ENG_LOG_DEBUG(soundGainRampLogger, "ramped: %s to %.2f", sound, to);
    }
    return false;
}

} // namespace GameClient
