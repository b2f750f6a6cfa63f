/*
 * Maps world positions to grid cells and carries one cell through filling, linking, entering and
 * leaving the scene, and teardown. A tile starts empty, takes its contents in setContents, and is
 * then attached to and detached from the scene through a GridNode. The `neighbours` map ties tiles
 * together: its keys are laid out at construction, attaching fills the handles on both sides, and
 * detaching empties them on both sides. Linked tiles hold counted handles to each other, so those
 * cycles last until a detach or destroy drops them.
 */
#include "scene/node/Tile.h"
#include "scene/SceneLoggers.h"

#include "fx/FXController.h"
#include "fx/KeyframeFXManager.h"
#include "scene/node/SceneObjectNode.h"
#include "scene/node/GridNode.h"
#include "scene/node/LevelScene.h"

#include <eng/Format>
#include <eng/Logger>

#include <cmath>

namespace GameClient {

namespace {

// A tile logs as the grid node: its messages are the grid's.
eng::Logger& tileLogger = gridNodeLogger;

} // namespace

bool tileCellOf(const glm::vec3& position, float tileSize, int32_t tileWindow, TileKey& out) {
    if (tileWindow == 1) {
        out = TileKey(0.0f, 0.0f);
        return true;
    }
    // Flooring, unlike truncation, keeps the cells below zero apart from cell 0: with size 10, x =
    // -0.5 gives -0.05 and column -1, while x = 0.5 gives column 0.
    float column = std::floor(position.x / tileSize);
    float row = std::floor(position.z / tileSize);
    // A zero tile size or a position that is not finite ends here, before `out` is written.
    if (!std::isfinite(column) || !std::isfinite(row)) return false;
    // floor(-0.0) is -0.0; keys hold plain zero so that both land on one cell.
    if (column == 0.0f) column = 0.0f;
    if (row == 0.0f) row = 0.0f;
    out = TileKey(column, row);
    return true;
}

Tile::Tile(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Node>& node, const TileKey& key,
           const BuiltinTextureMap& textures, float tileSize, int32_t tileWindow)
    : SceneSpatial(levelScene, node), key(key), tileSize(tileSize),
      origin(key.first * tileSize, 0.0f, key.second * tileSize), textures(textures) {
    hasTile = true;
    tileColumn = key.first;
    tileRow = key.second;
    // The tile's own cell is among the entries. Window 3 gives half 1 and 3 x 3 = 9 cells; an even
    // window widens, so 4 gives half 2 and 25 cells.
    const int32_t half = tileWindow / 2;
    for (int32_t dc = -half; dc <= half; ++dc)
        for (int32_t dr = -half; dr <= half; ++dr)
            neighbours[TileKey(key.first + static_cast<float>(dc), key.second + static_cast<float>(dr))] = TilePtr();
}

Tile::~Tile() { ENG_LOG_TRACE(tileLogger, "%s: destructor called", static_cast<const EngObject*>(this)); }

void Tile::setContents(const eng::Handle<eng::Node>& nav, const eng::Handle<eng::Node>& obstruction,
                       std::vector<eng::Handle<SceneSpatial> >& spatials,
                       std::vector<eng::Handle<SceneObjectNode> >& objects,
                       std::vector<eng::Handle<FXController> >& fx) {
    navNode = nav;
    obstructionNode = obstruction;
    sceneSpatials.swap(spatials);
    sceneObjects.swap(objects);
    staticFX.swap(fx);
    for (const auto& object : sceneObjects) levelScene->addSceneObject(object);
}

void Tile::updateBounds() {
    spatial->updateWorldBound(true);
    if (navNode) navNode->updateWorldBound(true);
    if (obstructionNode) obstructionNode->updateWorldBound(true);
}

void Tile::attachToGridNode(GridNode& gridNode) {
    ENG_LOG_DEBUG(tileLogger, "attaching tile `%s'", name);
    const TilePtr self(this);
    for (auto& entry : neighbours) {
        const auto found = gridNode.getAttachedTiles().find(entry.first);
        if (found == gridNode.getAttachedTiles().end()) continue;
        entry.second = found->second;
        // When the found tile is this one, the call only rewrites the value under an existing key,
        // so the loop's iterator stays valid.
        found->second->registerNeighbour(self);
    }
    for (const auto& node : sceneSpatials) node->attachedToScene();
    for (const auto& prop : props) prop->attachedToScene();
    for (const auto& object : sceneObjects) object->attachedToScene();
    for (const auto& fx : staticFX) fx->deploy();
    gridNode.getNode()->attachChild(spatial);
    // Obstruction nodes hang in a tree of their own, whose bound must be refreshed to take in the
    // new child.
    if (obstructionNode) {
        gridNode.getObstructionGridNode()->attachChild(obstructionNode);
        gridNode.getObstructionGridNode()->updateWorldBound(true);
    }
}

// Empties the neighbour handles but keeps the keys, so the tile can be attached again. The caller
// needs its own handle to the tile, since the entries cleared here may be the last ones counting
// it.
void Tile::detachFromGridNode() {
    ENG_LOG_DEBUG(tileLogger, "detaching tile `%s'", name);
    spatial->removeFromParent();
    if (obstructionNode) obstructionNode->removeFromParent();
    for (auto& entry : neighbours) {
        if (entry.second && entry.second.get() != this) {
            auto& theirs = entry.second->neighbours;
            const auto mine = theirs.find(key);
            if (mine != theirs.end()) mine->second = TilePtr();
        }
        entry.second = TilePtr();
    }
    for (const auto& node : sceneSpatials) node->detachedFromScene();
    for (const auto& prop : props) prop->detachedFromScene();
    for (const auto& object : sceneObjects) {
        // A train hangs under the train root and rides on whatever tile it is over.
        if (object->getSceneObjectCGO() && object->getSceneObjectCGO()->isTrain) continue;
        object->detachedFromScene();
        // A destroyed object hears the detach but gets no withdrawal. For the others withdrawAll
        // comes first, so it cannot catch FX that the "withdraw" keyframe itself starts.
        if (object->isDestroyed()) continue;
        if (const auto& manager = object->getKeyframeFXManager()) manager->withdrawAll(false);
        object->fireKeyframe(KEYFRAME_WITHDRAW);
    }
    for (const auto& fx : staticFX) fx->withdraw(false);
}

void Tile::registerNeighbour(const eng::Handle<Tile>& tile) { neighbours[tile->key] = tile; }

void Tile::attachNeighbours(GridNode& gridNode) {
    const TilePtr self(this);
    // Attaching a neighbour links it into this map: walk the cells, not the live entries.
    std::vector<TileKey> cells;
    for (const auto& entry : neighbours) cells.push_back(entry.first);
    for (const TileKey& cell : cells) {
        const TilePtr held = neighbours[cell];
        if (held)
            held->registerNeighbour(self);
        else
            gridNode.attachTileAt(cell);
    }
}

// Gives up the cells of this window that the new one does not share. With window 3, going from (0,
// 0) to (1, 0) detaches column -1, three cells; an empty `newCurrent` detaches the whole window.
void Tile::detachOutside(GridNode& gridNode, const eng::Handle<Tile>& newCurrent) {
    std::vector<TileKey> cells;
    for (const auto& entry : neighbours)
        if (!newCurrent || newCurrent->neighbours.find(entry.first) == newCurrent->neighbours.end())
            cells.push_back(entry.first);
    for (const TileKey& cell : cells) gridNode.detachAttachedTile(cell);
}

void Tile::addProp(const eng::Handle<SceneSpatial>& prop, bool munged) {
    props.insert(prop);
    if (!munged && node) node->attachChild(prop->getSpatial());
}

// Changes only the set; the prop's spatial stays under its parent. Removing an unknown prop from
// an empty set warns and still returns true.
bool Tile::removeProp(const eng::Handle<SceneSpatial>& prop) {
    if (props.erase(prop) == 0) ENG_LOG_WARN(tileLogger, "removeProp: node not in set `%s'", prop->getName());
    return props.empty();
}

void Tile::destroy() {
    for (const auto& node : sceneSpatials) node->destroyLater();
    sceneSpatials.clear();
    for (const auto& prop : props) prop->destroyLater();
    props.clear();
    // Drops this tile's side of the links; the entries other tiles hold for it are emptied by
    // detachFromGridNode, not here.
    neighbours.clear();
    sceneObjects.clear();
    // The copy keeps the controllers alive and the loop steady while the member list is already
    // empty.
    const std::vector<eng::Handle<FXController> > fx(staticFX);
    staticFX.clear();
    for (const auto& controller : fx) controller->destroy();
}

} // namespace GameClient
