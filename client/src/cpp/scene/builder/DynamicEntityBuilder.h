// The base of the builders of the level's entities that the server announces while the level runs
// (characters, monsters, props): it loads the entity's definition and model through a loader
// bucket, makes the node of the right class and lets the node add itself to the level scene.
//
// The order is fixed: constructor, loadResources (loadDependencies, validate, the model, initNode),
// then finish (createNode, the node's addToScene); build does all of it with a bucket of its own.
// A builder may also wait in the scene's pending map under its entity's id until the hit that
// brings the entity forth has been shown (loot that springs from a slain monster); the hit then
// hands it the entity it springs from and finishes it.
#ifndef GAMECLIENT_SCENE_BUILDER_DYNAMICENTITYBUILDER_H
#define GAMECLIENT_SCENE_BUILDER_DYNAMICENTITYBUILDER_H

#include "cgo/AbstractModelCGO.h"
#include "scene/node/DynamicEntityNode.h"

#include <eng/Handle>
#include <eng/Node>
#include <eng/Spatial>

#include <ostream>
#include <string>

namespace GameClient {

class LevelScene;
class ResourceLoaderBucket;

class DynamicEntityBuilder : public virtual EngObject {
public:
    // `levelScene` is not counted: the scene may hold the builder while it waits.
    DynamicEntityBuilder(LevelScene* levelScene, const std::string& cgoName, const std::string& id, float scale);
    // A builder that makes its node its own way (its own finish).
    explicit DynamicEntityBuilder(const std::string& id);
    ~DynamicEntityBuilder() override;

    // The entity's display names: for a character the player's persona name, whole and cut
    // short; for a monster or a prop a name from its definition. The id until a subclass answers.
    virtual const std::string& getShortName() const { return getName(); }
    virtual const std::string& getName() const { return id; }
    // Requests the definition (`cgoName`) into `cgo`, and whatever else the entity needs.
    virtual void loadDependencies(ResourceLoaderBucket& bucket);
    // A BuilderFailure "couldn't find CGO `<name>'" without a definition.
    virtual void validate();
    // The model is named after the id and scaled.
    virtual void initNode();
    // The node of the concrete class; empty here.
    virtual eng::Handle<DynamicEntityNode> createNode();

    // loadDependencies, validate, the model from the definition (its rendering type prepared),
    // initNode, the model's world transform.
    void loadResources(ResourceLoaderBucket& bucket);
    // createNode and the node's addToScene; a failure of either is logged ("failed to build
    // entity `%s': %s") and the node, if any, is answered.
    virtual eng::Handle<DynamicEntityNode> finish();
    // A bucket of the level's resource manager, loadResources (a BuilderFailure is logged as
    // "couldn't build entity `%s': %s" and nothing is made), then finish.
    void build();

    // "<name> - <id>" with a definition, else the id.
    void print(std::ostream& os) const override;

    // The entity the new one springs from (a waiting builder's hit target); may be empty.
    void setSourceNode(const eng::Handle<EntityNode>& node) { sourceNode = node; }
    const eng::Handle<EntityNode>& getSourceNode() const { return sourceNode; }
    const std::string& getId() const { return id; }
    LevelScene* getLevelScene() const { return levelScene; }
    const eng::Handle<AbstractModelCGO>& getCGO() const { return cgo; }
    const eng::Handle<eng::Spatial>& getModel() const { return model; }
    const eng::Handle<eng::Node>& getModelNode() const { return modelNode; }
    const eng::Handle<DynamicEntityNode>& getNode() const { return node; }

protected:
    eng::Handle<eng::Spatial> model;
    eng::Handle<eng::Node> modelNode;
    eng::Handle<DynamicEntityNode> node;
    LevelScene* levelScene;
    eng::Handle<AbstractModelCGO> cgo;
    std::string cgoName;
    const std::string id;
    float scale;
    eng::Handle<EntityNode> sourceNode;
};
typedef eng::Handle<DynamicEntityBuilder> DynamicEntityBuilderPtr;

} // namespace GameClient

#endif
