/*
 * Builds effects that own a scene node. read fills the material, sort hint, depth code and
 * keyframed children; buildImpl later copies the prototype or an empty node, prepares the copy and
 * hands it to an FXNodeController. Preparation has a fixed order: wrap a lone mesh if children
 * need a node, put the material on the meshes, then apply the render settings. Derived kinds join
 * in by setting the prototype and by overriding setupSpatial.
 */
#include "cgo/FXNodeCGO.h"

#include "cgo/FXNodeController.h"
#include "cgo/fx/FXKindSupport.h"
#include "fx/FXContext.h"
#include "fx/TargetFXContext.h"
#include "lua/LuaInputCapsule.h"
#include "lua/LuaReadable.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "util/RenderStates.h"
#include "util/SpatialUtil.h"

#include <eng/Exception>
#include <eng/Mesh>
#include <eng/Node>
#include <eng/RenderSettings>
#include <eng/SceneHints>

namespace GameClient {

namespace {

CGOFactory<FXNodeCGO> nodeFactory("cgo/fx/node");

// Gives every mesh without a material the definition's.
class MeshSetupVisitor : public eng::MeshVisitor {
public:
    explicit MeshSetupVisitor(const MaterialCGOPtr& material) : m_material(material) {}
    void visitMesh(eng::Mesh* mesh) override { m_material->applyToMesh(eng::Handle<eng::Mesh>(mesh)); }

private:
    MaterialCGOPtr m_material;
};

// The definition's material as the render settings' material source (no texture projection).
class DefinitionMaterialSource : public SpatialUtil::MaterialSource {
public:
    explicit DefinitionMaterialSource(const MaterialCGOPtr& material) : m_material(material) {}
    void applyMaterial(eng::Mesh& mesh, bool replace) override {
        // A mesh that already has a material keeps it unless the caller asks for replacement.
        if (!mesh.getMaterial() || replace) m_material->applyToMesh(eng::Handle<eng::Mesh>(&mesh));
    }
    bool getTextureProjection(SpatialUtil::TextureProjection&) const override { return false; }

private:
    MaterialCGOPtr m_material;
};

} // namespace

// Runs after the base constructor, so External replaces its Self; isAutoWithdrawn is then false
// unless read or a derived kind sets another type.
FXNodeCGO::FXNodeCGO() { withdrawType = WithdrawType::external(); }

void FXNodeCGO::read(LuaInputCapsule& capsule) {
    SpatialFXCGO::read(capsule);
    LuaState& state = capsule.getState();
    capsule.readMultimap("children", children);
    std::string depthStyle;
    // Without the key depthCode keeps -1 and the meshes keep their own bucket. That differs from
    // naming "None", which gives 3.
    if (state.getString("depthStyle", depthStyle)) depthCode = static_cast<int32_t>(toRenderBucket(parseDepthStyle(depthStyle)));
    capsule.readCGO("material", material, state.getPath());
    // Comes after readCGO, so the default is made just when the definition supplied no material.
    if (!material) material = createDefaultMaterial<FxMaterialCGO>(capsule);
    // The current value is its own fallback, so a hint set earlier, for example by a derived
    // constructor, survives a missing key.
    capsule.readInt("sortHint", sortHint, sortHint);
    capsule.readBool("mainCharacter", mainCharacter);
}

eng::Handle<FXController> FXNodeCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                               const eng::Handle<SceneSpatial>& node, const AttachmentType& attachment,
                                               const eng::Handle<FXContext>& context) {
    // Shown to the local player only, with "mainCharacter": when its character causes or takes it.
    if (!isBuiltForContext(mainCharacter, context)) return eng::Handle<FXController>();
    // Tested after the local player check: an effect that is not meant for this player gives null
    // even without a node, while one that is to be shown throws, and build reports it as a
    // BuilderFailure.
    if (!node) throw eng::NullHandleException(__FILE__, __LINE__);
    eng::Handle<eng::Spatial> spatial = initializeSpatial();
    if (!spatial) throw eng::NullHandleException(__FILE__, __LINE__);
    // The copy is named after the node it belongs to: "hero" and "flash" give "hero/flash".
    spatial->setName(node->getName() + "/" + spatial->getName());
    eng::Handle<SceneSpatial> fxNode(new SceneSpatial(levelScene, spatial));
    return eng::Handle<FXController>(
        new FXNodeController(name, fxNode, node, attachment, FXNodeCGOPtr(this), context));
}

eng::Handle<eng::Spatial> FXNodeCGO::initializeSpatial() {
    eng::Handle<eng::Spatial> source = prototype;
    if (!source) source = new eng::Node("FXNode " + name);
    // Each build gets its own node; the prototype's geometry and materials are shared.
    return initializeSpatial2(source->makeCopy(true, true));
}

eng::Handle<eng::Spatial> FXNodeCGO::initializeSpatial2(const eng::Handle<eng::Spatial>& spatial) {
    eng::Handle<eng::Spatial> result = spatial;
    if (!children.empty() && result && !result->asNode()) {
        // Child FX attach to the FX's node, which a lone mesh cannot carry.
        eng::Handle<eng::Node> wrapper(new eng::Node(result->getName() + "Node"));
        // The parent is remembered before the mesh is detached, so the wrapper can take the mesh's
        // place under it. A mesh "spark" ends up under "sparkNode", and the result handle holds it
        // in between.
        eng::Node* parent = result->getParent();
        if (parent) result->removeFromParent();
        wrapper->attachChild(result);
        if (parent) parent->attachChild(wrapper);
        result = wrapper;
    }
    if (material) {
        MeshSetupVisitor setup(material);
        result->acceptVisitor(setup, true);
    }
    // Must use result, not the argument, so that the settings start at the wrapper when there is
    // one.
    applyRenderSettings(result);
    return result;
}

void FXNodeCGO::applyRenderSettings(const eng::Handle<eng::Spatial>& spatial) { applyRenderSettings(spatial, sortHint); }

// The parameter hides the member of the same name, so a caller's hint counts here even when the
// definition has another.
void FXNodeCGO::applyRenderSettings(const eng::Handle<eng::Spatial>& spatial, int32_t sortHint) {
    SpatialUtil::AdjustSettings settings;
    if (material) settings.materialSource = new DefinitionMaterialSource(material);
    settings.renderBucket = depthCode;
    // Zero means no hint and leaves alphaValueSet alone; a hint of 3 is passed on as alphaValue 3.
    if (sortHint != 0) {
        settings.alphaValueSet = true;
        settings.alphaValue = sortHint;
    }
    settings.useBlendAlphaMode = renderFlag;
    // Every FX node: nothing collides with it or picks it, and back faces are culled.
    settings.collidableSet = true;
    settings.collidable = false;
    settings.hintFlagSet = true;
    settings.hintFlag = false;
    settings.hintValueSet = true;
    settings.hintValue = static_cast<int>(eng::PickType::NotPickable);
    settings.renderStateCode = static_cast<int>(eng::CullMode::Back);
    // The hook runs after the defaults are filled in and before apply, so a kind can override any
    // of them.
    setupSpatial(settings, spatial);
    settings.apply(spatial.get());
}

// The base keeps the settings unchanged.
void FXNodeCGO::setupSpatial(SpatialUtil::AdjustSettings&, const eng::Handle<eng::Spatial>&) {}

} // namespace GameClient
