// The definition of one engine particle system ("cgo/particleConfig"): its pool, lifetimes,
// start values, emitter shape, flow, ramp and texture animation, drawing modes, transform and
// bound. Every createParticleSystem makes a new system with its own controller and emitter; the
// ramp and the animation are built once, when the definition is read, and shared by all of them.
#ifndef GAMECLIENT_CGO_PARTICLESYSTEMCONFIGCGO_H
#define GAMECLIENT_CGO_PARTICLESYSTEMCONFIGCGO_H

#include "cgo/CGO.h"
#include "cgo/ParticleConfigEmitter.h"

#include <eng/EngMath>
#include <eng/Handle>
#include <eng/Particle>

#include <cstdint>
#include <vector>

namespace eng {
class ParticleAnimation;
class ParticleAnimationEntry;
class ParticleRamp;
class ParticleRampEntry;
class ParticleSystem;
class ParticleSystemManager;
} // namespace eng

namespace GameClient {

struct LuaEnumTable;

// "flowControl": particles at a rate instead of all at once.
class ParticleConfigFlow : public LuaReadable {
public:
    // "releaseRate" (10), "releaseVariance" (0), "enabled" (false).
    void read(LuaInputCapsule& capsule) override;
    int32_t releaseRate = 10;
    float releaseVariance = 0.0f;
    bool enabled = false;
};
typedef eng::Handle<ParticleConfigFlow> ParticleConfigFlowPtr;

// One ramp entry: "offset" and, each behind its "has..." flag, colour, alpha, size, spin and the
// two velocities. A property whose flag is not true stays unset for the engine to fill.
class ParticleConfigRamp : public LuaReadable {
public:
    void read(LuaInputCapsule& capsule) override;
    // Null until read.
    const eng::Handle<eng::ParticleRampEntry>& getEntry() const { return m_entry; }

private:
    eng::Handle<eng::ParticleRampEntry> m_entry;
};
typedef eng::Handle<ParticleConfigRamp> ParticleConfigRampPtr;

// One texture-animation entry: "offset" (0) and "frame" (0).
class ParticleConfigAnimation : public LuaReadable {
public:
    void read(LuaInputCapsule& capsule) override;
    // Null until read.
    const eng::Handle<eng::ParticleAnimationEntry>& getEntry() const { return m_entry; }

private:
    eng::Handle<eng::ParticleAnimationEntry> m_entry;
};
typedef eng::Handle<ParticleConfigAnimation> ParticleConfigAnimationPtr;

class ParticleSystemConfigCGO : public CGO {
public:
    static const LuaEnumTable& renderModes();
    static const LuaEnumTable& blendModes();
    static const LuaEnumTable& projectionModes();

    ParticleSystemConfigCGO();
    ~ParticleSystemConfigCGO() override;

    // An unknown shape name throws LuaException; an unknown mode name eng::IllegalArgumentException.
    // A missing or malformed "emitter" leaves no emitter configuration.
    void read(LuaInputCapsule& capsule) override;

    // A new system named "Particle System" under the manager, with a new controller and emitter
    // and the shared ramp and animation. Without an emitter configuration it throws
    // eng::NullHandleException. Main thread.
    eng::Handle<eng::ParticleSystem> createParticleSystem(eng::ParticleSystemManager* manager,
                                                          const eng::Handle<SceneSpatial>& owner) const;

    ParticleConfigEmitterPtr emitter;
    ParticleConfigFlowPtr flow;
    std::vector<ParticleConfigRampPtr> rampEntries;
    eng::Handle<eng::ParticleRamp> ramp;
    std::vector<ParticleConfigAnimationPtr> animationEntries;
    eng::Handle<eng::ParticleAnimation> animation;

    int32_t numParticles;
    float throttle;
    // Milliseconds, as the engine's particle system counts them.
    float minLifetime;
    float maxLifetime;
    float minStartSpeed;
    float maxStartSpeed;
    float minStartSize;
    float maxStartSize;
    float minStartSpin;
    float maxStartSpin;
    float minAngle;
    float maxAngle;
    bool loop;
    bool worldCoords;
    bool updateLocalAxis;
    bool randomStartAxis;
    float gravityForce;
    bool gravityEnabled;
    float floorBounce;
    bool floorEnabled;
    eng::ParticleRenderMode renderMode;
    eng::ParticleBlendMode blendMode;
    eng::ParticleProjectionMode projectionMode;
    glm::vec3 originOffset;
    // Angles in radians about x, y and z.
    glm::vec3 rotation;
    glm::vec3 scale;
    glm::vec3 boundCenter;
    // All 0: the system fits its bound to its particles.
    glm::vec3 boundExtent;
    bool textureBlending;
    bool isLit;
    int32_t sortHint;
    int32_t animationCycles;
    int32_t animationFrames;
    bool randomTextureIndex;
    float texWidth;
    float texHeight;
};
typedef eng::Handle<ParticleSystemConfigCGO> ParticleSystemConfigCGOPtr;

} // namespace GameClient

#endif
