/*
 * Swaps the materials of a node's meshes for ones created from the definition, and takes them back
 * on withdraw. Deploying collects the meshes, prepares a new material for each and pushes them
 * onto the node as one set. The id returned by that push is the link between deploy, redeploy and
 * withdraw: it names the set to pop, and -1 means that nothing was pushed.
 */
#include "cgo/fx/MaterialSwapCGO.h"

#include "cgo/MaterialTypes.h"
#include "fx/FXController.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/SceneSpatial.h"
#include "util/SpatialUtil.h"

#include <eng/Exception>
#include <eng/Logger>
#include <eng/Material>
#include <eng/MaterialDefines>
#include <eng/MaterialType>
#include <eng/Mesh>
#include <eng/Technique>
#include <eng/TextureSettings>

#include <map>
#include <vector>

namespace GameClient {

namespace {

eng::Logger materialSwapCGOLogger("com.corvane.client.cgo.fx.MaterialSwapCGO", __FILE__);

CGOFactory<MaterialSwapCGO> materialSwapFactory("cgo/fx/materialSwap");

// True when the material's type knows the define and its switch bit is set. An unknown name gives
// a negative index, which must be ruled out before it is used to read the bytes.
bool defineOn(const eng::Material& material, const eng::Handle<eng::MaterialDefineName>& name) {
    const int32_t index = material.getType()->defineType->indexOf(name);
    return index >= 0 && (material.defines.bytes[static_cast<std::size_t>(index)] & eng::MaterialDefineList::SWITCH) != 0;
}

class MaterialSwapController : public FXController {
public:
    MaterialSwapController(const eng::Handle<LevelScene>& scene, const eng::Handle<SceneSpatial>& node,
                           const MaterialSwapCGOPtr& definition)
        : FXController(scene, definition->name, definition->withdrawType), node(node), definition(definition),
          overrideId(-1) {}

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    // Pops only this controller's own set, so other swaps on the node stay. The highlight is
    // applied again after the pop, because the node's materials have just changed.
    void withdrawCallback() override {
        if (overrideId == -1) return;
        node->popMaterials(overrideId);
        node->applyHighlight();
    }

    // The set pushed by the last deploy goes before a new one is pushed, so that a redeployed swap
    // still ends with its withdraw.
    void redeployCallback() override {
        withdrawCallback();
        // The deploy below returns early when it finds no mesh; without this reset the old id
        // would remain and the next withdraw would pop it again.
        overrideId = -1;
        deployCallback();
    }

    void deployCallback() override {
        if (!node || !definition->material) throw eng::NullHandleException(__FILE__, __LINE__);
        eng::Spatial* spatial = node->getSpatial().get();
        std::vector<std::pair<std::string, eng::Mesh*> > meshes;
        // A named mesh that is not found is no error: the null result leads to the branch that
        // takes the node's whole list.
        eng::Mesh* named = definition->meshName.empty() ? nullptr : SpatialUtil::findMesh(spatial, definition->meshName);
        if (named) {
            meshes.push_back(std::make_pair(definition->meshName, named));
        } else {
            for (const std::string& name : node->getMeshNames()) {
                eng::Mesh* mesh = SpatialUtil::findMesh(spatial, name);
                if (mesh) meshes.push_back(std::make_pair(name, mesh));
            }
        }
        // overrideId stays -1 here, so the later withdraw does nothing.
        if (meshes.empty()) return;
        std::map<std::string, eng::Handle<eng::Material> > overrides;
        for (const auto& entry : meshes) {
            // The overrides are keyed by mesh name, so a name listed twice is handled once.
            if (overrides.count(entry.first)) continue;
            const eng::Handle<eng::Material> old = entry.second->getMaterial();
            // Each mesh name gets a material from its own createMaterial call, because the
            // skinning define and the blend texture set below depend on that mesh's old material.
            const eng::Handle<eng::Material> swapped = definition->material->createMaterial();
            if (!swapped) throw eng::NullHandleException(__FILE__, __LINE__);
            // A skinned mesh must keep deforming with its skeleton.
            if (old && defineOn(*old, MaterialNames::SKINNED())) swapped->setDefine(MaterialNames::SKINNED(), true);
            if (definition->inheritBlendTexture && old && old->currentTechnique && swapped->currentTechnique) {
                // The old material's texture unit 0 becomes unit 2 of the new one, and the define
                // tells the shader to blend it in. Both are skipped together when either material
                // has no current technique.
                swapped->currentTechnique->textureSettings->units[2] = old->currentTechnique->textureSettings->units[0];
                swapped->setDefine(MaterialNames::TEXTURE_BLEND(), true);
            }
            overrides[entry.first] = swapped;
        }
        // One push for all meshes gives one id, so a single pop undoes the whole swap.
        overrideId = node->pushMaterials(overrides);
    }

    int32_t getOverrideId() const { return overrideId; }

private:
    eng::Handle<SceneSpatial> node;
    MaterialSwapCGOPtr definition;
    int32_t overrideId;
};

} // namespace

MaterialSwapCGO::MaterialSwapCGO() { withdrawType = WithdrawType::external(); }

void MaterialSwapCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    capsule.readString("meshName", meshName);
    capsule.readCGO("material", material, capsule.getState().getPath());
    // Keeps a definition that names no material deployable, since deployCallback throws on a null
    // one.
    if (!material) material = createDefaultMaterial<FxMaterialCGO>(capsule);
    capsule.readBool("inheritBlendTexture", inheritBlendTexture);
}

eng::Handle<FXController> MaterialSwapCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                     const eng::Handle<SceneSpatial>& node, const AttachmentType&,
                                                     const eng::Handle<FXContext>&) {
    if (!node) throw eng::NullHandleException(__FILE__, __LINE__);
    return eng::Handle<FXController>(new MaterialSwapController(levelScene, node, MaterialSwapCGOPtr(this)));
}

} // namespace GameClient
