/*
 * Grows or shrinks an existing node in place: no node of its own is made, and the scale is written
 * straight to the target's spatial. Deploying the controller resets its clock, registers it for
 * timed updates and runs a first update; each later update blends the chosen axes and passes the
 * resulting scale on to particle systems below the target. scaleProgress supplies the blend factor
 * here and for the scale-between effect.
 */
#include "cgo/fx/ScaleCGO.h"

#include "cgo/fx/FXKindSupport.h"
#include "fx/FXControllerManager.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Exception>
#include <eng/Node>
#include <eng/ParticleEmitter>
#include <eng/ParticleSystem>

#include <glm/geometric.hpp>

#include <algorithm>

namespace GameClient {

namespace {

CGOFactory<ScaleCGO> scaleFactory("cgo/fx/scale");

const FXFieldTable<ScaleCGO>& scaleFields() {
    static const FXFieldTable<ScaleCGO> table = FXFieldTable<ScaleCGO>()
                                                    .add("startScale", &ScaleCGO::startScale)
                                                    .add("matureScale", &ScaleCGO::matureScale)
                                                    .add("matureScaleMax", &ScaleCGO::matureScaleMax)
                                                    .add("startTime", &ScaleCGO::startTime)
                                                    .add("matureTime", &ScaleCGO::matureTime)
                                                    .add("axes", &ScaleCGO::axes, ScaleCGO::axesNames());
    return table;
}

// Particle systems grow with the node they hang in, except those that emit from a mesh (the
// mesh is scaled already).
void scaleParticleSystems(eng::Spatial& spatial, const glm::vec3& scale) {
    // The same scale is set at every depth; it is not multiplied on the way down.
    if (eng::ParticleSystem* particles = dynamic_cast<eng::ParticleSystem*>(&spatial)) {
        if (!particles->emitter || particles->emitter->getType() != eng::EmitterType::Mesh) particles->setScale(scale);
    }
    if (eng::Node* node = spatial.asNode()) {
        for (const eng::Handle<eng::Spatial>& child : node->getChildren())
            if (child) scaleParticleSystems(*child, scale);
    }
}

class ScaleController : public FXKindController<FXController> {
public:
    // The single start number is spread over all three axes. The mature scale is chosen once here,
    // so a random draw stays the same for the controller's whole life.
    ScaleController(const eng::Handle<LevelScene>& scene, const eng::Handle<ScaleCGO>& definition,
                    const eng::Handle<SceneSpatial>& target)
        : FXKindController<FXController>(scene, definition->name, WithdrawType::createTime(definition->matureTime)),
          target(target), definition(definition), elapsed(0.0f), start(definition->startScale),
          mature(chooseMature(*definition)) {}

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    void deployCallback() override {
        elapsed = 0.0f;
        // The update that follows runs with a dt of 0, so a change with a start time of 0 shows
        // its first scale at deploy.
        if (getManager()) getManager()->addTimed(this);
        update(0.0f);
    }

    FXUpdateResult updateTime(float dt) override {
        FXUpdateResult result;
        // An update in which the time to live ends returns here and leaves the scale as the
        // previous one set it.
        if (timeToLiveEnded(dt, result)) return result;
        update(dt);
        return FXUpdateResult::Keep;
    }

private:
    // With scale 2 and maximum 0 the result is 2; with 2 and 3, a draw of 0.25 gives 2.25; with 2
    // and 1 it is 1. A scale of 0 or less with a maximum of 3 gives 3, without a draw.
    static float chooseMature(const ScaleCGO& definition) {
        if (!(definition.matureScaleMax > 0.0f)) return definition.matureScale;
        if (definition.matureScale > 0.0f && definition.matureScaleMax > definition.matureScale) {
            return static_cast<float>(FXRandom::unit64() * (definition.matureScaleMax - definition.matureScale) +
                                      definition.matureScale);
        }
        return definition.matureScaleMax;
    }

    void update(float dt) {
        elapsed += dt;
        if (elapsed < definition->startTime) return;
        eng::Spatial& spatial = *target->getSpatial();
        // The target's scale is read at the first update past the start time, not at deploy, so
        // changes made during the wait are taken in. Only x is tested: once a scale with x of 0 or
        // more is captured, it is not read again.
        if (start.x < 0.0f) start = spatial.getScale();
        const float f = scaleProgress(elapsed, definition->startTime, definition->matureTime);
        // A linear blend: from 1 to 3 at f 0.25 this is 1 - 0.25 + 0.75 = 1.5.
        const glm::vec3 grown = start - start * f + glm::vec3(mature * f);
        // Starts from the current scale, so axes that are not chosen keep whatever value the
        // target has now.
        glm::vec3 scale = spatial.getScale();
        if (ScaleCGO::changesX(definition->axes)) scale.x = grown.x;
        if (ScaleCGO::changesY(definition->axes)) scale.y = grown.y;
        if (ScaleCGO::changesZ(definition->axes)) scale.z = grown.z;
        spatial.setScale(scale);
        // A scale of practically zero is not handed to the particle systems; they keep the last
        // one they were given. The walk starts at the children because the target itself was
        // scaled just above.
        if (glm::dot(scale, scale) > 2.220446e-16f) {
            if (eng::Node* node = spatial.asNode()) {
                for (const eng::Handle<eng::Spatial>& child : node->getChildren())
                    if (child) scaleParticleSystems(*child, scale);
            }
        }
    }

    eng::Handle<SceneSpatial> target;
    eng::Handle<ScaleCGO> definition;
    float elapsed;
    glm::vec3 start;
    float mature;
};

} // namespace

float scaleProgress(float elapsed, float startTime, float matureTime) {
    // Comes first, so a mature time of 0 gives 1 even before the start time.
    if (!(matureTime > 0.0f)) return 1.0f;
    // A mature time not after the start is reached as the change starts (and divides by nothing).
    if (!(matureTime > startTime)) return elapsed >= startTime ? 1.0f : 0.0f;
    // From 1 to 3 seconds, an elapsed 2 gives 0.5 and an elapsed 5 is held at 1. Both controllers
    // return before the start time, so the lower bound matters only to a caller that does not.
    return std::min(std::max((elapsed - startTime) / (matureTime - startTime), 0.0f), 1.0f);
}

const LuaEnumTable& ScaleCGO::axesNames() {
    // Names and values pair up by position, the values must match the numbers of Axes, and the
    // table's count must match both arrays.
    static const char* const names[] = {"X", "Y", "Z", "XY", "XZ", "YZ", "XYZ"};
    static const int values[] = {0, 1, 2, 3, 4, 5, 6};
    static const LuaEnumTable table = {names, values, 7};
    return table;
}

void ScaleCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    scaleFields().read(capsule, *this);
}

eng::Handle<FXController> ScaleCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                              const eng::Handle<SceneSpatial>& node, const AttachmentType&,
                                              const eng::Handle<FXContext>&) {
    if (!node) throw eng::NullHandleException(__FILE__, __LINE__);
    // The node passed in is itself the target; the attachment and the context play no part.
    return eng::Handle<FXController>(new ScaleController(levelScene, eng::Handle<ScaleCGO>(this), node));
}

} // namespace GameClient
