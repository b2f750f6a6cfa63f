/*
 * Takes an entity from a definition name to a node in the scene, with virtual steps that
 * subclasses extend. Loading fills the definition, the model and the model node in turn, each made
 * from the one before; finish then fills the node. A BuilderFailure while loading ends build
 * before finish, whereas finish logs what its own steps throw and still answers.
 */
#include "scene/builder/DynamicEntityBuilder.h"

#include "client/LevelInstance.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceManager.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/LevelScene.h"

#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>

#include <exception>

namespace GameClient {

namespace {
eng::Logger dynamicEntityBuilderLogger("com.corvane.client.scene.node.DynamicEntityNode", __FILE__);
}

DynamicEntityBuilder::DynamicEntityBuilder(LevelScene* levelScene, const std::string& cgoName, const std::string& id,
                                           float scale)
    : levelScene(levelScene), cgoName(cgoName), id(id), scale(scale) {}

DynamicEntityBuilder::DynamicEntityBuilder(const std::string& id) : levelScene(nullptr), id(id), scale(1.0f) {}

DynamicEntityBuilder::~DynamicEntityBuilder() = default;

void DynamicEntityBuilder::loadDependencies(ResourceLoaderBucket& bucket) {
    // Without a name the definition stays as it was, so validate throws unless a subclass has set
    // one.
    if (!cgoName.empty()) cgo = bucket.loadCGO<AbstractModelCGO>(cgoName);
}

void DynamicEntityBuilder::validate() {
    if (!cgo) throw BuilderFailure(__FILE__, __LINE__, eng::formatString("couldn't find CGO `%s'", cgoName));
}

void DynamicEntityBuilder::initNode() {
    model->setName(id);
    model->setScale(glm::vec3(scale, scale, scale));
}

eng::Handle<DynamicEntityNode> DynamicEntityBuilder::createNode() { return eng::Handle<DynamicEntityNode>(); }

void DynamicEntityBuilder::loadResources(ResourceLoaderBucket& bucket) {
    loadDependencies(bucket);
    // Has to come before the model is made: the definition is dereferenced below without another
    // check.
    validate();
    model = cgo->createModel();
    if (!model) eng::throwNullHandleException(__LINE__);
    // The first model of a rendering type drops its geometry when the type asks for it.
    cgo->prepareRenderingType();
    // Set before initNode because overrides use it, as the character's does to hang its name tag.
    modelNode = eng::Handle<eng::Node>(model->asNode());
    initNode();
    // Comes after initNode so that the scale, and whatever placement an override gave the model,
    // enter the world transform.
    model->updateWorldTransform(true);
}

eng::Handle<DynamicEntityNode> DynamicEntityBuilder::finish() {
    try {
        // Stored before addToScene runs, so a node that fails to join the scene is still answered.
        node = createNode();
        if (node) node->addToScene();
    } catch (const eng::Exception& e) {
        ENG_LOG_WARN(dynamicEntityBuilderLogger, "failed to build entity `%s': %s", this, e.message());
    } catch (const std::exception& e) {
        ENG_LOG_WARN(dynamicEntityBuilderLogger, "failed to build entity `%s': %s", this, e.what());
    }
    return node;
}

void DynamicEntityBuilder::build() {
    try {
        Level* level = levelScene ? levelScene->getLevel() : nullptr;
        // Thrown inside the try, so a missing scene, level or manager is logged just like a
        // missing definition.
        if (!level || !level->resourceManager)
            throw BuilderFailure(__FILE__, __LINE__, "no resource manager to load the entity with");
        ResourceLoaderBucketPtr bucket = level->resourceManager->createBucket();
        loadResources(*bucket);
    } catch (const BuilderFailure& e) {
        // Other exceptions, such as the null handle one for a missing model, pass through to the
        // caller.
        ENG_LOG_WARN(dynamicEntityBuilderLogger, "couldn't build entity `%s': %s", this, e.message());
        return;
    }
    finish();
}

void DynamicEntityBuilder::print(std::ostream& os) const {
    if (cgo)
        os << getName() << " - " << id;
    else
        os << id;
}

} // namespace GameClient
