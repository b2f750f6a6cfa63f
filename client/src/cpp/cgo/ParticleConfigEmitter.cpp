/*
 * Turns the "emitter" table of a particle definition into a shape object, and that object into
 * engine emitters. The static factories put each shape's name in the registry; getEmitter looks
 * the name up there and has the new shape read its own keys. Later createEmitter copies those
 * settings into a fresh engine emitter, so one configuration can serve many particle systems. The
 * mesh shape alone depends on the node the effect is built for.
 */
#include "cgo/ParticleConfigEmitter.h"

// The scene headers hold handles of each other's classes: the complete types go with them.
#include "cgo/AbstractModelCGO.h"
#include "scene/node/EntityNode.h"
#include "scene/node/SceneSpatial.h"
#include "fx/AnimationFXController.h"
#include "scene/node/controllers/AnimationController.h"

#include "lua/LuaInputCapsule.h"
#include "lua/LuaState.h"
#include "util/SpatialUtil.h"

#include <eng/Logger>
#include <eng/Mesh>
#include <eng/ParticleEmitter>
#include <eng/Spatial>

namespace GameClient {

namespace {

eng::Logger particleConfigEmitterLogger("com.corvane.client.cgo.ParticleConfigEmitter", __FILE__);

// The shapes register before main.
PCEFactory<ParticleConfigBox> boxFactory("Box");
// Each factory registers a lambda that captures its own address, so these objects must live as
// long as the registry is used; a local one would leave it calling a destroyed object.
PCEFactory<ParticleConfigRectangle> rectangleFactory("Rectangle");
PCEFactory<ParticleConfigRing> ringFactory("Ring");
PCEFactory<ParticleConfigSphere> sphereFactory("Sphere");
PCEFactory<ParticleConfigPoint> pointFactory("Point");
PCEFactory<ParticleConfigMesh> meshFactory("Mesh");

} // namespace

eng::Handle<eng::ParticleEmitter> ParticleConfigBox::createEmitter(const eng::Handle<SceneSpatial>&) const {
    return eng::Handle<eng::ParticleEmitter>(new eng::BoxEmitter(length, width, height));
}

void ParticleConfigBox::read(LuaInputCapsule& capsule) {
    capsule.readFloat("length", length, 1.0f);
    capsule.readFloat("width", width, 1.0f);
    capsule.readFloat("height", height, 1.0f);
}

eng::Handle<eng::ParticleEmitter> ParticleConfigRectangle::createEmitter(const eng::Handle<SceneSpatial>&) const {
    return eng::Handle<eng::ParticleEmitter>(new eng::RectangleEmitter(pointA, pointB, pointC));
}

void ParticleConfigRectangle::read(LuaInputCapsule& capsule) {
    LuaState& state = capsule.getState();
    // The three points are read without defaults, so a missing one stays at the origin set in the
    // class.
    state.getVec3("pointA", pointA);
    state.getVec3("pointB", pointB);
    state.getVec3("pointC", pointC);
}

eng::Handle<eng::ParticleEmitter> ParticleConfigRing::createEmitter(const eng::Handle<SceneSpatial>&) const {
    return eng::Handle<eng::ParticleEmitter>(new eng::RingEmitter(innerRadius, outerRadius, relativeDirection));
}

void ParticleConfigRing::read(LuaInputCapsule& capsule) {
    capsule.readFloat("innerRadius", innerRadius, 0.0f);
    capsule.readFloat("outerRadius", outerRadius, 1.0f);
    capsule.readBool("relativeDirection", relativeDirection);
}

eng::Handle<eng::ParticleEmitter> ParticleConfigSphere::createEmitter(const eng::Handle<SceneSpatial>&) const {
    // The engine takes shell, hemisphere and direction in this order, which is not the order of
    // the fields. All three are bools, so a swap would still compile.
    return eng::Handle<eng::ParticleEmitter>(
        new eng::SphereEmitter(radius, emitFromShell, emitFromHemisphere, relativeDirection));
}

void ParticleConfigSphere::read(LuaInputCapsule& capsule) {
    capsule.readFloat("radius", radius, 1.0f);
    capsule.readBool("relativeDirection", relativeDirection);
    capsule.readBool("emitFromHemisphere", emitFromHemisphere);
    capsule.readBool("emitFromShell", emitFromShell);
}

eng::Handle<eng::ParticleEmitter> ParticleConfigPoint::createEmitter(const eng::Handle<SceneSpatial>&) const {
    return eng::Handle<eng::ParticleEmitter>(new eng::PointEmitter());
}

eng::Handle<eng::ParticleEmitter> ParticleConfigMesh::createEmitter(const eng::Handle<SceneSpatial>& owner) const {
    // The named mesh, else the first one, as requireMesh finds it, without its exception.
    eng::Spatial* model = owner->getSpatial().get();
    eng::Mesh* mesh = model ? SpatialUtil::findMesh(model, meshName) : nullptr;
    // The fallback runs only with a model: a misspelt "meshName" on a model with two meshes emits
    // from the first one found.
    if (!mesh && model) mesh = SpatialUtil::findFirstMesh(model);
    // Reached with null both when the owner has no model and when the model holds no mesh; the
    // effect is still built, from a point.
    if (!mesh) {
        ENG_LOG_WARN(particleConfigEmitterLogger,
                     "No mesh named \"%s\" (or other suitable mesh) found for mesh emitter, using point emitter.",
                     meshName);
        return eng::Handle<eng::ParticleEmitter>(new eng::PointEmitter());
    }
    // The mesh belongs to the model; wrapping its raw pointer in a new handle relies on the
    // reference count being kept in the object itself.
    return eng::Handle<eng::ParticleEmitter>(new eng::MeshEmitter(eng::Handle<eng::Mesh>(mesh), onlyVertices));
}

void ParticleConfigMesh::read(LuaInputCapsule& capsule) {
    capsule.readBool("onlyVertices", onlyVertices);
    capsule.readString("meshName", meshName);
}

// Defined here, with the shapes it makes, so that the definition reader needs no definitions.
bool LuaState::getEmitter(eng::Handle<ParticleConfigEmitter>& out) {
    // For { Sphere = { radius = 2 } } the registry makes a ParticleConfigSphere whose read sets
    // radius to 2 and leaves its flags at their defaults. Lenient lets a missing or malformed
    // table pass, leaving no emitter, while an unknown shape name still throws.
    return readNamedKind(*this, "emitter", out, NamedKindShape::Lenient, "unknown particle emitter shape");
}

} // namespace GameClient
