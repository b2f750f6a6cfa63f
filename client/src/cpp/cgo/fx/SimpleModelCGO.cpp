/*
 * Shows a model, taken either from a nested model definition or from a named rendering type, as an
 * effect on a scene node. Loading requests the rendering type, makes the prototype, records random
 * surface points for a mesh particle emitter if asked to, and only then lets the geometry go.
 * Building takes a spatial from initializeSpatial and picks one of three controllers: one that
 * shares the wearer's pose, one that applies the textures of the tile below, or the plain one.
 * When both sources are given, the nested definition wins.
 */
#include "cgo/fx/SimpleModelCGO.h"

#include "cgo/FXNodeController.h"
#include "cgo/ParticleConfigEmitter.h"
#include "cgo/fx/FXKindSupport.h"
#include "cgo/fx/ParticleSystemCGO.h"
#include "resource/RenderingType.h"
#include "resource/ResourceLoaderBucket.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/GridNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/Tile.h"
#include "scene/node/controllers/AnimationController.h"
#include "util/SpatialUtil.h"

#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>
#include <eng/Material>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/RenderSettings>
#include <eng/SkinnedMesh>

#include <cmath>

namespace GameClient {

namespace {

eng::Logger simpleModelCGOLogger("com.corvane.client.cgo.fx.SimpleModelCGO", __FILE__);

CGOFactory<SimpleModelCGO> simpleModelCGOFactory("cgo/fx/simpleModel");

const FXFieldTable<SimpleModelCGO>& simpleModelFields() {
    static const FXFieldTable<SimpleModelCGO> table =
        FXFieldTable<SimpleModelCGO>()
            .add("renderingTypeName", &SimpleModelCGO::renderingTypeName)
            .add([](LuaInputCapsule& capsule, SimpleModelCGO& d) {
                capsule.readCGO("modelCGO", d.modelCGO, capsule.getState().getPath());
                // The model's material takes the place of one read earlier from the node fields,
                // so the model must be read after them. A model without a material leaves the
                // earlier one alone.
                if (d.modelCGO && d.modelCGO->getMaterial()) d.material = d.modelCGO->getMaterial();
            })
            .add("worn", &SimpleModelCGO::worn)
            .add("doubleSided", &SimpleModelCGO::doubleSided)
            .add("disableZWrite", &SimpleModelCGO::disableZWrite)
            .add("expansionFactor", &SimpleModelCGO::expansionFactor)
            .add("randomPointCount", &SimpleModelCGO::randomPointCount);
    return table;
}

// A model definition's node: faded in, and dressed in the textures of the tile it stands on.
class SimpleModelFXController : public FXNodeController {
public:
    SimpleModelFXController(const eng::Handle<AbstractModelCGO>& model, const eng::Handle<SceneSpatial>& node,
                            const eng::Handle<SceneSpatial>& parent, const AttachmentType& attachment,
                            const SimpleModelCGOPtr& definition, const eng::Handle<FXContext>& context)
        : FXNodeController(definition->name, node, parent, attachment, FXNodeCGOPtr(definition), context),
          m_model(model) {}

protected:
    bool attachAndShowImpl() override {
        // A node that is already attached is not attached again, but it still fades in and gets
        // its textures.
        if (!m_attached) {
            const eng::Handle<SpatialFXController> self(this);
            if (!m_attachment.attach(m_anchor, m_node, m_context, self)) {
                ENG_LOG_WARN(simpleModelCGOLogger, "cannot attach `%s'", this);
                // Leaves before the fade and the keyframe, so a node without a place is not
                // announced as shown.
                return false;
            }
        }
        if (m_definition) {
            m_node->setAlpha(m_definition->fadeInTime, 0.01f, 1.0f);
            m_node->fireKeyframe(SceneSpatial::KEYFRAME_SHOW);
        }
        const eng::Handle<LevelScene>& scene = m_node->getLevelScene();
        if (m_model && scene && scene->getGridNode()) {
            // The lookup uses the node's world position and so has to follow the attaching. It is
            // done once for each show: a node that later moves to another tile keeps these
            // textures until it is shown again. Without a scene, grid or tile the model keeps its
            // own.
            const TilePtr tile = scene->getGridNode()->findTile(m_node->getSpatial()->getWorldTranslation());
            if (tile) {
                const BuiltinTextureMap textures = tile->getTextures();
                m_model->applyBuiltinTextures(m_node->getSpatial(), textures);
            }
        }
        return true;
    }

private:
    eng::Handle<AbstractModelCGO> m_model;
};

// A model worn by an animated being: its skinned mesh follows the wearer's pose while shown.
class WornController : public FXNodeController {
public:
    WornController(const std::string& name, const eng::Handle<SceneSpatial>& node, const eng::Handle<SceneSpatial>& parent,
                   const AttachmentType& attachment, const SimpleModelCGOPtr& definition,
                   const eng::Handle<FXContext>& context, eng::SkinnedMesh* mesh,
                   const eng::Handle<AnimationController>& wearer)
        : FXNodeController(name, node, parent, attachment, FXNodeCGOPtr(definition), context), m_mesh(mesh),
          m_wearer(wearer) {}

protected:
    bool attachAndShowImpl() override {
        // Names SpatialFXController directly, so a version in FXNodeController, if there is one,
        // is not used.
        const bool shown = SpatialFXController::attachAndShowImpl();
        // The mesh is given the wearer's own pose object, not one computed for it, which is why it
        // moves along without any per-frame work in this class. The pose is asked for at the
        // moment of showing, and only if the attaching succeeded.
        if (shown) m_mesh->setCurrentPose(eng::Handle<eng::SkeletonPose>(m_wearer->getSkeletonPose()));
        return shown;
    }

    void fadeOutSpatial() override {
        SpatialFXController::fadeOutSpatial();
        // Lets go of the wearer's pose, so from the start of the fade the mesh no longer follows
        // the wearer.
        m_mesh->setCurrentPose(eng::Handle<eng::SkeletonPose>());
    }

private:
    // Must be a mesh inside the node's own spatial; buildImpl finds it there and does not create
    // this controller without one.
    eng::Handle<eng::SkinnedMesh> m_mesh;
    eng::Handle<AnimationController> m_wearer;
};

} // namespace

void SimpleModelCGO::read(LuaInputCapsule& capsule) {
    FXNodeCGO::read(capsule);
    simpleModelFields().read(capsule, *this);
    // Comes after both reads because it overrides the depth code that the node fields may have
    // set.
    if (disableZWrite) depthCode = 3;
}

void SimpleModelCGO::loadDependencies(ResourceLoaderBucket* bucket) {
    FXNodeCGO::loadDependencies(bucket);
    // The rendering type is requested even when a model definition is present. Without a bucket it
    // stays as it was, and finishLoading then throws unless there is a model definition.
    if (bucket) renderingType = bucket->requestRenderingType(renderingTypeName, 0);
}

void SimpleModelCGO::finishLoading(GameWindow* window) {
    FXNodeCGO::finishLoading(window);
    // One source is enough. With this check passed, the branch without a model definition may use
    // renderingType freely, both here and at the end.
    if (!renderingType && !modelCGO)
        throw BuilderFailure(__FILE__, __LINE__, eng::formatString("missing resource `%s'", renderingTypeName));
    if (modelCGO) {
        prototype = modelCGO->createModel();
        // The same rule as in the field table, applied again so that a material the model has by
        // now is the one used.
        if (modelCGO->getMaterial()) material = modelCGO->getMaterial();
    } else {
        prototype = renderingType->createInstance();
    }
    if (!prototype) throw BuilderFailure(__FILE__, __LINE__, eng::formatString("missing resource `%s'", renderingTypeName));
    // Has to happen before the geometry is given up at the end of this method, since the points
    // are taken from the mesh data.
    if (randomPointCount > 0) {
        // Only the first mesh emitter among the particle children gets points.
        bool served = false;
        for (const KeyframeFXTable::value_type& child : children) {
            const ParticleSystemNodeCGOPtr particles = eng::dynamicHandleCast<ParticleSystemNodeCGO>(child.second);
            if (!particles || !particles->cgo) continue;
            for (const ParticleSystemLayerReaderPtr& layer : particles->cgo->layers) {
                if (!layer || !layer->config) continue;
                // The cast picks out emitters that work from a mesh; layers with another emitter
                // are passed over and the search goes on.
                const ParticleConfigMesh* emitter = dynamic_cast<const ParticleConfigMesh*>(layer->config->emitter.get());
                if (!emitter) continue;
                eng::Mesh* mesh = SpatialUtil::requireMesh(prototype.get(), emitter->meshName);
                // Drawn on the loading thread: the thread-safe generator, never the particles' own.
                if (mesh && mesh->getMeshData())
                    mesh->getMeshData()->recordRandomPoints(randomPointCount, emitter->onlyVertices,
                                                            FXRandom::generator());
                // Marks that a matching emitter was found, even if its mesh had no data to take
                // points from. The first match ends the search in both loops.
                served = true;
                break;
            }
            if (served) break;
        }
    }
    // The last step that concerns the geometry. A rendering type can already have been asked to
    // discard it, and the check avoids asking twice.
    if (modelCGO)
        modelCGO->prepareRenderingType();
    else if (!renderingType->isDiscardRequested())
        renderingType->requestDiscardGeometry();
    prototype->setName(eng::formatString("FXSimpleModelNode %s", name));
}

// Sets the culling from doubleSided, then looks at the first mesh to choose the bucket. A spatial
// without meshes, or whose first mesh has no technique, keeps the bucket it came with.
void SimpleModelCGO::setupSpatial(SpatialUtil::AdjustSettings& settings, const eng::Handle<eng::Spatial>& spatial) {
    settings.renderStateCode = static_cast<int>(doubleSided ? eng::CullMode::None : eng::CullMode::Back);
    SpatialUtil::GatherMeshes meshes;
    spatial->acceptVisitor(meshes, true);
    if (meshes.meshes.empty()) return;
    const eng::Handle<eng::Material>& material = meshes.meshes.front()->getMaterial();
    // The engine's techniques name no render bucket of their own: a mesh with one is drawn
    // transparent.
    if (material && material->currentTechnique) settings.renderBucket = 3;
}

eng::Handle<FXController> SimpleModelCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                    const eng::Handle<SceneSpatial>& node,
                                                    const AttachmentType& attachment,
                                                    const eng::Handle<FXContext>& context) {
    if (!node) throw eng::NullHandleException(__FILE__, __LINE__);
    // The definition finished loading without a model: nothing can be shown.
    if (!prototype)
        throw BuilderFailure(__FILE__, __LINE__, eng::formatString("missing resource `%s'", renderingTypeName));
    eng::Handle<eng::Spatial> spatial = initializeSpatial();
    if (!spatial) throw eng::NullHandleException(__FILE__, __LINE__);
    eng::Handle<SceneSpatial> fxNode(new SceneSpatial(levelScene, spatial, modelCGO));
    // Wearing needs both an animated parent and a skinned mesh. If either is missing, a warning is
    // logged and the model is built below as an ordinary one, so a wrong setting does not stop the
    // effect. A worn model returns here and gets neither the flag, nor the expansion, nor the tile
    // textures that follow.
    if (worn) {
        eng::SkinnedMesh* skinned = SpatialUtil::findSkinnedMesh(spatial.get());
        if (!node->getAnimationController())
            ENG_LOG_WARN(simpleModelCGOLogger, "worn is set to true for `%s' but the parent is not animated", this);
        else if (!skinned)
            ENG_LOG_WARN(simpleModelCGOLogger, "worn is set to true for `%s' but the model doesn't have a skinned mesh", this);
        else
            return eng::Handle<FXController>(new WornController(name, fxNode, node, attachment, SimpleModelCGOPtr(this),
                                                                context, skinned, node->getAnimationController()));
    }
    fxNode->fxFlags |= 8;
    // A NaN counts as set, as any value other than 0.
    if (!(expansionFactor == 0.0f)) {
        SpatialUtil::SetExpansionFactor expansion(expansionFactor);
        spatial->acceptVisitor(expansion, true);
    }
    // Only a model definition can apply tile textures, so a bare rendering type does with the
    // plain controller.
    if (modelCGO)
        return eng::Handle<FXController>(
            new SimpleModelFXController(modelCGO, fxNode, node, attachment, SimpleModelCGOPtr(this), context));
    return eng::Handle<FXController>(new FXNodeController(name, fxNode, node, attachment, FXNodeCGOPtr(this), context));
}

} // namespace GameClient
