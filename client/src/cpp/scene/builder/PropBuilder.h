// The builder of a prop's node from the level's description of it. A prop that an action brings
// forth (loot of a hit, a prop an ability creates) is announced first: its resources are requested
// through the bucket, and the node is finished only when the action is shown, springing from the
// node or entity it came out of.
//
// So far the node is a plain prop node named by the prop's id at its position, filed in the scene;
// the prop's definition and model join with the scene's props.
#ifndef GAMECLIENT_SCENE_BUILDER_PROPBUILDER_H
#define GAMECLIENT_SCENE_BUILDER_PROPBUILDER_H

#include "scene/builder/DynamicEntityBuilder.h"
#include "scene/node/LevelScene.h"
#include "scene/node/PropNode.h"

#include <GameContract/Packing.h>

#include <eng/Handle>
#include <eng/Node>

#include <string>

namespace GameClient {

class ResourceLoaderBucket;

class PropBuilder : public DynamicEntityBuilder {
public:
    PropBuilder(const eng::Handle<LevelScene>& scene, const GameContract::PropInfo& info)
        : DynamicEntityBuilder(info.id), scene(scene), info(info), createdByAction(false) {}

    // Requests what the prop shows; a BuilderFailure when it cannot be had.
    virtual void loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) { (void)bucket; }

    eng::Handle<DynamicEntityNode> finish() override {
        if (!scene) return eng::Handle<DynamicEntityNode>();
        const eng::Handle<eng::Node> spatial(new eng::Node(info.id));
        const eng::Handle<PropNode> node(new PropNode(scene, spatial, info.id, info.id));
        node->setPosition(GameContract::unpackPosition(info.position));
        scene->addProp(node);
        return node;
    }

    // The entity the prop springs from, by id, when no node is given.
    void setSourceId(const std::string& entityId) { sourceId = entityId; }
    const std::string& getSourceId() const { return sourceId; }
    void setCreatedByAction(bool value) { createdByAction = value; }
    bool isCreatedByAction() const { return createdByAction; }
    const GameContract::PropInfo& getInfo() const { return info; }

private:
    eng::Handle<LevelScene> scene;
    GameContract::PropInfo info;
    std::string sourceId;
    bool createdByAction;
};
typedef eng::Handle<PropBuilder> PropBuilderPtr;

} // namespace GameClient

#endif
