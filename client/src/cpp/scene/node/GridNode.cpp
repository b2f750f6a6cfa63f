/*
 * Keeps a moving square of tiles attached to the scene while all tiles of the level stay filed in
 * allTiles. A focus change comes in through setFocus or moveFocus, which has the old current tile
 * detach what falls outside and then brings in the new window; setFocus does so through
 * attachTileAt and attachTile, with pendingFocus carrying the wanted cell between them.
 * attachedTiles holds the tiles now in the scene, and lookups by position go through cellOf to one
 * of the two maps. FX, props and munge nodes find their tile in allTiles, so registerTiles has to
 * run before they are added. After destroy no tile can be attached again.
 */
#include "scene/node/GridNode.h"
#include "scene/SceneLoggers.h"

#include "fx/FXController.h"
#include "scene/builder/GridBuilder.h"
#include "scene/node/MungePropNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/PropNode.h"
#include "scene/node/SceneObjectNode.h"
#include "util/SpatialUtil.h"

#include <eng/Format>
#include <eng/Logger>

#include <cmath>
#include <cstdio>

namespace GameClient {

eng::Logger gridNodeLogger("com.corvane.client.scene.node.GridNode", __FILE__);

namespace {

// The map is a function-local static because texturesAt returns a reference, which has to stay
// valid after the call when no tile is found.
const BuiltinTextureMap& emptyTextures() {
    static const BuiltinTextureMap empty;
    return empty;
}

// No focus cell: no key compares equal to it once the first focus has been taken.
const TileKey NO_FOCUS(INFINITY, INFINITY);

// The key's parts are cast to whole numbers for the name: the key (2, -1) gives "empty.2.-1".
std::string emptyTileName(const TileKey& key) {
    return eng::formatString("empty.%d.%d", static_cast<int32_t>(key.first), static_cast<int32_t>(key.second));
}

} // namespace

// pendingFocus starts at (0, 0), not at NO_FOCUS, so a tile with that key takes the focus if it is
// attached before the first setFocus.
GridNode::GridNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Node>& node, float tileSize,
                   int32_t tileWindow)
    : SceneSpatial(levelScene, node), tileSize(tileSize), navGridNode(new eng::Node("NavGridNode")),
      obstructionGridNode(new eng::Node("ObstructionGridNode")),
      monsterObstructionGridNode(new eng::Node("MonsterObstructionGridNode")),
      propObstructionGridNode(new eng::Node("PropObstructionGridNode")), worldFXNode(new eng::Node("WorldFXNode")),
      tileWindow(tileWindow), destroyed(false), tilesRegistered(false), pendingFocus(0.0f, 0.0f) {
    node->attachChild(worldFXNode);
    node->setName("SceneGridNode");
    obstructionGridNode->attachChild(monsterObstructionGridNode);
    obstructionGridNode->attachChild(propObstructionGridNode);
    worldFXNode->getSceneHints()->pickType = eng::PickType::NotPickable;
}

GridNode::GridNode(const eng::Handle<GridBuilder>& builder, const eng::Handle<LevelScene>& levelScene)
    : GridNode(levelScene, builder->getNode(), builder->tileSize, builder->tileWindow) {}

GridNode::~GridNode() { ENG_LOG_TRACE(gridNodeLogger, "%s: destructor called", static_cast<const EngObject*>(this)); }

bool GridNode::cellOf(const glm::vec3& position, TileKey& out) const {
    return tileCellOf(position, tileSize, tileWindow, out);
}

// A second call does nothing at all, not even for tiles that were not filed before. Of two tiles
// with the same key the first one stays, as insert does not overwrite. The static FX have to be
// set before this call to be deployed here, and they deploy last because addFX looks for an FX's
// tile in allTiles.
void GridNode::registerTiles(const std::vector<TilePtr>& tiles) {
    if (tilesRegistered) return;
    tilesRegistered = true;
    for (const TilePtr& tile : tiles)
        if (tile) allTiles.insert(std::make_pair(tile->getKey(), tile));
    for (const auto& fx : staticFX) fx->deploy();
}

// The pointer is not counted. A caller that keeps the tile beyond the call has to wrap it in a
// TilePtr, as moveFocus does with currentTile.
Tile* GridNode::tileAt(const glm::vec3& position) const {
    TileKey key;
    if (!cellOf(position, key)) return nullptr;
    const auto found = attachedTiles.find(key);
    return found == attachedTiles.end() ? nullptr : found->second.get();
}

TilePtr GridNode::findTile(const glm::vec3& point) const {
    TileKey key;
    if (!cellOf(point, key)) return TilePtr();
    const auto found = allTiles.find(key);
    return found == allTiles.end() ? TilePtr() : found->second;
}

const BuiltinTextureMap& GridNode::texturesAt(const glm::vec3& position) const {
    const TilePtr tile = findTile(position);
    return tile ? tile->getTextures() : emptyTextures();
}

void GridNode::attachTileAt(const TileKey& key) {
    TilePtr tile;
    const auto found = allTiles.find(key);
    if (found != allTiles.end()) {
        tile = found->second;
    } else {
        const eng::Handle<eng::Node> node(new eng::Node(emptyTileName(key)));
        tile = new Tile(levelScene, node, key, emptyTextures(), tileSize, tileWindow);
        tile->updateBounds();
        // Filing the empty tile lets the next visit to this cell reuse it and lets destroy reach
        // it with the others.
        allTiles.insert(std::make_pair(key, tile));
    }
    attachTile(tile);
}

// Attaching a tile that is already in attachedTiles leaves the map as it is but still runs the
// remaining steps. Only the tile whose key equals pendingFocus becomes current and pulls in its
// neighbours. With the focus on (2, 3), attaching (2, 3) brings in the window, while a neighbour
// such as (1, 3) is merely attached.
bool GridNode::attachTile(const TilePtr& tile) {
    if (destroyed) return false;
    attachedTiles.insert(std::make_pair(tile->getKey(), tile));
    tile->attachToGridNode(*this);
    if (tile->getKey() == pendingFocus) {
        currentTile = tile;
        // The focus is taken before the window comes in, so that the neighbours attached now do
        // not take it again.
        pendingFocus = NO_FOCUS;
        tile->attachNeighbours(*this);
    }
    // A tile may have been built or last attached under another projection factor, so the scene's
    // present one is applied to its whole subtree on each attach.
    SpatialUtil::SetProjectionFactor factor(levelScene->projectionFactor);
    tile->getSpatial()->acceptVisitor(factor, true);
    levelScene->reapplyGridOverlays();
    return true;
}

void GridNode::detachAttachedTile(const TileKey& key) {
    const auto found = attachedTiles.find(key);
    if (found == attachedTiles.end()) return;
    // The handle is copied because erase destroys the map's entry. The entry goes first, so a
    // lookup made while the tile detaches no longer finds it; the tile itself stays in allTiles.
    const TilePtr tile = found->second;
    attachedTiles.erase(found);
    tile->detachFromGridNode();
}

void GridNode::setFocus(const glm::vec3& position) {
    Tile* const tile = tileAt(position);
    const std::size_t window = static_cast<std::size_t>(tileWindow) * static_cast<std::size_t>(tileWindow);
    // Being on the current tile is not enough to stop here: with a window of 3, fewer than 9
    // attached tiles mean the window is incomplete, and the call goes on to attach it again.
    if (tile && tile == currentTile.get() && attachedTiles.size() >= window) return;
    TileKey key;
    if (!cellOf(position, key)) {
        ENG_LOG_WARN(gridNodeLogger, "setFocus: no cell for a position that is not finite");
        return;
    }
    // tile is null when the new cell is not attached yet, and detachOutside then receives an empty
    // handle.
    if (currentTile && currentTile.get() != tile) currentTile->detachOutside(*this, TilePtr(tile));
    // This has to be set before attachTileAt, since attachTile compares the tile's key with it to
    // decide which tile becomes current.
    pendingFocus = key;
    attachTileAt(key);
}

// Only a point over an attached tile is handled here; for any other point setFocus does the work.
// As the new tile is already in the scene, it becomes current directly, without pendingFocus.
void GridNode::moveFocus(const glm::vec3& position) {
    Tile* const tile = tileAt(position);
    if (!tile) {
        setFocus(position);
        return;
    }
    if (tile == currentTile.get()) return;
    if (currentTile) {
        const glm::vec3& origin = currentTile->getOrigin();
        const float size = currentTile->getTileSize();
        // Gives the squared distance by which p lies outside the span from low to low + size, and
        // 0 inside it. With low 0 and size 28, p = 30 gives 4 and p = 29 gives 1.
        auto axis = [size](float low, float p) {
            if (p < low) return (low - p) * (low - p);
            if (p > low + size) return (low + size - p) * (low + size - p);
            return 0.0f;
        };
        // The sum is a squared distance on the ground plane. On a tile of size 28 at the origin,
        // the point (29, 29) gives 1 + 1 = 2 and keeps the tile, while (30, 10) gives 4 and moves
        // the focus.
        const float distance = axis(origin.x, position.x) + axis(origin.z, position.z);
        // A small margin keeps the window from flipping back and forth on a tile's edge.
        if (distance <= 3.0f) return;
        currentTile->detachOutside(*this, TilePtr(tile));
    }
    currentTile = tile;
    currentTile->attachNeighbours(*this);
}

void GridNode::addFX(const eng::Handle<SceneSpatial>& fx) {
    if (fx->hasTile) {
        const auto found = allTiles.find(TileKey(fx->tileColumn, fx->tileRow));
        if (found != allTiles.end() && found->second->getNode()) {
            found->second->getNode()->attachChild(fx->getSpatial());
            // The world transform is brought up to date before attachedToScene, so that the FX
            // finds its final place when it is told.
            fx->getSpatial()->updateWorldTransform(true);
            fx->attachedToScene();
            return;
        }
        ENG_LOG_WARN(gridNodeLogger, "Fx %s attached to origin tile.", fx);
    }
    worldFXNode->attachChild(fx->getSpatial());
    const eng::SceneHints* hints = fx->getSpatial()->getSceneHints();
    // A culled parent takes its children with it, so one FX that must not be culled, or that draws
    // in the ortho bucket, turns culling off for the whole world FX node. Nothing here turns it on
    // again.
    if (hints->cullHint == eng::CullHint::Never || hints->renderBucketType == eng::RenderBucketType::Ortho)
        worldFXNode->getSceneHints()->cullHint = eng::CullHint::Never;
    fx->getSpatial()->updateWorldTransform(true);
    fx->attachedToScene();
}

void GridNode::addProp(const eng::Handle<PropNode>& prop) {
    const auto found = allTiles.find(TileKey(prop->tileColumn, prop->tileRow));
    if (found == allTiles.end()) return;
    found->second->addProp(prop, prop->munged);
    const eng::Handle<eng::Spatial>& obstruction = prop->obstruction;
    // A munged obstruction is left to its munge node, and one that already has a parent is not
    // moved.
    if (!prop->mungedObstruction && obstruction && !obstruction->getParent()) {
        propObstructionGridNode->attachChild(obstruction);
        // The obstruction trees are not drawn with the scene; updating at once lets a pick made
        // before the next updateTime meet the new geometry.
        propObstructionGridNode->updateGeometricState(0.0f, true);
    }
}

void GridNode::removeProp(const eng::Handle<PropNode>& prop) {
    const auto found = allTiles.find(TileKey(prop->tileColumn, prop->tileRow));
    if (found == allTiles.end()) return;
    if (found->second->removeProp(prop)) releaseMungeNodes(found->second);
}

void GridNode::reattachProp(const eng::Handle<PropNode>& prop) {
    const auto found = allTiles.find(TileKey(prop->tileColumn, prop->tileRow));
    if (found == allTiles.end() || !found->second->getNode()) {
        ENG_LOG_WARN(gridNodeLogger, "reattachProp: no tile for `%s'", prop);
        return;
    }
    found->second->getNode()->attachChild(prop->getSpatial());
    // addProp skipped this obstruction because it was munged. Once the prop stands alone, its
    // obstruction has to be hung into the prop grid here.
    if (prop->mungedObstruction && prop->obstruction) {
        propObstructionGridNode->attachChild(prop->obstruction);
        propObstructionGridNode->updateGeometricState(0.0f, true);
    }
}

void GridNode::addMungeNode(const eng::Handle<MungePropNode>& mungeNode) {
    // Keeps the rule that each filed munge node has an obstruction, which setObstructionsPickable
    // dereferences without a test.
    if (!mungeNode->obstruction) return;
    const auto found = allTiles.find(TileKey(mungeNode->tileColumn, mungeNode->tileRow));
    if (found == allTiles.end()) {
        ENG_LOG_WARN(gridNodeLogger, "addMungeNode: no tile for `%s'", mungeNode);
        return;
    }
    mungeNodes.insert(std::make_pair(mungeNode, found->second));
}

void GridNode::releaseMungeNodes(const TilePtr& tile) {
    for (const auto& entry : mungeNodes) {
        if (entry.second != tile) continue;
        // The handle is copied first because erase removes the entry it came from. Erasing also
        // invalidates the loop's position, so the function has to return right after.
        const eng::Handle<MungePropNode> mungeNode = entry.first;
        mungeNodes.erase(mungeNode);
        mungeNode->destroyLater();
        return;
    }
}

void GridNode::setObstructionsPickable(bool monsters, bool props) {
    auto apply = [](eng::Spatial& spatial, bool on) {
        spatial.getSceneHints()->pickType = on ? eng::PickType::Pickable : eng::PickType::NotPickable;
        spatial.getSceneHints()->collidable = on;
    };
    apply(*monsterObstructionGridNode, monsters);
    apply(*propObstructionGridNode, props);
    // Munge obstructions are not hung under the prop grid by this class, so each one is switched
    // by itself.
    for (const auto& entry : mungeNodes) apply(*entry.first->obstruction, props);
}

void GridNode::findInteractives(const glm::vec3& position, std::vector<std::pair<Interactive*, float> >& out,
                                float limit) const {
    if (!tileAt(position)) return;
    // The search covers detached tiles too. Results are appended to out, which is not cleared, and
    // the distance includes height: a limit of 9 reaches objects less than 3 units away.
    for (const auto& entry : allTiles)
        for (const auto& object : entry.second->getSceneObjects()) {
            if (!object->canInteract(false)) continue;
            const glm::vec3 d = object->getSpatial()->getWorldTranslation() - position;
            const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
            const bool edgeIcons = object->getSceneObjectCGO() && object->getSceneObjectCGO()->highlightEdgeIcons;
            if (distance < limit || edgeIcons) out.push_back(std::make_pair(static_cast<Interactive*>(object.get()), distance));
        }
}

void GridNode::updateTime(float seconds) {
    navGridNode->updateGeometricState(seconds, true);
    obstructionGridNode->updateGeometricState(seconds, true);
}

void GridNode::destroy() {
    if (destroyed) return;
    destroyed = true;
    // The FX and the attached tiles are each copied and their members cleared before the calls, so
    // that a call back into the grid cannot disturb the loops. The destroyed flag is already set,
    // which makes attachTile refuse new tiles meanwhile.
    const std::vector<eng::Handle<FXController> > fx(staticFX);
    staticFX.clear();
    for (const auto& controller : fx) controller->destroy();
    const std::map<TileKey, TilePtr> attached(attachedTiles);
    attachedTiles.clear();
    for (const auto& entry : attached) {
        entry.second->detachFromGridNode();
        entry.second->destroyLater();
    }
    mungeNodes.clear();
    for (const auto& entry : allTiles) entry.second->destroyLater();
    allTiles.clear();
    currentTile = TilePtr();
}

} // namespace GameClient
