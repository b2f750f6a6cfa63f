// One square cell of the level's grid as a scene node. It holds what the static build made for the
// cell: its visible node with the static models, its navigation and obstruction nodes, the scene
// nodes of its models and props, its scene objects and its static FX, plus the props the server
// adds while the level runs. The grid node attaches and detaches tiles as the focus moves:
// attaching puts the tile's nodes into the grid's trees, tells its contents they entered the scene
// and deploys its static FX; detaching does the reverse. Each tile knows its neighbours within the
// focus window. Main thread only.
#ifndef GAMECLIENT_SCENE_NODE_TILE_H
#define GAMECLIENT_SCENE_NODE_TILE_H

#include "cgo/MaterialCGO.h"
#include "scene/builder/AtlasInfo.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Texture>

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace GameClient {

class FXController;
class GridNode;
class SceneObjectNode;

// A cell of the grid: (column, row), ordered by column, then row. Never negative zero, never
// a value that is not finite (either would break the order of the maps keyed by it).
typedef std::pair<float, float> TileKey;

// The cell of a world position: (floor(x / size), floor(z / size)), negative zero made zero;
// (0, 0) when the window is 1. False, and `out` unchanged, when the cell is not finite.
bool tileCellOf(const glm::vec3& position, float tileSize, int32_t tileWindow, TileKey& out);

class Tile : public SceneSpatial {
public:
    // Detached, with no contents and one empty neighbour entry per cell of the window around it.
    Tile(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Node>& node, const TileKey& key,
         const BuiltinTextureMap& textures, float tileSize, int32_t tileWindow);
    ~Tile() override;

    // Queues the scene nodes and props for deferred destruction, drops the scene objects (the
    // level scene owns them) and destroys the static FX. The base teardown is not run.
    void destroy() override;
    int32_t getAuxiliaryValue() const override { return 0; }

    // Takes the contents (the vectors are swapped with the tile's empty ones) and files the scene
    // objects with the level scene.
    void setContents(const eng::Handle<eng::Node>& navNode, const eng::Handle<eng::Node>& obstructionNode,
                     std::vector<eng::Handle<SceneSpatial> >& sceneSpatials,
                     std::vector<eng::Handle<SceneObjectNode> >& sceneObjects,
                     std::vector<eng::Handle<FXController> >& staticFX);
    // World bounds of the node, the nav node and the obstruction node, recursively.
    void updateBounds();
    void attachToGridNode(GridNode& gridNode);
    void detachFromGridNode();
    // Window bookkeeping of the grid node.
    void attachNeighbours(GridNode& gridNode);
    void detachOutside(GridNode& gridNode, const eng::Handle<Tile>& newCurrent);
    void registerNeighbour(const eng::Handle<Tile>& tile);
    // Files a prop; unless it is munged (drawn by a merged mesh) its spatial hangs under the tile's.
    void addProp(const eng::Handle<SceneSpatial>& prop, bool munged);
    // Forgets the prop (Warn when it was not held); true when no prop is left.
    bool removeProp(const eng::Handle<SceneSpatial>& prop);

    const TileKey& getKey() const { return key; }
    // The tile's projection textures by name ("TileProjection1", ...).
    const BuiltinTextureMap& getTextures() const { return textures; }
    bool hasProjectionTextures() const { return !textures.empty(); }
    // (column × size, 0, row × size): the corner of the tile's square.
    const glm::vec3& getOrigin() const { return origin; }
    float getTileSize() const { return tileSize; }
    const eng::Handle<eng::Node>& getNavNode() const { return navNode; }
    const eng::Handle<eng::Node>& getObstructionNode() const { return obstructionNode; }
    const std::map<TileKey, eng::Handle<Tile> >& getNeighbours() const { return neighbours; }
    const std::vector<eng::Handle<SceneObjectNode> >& getSceneObjects() const { return sceneObjects; }
    const std::vector<eng::Handle<SceneSpatial> >& getSceneSpatials() const { return sceneSpatials; }
    const std::vector<eng::Handle<FXController> >& getStaticFX() const { return staticFX; }
    const std::set<eng::Handle<SceneSpatial> >& getProps() const { return props; }

private:
    TileKey key;
    float tileSize;
    glm::vec3 origin;
    BuiltinTextureMap textures;
    eng::Handle<eng::Node> navNode;
    eng::Handle<eng::Node> obstructionNode;
    std::vector<eng::Handle<SceneObjectNode> > sceneObjects;
    std::vector<eng::Handle<FXController> > staticFX;
    std::vector<eng::Handle<SceneSpatial> > sceneSpatials;
    std::map<TileKey, eng::Handle<Tile> > neighbours;
    std::set<eng::Handle<SceneSpatial> > props;
};
typedef eng::Handle<Tile> TilePtr;

} // namespace GameClient

#endif
