// The base of the builders of the level's entities (characters, monsters, props): it makes an
// entity's node and adds it to the level scene. A builder may wait in the scene's pending map
// under its entity's id until the hit that brings the entity forth has been shown (loot that
// springs from a slain monster); the hit then hands it the entity it springs from and finishes it.
#ifndef GAMECLIENT_SCENE_BUILDER_DYNAMICENTITYBUILDER_H
#define GAMECLIENT_SCENE_BUILDER_DYNAMICENTITYBUILDER_H

#include "scene/node/EntityNode.h"

#include <eng/Handle>

#include <string>

namespace GameClient {

class DynamicEntityBuilder : public virtual EngObject {
public:
    explicit DynamicEntityBuilder(const std::string& id) : id(id) {}

    // Creates the node, adds it to the level scene and answers it; empty when it failed (logged).
    virtual eng::Handle<EntityNode> finish() = 0;

    // The entity the new one springs from (a waiting builder's hit target); may be empty.
    void setSourceNode(const eng::Handle<EntityNode>& node) { sourceNode = node; }
    const eng::Handle<EntityNode>& getSourceNode() const { return sourceNode; }
    const std::string& getId() const { return id; }

protected:
    const std::string id;
    eng::Handle<EntityNode> sourceNode;
};
typedef eng::Handle<DynamicEntityBuilder> DynamicEntityBuilderPtr;

} // namespace GameClient

#endif
