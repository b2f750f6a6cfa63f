// The scene node of the static level. It owns every tile of the level and keeps only a square
// window of tiles around a focus point attached to the scene, detaching the tiles that fall out of
// the window as the focus moves. Beside the visible tiles it holds the navigation geometry of the
// whole level ("NavGridNode", picked for ground positions), the obstruction geometry with its
// monster and prop parts ("ObstructionGridNode", picked for line of sight and placement), and
// "WorldFXNode" for world FX of no tile. It also files props and munged prop nodes by tile, finds
// interactive scene objects near a point and owns the level's global static FX. Main thread only.
#ifndef GAMECLIENT_SCENE_NODE_GRIDNODE_H
#define GAMECLIENT_SCENE_NODE_GRIDNODE_H

#include "scene/node/SceneSpatial.h"
#include "scene/node/Tile.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace GameClient {

class GridBuilder;
class Interactive;
class MungePropNode;
class PropNode;

class GridNode : public SceneSpatial {
public:
    // `node` becomes "SceneGridNode" with "WorldFXNode" under it; the navigation and obstruction
    // grids are trees of their own, not drawn.
    GridNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Node>& node, float tileSize = 28.0f,
             int32_t tileWindow = 3);
    // On the grid builder's node, with its tile size and window.
    GridNode(const eng::Handle<GridBuilder>& builder, const eng::Handle<LevelScene>& levelScene);
    ~GridNode() override;

    // Once: destroys the global static FX, detaches the attached tiles and queues every tile for
    // deferred destruction. The base teardown is not run.
    void destroy() override;

    // Files the built tiles and deploys the global static FX; once.
    void registerTiles(const std::vector<TilePtr>& tiles);
    // Makes the tile under the position current and attaches the window around it.
    void setFocus(const glm::vec3& position);
    // Follows a moving focus, keeping the current tile while the point stays within sqrt(3) of it.
    void moveFocus(const glm::vec3& position);
    // Attaches the tile of the cell, making an empty "empty.%d.%d" tile where the level has none.
    void attachTileAt(const TileKey& key);
    // False once destroyed.
    bool attachTile(const TilePtr& tile);
    // The attached tile of the cell detaches and is no longer attached.
    void detachAttachedTile(const TileKey& key);
    // The attached tile under the position, or null.
    Tile* tileAt(const glm::vec3& position) const;
    // The tile of the cell under the point, attached or not; empty where the level has none.
    TilePtr findTile(const glm::vec3& point) const;
    // The projection textures of the tile under the position (any tile), or a shared empty map.
    const BuiltinTextureMap& texturesAt(const glm::vec3& position) const;
    // The cell of a position by this grid's size and window; false when it is not finite.
    bool cellOf(const glm::vec3& position, TileKey& out) const;

    // Hangs a world FX node under its tile's node (it comes and goes with the tile), else under
    // "WorldFXNode", and tells it it entered the scene.
    void addFX(const eng::Handle<SceneSpatial>& fx);
    // Files the prop in its tile (nothing without one) and its obstruction in the prop grid.
    void addProp(const eng::Handle<PropNode>& prop);
    void removeProp(const eng::Handle<PropNode>& prop);
    // A prop that leaves its munge hangs under its tile again; without a tile it is ignored (Warn).
    void reattachProp(const eng::Handle<PropNode>& prop);
    // A munged prop node with obstruction geometry, filed by its tile; without a tile it is
    // ignored (Warn).
    void addMungeNode(const eng::Handle<MungePropNode>& mungeNode);
    // Queues the first munge node filed for the tile for deferred destruction.
    void releaseMungeNodes(const TilePtr& tile);
    void setObstructionsPickable(bool monsters, bool props);
    // Interactive scene objects of the level that can be used now and lie within the squared
    // distance limit (or highlight their edge icons), with their squared distance; nothing when
    // the position lies outside the attached window.
    void findInteractives(const glm::vec3& position, std::vector<std::pair<Interactive*, float> >& out,
                          float limit) const;
    // The navigation and obstruction trees, apart from the visible one.
    void updateTime(float seconds);

    eng::Handle<eng::Node>& getNavGridNode() { return navGridNode; }
    eng::Handle<eng::Node>& getObstructionGridNode() { return obstructionGridNode; }
    const eng::Handle<eng::Node>& getMonsterObstructionGridNode() const { return monsterObstructionGridNode; }
    const eng::Handle<eng::Node>& getPropObstructionGridNode() const { return propObstructionGridNode; }
    const eng::Handle<eng::Node>& getWorldFXNode() const { return worldFXNode; }
    float getTileSize() const { return tileSize; }
    int32_t getTileWindow() const { return tileWindow; }
    const std::map<TileKey, TilePtr>& getAttachedTiles() const { return attachedTiles; }
    const std::map<TileKey, TilePtr>& getAllTiles() const { return allTiles; }
    const TilePtr& getCurrentTile() const { return currentTile; }
    void setStaticFX(std::vector<eng::Handle<FXController> >& fx) { staticFX.swap(fx); }
    const std::vector<eng::Handle<FXController> >& getStaticFX() const { return staticFX; }
    bool isDestroyed() const { return destroyed; }

    // Kept for the FX kinds that read it directly.
    float tileSize;

private:

    eng::Handle<eng::Node> navGridNode;
    eng::Handle<eng::Node> obstructionGridNode;
    eng::Handle<eng::Node> monsterObstructionGridNode;
    eng::Handle<eng::Node> propObstructionGridNode;
    eng::Handle<eng::Node> worldFXNode;
    int32_t tileWindow;
    bool destroyed;
    bool tilesRegistered;
    std::map<TileKey, TilePtr> attachedTiles;
    std::map<TileKey, TilePtr> allTiles;
    std::multimap<eng::Handle<MungePropNode>, TilePtr> mungeNodes;
    TilePtr currentTile;
    std::vector<eng::Handle<FXController> > staticFX;
    TileKey pendingFocus;
};
typedef eng::Handle<GridNode> GridNodePtr;

} // namespace GameClient

#endif
