/*
 * Swaps the texture of one mesh for the time an FX is deployed. The steps depend on their order:
 * read settles the texture name, loadDependencies requests that name, and buildImpl refuses to go
 * on without the resulting texture or the mesh. The controller then works on texture unit 0 of the
 * mesh's current technique, copying its settings on deploy before changing them and writing the
 * copy back on withdraw.
 */
#include "cgo/fx/TextureSwapCGO.h"

#include "fx/FXController.h"
#include "lua/LuaInputCapsule.h"
#include "resource/ResourceLoaderBucket.h"
#include "resource/ResourceLocation.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/SceneSpatial.h"
#include "util/SpatialUtil.h"

#include <eng/Exception>
#include <eng/Logger>
#include <eng/Material>
#include <eng/Mesh>
#include <eng/Technique>
#include <eng/TextureSettings>

namespace GameClient {

namespace {

eng::Logger textureSwapCGOLogger("com.corvane.client.cgo.fx.TextureSwapCGO", __FILE__);

CGOFactory<TextureSwapCGO> textureSwapFactory("cgo/fx/textureSwap");

// Removes at most one ending, matching case exactly: "rock.png" becomes "rock", "rock.png.dds"
// becomes "rock.png", and "rock.PNG" stays as it is.
std::string withoutImageEnding(const std::string& name) {
    static const char* const endings[] = {".png", ".pvr", ".dds", ".gnf"};
    for (const char* ending : endings) {
        const std::string e(ending);
        if (name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0)
            return name.substr(0, name.size() - e.size());
    }
    return name;
}

class TextureSwapController : public FXController {
public:
    // The settings passed in only give saved a defined starting value; deployCallback replaces
    // them.
    TextureSwapController(const eng::Handle<LevelScene>& scene, const eng::Handle<TextureSwapCGO>& definition,
                          const eng::Handle<eng::Mesh>& mesh, const eng::TextureUnitSettings& settings)
        : FXController(scene, definition->name, definition->withdrawType), mesh(mesh), definition(definition),
          saved(settings) {}

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    void deployCallback() override {
        eng::TextureUnitSettings& unit = firstUnit();
        // Copied again at deploy, because the unit may have changed since the controller was
        // built. It has to come before the assignments below, which write through the reference
        // into the live material.
        saved = unit;
        unit.minificationFilter = eng::MinificationFilter::BilinearNoMipMaps;
        unit.magnificationFilter = eng::MagnificationFilter::Bilinear;
        // With clamping, texture coordinates outside 0 to 1 repeat the edge texels instead of
        // tiling the image.
        unit.wrapS = eng::WrapMode::EdgeClamp;
        unit.wrapT = eng::WrapMode::EdgeClamp;
        unit.setTexture(definition->texture);
    }

    // Assigns the whole unit, so texture, filters and wrap modes return together.
    void withdrawCallback() override { firstUnit() = saved; }

private:
    // Looks the unit up through the mesh on each call, and throws if the material or its current
    // technique is gone by then.
    eng::TextureUnitSettings& firstUnit() const {
        const eng::Handle<eng::Material>& material = mesh->getMaterial();
        if (!material || !material->currentTechnique) throw eng::NullHandleException(__FILE__, __LINE__);
        return material->currentTechnique->textureSettings->units[0];
    }

    eng::Handle<eng::Mesh> mesh;
    eng::Handle<TextureSwapCGO> definition;
    eng::TextureUnitSettings saved;
};

} // namespace

TextureSwapCGO::TextureSwapCGO() { withdrawType = WithdrawType::external(); }

void TextureSwapCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    capsule.readString("meshName", meshName);
    LuaState& state = capsule.getState();
    // The entry's type is examined first, because a table and a plain text are read in different
    // ways.
    const LuaValue* entry = state.find("textureName");
    if (entry && entry->kind == LuaValue::Table) {
        state.pushTable("textureName");
        LuaTableGuard guard(state);
        state.getString("baseName", textureName);
    } else if (state.getString("textureName", textureName)) {
        textureName = withoutImageEnding(textureName);
    }
}

void TextureSwapCGO::loadDependencies(ResourceLoaderBucket* bucket) {
    FXCGO::loadDependencies(bucket);
    // Uses the name left by read, so it has to run after it; buildImpl in turn relies on the
    // handle stored here.
    texture = bucket->requestTextureAt(ResourceLocation::Texture, textureName);
}

eng::Handle<FXController> TextureSwapCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                    const eng::Handle<SceneSpatial>& node, const AttachmentType&,
                                                    const eng::Handle<FXContext>&) {
    // Checked before the node, so a definition without its texture fails the same way wherever it
    // is used.
    if (!texture) throw BuilderFailure(__FILE__, __LINE__, name + ": missing texture `" + textureName + "'");
    if (!node) throw eng::NullHandleException(__FILE__, __LINE__);
    eng::Mesh* mesh = SpatialUtil::requireMesh(node->getSpatial().get(), meshName);
    if (!mesh) throw BuilderFailure(__FILE__, __LINE__, name + ": missing mesh `" + meshName + "'");
    const eng::Handle<eng::Material>& material = mesh->getMaterial();
    // The same condition that firstUnit tests, checked here because the last argument below
    // dereferences both; a mesh without them fails at build instead of at deploy.
    if (!material || !material->currentTechnique) throw eng::NullHandleException(__FILE__, __LINE__);
    return eng::Handle<FXController>(new TextureSwapController(levelScene, eng::Handle<TextureSwapCGO>(this),
                                                               eng::Handle<eng::Mesh>(mesh),
                                                               material->currentTechnique->textureSettings->units[0]));
}

} // namespace GameClient
