/*
 * Builds and runs particle effects from Lua definitions. Both definition kinds fill a
 * ParticleBuild and pass it to buildParticles, which creates engine systems from the layers,
 * rejects a withdraw type that does not fit their looping, and gives the controller a list pairing
 * the systems with their configurations. The controller goes back to that list to start the flow
 * and to work out how long the particles live. Withdrawal is a wait rather than a removal:
 * emission is cut, and the node is taken out once the longest particle life has run down.
 */
#include "cgo/fx/ParticleSystemCGO.h"

#include "cgo/FXNodeController.h"
#include "cgo/fx/FXKindSupport.h"
#include "fx/FXControllerManager.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/GridNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/Tile.h"
#include "util/SpatialUtil.h"

#include <eng/EngTransform>
#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>
#include <eng/Mesh>
#include <eng/ParticleController>
#include <eng/ParticleSystem>
#include <eng/RenderSettings>

#include <algorithm>
#include <sstream>
#include <utility>
#include <vector>

namespace GameClient {

namespace {

eng::Logger particleSystemCGOLogger("com.corvane.client.cgo.fx.ParticleSystemCGO", __FILE__);

CGOFactory<ParticleSystemCGO> particleFactory("cgo/fx/particle");
CGOFactory<ParticleSystemNodeCGO> particleNodeFactory("cgo/fx/particlenode");

// Render bucket 4: transparent, drawn after the ordinary transparent bucket, depth tested without
// depth writes. No "depthStyle" name selects it.
const int32_t PARTICLE_DEPTH_CODE = 4;

// Keeps the configuration beside the system because flow, looping and lifetime are read from it
// again when the effect is shown or withdrawn.
typedef std::vector<std::pair<eng::Handle<eng::ParticleSystem>, ParticleSystemConfigCGOPtr> > SystemList;

// The layer's material on the particle mesh.
class LayerMeshSetup : public eng::MeshVisitor {
public:
    explicit LayerMeshSetup(const MaterialCGOPtr& material) : m_material(material) {}
    void visitMesh(eng::Mesh* mesh) override {
        // Without a layer material the mesh keeps what it has.
        if (!m_material) return;
        const eng::Handle<eng::Mesh> handle(mesh);
        // An existing material is changed in place; only a mesh without one has the layer's
        // material applied to the mesh itself.
        if (mesh->getMaterial())
            m_material->applyToMaterial(mesh->getMaterial());
        else
            m_material->applyToMesh(handle);
        // The particle mesh keeps its client-side arrays (it rewrites them every frame): the
        // engine discards them only when asked to, which nothing here does.
    }

private:
    MaterialCGOPtr m_material;
};

// Starts the flow when attached, stops emission when withdrawn and keeps the node in the scene
// until the particles in flight have lived out their life.
class ParticleSystemController : public FXKindController<FXNodeController> {
public:
    ParticleSystemController(const eng::Handle<LevelScene>& levelScene, const std::string& name,
                             const eng::Handle<SceneSpatial>& node, const eng::Handle<SceneSpatial>& parent,
                             const AttachmentType& attachment, const FXNodeCGOPtr& definition,
                             const eng::Handle<FXContext>& context, const SystemList& systems, float fadeOutTime)
        : FXKindController<FXNodeController>(name, node, parent, attachment, definition, context), m_levelScene(levelScene),
          m_systems(systems), m_particleDefinition(definition), m_fadeOutTime(fadeOutTime) {
        // The node lingers for the longest life of its particles, which this build raised the
        // fade-out time to (the shared definition keeps its own).
        m_node->remainingTimeFloor = m_fadeOutTime;
        ENG_LOG_DEBUG(particleSystemCGOLogger, "ParticleSystemController: %s", name);
    }

    // For a particle node this is the node's own definition, not the particle definition whose
    // layers it shows.
    eng::Handle<FXCGO> getCGO() const override { return m_particleDefinition; }

    // The longest particle life, in seconds.
    float getRemainingTime() const override {
        // Lifetimes are in milliseconds: layers of 800 and 2500 give 2.5 seconds. An empty list
        // gives 0, with which detachImpl starts no countdown.
        float remaining = 0.0f;
        for (const auto& system : m_systems) remaining = std::max(remaining, system.second->maxLifetime / 1000.0f);
        return remaining;
    }

    // Serves two clocks. The time to live is checked first and can end the effect by itself; the
    // detach countdown runs only after a withdrawal, and a negative value means it is not running.
    // With 0.5 s left and steps of 0.2 s it goes to 0.3, 0.1 and then below zero, where the node
    // is detached unless a time to live is still positive.
    FXUpdateResult updateTime(float dt) override {
        FXUpdateResult result;
        if (timeToLiveEnded(dt, result)) return result;
        if (m_detachCountdown < 0.0f) return FXUpdateResult::Keep;
        m_detachCountdown -= dt;
        if (m_detachCountdown > 0.0f || getTimeToLive() > 0.0f) return FXUpdateResult::Keep;
        // Names the base class on purpose: this class's own detachImpl would set the countdown
        // again and the node would stay.
        SpatialFXController::detachImpl(false);
        return FXUpdateResult::Stop;
    }

    void print(std::ostream& os) const override {
        FXController::print(os);
        for (const auto& system : m_systems) os << ' ' << system.first->getName() << ' ';
    }

    float getFadeOutTime() const { return m_fadeOutTime; }
    float getDetachCountdown() const { return m_detachCountdown; }

protected:
    // Shows the node, then sets the systems up from their configurations again, which undoes the
    // zero rate and single cycle that an earlier withdrawal left on them.
    bool attachAndShowImpl() override {
        if (!SpatialFXController::attachAndShowImpl()) return false;
        // Cancels a countdown left from an earlier withdrawal; otherwise updateTime could detach
        // the effect while it is being shown again.
        m_detachCountdown = -1.0f;
        for (const auto& entry : m_systems) {
            const ParticleSystemConfigCGO& config = *entry.second;
            eng::ParticleController& controller = *entry.first->getController();
            controller.setReleaseRate(config.flow ? config.flow->releaseRate : 0);
            controller.flowEnabled = config.flow && config.flow->enabled;
            controller.cycle = config.loop ? eng::ParticleController::Loop : eng::ParticleController::Once;
            // The geometric state is updated first, so that the reset works with the node's
            // current world transform.
            entry.first->updateGeometricState(0.0f, true);
            entry.first->resetParticles();
        }
        // A self-withdrawing effect sets its own end here: its time to live is the longest
        // particle life, so layers of 800 and 2500 ms end it after 2.5 s.
        if (m_particleDefinition->withdrawType->kind == WithdrawType::Self) {
            const float remaining = getRemainingTime();
            ENG_LOG_DEBUG(particleSystemCGOLogger, "ParticleSystemController: %s setTTL: %.2f", getName(), remaining);
            setTimeToLive(remaining > 0.0f ? remaining : 0.0f);
        }
        ENG_LOG_DEBUG(particleSystemCGOLogger, "Attaching particle system %s", this);
        return true;
    }

    // Emission stops; no alpha fade: the particles fade by their own ramps.
    void fadeOutSpatial() override {
        // The keyframe effects are withdrawn and the withdraw keyframe fired only while the node
        // still exists. The detach below runs either way and, through this class's override,
        // normally just begins the wait.
        if (!m_node->isDestroyed()) {
            m_keyframeFXManager->withdrawAll(isDestroyPending());
            m_node->fireKeyframe(SceneSpatial::KEYFRAME_WITHDRAW);
        }
        detachImpl(false);
    }

    // Removes the node at once when asked to. Otherwise it cuts emission and chooses how to wait
    // for the particles in flight: by time to live when a destroy is pending, by the countdown
    // when not, and not at all when no destroy is pending and the longest life is 0.
    void detachImpl(bool immediate) override {
        if (immediate) {
            SpatialFXController::detachImpl(true);
            return;
        }
        for (const auto& entry : m_systems) {
            eng::ParticleController& controller = *entry.first->getController();
            if (!controller.active) continue;
            // Flow control at rate 0 holds back new particles. The flag matters for layers without
            // flow settings: their rate was 0 from the start with flow control off, so setting the
            // rate alone would change nothing for them.
            controller.setReleaseRate(0);
            controller.flowEnabled = true;
            controller.cycle = eng::ParticleController::Once;
        }
        const float remaining = getRemainingTime();
        ENG_LOG_DEBUG(particleSystemCGOLogger, "ParticleSystemController: %s detachImpl TTL=%.2f", getName(), remaining);
        // With a destroy pending the time to live alone ends the effect, and the countdown is left
        // as it is.
        if (isDestroyPending()) {
            setTimeToLive(remaining);
            return;
        }
        if (remaining > 0.0f) {
            m_detachCountdown = remaining;
            // The countdown advances only in updateTime, so the controller has to be among the
            // manager's timed ones.
            if (getManager()) getManager()->addTimed(this);
            return;
        }
        SpatialFXController::detachImpl(false);
    }

private:
    eng::Handle<LevelScene> m_levelScene;
    SystemList m_systems;
    FXNodeCGOPtr m_particleDefinition;
    float m_fadeOutTime;
    float m_detachCountdown = -1.0f;
};

// What both kinds build from: whose layers, whose node settings, and the names to use.
struct ParticleBuild {
    // Null when a particle node has no referenced definition; buildParticles rejects that together
    // with an empty layer list.
    const ParticleSystemCGO* layers;
    // Supplies the withdraw type, fade-out time, material and render settings. For a particle node
    // it is a different object from the owner of the layers.
    FXNodeCGO* node;
    std::string managerName;
    std::string controllerName;
};

// Throws BuilderFailure when there are no layers or the withdraw type does not match their
// looping, and NullHandleException without a parent. The withdraw check comes last because it
// looks only at the layers that were actually used.
eng::Handle<FXController> buildParticles(const ParticleBuild& build, const eng::Handle<LevelScene>& levelScene,
                                         const eng::Handle<SceneSpatial>& parent, const AttachmentType& attachment,
                                         const eng::Handle<FXContext>& context) {
    FXNodeCGO& node = *build.node;
    if (!build.layers || build.layers->layers.empty())
        throw BuilderFailure(__FILE__, __LINE__, eng::formatString("particle system has no layers `%s'", node.name));
    if (!parent) throw eng::NullHandleException(__FILE__, __LINE__);

    eng::Handle<eng::ParticleSystemManager> manager(
        new eng::ParticleSystemManager("FXParticleSystem " + build.managerName, build.layers->warmUp));
    eng::EngTransform transform;
    // When the attachment computes no transform the identity stays.
    attachment.resolveTransform(parent, context, transform);
    manager->setTransform(transform);
    eng::Handle<SceneSpatial> fxNode(new SceneSpatial(levelScene, manager));

    eng::Handle<Tile> tile;
    // The grid tile under the parent provides the builtin textures; without a scene, a grid or a
    // parent spatial there is no tile and the texture step is skipped.
    if (levelScene && levelScene->getGridNode() && parent->getSpatial())
        tile = levelScene->getGridNode()->findTile(parent->getSpatial()->getWorldTranslation());

    SystemList systems;
    for (const ParticleSystemLayerReaderPtr& layer : build.layers->layers) {
        // Layers without a configuration are passed over, so the list can be shorter than the
        // definition's or even empty. An empty list counts as not looping below.
        if (!layer || !layer->config) continue;
        const ParticleSystemConfigCGOPtr& config = layer->config;
        eng::Handle<eng::ParticleSystem> system = config->createParticleSystem(manager.get(), parent);
        system->setName("FXParticleSystem " + config->name + " - " + layer->name);
        systems.push_back(std::make_pair(system, config));
        // The layer's own material goes on before the tile textures and render settings, which
        // then work on the mesh as the layer set it up.
        layer->initialize(system);
        manager->attachChild(system);
        if (tile && node.material && system->getParticleMesh())
            node.material->applyBuiltinTextures(system->getParticleMesh(), tile->getTextures());
        // Each layer draws with its configuration's sort hint (0: none).
        node.applyRenderSettings(system->getParticleMesh() ? eng::Handle<eng::Spatial>(system->getParticleMesh())
                                                           : eng::Handle<eng::Spatial>(system),
                                 config->sortHint);
        fxNode->addController(system->getController(), system);
    }

    // One looping layer makes the whole effect looping. The fade-out time is only ever raised: a
    // node value of 1.0 with a 2500 ms layer gives 2.5, while a node value of 4.0 stays 4.0.
    bool looping = false;
    float fadeOutTime = node.fadeOutTime;
    for (const auto& entry : systems) {
        looping = looping || entry.second->loop;
        fadeOutTime = std::max(fadeOutTime, entry.second->maxLifetime / 1000.0f);
    }
    const WithdrawType::Kind kind = node.withdrawType->kind;
    // The time to live of a self-withdrawing effect covers one longest life, which a looping layer
    // would outlast. The exception has no text, so the name appears only in the warning.
    if (kind == WithdrawType::Self && looping) {
        ENG_LOG_WARN(particleSystemCGOLogger, "%s: self withdraw particle system deployed with looping layer", node.name);
        throw BuilderFailure(__FILE__, __LINE__, "");
    }
    // The reverse case: an effect that stays until it is withdrawn needs at least one looping
    // layer, or its particles could run out while it is still shown.
    if (kind == WithdrawType::External && !looping) {
        ENG_LOG_WARN(particleSystemCGOLogger, "%s: external withdraw particle system deployed with no looping layers", node.name);
        throw BuilderFailure(__FILE__, __LINE__, "");
    }
    return eng::Handle<FXController>(new ParticleSystemController(levelScene, build.controllerName, fxNode, parent,
                                                                  attachment, FXNodeCGOPtr(&node), context, systems,
                                                                  fadeOutTime));
}

} // namespace

void ParticleSystemLayerReader::read(LuaInputCapsule& capsule) {
    // Only a literal value is taken; with another kind, or no entry, the name stays as it was.
    const LuaValue* entry = capsule.getState().find("name");
    if (entry && entry->kind == LuaValue::Literal) name = entry->stringValue();
    capsule.readCGO("config", config, capsule.getState().getPath());
    capsule.readCGO("material", material, capsule.getState().getPath());
    if (!material) material = createDefaultMaterial<ParticleMaterialCGO>(capsule);
}

void ParticleSystemLayerReader::initialize(const eng::Handle<eng::ParticleSystem>& system) const {
    LayerMeshSetup setup(material);
    system->acceptVisitor(setup, true);
}

ParticleSystemCGO::ParticleSystemCGO() {
    depthCode = PARTICLE_DEPTH_CODE;
    renderFlag = true;
}

void ParticleSystemCGO::read(LuaInputCapsule& capsule) {
    FXNodeCGO::read(capsule);
    // Read into a local just to give the warning. A definition with this field alone ends up
    // without layers, and building it throws BuilderFailure.
    ParticleSystemConfigCGOPtr oldStyle;
    if (capsule.readCGO("config", oldStyle, capsule.getState().getPath()) && oldStyle)
        ENG_LOG_WARN(particleSystemCGOLogger, "old style particle system found: particle will not appear");
    capsule.readList("layers", layers);
    capsule.getState().getBool("warmUp", warmUp);
}

void ParticleSystemCGO::setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>&) {
    settings.renderStateCode = static_cast<int>(eng::CullMode::None);
}

eng::Handle<FXController> ParticleSystemCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                       const eng::Handle<SceneSpatial>& node,
                                                       const AttachmentType& attachment,
                                                       const eng::Handle<FXContext>& context) {
    const ParticleBuild build = {this, this, name, name};
    return buildParticles(build, levelScene, node, attachment, context);
}

ParticleSystemNodeCGO::ParticleSystemNodeCGO() {
    depthCode = PARTICLE_DEPTH_CODE;
    renderFlag = true;
}

void ParticleSystemNodeCGO::read(LuaInputCapsule& capsule) {
    FXNodeCGO::read(capsule);
    capsule.readCGO("cgo", cgo, capsule.getState().getPath());
    // Replaces a material the node fields may have given, even when the referenced definition has
    // none.
    if (cgo) material = cgo->material;
}

void ParticleSystemNodeCGO::setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>&) {
    settings.renderStateCode = static_cast<int>(eng::CullMode::None);
}

eng::Handle<FXController> ParticleSystemNodeCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                           const eng::Handle<SceneSpatial>& node,
                                                           const AttachmentType& attachment,
                                                           const eng::Handle<FXContext>& context) {
    // A node "a" showing a definition "b" names its manager after "b" and its controller "a/b".
    // Without a reference the layers pointer is null and the build throws.
    const ParticleBuild build = {cgo.get(), this, cgo ? cgo->name : std::string(),
                                 name + "/" + (cgo ? cgo->name : std::string())};
    return buildParticles(build, levelScene, node, attachment, context);
}

} // namespace GameClient
