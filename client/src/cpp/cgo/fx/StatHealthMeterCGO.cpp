/*
 * Shows health as a row of quads whose alpha and colour follow an entity's health reports. Loading
 * resolves each source entry to a definition, and deploying the controller builds the quads on the
 * entity and collects their scene nodes and meshes. While deployed, the controller is registered
 * as a health listener; each relevant statChanged runs the static meter function and applies its
 * fills to the nodes and its colour to the meshes.
 */
#include "cgo/fx/StatHealthMeterCGO.h"

#include "cgo/fx/MeshColour.h"
#include "cgo/fx/QuadCGO.h"
#include "fx/FXContext.h"
#include "fx/FXController.h"
#include "fx/SpatialFXController.h"
#include "lua/LuaInputCapsule.h"
#include "resource/ResourceLoaderBucket.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/StatListener.h"

#include <eng/Logger>
#include <eng/Mesh>

#include <algorithm>

namespace GameClient {

namespace {

eng::Logger statHealthMeterCGOLogger("com.corvane.client.cgo.fx.StatHealthMeterCGO", __FILE__);

CGOFactory<StatHealthMeterCGO> statHealthMeterFactory("cgo/fx/statHealthMeter");

const eng::ColorRGBA RED(1.0f, 0.0f, 0.0f, 1.0f);
const eng::ColorRGBA YELLOW(1.0f, 1.0f, 0.0f, 1.0f);
const eng::ColorRGBA GREEN(0.0f, 1.0f, 0.0f, 1.0f);

float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

// Linear blend of all four channels: t = 0 gives from, t = 1 gives to. It does not clamp t, so
// callers pass it through clamp01 first.
eng::ColorRGBA mix(const eng::ColorRGBA& from, const eng::ColorRGBA& to, float t) {
    return eng::ColorRGBA(from.r * (1.0f - t) + to.r * t, from.g * (1.0f - t) + to.g * t,
                          from.b * (1.0f - t) + to.b * t, from.a * (1.0f - t) + to.a * t);
}

class StatScaleFXController : public FXController, public StatListener {
public:
    // The withdraw type is fixed to external here, whatever the definition's own withdrawType
    // holds.
    StatScaleFXController(const eng::Handle<LevelScene>& scene, const eng::Handle<StatHealthMeterCGO>& definition,
                          const eng::Handle<EntityNode>& entity)
        : FXController(scene, definition->name, WithdrawType::external()), definition(definition), entity(entity),
          maximum(0.0f), current(0.0f) {}

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    // Counterpart of the registration in deployCallback; without it the entity would go on
    // reporting to a withdrawn meter.
    void withdrawCallback() override { entity->removeHealthListener(StatListenerPtr(this)); }

    void deployCallback() override {
        entity->addHealthListener(StatListenerPtr(this));
        // A deploy after a withdraw builds its segments anew; the old ones have been withdrawn.
        for (const eng::Handle<FXController>& old : built)
            if (!old->isDestroyed()) old->destroy();
        // The three lists are filled together below and must be emptied together, or later reports
        // would still be applied to nodes and meshes of the previous deploy.
        built.clear();
        segments.clear();
        meshes.clear();
        const std::vector<eng::Handle<CGO> >& effects = definition->effects;
        for (const eng::Handle<CGO>& effect : effects) {
            const QuadCGOPtr quad = eng::dynamicHandleCast<QuadCGO>(effect);
            if (!quad) {
                ENG_LOG_ERROR(statHealthMeterCGOLogger, "HEALTH METER currently only uses quads.");
                continue;
            }
            // The quad is placed by its own attachment override, not by the attachment given to
            // the meter, and it gets an empty context.
            const eng::Handle<FXController> child =
                quad->buildImpl(entity->getLevelScene(), entity, quad->attachmentTypeOverride, eng::Handle<FXContext>());
            const eng::Handle<SpatialFXController> segment = eng::dynamicHandleCast<SpatialFXController>(child);
            // Only a spatial controller has a node to fade and meshes to colour; any other result,
            // including an empty one, is passed over.
            if (!segment) continue;
            addChild(child, true);
            built.push_back(child);
            for (const eng::Handle<eng::Mesh>& mesh : gatherMeshes(segment->getNode()->getSpatial())) {
                // Segments start out green; the colour computed from the health replaces this at
                // the next relevant statChanged.
                setMeshColour(*mesh, GREEN);
                meshes.push_back(mesh);
            }
            segments.push_back(segment->getNode());
        }
    }

    void statsChanged(float maxHealth, float health, float, float) override {
        // Both values are stored because statChanged delivers only one at a time and needs the
        // other to work out the meter.
        maximum = maxHealth;
        current = health;
    }

    void statChanged(int32_t kind, float value) override {
        if (kind == StatListener::MAX_HEALTH)
            maximum = value;
        else if (kind == StatListener::HEALTH)
            current = value;
        else
            return;
        std::vector<float> fills;
        eng::ColorRGBA colour;
        // The fills are counted by the entries of source, so each segment's share of the maximum
        // depends on the configured list.
        StatHealthMeterCGO::meter(maximum, current, definition->source.size(), fills, colour);
        // Each fill is used as the alpha of its node, so a segment at 0.5 is half transparent and
        // one at 0 is invisible.
        for (size_t k = 0; k < segments.size(); ++k) segments[k]->applyAlpha(k < fills.size() ? fills[k] : 0.0f);
        for (const eng::Handle<eng::Mesh>& mesh : meshes) setMeshColour(*mesh, colour);
    }

private:
    eng::Handle<StatHealthMeterCGO> definition;
    // Kept until the controller goes, so that it can be deployed again.
    eng::Handle<EntityNode> entity;
    float maximum;
    float current;
    std::vector<eng::Handle<FXController> > built;
    std::vector<eng::Handle<SceneSpatial> > segments;
    std::vector<eng::Handle<eng::Mesh> > meshes;
};

} // namespace

void StatHealthMeterEffect::read(LuaInputCapsule& capsule) { capsule.readString("effect", effect); }

void StatHealthMeterCGO::read(LuaInputCapsule& capsule) {
    FXNodeCGO::read(capsule);
    capsule.readList("source", source);
}

void StatHealthMeterCGO::loadDependencies(ResourceLoaderBucket* bucket) {
    FXNodeCGO::loadDependencies(bucket);
    // Cleared first so that loading again does not append a second set.
    effects.clear();
    // An entry without a name still adds an empty handle, which keeps effects in step with source.
    for (const StatHealthMeterEffect& entry : source)
        effects.push_back(entry.effect.empty() ? eng::Handle<CGO>() : bucket->loadCGOBase(entry.effect));
}

void StatHealthMeterCGO::meter(float maximum, float current, size_t segments, std::vector<float>& fills,
                               eng::ColorRGBA& colour) {
    fills.assign(segments, 0.0f);
    colour = RED;
    // Written as a negated comparison so that a NaN maximum is turned away along with zero and
    // negative ones. Both divisions below rely on this check.
    if (segments == 0 || !(maximum > 0.0f)) return;
    const float s = maximum / static_cast<float>(segments);
    // Segment k covers the health from k * s to (k + 1) * s. With a maximum of 300, three segments
    // and a health of 250, s is 100 and the fills are 1, 1 and 0.5. Clamping keeps segments below
    // the health full and those above it empty, also when the health exceeds the maximum or is
    // negative.
    for (size_t k = 0; k < segments; ++k) fills[k] = clamp01((current - static_cast<float>(k) * s) / s);
    const float fraction = current / maximum;
    // Continuing with 250 of 300, the fraction is 0.83 and the blend (250 - 200) / 100 = 0.5,
    // halfway from yellow to green. At 150 the next branch gives 0.5 between red and yellow, which
    // is orange. At 199 the fraction already passes 0.66 while the blend is still slightly
    // negative, and the clamp holds it at yellow. A fraction of 0.33 or less keeps the red set
    // above.
    if (fraction > 0.66f)
        colour = mix(YELLOW, GREEN, clamp01((current - 2.0f * s) / s));
    else if (fraction > 0.33f)
        colour = mix(RED, YELLOW, clamp01((current - s) / s));
}

eng::Handle<FXController> StatHealthMeterCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                        const eng::Handle<SceneSpatial>& node, const AttachmentType&,
                                                        const eng::Handle<FXContext>&) {
    // Checked before the controller exists: a controller registers with the level's manager as it is
    // made, and one that failed half-way must not stay registered.
    const eng::Handle<EntityNode> entity = eng::dynamicHandleCast<EntityNode>(node);
    // The controller adds and removes its listener on the entity without checking it, so a node of
    // another kind has to be refused here.
    if (!entity) throw BuilderFailure(__FILE__, __LINE__, std::string());
    return eng::Handle<FXController>(
        new StatScaleFXController(levelScene, eng::Handle<StatHealthMeterCGO>(this), entity));
}

} // namespace GameClient
