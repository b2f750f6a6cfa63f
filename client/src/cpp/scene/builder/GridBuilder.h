// The root of the static level's builder tree ("Root"): one tile builder per tile, the level's
// static FX, and as children the builders placed outside any tile (which only take part in the
// placement). It runs the whole static build: it loads what the tiles need, builds every tile,
// makes the GridNode with its tiles, hands it to the level scene and fills the tiles.
#ifndef GAMECLIENT_SCENE_BUILDER_GRIDBUILDER_H
#define GAMECLIENT_SCENE_BUILDER_GRIDBUILDER_H

#include "scene/builder/AbstractSceneNodeBuilder.h"
#include "scene/builder/TileBuilder.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>

namespace GameClient {

class GridBuilder : public AbstractGroupBuilder {
public:
    explicit GridBuilder(ResourceManager* context);
    ~GridBuilder() override;

    // Files the tile builder under its key; a key already taken keeps the first.
    void addTile(const TileBuilderPtr& tileBuilder);
    // The grid's static FX, then each tile builder and its members; the first BuilderFailure ends it.
    void load(const eng::Handle<ResourceLoaderBucket>& bucket);
    // Builds the level and hands the grid node to the level scene; the tile builder is ignored.
    void build(const eng::Handle<LevelScene>& levelScene, const eng::Handle<TileBuilder>& tileBuilder) override;
    // TileBuilder::destroy of every tile builder, then forgets them.
    void destroy();

    // The cell of a world position by this grid's size and window; a position that is not finite
    // has none (false).
    bool cellOf(const glm::vec3& position, TileKey& out) const;

    const std::map<TileKey, TileBuilderPtr>& getTiles() const { return tiles; }

    // Edge of a tile in world units, and the edge of the attached window in tiles.
    float tileSize;
    int32_t tileWindow;

private:
    std::map<TileKey, TileBuilderPtr> tiles;
};
typedef eng::Handle<GridBuilder> GridBuilderPtr;

} // namespace GameClient

#endif
