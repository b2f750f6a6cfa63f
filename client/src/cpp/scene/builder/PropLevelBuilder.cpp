/*
 * Builds the props that a level description places, and the merged meshes that can stand in for
 * many of them. Both builders follow the same course: load the definition, build the model,
 * obstruction and scene node, then attach. Between building and attaching, a prop is offered to
 * the munge nodes of its tile, which therefore must be built by then. The tile builder supplies
 * the textures as well as the column and row under which each scene node is filed.
 */
#include "scene/builder/PropLevelBuilder.h"

#include "cgo/ModelCGO.h"
#include "cgo/PropCGO.h"
#include "resource/RenderingType.h"
#include "scene/builder/TileBuilder.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MungePropNode.h"
#include "scene/node/PropNode.h"

#include <eng/Exception>
#include <eng/Mesh>
#include <eng/MeshData>
#include <eng/Node>

namespace GameClient {

namespace {

// Every merged mesh draws from mesh data of its own: the munge node gives it a private index
// buffer, which must not reach other instances. The vertex arrays are shared as they are: nothing
// writes them, and the rendering type has already discarded their client copies (a deep copy of
// them would be arrays without values, uploaded as such).
class MungePrivateMeshDataVisitor : public eng::MeshVisitor {
public:
    void visitMesh(eng::Mesh* mesh) override {
        if (mesh->getMeshData()) mesh->setMeshData(mesh->getMeshData()->makeCopy(false));
    }
};

} // namespace

// Ranges are half open: first 30 and end 90 cover the 60 indices from 30 to 89. The definition
// name is assigned in the body because it is a member of the base class, which a derived
// initializer list can't set.
PropLevelBuilder::PropLevelBuilder(ResourceManager* context, const std::string& id, const std::string& cgoId,
                                   const PropIndexRanges& renderRanges, const PropIndexRanges& obstructionRanges)
    : StaticModelBuilder(context, id), renderRanges(renderRanges), obstructionRanges(obstructionRanges) {
    this->cgoId = cgoId;
}

PropLevelBuilder::~PropLevelBuilder() {}

eng::Handle<PropCGO> PropLevelBuilder::getPropCGO() const { return eng::dynamicHandleCast<PropCGO>(model); }

void PropLevelBuilder::loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) {
    StaticModelBuilder::loadResources(bucket);
    // Another kind of definition leaves none; validate then fails on it.
    model = eng::Handle<AbstractModelCGO>(getPropCGO().get());
    // Comes after the class check above, so a definition of another kind gets no collision data
    // made for it.
    if (model && model->getRenderingType()) model->getRenderingType()->createCollisionData();
}

// validate has to come first: the prop handle is dereferenced below without a check of its own.
// The order after it matters too, since the prop node is made from this builder and should find
// the model node and obstruction node in place.
void PropLevelBuilder::build(const eng::Handle<LevelScene>& levelScene, const eng::Handle<TileBuilder>& tileBuilder) {
    validate();
    const eng::Handle<PropCGO> prop = getPropCGO();
    setNode(model->createModel());
    if (!node) eng::throwNullHandleException(__LINE__);
    // Without a tile builder the prop is still built, but it keeps its own textures and is not
    // filed under a tile.
    if (tileBuilder) model->applyBuiltinTextures(node, tileBuilder->getTextures());
    const ModelCGO* propModel = prop->model.get();
    // A model with nothing but a dynamic obstruction still gets an obstruction node, left empty
    // here, so hasObstructionNode is true for it as well.
    if (propModel && (propModel->getObstruction() || propModel->getDynamicObstruction())) {
        obstructionNode = new eng::Node(id);
        if (propModel->getObstruction()) obstructionNode->attachChild(propModel->getObstruction()->createInstance());
    }
    applyStaticRenderSettings(node);
    sceneSpatial = new PropNode(PropLevelBuilderPtr(this), levelScene);
    if (tileBuilder) {
        sceneSpatial->hasTile = true;
        sceneSpatial->tileColumn = tileBuilder->getKey().first;
        sceneSpatial->tileRow = tileBuilder->getKey().second;
    }
    model->prepareRenderingType();
}

// Stops at the first munge that accepts, so the prop is never claimed by two merged meshes. When
// none accepts, or when build has not yet made the prop node, nothing changes here and the prop
// keeps its own model.
void PropLevelBuilder::processPropMunge(const eng::Handle<TileBuilder>& tileBuilder) {
    if (!tileBuilder) return;
    PropNode* prop = dynamic_cast<PropNode*>(sceneSpatial.get());
    if (!prop) return;
    for (const auto& spatial : tileBuilder->getSceneSpatials()) {
        MungePropNode* munge = dynamic_cast<MungePropNode*>(spatial.get());
        if (munge && munge->tryAddProp(prop, renderRanges, obstructionRanges)) return;
    }
}

void PropLevelBuilder::attachToParent(const eng::Handle<AbstractSceneNodeBuilder>& parent,
                                      const eng::Handle<LevelScene>& levelScene) {
    (void)parent;
    (void)levelScene;
    // The prop node enters the scene by itself, so the base's attaching is deliberately not
    // called. Before build there is no node and this does nothing.
    if (PropNode* prop = dynamic_cast<PropNode*>(sceneSpatial.get())) prop->addToScene();
}

MungePropLevelBuilder::MungePropLevelBuilder(ResourceManager* context, const std::string& id)
    : StaticModelBuilder(context, id) {}

MungePropLevelBuilder::~MungePropLevelBuilder() {}

void MungePropLevelBuilder::loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) {
    StaticModelBuilder::loadResources(bucket);
    // A missing model is let through here; build calls validate before it uses the model.
    if (!model || !model->getRenderingType()) return;
    const eng::Handle<RenderingType> type = model->getRenderingType();
    type->createCollisionData();
    // Hiding and showing props rewrite the merged index arrays after the upload.
    type->discardIndices = false;
}

// The steps depend on each other: the index flag set while loading has to be in force before the
// rendering type is prepared, and the private mesh data has to be in place before the munge node
// receives the model and can start rewriting indices.
void MungePropLevelBuilder::build(const eng::Handle<LevelScene>& levelScene,
                                  const eng::Handle<TileBuilder>& tileBuilder) {
    validate();
    model->prepareRenderingType();
    setNode(model->createModel());
    if (!node) eng::throwNullHandleException(__LINE__);
    MungePrivateMeshDataVisitor privateData;
    // Runs over the whole model graph, so each mesh that has data gets its own index buffer, while
    // the definition's meshes and other instances keep theirs.
    node->acceptVisitor(privateData, true);
    if (tileBuilder) model->applyBuiltinTextures(node, tileBuilder->getTextures());
    if (const ModelCGO* modelCGO = dynamic_cast<const ModelCGO*>(model.get())) {
        // Unlike a single prop, the munge uses the obstruction instance itself as its obstruction
        // node instead of hanging it under a new one. The instance must therefore be a node, and
        // it is renamed to the builder's id. Its index buffers are made private too, because
        // hiding a prop also affects its obstruction ranges.
        if (const eng::Handle<RenderingType>& obstruction = modelCGO->getObstruction()) {
            const eng::Handle<eng::Spatial> instance = obstruction->createInstance();
            if (!instance || !instance->asNode()) eng::throwNullHandleException(__LINE__);
            instance->acceptVisitor(privateData, true);
            instance->setName(id);
            obstructionNode = eng::Handle<eng::Node>(instance->asNode());
        }
    }
    // Checked here because the animation event manager is fetched from the scene in the next
    // statement.
    if (!levelScene) eng::throwNullHandleException(__LINE__);
    sceneSpatial = new MungePropNode(AbstractSceneNodeBuilderPtr(this), levelScene, node, model,
                                     model->createDefaultAnimationController(levelScene->getAnimationEventManager(), node));
    if (tileBuilder) {
        sceneSpatial->hasTile = true;
        sceneSpatial->tileColumn = tileBuilder->getKey().first;
        sceneSpatial->tileRow = tileBuilder->getKey().second;
    }
}

void MungePropLevelBuilder::attachToParent(const eng::Handle<AbstractSceneNodeBuilder>& parent,
                                           const eng::Handle<LevelScene>& levelScene) {
    // The munge node joins the scene first, then the base attaches the built nodes under the
    // parent; a single prop skips that second step.
    if (MungePropNode* munge = dynamic_cast<MungePropNode*>(sceneSpatial.get())) munge->addToScene();
    StaticModelBuilder::attachToParent(parent, levelScene);
}

} // namespace GameClient
