// Where a configured particle system emits: one of six shapes, chosen by name in the definition's
// "emitter" table ({ Sphere = { radius = 2 } }). Each shape reads its own keys and makes a new
// engine emitter for every particle system built from the definition; the shapes register their
// factories by name before main, and the registry is only read afterwards.
#ifndef GAMECLIENT_CGO_PARTICLECONFIGEMITTER_H
#define GAMECLIENT_CGO_PARTICLECONFIGEMITTER_H

#include "lua/LuaNamedKinds.h"
#include "lua/LuaReadable.h"

#include <eng/EngMath>
#include <eng/Handle>

#include <string>

namespace eng {
class ParticleEmitter;
}

namespace GameClient {

class SceneSpatial;

class ParticleConfigEmitter : public LuaReadable {
public:
    // A new engine emitter of the shape. `owner` is the scene node the effect is built for; only
    // the mesh shape reads it.
    virtual eng::Handle<eng::ParticleEmitter> createEmitter(const eng::Handle<SceneSpatial>& owner) const = 0;
};
typedef eng::Handle<ParticleConfigEmitter> ParticleConfigEmitterPtr;

// "Box": "length", "width", "height" (each 1).
class ParticleConfigBox : public ParticleConfigEmitter {
public:
    eng::Handle<eng::ParticleEmitter> createEmitter(const eng::Handle<SceneSpatial>& owner) const override;
    void read(LuaInputCapsule& capsule) override;
    float length = 1.0f;
    float width = 1.0f;
    float height = 1.0f;
};

// "Rectangle": the corner "pointA" and the edges towards "pointB" and "pointC" (each the origin).
class ParticleConfigRectangle : public ParticleConfigEmitter {
public:
    eng::Handle<eng::ParticleEmitter> createEmitter(const eng::Handle<SceneSpatial>& owner) const override;
    void read(LuaInputCapsule& capsule) override;
    glm::vec3 pointA = glm::vec3(0.0f);
    glm::vec3 pointB = glm::vec3(0.0f);
    glm::vec3 pointC = glm::vec3(0.0f);
};

// "Ring": "innerRadius" 0, "outerRadius" 1, "relativeDirection" true.
class ParticleConfigRing : public ParticleConfigEmitter {
public:
    eng::Handle<eng::ParticleEmitter> createEmitter(const eng::Handle<SceneSpatial>& owner) const override;
    void read(LuaInputCapsule& capsule) override;
    float innerRadius = 0.0f;
    float outerRadius = 1.0f;
    bool relativeDirection = true;
};

// "Sphere": "radius" 1, "relativeDirection" true, "emitFromHemisphere" and "emitFromShell" false.
class ParticleConfigSphere : public ParticleConfigEmitter {
public:
    eng::Handle<eng::ParticleEmitter> createEmitter(const eng::Handle<SceneSpatial>& owner) const override;
    void read(LuaInputCapsule& capsule) override;
    float radius = 1.0f;
    bool relativeDirection = true;
    bool emitFromHemisphere = false;
    bool emitFromShell = false;
};

// "Point": no keys.
class ParticleConfigPoint : public ParticleConfigEmitter {
public:
    eng::Handle<eng::ParticleEmitter> createEmitter(const eng::Handle<SceneSpatial>& owner) const override;
};

// "Mesh": the owner's mesh named "meshName" (else its first mesh), its vertices only when
// "onlyVertices" is true. A model without any mesh emits from a point, with a warning.
class ParticleConfigMesh : public ParticleConfigEmitter {
public:
    // A null owner throws eng::NullHandleException.
    eng::Handle<eng::ParticleEmitter> createEmitter(const eng::Handle<SceneSpatial>& owner) const override;
    void read(LuaInputCapsule& capsule) override;
    bool onlyVertices = false;
    std::string meshName;
};

// A shape's factory: a new configuration with the shape's defaults.
class AbstractPCEFactory {
public:
    virtual ~AbstractPCEFactory() {}
    virtual ParticleConfigEmitterPtr create() const = 0;
};

// The static factory of one shape, registered under its name when it is made.
template <class T>
class PCEFactory : public AbstractPCEFactory {
public:
    explicit PCEFactory(const std::string& shape) {
        NamedKindRegistry<ParticleConfigEmitter>::instance().add(shape, [this] { return create(); });
    }
    ParticleConfigEmitterPtr create() const override { return ParticleConfigEmitterPtr(new T()); }
};

} // namespace GameClient

#endif
