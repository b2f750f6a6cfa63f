/*
 * Reads a particle system's definition from Lua and builds engine particle systems from it.
 * Reading fills plain settings, the emitter shape and the flow, then gathers the ramp and
 * animation entries into two engine objects. createParticleSystem combines these with a new
 * controller and emitter on each call, so running state stays separate while the ramp and
 * animation are shared. It therefore needs a completed read first, and changing the shared objects
 * afterwards would affect systems already built.
 */
#include "cgo/ParticleSystemConfigCGO.h"

#include "lua/LuaException.h"
#include "lua/LuaInputCapsule.h"
#include "lua/LuaState.h"

#include <eng/BoundingBox>
#include <eng/EngMath>
#include <eng/Logger>
#include <eng/ParticleAnimation>
#include <eng/ParticleController>
#include <eng/ParticleEmitter>
#include <eng/ParticleRamp>
#include <eng/ParticleSystem>

namespace GameClient {

namespace {

eng::Logger particleSystemConfigCGOLogger("com.corvane.client.cgo.ParticleSystemConfigCGO", __FILE__);

CGOFactory<ParticleSystemConfigCGO> particleSystemConfigCGOFactory("cgo/particleConfig");

// Names and values pair up by index, so "VelocityAligned" gives 3. The values are stored as the
// engine's enums, and the entry counts are repeated in the tables further down: all must change
// together.
const char* const renderModeNames[] = {"Billboard", "HorizontalBillboard", "VerticalBillboard", "VelocityAligned"};
const int renderModeValues[] = {0, 1, 2, 3};
const char* const blendModeNames[] = {"Additive", "Modulated", "Multiply"};
const int blendModeValues[] = {0, 1, 2};
const char* const projectionModeNames[] = {"None", "Projection1", "Projection2"};
const int projectionModeValues[] = {0, 1, 2};

// A has-flag and its value: the value is applied, and marked set, only when the flag is true.
void readFlagged(LuaInputCapsule& capsule, const char* flagKey, const char* key, float defaultValue, float& value,
                 bool& set) {
    bool flag = false;
    capsule.readBool(flagKey, flag);
    // Read into a local first, so a number without its flag never reaches the entry: "size" = 3
    // without "hasSize" leaves both value and set untouched. With the flag but no number, the
    // default is applied and marked as set.
    float read = defaultValue;
    capsule.readFloat(key, read, defaultValue);
    if (!flag) return;
    value = read;
    set = true;
}

} // namespace

void ParticleConfigFlow::read(LuaInputCapsule& capsule) {
    capsule.readInt("releaseRate", releaseRate, 10);
    capsule.readFloat("releaseVariance", releaseVariance, 0.0f);
    capsule.readBool("enabled", enabled);
}

void ParticleConfigRamp::read(LuaInputCapsule& capsule) {
    float offset = 0.0f;
    capsule.readFloat("offset", offset, 0.0f);
    eng::Handle<eng::ParticleRampEntry> entry(new eng::ParticleRampEntry(offset));

    bool hasColor = false;
    capsule.readBool("hasColor", hasColor);
    // Opaque white is the colour used when "hasColor" is true but "color" is missing.
    eng::ColorRGBA color(1.0f, 1.0f, 1.0f, 1.0f);
    capsule.getState().getColor("color", color);
    if (hasColor) {
        entry->color = glm::vec4(color.r, color.g, color.b, color.a);
        entry->hasColor = true;
    }
    readFlagged(capsule, "hasAlpha", "alpha", 1.0f, entry->alpha, entry->hasAlpha);
    readFlagged(capsule, "hasSize", "size", 0.0f, entry->size, entry->hasSize);
    readFlagged(capsule, "hasSpin", "spin", 0.0f, entry->spin, entry->hasSpin);
    // Each axis has its own flag, so an entry can fix x and leave y and z for the engine to fill.
    readFlagged(capsule, "hasVelocityX", "velocityX", 0.0f, entry->velocity.x, entry->hasVelocityX);
    readFlagged(capsule, "hasVelocityY", "velocityY", 0.0f, entry->velocity.y, entry->hasVelocityY);
    readFlagged(capsule, "hasVelocityZ", "velocityZ", 0.0f, entry->velocity.z, entry->hasVelocityZ);
    readFlagged(capsule, "hasLocalVelocityX", "localVelocityX", 0.0f, entry->localVelocity.x, entry->hasLocalVelocityX);
    readFlagged(capsule, "hasLocalVelocityY", "localVelocityY", 0.0f, entry->localVelocity.y, entry->hasLocalVelocityY);
    readFlagged(capsule, "hasLocalVelocityZ", "localVelocityZ", 0.0f, entry->localVelocity.z, entry->hasLocalVelocityZ);
    // Stored only once complete, so a read that throws midway doesn't leave a half-filled entry
    // behind.
    m_entry = entry;
}

void ParticleConfigAnimation::read(LuaInputCapsule& capsule) {
    float offset = 0.0f;
    int32_t frame = 0;
    capsule.readFloat("offset", offset, 0.0f);
    capsule.readInt("frame", frame, 0);
    m_entry = new eng::ParticleAnimationEntry(offset, frame);
}

const LuaEnumTable& ParticleSystemConfigCGO::renderModes() {
    // Built on the first call and kept, so the returned reference stays valid. The 4 must equal
    // the length of both arrays.
    static const LuaEnumTable table{renderModeNames, renderModeValues, 4};
    return table;
}

const LuaEnumTable& ParticleSystemConfigCGO::blendModes() {
    static const LuaEnumTable table{blendModeNames, blendModeValues, 3};
    return table;
}

const LuaEnumTable& ParticleSystemConfigCGO::projectionModes() {
    static const LuaEnumTable table{projectionModeNames, projectionModeValues, 3};
    return table;
}

// The numbers here repeat the defaults passed in read, so change both together. Flags, modes and
// vectors have no default in read: for those, these initial values are the only ones, such as a
// scale of 1 on every axis.
ParticleSystemConfigCGO::ParticleSystemConfigCGO()
    : numParticles(100), throttle(0.016f), minLifetime(1.0f), maxLifetime(2.0f), minStartSpeed(0.03f),
      maxStartSpeed(0.03f), minStartSize(1.0f), maxStartSize(1.0f), minStartSpin(0.0f), maxStartSpin(0.0f),
      minAngle(0.0f), maxAngle(1.0471976f), loop(true), worldCoords(true), updateLocalAxis(false),
      randomStartAxis(false), gravityForce(0.05f), gravityEnabled(true), floorBounce(0.5f), floorEnabled(false),
      renderMode(eng::ParticleRenderMode::Billboard), blendMode(eng::ParticleBlendMode::Additive),
      projectionMode(eng::ParticleProjectionMode::None), originOffset(0.0f), rotation(0.0f), scale(1.0f),
      boundCenter(0.0f), boundExtent(0.0f), textureBlending(false), isLit(false), sortHint(0), animationCycles(1),
      animationFrames(1), randomTextureIndex(false), texWidth(1.0f), texHeight(1.0f) {}

ParticleSystemConfigCGO::~ParticleSystemConfigCGO() {}

void ParticleSystemConfigCGO::read(LuaInputCapsule& capsule) {
    LuaState& state = capsule.getState();
    capsule.readInt("numParticles", numParticles, 100);
    capsule.readFloat("throttle", throttle, 0.016f);
    capsule.readFloat("minLifetime", minLifetime, 1.0f);
    capsule.readFloat("maxLifetime", maxLifetime, 2.0f);
    capsule.readFloat("minStartSpeed", minStartSpeed, 0.03f);
    capsule.readFloat("maxStartSpeed", maxStartSpeed, 0.03f);
    capsule.readFloat("minStartSize", minStartSize, 1.0f);
    capsule.readFloat("maxStartSize", maxStartSize, 1.0f);
    capsule.readFloat("minStartSpin", minStartSpin, 0.0f);
    capsule.readFloat("maxStartSpin", maxStartSpin, 0.0f);
    capsule.readFloat("minAngle", minAngle, 0.0f);
    capsule.readFloat("maxAngle", maxAngle, 1.0471976f);
    capsule.readBool("loop", loop);
    capsule.readFloat("gravityForce", gravityForce, 0.05f);
    capsule.readBool("gravityEnabled", gravityEnabled);
    capsule.readFloat("floorBounce", floorBounce, 0.5f);
    capsule.readBool("floorEnabled", floorEnabled);
    // An unknown mode name throws here, which leaves everything read further down, including the
    // ramp and the animation, as it was.
    capsule.readEnum("renderMode", renderMode, renderModes());
    capsule.readEnum("blendMode", blendMode, blendModes());
    capsule.readEnum("projectionMode", projectionMode, projectionModes());
    capsule.readBool("worldCoords", worldCoords);
    capsule.readBool("updateLocalAxis", updateLocalAxis);
    capsule.readBool("randomStartAxis", randomStartAxis);
    state.getVec3("originOffset", originOffset);
    state.getVec3("rotation", rotation);
    state.getVec3("scale", scale);

    // May leave the emitter null without an error; that only shows when a system is created.
    state.getEmitter(emitter);
    capsule.readNested("flowControl", flow);

    capsule.readList("ramp", rampEntries);
    // A new ramp for each read, so reading again doesn't append to one that existing systems hold.
    ramp = new eng::ParticleRamp();
    for (const ParticleConfigRampPtr& entry : rampEntries) ramp->entries.push_back(entry->getEntry());
    // Both calls work on the whole list of entries, so they must follow the loop; an entry added
    // later would miss them.
    ramp->validate();
    ramp->compile();

    capsule.readList("animation", animationEntries);
    // Built like the ramp, from handles to the entries' own engine objects, but without a compile
    // step.
    animation = new eng::ParticleAnimation();
    for (const ParticleConfigAnimationPtr& entry : animationEntries) animation->entries.push_back(entry->getEntry());
    animation->validate();

    capsule.readBool("textureBlending", textureBlending);
    capsule.readBool("isLit", isLit);
    capsule.readInt("sortHint", sortHint, 0);
    capsule.readInt("animationCycles", animationCycles, 1);
    capsule.readInt("animationFrames", animationFrames, 1);
    capsule.readBool("randomTextureIndex", randomTextureIndex);
    capsule.readFloat("texWidth", texWidth, 1.0f);
    capsule.readFloat("texHeight", texHeight, 1.0f);
    state.getVec3("boundCenter", boundCenter);
    state.getVec3("boundExtent", boundExtent);
}

eng::Handle<eng::ParticleSystem> ParticleSystemConfigCGO::createParticleSystem(
    eng::ParticleSystemManager* manager, const eng::Handle<SceneSpatial>& owner) const {
    // The controller holds the cycle and release settings of one system, so it is made anew on
    // each call and not kept in the definition.
    eng::Handle<eng::ParticleController> controller(new eng::ParticleController());
    controller->cycle = loop ? eng::ParticleController::Loop : eng::ParticleController::Once;
    // The flow handle is filled by read; a definition that was never read has none to dereference
    // here.
    controller->flowEnabled = flow->enabled;
    controller->setReleaseRate(flow->releaseRate);
    controller->releaseVariance = flow->releaseVariance;

    // A null emitter configuration throws at this point, before the system exists, and the handle
    // releases the controller.
    eng::Handle<eng::ParticleEmitter> particleEmitter = emitter->createEmitter(owner);
    // The arguments are positional and mostly floats and bools, so a swapped pair would compile
    // unnoticed. The literal 0.0f between gravityEnabled and floorBounce is fixed: no key of the
    // definition sets it.
    eng::Handle<eng::ParticleSystem> system(new eng::ParticleSystem(
        manager, "Particle System", numParticles, throttle, particleEmitter, renderMode, blendMode, projectionMode,
        sortHint, ramp, animation, worldCoords, updateLocalAxis, randomStartAxis, minStartSpeed, maxStartSpeed,
        minStartSize, maxStartSize, minStartSpin, maxStartSpin, minLifetime, maxLifetime, minAngle, maxAngle,
        gravityForce, gravityEnabled, 0.0f, floorBounce, floorEnabled, textureBlending, isLit, animationFrames,
        animationCycles, randomTextureIndex, texWidth, texHeight, originOffset, controller));

    // The system takes a quaternion, so the three angles go through a rotation matrix first;
    // angles of 0 give no rotation.
    system->setRotation(eng::Quaternion::fromRotationMatrix(eng::Matrix3::fromAngles(rotation.x, rotation.y, rotation.z)));
    system->setScale(scale);
    // One non-zero component is enough to set a fixed bound: an extent of (0, 2, 0) does. With all
    // three at 0, boundCenter is ignored too.
    if (boundExtent.x != 0.0f || boundExtent.y != 0.0f || boundExtent.z != 0.0f)
        system->setModelBound(eng::Handle<eng::BoundingBox>(new eng::BoundingBox(boundCenter, boundExtent)));
    return system;
}

} // namespace GameClient
