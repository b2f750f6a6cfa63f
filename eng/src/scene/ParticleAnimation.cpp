/*
 * Picks the frame a particle shows at a given age from entries that must be in ascending offset
 * order, the first at 0.
 */
#include <eng/ParticleAnimation>

#include <eng/Logger>
#include <eng/ParticleSystem>

#include <cmath>

static eng::Logger particleAnimationLogger("com.corvane.eng.particle.ParticleAnimation", __FILE__);

namespace eng {

void ParticleAnimation::validate() {
    if (entries.empty() || entries.front()->offset != 0.0f) {
        ENG_LOG_WARN(particleAnimationLogger, "Animation missing start entry, adding default.");
        entries.insert(entries.begin(), Handle<ParticleAnimationEntry>(new ParticleAnimationEntry(0.0f, 0)));
    }
}

int32_t ParticleAnimation::getFrame(float age, float lifetime, const ParticleSystem& system) const {
    // With two cycles, age 600 of 1000 wraps to 200, before an entry at 0.5. Zero lifetime gives
    // NaN, ending the loop at frame 0.
    const float c = std::fmod(static_cast<float>(system.animationCycles) * age, lifetime);
    int32_t frame = 0;
    for (const Handle<ParticleAnimationEntry>& entry : entries) {
        if (!(c >= entry->offset * lifetime)) break;
        frame = entry->frame;
    }
    return frame;
}

} // namespace eng
