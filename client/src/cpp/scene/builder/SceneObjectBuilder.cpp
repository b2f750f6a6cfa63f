/*
 * Builds the interactive objects of a level from two definitions: the visible model, held by the
 * base, and the scene object definition, looked up by script name whenever it is needed. Loading
 * requests both and decides which vertex and collision data must survive the upload; building then
 * creates the model, its fixed obstruction and the scene node, which is filed under a grid cell.
 * Attaching sends trains to the level scene and everything else under the parent. Validation at
 * the start of a build guarantees that the scene object definition is there.
 */
#include "scene/builder/SceneObjectBuilder.h"

#include "cgo/ModelCGO.h"
#include "cgo/SceneObjectCGO.h"
#include "resource/RenderingType.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceManager.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/builder/TileBuilder.h"
#include "scene/node/GridNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneObjectNode.h"

#include <eng/Exception>
#include <eng/Format>
#include <eng/Mesh>
#include <eng/Node>

namespace GameClient {

namespace {

// The meshes stay in the graph (the node's states and picks still find them); the renderer skips
// them.
class SceneObjectInvisibleVisitor : public eng::MeshVisitor {
public:
    void visitMesh(eng::Mesh* mesh) override { mesh->visible = false; }
};

} // namespace

SceneObjectBuilder::SceneObjectBuilder(ResourceManager* context, const std::string& id, const std::string& scriptName)
    : StaticModelBuilder(context, id), scriptName(scriptName) {}

// Nothing is cached: each call asks the context again, so the answer can be empty while loading
// and present later. An empty script name or a missing context gives an empty handle.
eng::Handle<SceneObjectCGO> SceneObjectBuilder::getSceneObjectCGO() const {
    if (!context || scriptName.empty()) return eng::Handle<SceneObjectCGO>();
    return context->getCGO<SceneObjectCGO>(scriptName);
}

// The model is checked first, so its failure is the one reported when both are missing. An empty
// script name fails here too, which lets build read the definition without a null check.
void SceneObjectBuilder::validate() {
    StaticModelBuilder::validate();
    if (!getSceneObjectCGO())
        throw BuilderFailure(__FILE__, __LINE__,
                             eng::formatString("couldn't find CGO `%s' for scene object `%s'", scriptName, id));
}

void SceneObjectBuilder::loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) {
    StaticModelBuilder::loadResources(bucket);
    // Only requested: the bucket keeps the definition, the context answers it at build.
    if (!scriptName.empty()) {
        // The bucket is required only when there is a script name to request.
        if (!bucket) throw eng::NullHandleException(__FILE__, __LINE__);
        bucket->loadCGO<SceneObjectCGO>(scriptName);
    }
    if (!model) return;
    if (const eng::Handle<RenderingType> type = model->getRenderingType()) {
        // The node's state swaps and picks read the model's vertices after the upload.
        type->discardVertexData = false;
        const eng::Handle<SceneObjectCGO> cgo = getSceneObjectCGO();
        // A definition the context can't answer yet counts as None. Collision data is made just
        // for objects that characters can attack, alone or along with others; any other kind is
        // left without it here.
        const AttackerKind attackers = cgo ? cgo->destruction.canAttack : AttackerKind::None;
        if (attackers == AttackerKind::Both || attackers == AttackerKind::Characters) type->createCollisionData();
    }
    // Only the types are kept, not instances of them, since the scene object node makes its own. A
    // model of another class leaves these handles empty, and the same holds for the navigation
    // mesh below.
    if (const ModelCGO* modelCGO = dynamic_cast<const ModelCGO*>(model.get())) {
        dynamicObstructionType = modelCGO->getDynamicObstruction();
        alternateObstructionType = modelCGO->getAlternateObstruction();
    }
    if (const NavigableModelCGO* navigable = dynamic_cast<const NavigableModelCGO*>(model.get()))
        navMeshType = navigable->getNavMesh();
}

void SceneObjectBuilder::build(const eng::Handle<LevelScene>& levelScene, const eng::Handle<TileBuilder>& tileBuilder) {
    validate();
    const eng::Handle<SceneObjectCGO> cgo = getSceneObjectCGO();
    setNode(model->createModel());
    model->prepareRenderingType();
    // A tile builder is mandatory here, unlike for props, which can be built without one.
    if (!tileBuilder) throw eng::NullHandleException(__FILE__, __LINE__);
    model->applyBuiltinTextures(node, tileBuilder->getTextures());
    if (const ModelCGO* modelCGO = dynamic_cast<const ModelCGO*>(model.get())) {
        if (const eng::Handle<RenderingType>& obstruction = modelCGO->getObstruction()) {
            obstructionNode = new eng::Node(id);
            const eng::Handle<eng::Spatial> instance = obstruction->createInstance();
            if (!instance) throw eng::NullHandleException(__FILE__, __LINE__);
            // The obstruction node is new and carries no transform of its own, so the instance
            // takes the builder's transform directly. Without this the collision mesh would stay
            // at the node's origin, away from the visible model.
            instance->setTransform(transform);
            instance->updateWorldTransform(false);
            obstructionNode->attachChild(instance);
        }
    }
    // Only the visible model's meshes are hidden; the obstruction was built separately, so an
    // invisible object keeps its collision mesh.
    if (cgo->invisible) {
        SceneObjectInvisibleVisitor invisible;
        node->acceptVisitor(invisible, true);
    }
    sceneSpatial = createSceneSpatial(levelScene);
    // The cell comes from the object's own position, not from the tile builder's key, so an object
    // that stands in a neighbouring cell is filed under that neighbour.
    if (inTile && sceneSpatial) {
        if (!levelScene || !levelScene->getGridNode()) throw eng::NullHandleException(__FILE__, __LINE__);
        TileKey cell(0.0f, 0.0f);
        // A position that is not finite keeps the cell (0, 0): it is filed, never keyed by NaN.
        levelScene->getGridNode()->cellOf(sceneSpatial->getSpatial()->getTranslation(), cell);
        sceneSpatial->hasTile = true;
        sceneSpatial->tileColumn = cell.first;
        sceneSpatial->tileRow = cell.second;
    }
}

eng::Handle<SceneSpatial> SceneObjectBuilder::createSceneSpatial(const eng::Handle<LevelScene>& levelScene) {
    if (!levelScene) throw eng::NullHandleException(__FILE__, __LINE__);
    return eng::Handle<SceneSpatial>(new SceneObjectNode(SceneObjectBuilderPtr(this), levelScene));
}

void SceneObjectBuilder::attachToParent(const eng::Handle<AbstractSceneNodeBuilder>& parent,
                                        const eng::Handle<LevelScene>& levelScene) {
    // The early return keeps a train's nodes from being attached under the parent as well. A train
    // needs both a level scene and a node of the scene object class, and throws otherwise; without
    // a definition the object is treated as an ordinary one.
    const eng::Handle<SceneObjectCGO> cgo = getSceneObjectCGO();
    if (cgo && cgo->isTrain) {
        const eng::Handle<SceneObjectNode> train = eng::dynamicHandleCast<SceneObjectNode>(sceneSpatial);
        if (!levelScene || !train) throw eng::NullHandleException(__FILE__, __LINE__);
        levelScene->addTrain(train);
        return;
    }
    StaticModelBuilder::attachToParent(parent, levelScene);
}

// The cast also matches classes derived from the scene object builder.
bool isSceneObjectBuilder(const AbstractSceneNodeBuilder& builder) {
    return dynamic_cast<const SceneObjectBuilder*>(&builder) != nullptr;
}

} // namespace GameClient
