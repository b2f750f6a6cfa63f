// The client's reader of a level description: the XML file that the level server reads as well.
// It turns the static part of the level (tiles with their projections, models, props, munged
// props, static and level-wide FX) into scene node builders under one grid builder, and collects
// the CGO definitions that level elements derive by overriding the parameters of an existing
// CGO. Elements the client does not draw (navigation, paths, access points ...) are passed over.
//
// The level instance makes the reader when the level's file is read, lets it queue its resources
// (loadResources, on the worker thread) and build the scene (buildScene, main thread), then
// deletes it. One thread at a time; no locks.
//
//     LevelData data(false, resourceManager, source, "HIGH");   // BuilderFailure when unreadable
//     data.loadResources(bucket);
//     data.buildScene(levelScene);
#ifndef GAMECLIENT_CLIENT_LEVELDATA_H
#define GAMECLIENT_CLIENT_LEVELDATA_H

#include "scene/builder/GridBuilder.h"
#include "scene/builder/StaticFXBuilder.h"
#include "scene/builder/StaticModelBuilder.h"
#include "scene/builder/TileBuilder.h"

#include <eng/EngTransform>
#include <eng/Handle>
#include <eng/ResourceSource>

#include <string>
#include <vector>

class TiXmlElement;

namespace GameClient {

class LevelScene;
class ResourceLoaderBucket;
class ResourceManager;

// A CGO that a level element derives from an existing one: its name (the element's id) and its
// definition text.
struct CgoDefinition {
    std::string name;
    std::string text;
};

class LevelData {
public:
    // Reads the whole description. Throws BuilderFailure when the document does not parse or a
    // tile's projection matrix is malformed; nothing of a partly read reader remains.
    LevelData(bool reloading, ResourceManager* resourceManager, const eng::Handle<eng::ResourceSource>& levelResource,
              const std::string& lod);
    // Takes down what the tiles built (GridBuilder::destroy), then the rest.
    ~LevelData();

    // Registers the collected CGO definitions (Warn "Unable to add CGO '%s'" for one that does not
    // enter), then queues the grid's resources.
    void loadResources(const eng::Handle<ResourceLoaderBucket>& bucket);
    // Builds the grid with its tiles into the scene.
    void buildScene(const eng::Handle<LevelScene>& levelScene);

    // The walk over the children of the root or of a tile's members element.
    void readElements(const TiXmlElement* parent);
    // Identity, then each "translation", "scale" and "rotation" child; the last of a kind wins.
    eng::EngTransform readSpatial(const TiXmlElement* spatial) const;
    // The CGO an element names through its script element: the goId, or the element's own id when
    // it overrides parameters of the goId (the definition is collected unless reloading), else
    // the entityId; empty (Warn) when there is none.
    std::string resolveCgoName(const std::string& elementId, const TiXmlElement* script);

    // The element readers; each returns null when nothing is built.
    eng::Handle<AbstractSceneNodeBuilder> readTile(const TiXmlElement* tile);
    eng::Handle<AbstractSceneNodeBuilder> readModel(const TiXmlElement* model);
    eng::Handle<AbstractSceneNodeBuilder> readNavigableModel(const TiXmlElement* model);
    eng::Handle<AbstractSceneNodeBuilder> readProp(const TiXmlElement* prop);
    eng::Handle<AbstractSceneNodeBuilder> readPropMunge(const TiXmlElement* propMunge);
    void readMonster(const TiXmlElement* monster);
    eng::Handle<StaticFXBuilder> readStaticFx(const TiXmlElement* fx, bool attached);
    void readLevelFx(const TiXmlElement* levelFx);
    void readModelFx(const eng::Handle<StaticModelBuilder>& model, const TiXmlElement* fx);

    bool isMunged() const { return munged; }
    float getTileSize() const { return tileSize; }
    bool isReloading() const { return reloading; }
    const std::string& getLod() const { return lod; }
    ResourceManager* getResourceManager() const { return resourceManager; }
    const GridBuilderPtr& getGridBuilder() const { return gridBuilder; }
    const TileBuilderPtr& getCurrentTile() const { return currentTile; }
    const std::vector<CgoDefinition>& getCgoDefinitions() const { return cgoDefinitions; }

private:
    LevelData(const LevelData&) = delete;
    LevelData& operator=(const LevelData&) = delete;

    // A builder read in the root or a tile's members goes to the current tile, or to the grid
    // before the first tile.
    void addToCurrentGroup(const eng::Handle<AbstractSceneNodeBuilder>& builder);

    GridBuilderPtr gridBuilder;
    ResourceManager* resourceManager;
    bool reloading;
    bool munged;
    float tileSize;
    TileBuilderPtr currentTile;
    std::vector<CgoDefinition> cgoDefinitions;
    std::string lod;
};

// The element's text: the value of its first child when that is a text node, else empty.
std::string getNodeText(const TiXmlElement* element);
// The name without a final ".pvr", ".dds", ".png" or ".gnf" (case-sensitive); a name whose only
// dot is its last character stays as it is.
std::string stripTextureExtension(const std::string& name);
// The text cut at every comma, empty pieces included; a text without commas is one piece.
std::vector<std::string> splitAtCommas(const std::string& text);

} // namespace GameClient

#endif
