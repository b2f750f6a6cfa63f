// The builder of a dynamic prop's node from the server's add-prop update, or from an action result
// that creates a prop (which sets hiddenUntilRevealed and the creator's id as the parent id).
//
// The update as read (positions packed 16-bit, value / 32 - 1024): id, definition, value,
// position, a scale packed like a coordinate (used when above 0.01, else 1.0), the yaw byte
// (value / 255 * 2 pi), pickable, the pop-out origin and whether it is valid; then, after the
// structure, the id of the entity the prop comes out of.
#ifndef GAMECLIENT_SCENE_BUILDER_PROPBUILDER_H
#define GAMECLIENT_SCENE_BUILDER_PROPBUILDER_H

#include "scene/builder/DynamicEntityBuilder.h"
#include "scene/node/PropNode.h"

#include <GameContract/Level.h>

#include <glm/vec3.hpp>

#include <string>

namespace GameClient {

class LevelScene;

class PropBuilder : public DynamicEntityBuilder {
public:
    PropBuilder(LevelScene* levelScene, const GameContract::SAAddProp& addProp);
    PropBuilder(LevelScene* levelScene, const GameContract::SAAddProp& addProp, const std::string& parentId);
    PropBuilder(LevelScene* levelScene, const GameContract::PropInfo& info, const std::string& parentId = std::string());
    ~PropBuilder() override;

    // The definition's "name"; the id without a definition.
    const std::string& getShortName() const override;
    const std::string& getName() const override;
    // The definition named by the update's type, as a prop definition (another class gives none).
    void loadDependencies(ResourceLoaderBucket& bucket) override;
    // The base's (name, scale); the model at the position, turned by the yaw; the tile's
    // projection textures on its meshes.
    void initNode() override;
    eng::Handle<DynamicEntityNode> createNode() override;

    eng::Handle<PropCGO> getPropCGO() const { return eng::dynamicHandleCast<PropCGO>(cgo); }

    glm::vec3 position;
    float orientation;
    int32_t value;
    bool pickable;
    bool hasPopOutOrigin;
    glm::vec3 popOutOrigin;
    // An entity to pop out of; empty unless the creator sets it.
    eng::Handle<SceneSpatial> parent;
    // Id of the entity to pop out of; empty for a plain add-prop.
    std::string parentId;
    bool hiddenUntilRevealed;
};
typedef eng::Handle<PropBuilder> PropBuilderPtr;

} // namespace GameClient

#endif
