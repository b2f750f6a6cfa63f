// One FX that the level places: a world-placed FX of the level (it belongs to a tile or, for the
// level's own FX, to the grid) or an FX on a static model. It loads the FX definition while the
// level loads and builds the FX controller when its owner asks. A static FX never withdraws
// itself because of its definition: its owner (tile or grid) withdraws it.
#ifndef GAMECLIENT_SCENE_BUILDER_STATICFXBUILDER_H
#define GAMECLIENT_SCENE_BUILDER_STATICFXBUILDER_H

#include "scene/node/AttachmentType.h"

#include <eng/EngTransform>
#include <eng/Handle>

#include <string>

namespace GameClient {

class FXCGO;
class FXController;
class LevelScene;
class ResourceLoaderBucket;
class ResourceManager;
class SceneSpatial;

class StaticFXBuilder : public virtual EngObject {
public:
    explicit StaticFXBuilder(ResourceManager* context = nullptr, const std::string& id = std::string());
    ~StaticFXBuilder() override;

    // Creates the definition from `parameters` (a quoted text names a definition by id); throws
    // BuilderFailure "parameters are not configured" without parameters.
    void loadResources(const eng::Handle<ResourceLoaderBucket>& bucket);
    // The controller, not deployed; empty without a definition. A none attachment throws
    // BuilderFailure "<id> no attachment specified". `owner` is the node the attachment refers to.
    eng::Handle<FXController> build(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& target,
                                    const eng::Handle<SceneSpatial>& owner);

    // The definition's print form (when loaded), then the id.
    void print(std::ostream& os) const override;

    const std::string& getId() const { return id; }
    const eng::Handle<FXCGO>& getCGO() const { return cgo; }

    // The definition text of the level description ("fxConfig"); emptied by loadResources.
    std::string parameters;
    // The FX's world transform, set by the owner's propagateTransform.
    eng::EngTransform placement;
    AttachmentType attachment;
    // The level's own FX ("levelFx"): it stays with the grid and deploys with the tiles.
    bool global;

private:
    eng::Handle<FXCGO> cgo;
    std::string id;
    ResourceManager* context;
};
typedef eng::Handle<StaticFXBuilder> StaticFXBuilderPtr;

} // namespace GameClient

#endif
