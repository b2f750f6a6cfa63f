// The scene node of the static level. So far what the FX framework calls: world FX that belong
// to no tile hang under its "WorldFXNode", and its "NavGridNode" is what the navigation pick
// looks into. The tiles, their window around the focus and the obstruction grid join with the
// client scene.
#ifndef GAMECLIENT_SCENE_NODE_GRIDNODE_H
#define GAMECLIENT_SCENE_NODE_GRIDNODE_H

#include "scene/node/SceneSpatial.h"
#include "scene/node/Tile.h"

#include <glm/vec3.hpp>

#include <map>
#include <vector>

namespace GameClient {

class GridNode : public SceneSpatial {
public:
    // `node` becomes "SceneGridNode" with "WorldFXNode" under it; the navigation grid is a tree of
    // its own, not drawn.
    GridNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Node>& node);

    // Hangs a world FX node under "WorldFXNode" and tells it it entered the scene.
    void addFX(const eng::Handle<SceneSpatial>& fx);

    // Files the built tiles; once.
    void registerTiles(const std::vector<TilePtr>& tiles);
    // The tile of the cell under the point: (0, 0) when the grid has a single tile, else
    // (floor(x / tileSize), floor(z / tileSize)); empty when the grid has no such tile.
    TilePtr findTile(const glm::vec3& point) const;

    eng::Handle<eng::Node>& getNavGridNode() { return navGridNode; }
    const eng::Handle<eng::Node>& getWorldFXNode() const { return worldFXNode; }

    float tileSize;

private:
    std::map<TileKey, TilePtr> allTiles;
    eng::Handle<eng::Node> navGridNode;
    eng::Handle<eng::Node> worldFXNode;
};
typedef eng::Handle<GridNode> GridNodePtr;

} // namespace GameClient

#endif
