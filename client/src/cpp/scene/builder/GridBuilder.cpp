/*
 * Turns the static level's builders into scene nodes, with the tile map as the state that its
 * steps share. Loading comes first, while the static FX are still in one list; build then deals
 * them out to tiles by position, makes the grid node and goes over the tiles in separate passes
 * for scene objects, tiles and attachment. Destroying the tile builders empties the map.
 */
#include "scene/builder/GridBuilder.h"
#include "scene/SceneLoggers.h"

#include "fx/FXController.h"
#include "resource/ResourceLoaderBucket.h"
#include "scene/builder/SceneObjectBuilder.h"
#include "scene/node/GridNode.h"
#include "scene/node/LevelScene.h"

#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>

namespace GameClient {

eng::Logger gridBuilderLogger("com.corvane.client.scene.builder.GridBuilder", __FILE__);

namespace {

class GridLoadVisitor : public BuilderVisitor {
public:
    explicit GridLoadVisitor(const eng::Handle<ResourceLoaderBucket>& bucket) : bucket(bucket) {}
    void visit(const AbstractSceneNodeBuilderPtr& builder) override {
        // Scene object builders are passed over here; the other members the walk reaches load
        // through the same bucket.
        if (!isSceneObjectBuilder(*builder)) builder->loadResources(bucket);
    }

private:
    eng::Handle<ResourceLoaderBucket> bucket;
};

} // namespace

GridBuilder::GridBuilder(ResourceManager* context)
    : AbstractGroupBuilder(context, "Root"), tileSize(28.0f), tileWindow(3) {}

GridBuilder::~GridBuilder() { ENG_LOG_TRACE(gridBuilderLogger, "%s: destructor called", static_cast<const EngObject*>(this)); }

bool GridBuilder::cellOf(const glm::vec3& position, TileKey& out) const {
    return tileCellOf(position, tileSize, tileWindow, out);
}

void GridBuilder::addTile(const TileBuilderPtr& tileBuilder) {
    if (!tileBuilder) throw eng::NullHandleException(__FILE__, __LINE__);
    tiles.insert(std::make_pair(tileBuilder->getKey(), tileBuilder));
}

void GridBuilder::load(const eng::Handle<ResourceLoaderBucket>& bucket) {
    // Has to run before build, which moves most of these FX into tiles; a tile that build itself
    // adds never passes through this method.
    for (const auto& fx : staticFX) fx->loadResources(bucket);
    for (const auto& entry : tiles) {
        entry.second->load(bucket);
        entry.second->accept(BuilderVisitorPtr(new GridLoadVisitor(bucket)), false);
    }
}

void GridBuilder::build(const eng::Handle<LevelScene>& levelScene, const eng::Handle<TileBuilder>& tileBuilder) {
    (void)tileBuilder;
    if (!levelScene) throw eng::NullHandleException(__FILE__, __LINE__);
    validate();
    setNode(eng::Handle<eng::Spatial>(new eng::Node("GridBuilderNode")));
    // Placement runs from the root's default transform before any FX position is read for its
    // cell.
    propagateTransform(eng::EngTransform());

    // The level's own FX stay with the grid; every other FX goes to the tile under it, made for
    // it when the level has none there.
    std::vector<StaticFXBuilderPtr> global;
    for (const auto& fx : staticFX) {
        if (fx->global) {
            global.push_back(fx);
            continue;
        }
        TileKey key;
        if (!cellOf(fx->placement.translation, key)) {
            // A position that is not finite has no cell: keyed, it would break the map's order.
            ENG_LOG_WARN(gridBuilderLogger, "static FX `%s' is not at a finite position; it stays with the grid", fx);
            global.push_back(fx);
            continue;
        }
        auto found = tiles.find(key);
        if (found == tiles.end()) {
            // The key (2, -1) gives the id `builder-empty.2.-1`. The new tile joins the map, so
            // the passes below treat it like the level's own tiles.
            const std::string id = eng::formatString("builder-empty.%d.%d", static_cast<int32_t>(key.first),
                                                     static_cast<int32_t>(key.second));
            found = tiles.insert(std::make_pair(key, TileBuilderPtr(new TileBuilder(context, id, key, ProjectionMap()))))
                        .first;
        }
        found->second->addStaticFX(fx);
    }
    // Swapped only after the loop, which was still walking the old list; from here the member
    // holds just the FX that stay with the grid.
    staticFX.swap(global);

    const eng::Handle<GridNode> grid(new GridNode(GridBuilderPtr(this), levelScene));
    sceneSpatial = grid;
    // Must precede the calls below, which fetch the grid node back from the level scene.
    levelScene->setGridNode(grid);
    // A pass of its own, so the scene objects of every tile are built before the first tile is.
    for (const auto& entry : tiles) entry.second->buildSceneObjects(levelScene);
    std::vector<eng::Handle<FXController> > gridFX;
    buildStaticFXs(levelScene->getGridNode(), gridFX);
    levelScene->getGridNode()->setStaticFX(gridFX);
    std::vector<TilePtr> built;
    for (const auto& entry : tiles) built.push_back(entry.second->buildTile(levelScene, levelScene->getGridNode()));
    // The tiles are registered together, in the map's key order, before any of them is attached to
    // the grid.
    levelScene->getGridNode()->registerTiles(built);
    for (const auto& entry : tiles) entry.second->attachToGrid(levelScene, levelScene->getGridNode());
}

void GridBuilder::destroy() {
    for (const auto& entry : tiles) entry.second->destroy();
    tiles.clear();
}

} // namespace GameClient
