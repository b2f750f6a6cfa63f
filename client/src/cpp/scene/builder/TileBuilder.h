// The builder of one tile of the level: its children are the builders of the tile's members
// (static models, props, munged props, scene objects). It loads the tile's projection textures,
// builds the members and the Tile, and hands the tile its contents.
#ifndef GAMECLIENT_SCENE_BUILDER_TILEBUILDER_H
#define GAMECLIENT_SCENE_BUILDER_TILEBUILDER_H

#include "cgo/MaterialCGO.h"
#include "scene/builder/AbstractSceneNodeBuilder.h"
#include "scene/builder/AtlasInfo.h"
#include "scene/node/Tile.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace GameClient {

class GridNode;
class SceneObjectNode;

// Projection textures by slot ("TileProjection" + the projection's id): texture name and atlas.
typedef std::map<std::string, std::pair<std::string, AtlasInfoPtr> > ProjectionMap;

class TileBuilder : public AbstractGroupBuilder {
public:
    TileBuilder(ResourceManager* context, const std::string& id, const TileKey& key,
                const ProjectionMap& projections);
    ~TileBuilder() override;

    // The tile's visible node, named after the builder (without the builder's transform).
    void build(const eng::Handle<LevelScene>& levelScene, const eng::Handle<TileBuilder>& tileBuilder) override;
    // The projection textures (blank ones for missing "TileProjection1" and "TileProjection2")
    // and the scene objects' resources.
    void load(const eng::Handle<ResourceLoaderBucket>& bucket);
    // The tile's scene objects; a failure costs that scene object only (Warn).
    void buildSceneObjects(const eng::Handle<LevelScene>& levelScene);
    // The members' nodes and the Tile; a failing member is left out (Warn).
    TilePtr buildTile(const eng::Handle<LevelScene>& levelScene, const eng::Handle<GridNode>& gridNode);
    // Attaches the members' nodes under the tile's, files the navigation geometry in the grid and
    // hands the tile its contents.
    void attachToGrid(const eng::Handle<LevelScene>& levelScene, const eng::Handle<GridNode>& gridNode);
    // The static FX of every builder of the tile, built for the tile, the tile builder's own first.
    void collectStaticFXs(const TilePtr& tile, std::vector<eng::Handle<FXController> >& out);
    // Queues what the builder still holds for deferred destruction and drops its builders' nodes.
    void destroy();

    const TileKey& getKey() const { return key; }
    const ProjectionMap& getProjections() const { return projections; }
    const BuiltinTextureMap& getTextures() const { return textures; }
    const TilePtr& getTile() const { return tile; }
    std::vector<eng::Handle<SceneSpatial> >& getSceneSpatials() { return sceneSpatials; }
    std::vector<eng::Handle<SceneObjectNode> >& getSceneObjects() { return sceneObjects; }

private:
    TileKey key;
    ProjectionMap projections;
    BuiltinTextureMap textures;
    std::vector<eng::Handle<SceneSpatial> > sceneSpatials;
    std::vector<eng::Handle<SceneObjectNode> > sceneObjects;
    TilePtr tile;
};
typedef eng::Handle<TileBuilder> TileBuilderPtr;

} // namespace GameClient

#endif
