/*
 * Builds one tile of the level in stages, by sending visitors through its child builders. load
 * fetches projection textures and the scene objects' resources, build makes the tile's node,
 * buildTile and buildSceneObjects fill the two member lists, and attachToGrid joins the nodes and
 * hands everything to the Tile. build must precede buildTile, which passes the node on, and
 * buildTile must precede attachToGrid, which throws without a tile. Scene objects have to be built
 * before attachToGrid too, or they are not among the contents it hands over.
 */
#include "scene/builder/TileBuilder.h"
#include "scene/SceneLoggers.h"

#include "fx/FXController.h"
#include "resource/ResourceLoader.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceLocation.h"
#include "resource/TextureCache.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/builder/SceneObjectBuilder.h"
#include "scene/node/SceneObjectNode.h"
#include "scene/node/GridNode.h"
#include "scene/node/LevelScene.h"

#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger& tileBuilderLogger = gridBuilderLogger; // the class's one logger

// Builds every member but the scene objects, collecting the scene nodes they make.
class BuildVisitor : public BuilderVisitor {
public:
    BuildVisitor(const eng::Handle<LevelScene>& levelScene, const TileBuilderPtr& tileBuilder,
                 std::vector<eng::Handle<SceneSpatial> >& sceneSpatials)
        : levelScene(levelScene), tileBuilder(tileBuilder), sceneSpatials(sceneSpatials) {}
    void visit(const AbstractSceneNodeBuilderPtr& builder) override {
        // Scene objects have a pass of their own, SceneObjectBuildVisitor, which gathers them in a
        // separate list; building them here as well would build them twice.
        if (isSceneObjectBuilder(*builder)) return;
        try {
            // Only BuilderFailure is caught. Another exception, such as the NullHandleException
            // for a missing level scene, leaves the visitor and ends the whole pass.
            builder->build(levelScene, tileBuilder);
        } catch (const BuilderFailure& failure) {
            // A member that cannot be built costs itself only.
            ENG_LOG_WARN(tileBuilderLogger, "failed to build scene node `%s' : %s", builder, failure);
            return;
        }
        // A builder without a scene spatial has not failed: a plain static model has only its
        // nodes.
        if (builder->getSceneSpatial()) sceneSpatials.push_back(builder->getSceneSpatial());
    }

private:
    eng::Handle<LevelScene> levelScene;
    TileBuilderPtr tileBuilder;
    // A reference to the tile builder's own list, filled in place, so the visitor must not outlive
    // that builder.
    std::vector<eng::Handle<SceneSpatial> >& sceneSpatials;
};

// Makes the builders drop their nodes, leaving out those of scene objects, which destroy handles
// through their own list.
class CleanVisitor : public BuilderVisitor {
public:
    void visit(const AbstractSceneNodeBuilderPtr& builder) override {
        if (!isSceneObjectBuilder(*builder)) builder->releaseNodes();
    }
};

class TileLoadVisitor : public BuilderVisitor {
public:
    explicit TileLoadVisitor(const eng::Handle<ResourceLoaderBucket>& bucket) : bucket(bucket) {}
    void visit(const AbstractSceneNodeBuilderPtr& builder) override {
        if (!isSceneObjectBuilder(*builder)) builder->loadResources(bucket);
    }

private:
    eng::Handle<ResourceLoaderBucket> bucket;
};

class SceneObjectBuildVisitor : public BuilderVisitor {
public:
    SceneObjectBuildVisitor(const eng::Handle<LevelScene>& levelScene, const TileBuilderPtr& tileBuilder,
                            std::vector<eng::Handle<SceneObjectNode> >& sceneObjects)
        : levelScene(levelScene), tileBuilder(tileBuilder), sceneObjects(sceneObjects) {}
    void visit(const AbstractSceneNodeBuilderPtr& builder) override {
        if (!isSceneObjectBuilder(*builder)) return;
        try {
            builder->build(levelScene, tileBuilder);
        } catch (const BuilderFailure& failure) {
            ENG_LOG_WARN(tileBuilderLogger, "failed to build scene node `%s': %s", builder, failure);
            return;
        }
        const eng::Handle<SceneObjectNode> object = eng::dynamicHandleCast<SceneObjectNode>(builder->getSceneSpatial());
        // Only a SceneObjectNode goes into the list; a builder that made no scene node, or one of
        // another type, adds nothing.
        if (object) sceneObjects.push_back(object);
    }

private:
    eng::Handle<LevelScene> levelScene;
    TileBuilderPtr tileBuilder;
    std::vector<eng::Handle<SceneObjectNode> >& sceneObjects;
};

class SceneObjectLoadVisitor : public BuilderVisitor {
public:
    explicit SceneObjectLoadVisitor(const eng::Handle<ResourceLoaderBucket>& bucket) : bucket(bucket) {}
    void visit(const AbstractSceneNodeBuilderPtr& builder) override {
        if (isSceneObjectBuilder(*builder)) builder->loadResources(bucket);
    }

private:
    eng::Handle<ResourceLoaderBucket> bucket;
};

} // namespace

TileBuilder::TileBuilder(ResourceManager* context, const std::string& id, const TileKey& key,
                         const ProjectionMap& projections)
    : AbstractGroupBuilder(context, id), key(key), projections(projections) {}

TileBuilder::~TileBuilder() { ENG_LOG_TRACE(tileBuilderLogger, "%s: destructor called", static_cast<const EngObject*>(this)); }

void TileBuilder::build(const eng::Handle<LevelScene>& levelScene, const eng::Handle<TileBuilder>& tileBuilder) {
    (void)levelScene;
    (void)tileBuilder;
    // A fresh node on each call. buildTile gives this node to the Tile, so calling build again
    // afterwards would leave the builder and its tile with different nodes.
    node = new eng::Node(id);
}

void TileBuilder::load(const eng::Handle<ResourceLoaderBucket>& bucket) {
    if (!bucket) throw eng::NullHandleException(__FILE__, __LINE__);
    // A texture that is not found leaves its slot out of `textures`. For the two standard slots
    // the loop below then fills the gap; another slot stays missing.
    for (const auto& entry : projections) {
        const eng::Handle<eng::TextureKey> texture = bucket->requestTextureAt(ResourceLocation::Texture, entry.second.first);
        if (texture)
            textures.insert(std::make_pair(entry.first, std::make_pair(texture, entry.second.second)));
        else
            ENG_LOG_WARN(tileBuilderLogger, "couldn't find projection texture `%s'", entry.second.first);
    }
    // Every tile carries both projection slots, so the ground materials always find them.
    const eng::Handle<eng::TextureKey>& blank = bucket->getLoader()->getTextureCache()->getPlaceholderTexture();
    // Only absent slots are filled. If "TileProjection1" was loaded and "TileProjection2" was not,
    // one entry is added: the placeholder texture with a default AtlasInfo under
    // "TileProjection2".
    for (const char* slot : {"TileProjection1", "TileProjection2"})
        if (textures.find(slot) == textures.end())
            textures.insert(std::make_pair(std::string(slot), std::make_pair(blank, AtlasInfoPtr(new AtlasInfo))));
    accept(BuilderVisitorPtr(new SceneObjectLoadVisitor(bucket)), false);
}

void TileBuilder::buildSceneObjects(const eng::Handle<LevelScene>& levelScene) {
    accept(BuilderVisitorPtr(new SceneObjectBuildVisitor(levelScene, TileBuilderPtr(this), sceneObjects)), false);
}

TilePtr TileBuilder::buildTile(const eng::Handle<LevelScene>& levelScene, const eng::Handle<GridNode>& gridNode) {
    if (!gridNode) throw eng::NullHandleException(__FILE__, __LINE__);
    // Members come first, each getting this builder so that it can read the projection textures
    // and the tile key. `textures` must therefore be filled by load before this call.
    accept(BuilderVisitorPtr(new BuildVisitor(levelScene, TileBuilderPtr(this), sceneSpatials)), false);
    tile = new Tile(levelScene, node, key, textures, gridNode->getTileSize(), gridNode->getTileWindow());
    // From here on the tile is the builder's own scene node, as a member's scene spatial is for
    // its builder.
    sceneSpatial = tile;
    tile->updateBounds();
    return tile;
}

void TileBuilder::attachToGrid(const eng::Handle<LevelScene>& levelScene, const eng::Handle<GridNode>& gridNode) {
    if (!gridNode || !tile) throw eng::NullHandleException(__FILE__, __LINE__);
    // The order matters: the members' nodes are attached first, and only then are world transforms
    // and, from those, world bounds brought up to date for the whole tree.
    accept(makeAttachVisitor(levelScene), true);
    accept(makeProcessPropMungeVisitor(TileBuilderPtr(this)), true);
    node->updateWorldTransform(true);
    node->updateWorldBound(true);
    if (navNode) {
        // Navigation geometry hangs under the grid's navigation node, not under the tile's visible
        // node, so it needs its own bound update. A tile may have none.
        gridNode->getNavGridNode()->attachChild(navNode);
        gridNode->getNavGridNode()->updateWorldBound(true);
    }
    std::vector<eng::Handle<FXController> > fx;
    collectStaticFXs(tile, fx);
    tile->setContents(navNode, obstructionNode, sceneSpatials, sceneObjects, fx);
    // buildTile computed the bounds before the tile had its contents, so they are computed again.
    tile->updateBounds();
}

void TileBuilder::collectStaticFXs(const TilePtr& target, std::vector<eng::Handle<FXController> >& out) {
    accept(makeBuildStaticFXsVisitor(target, out), false);
}

void TileBuilder::destroy() {
    ENG_LOG_TRACE(tileBuilderLogger, "TileBuilder::destroy: %llu scene spatials, %llu scene objects",
                  static_cast<unsigned long long>(sceneSpatials.size()),
                  static_cast<unsigned long long>(sceneObjects.size()));
    // Destruction is deferred, and each list is cleared right after queueing, so a second destroy
    // does not queue the same nodes again. The tile itself is not queued here, and `tile` keeps
    // its handle.
    for (const auto& spatial : sceneSpatials) spatial->destroyLater();
    sceneSpatials.clear();
    for (const auto& object : sceneObjects) object->destroyLater();
    sceneObjects.clear();
    accept(BuilderVisitorPtr(new CleanVisitor), false);
}

} // namespace GameClient
