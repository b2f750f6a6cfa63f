#include "cgo/AbstractModelCGO.h"

#include "cgo/AnimationSpecification.h"
#include "cgo/AttachmentDefinition.h"
#include "cgo/FXCGO.h"
#include "lua/LuaInputCapsule.h"
#include "resource/AnimatedRenderingType.h"
#include "resource/RenderingType.h"
#include "scene/node/controllers/AnimationController.h"

#include <eng/EnumNames>
#include <eng/Exception>
#include <eng/Format>
#include <eng/GraphicsTypes>
#include <eng/Logger>
#include <eng/Mesh>
#include <eng/SkinnedMesh>

namespace GameClient {

namespace {

eng::Logger abstractModelCGOLogger("com.corvane.client.cgo.AbstractModelCGO", __FILE__);

// Lays the built-in textures onto each mesh through the material definition that mesh takes.
class ApplyBuiltinTextures : public eng::MeshVisitor {
public:
    ApplyBuiltinTextures(const AbstractModelCGO& definition, const BuiltinTextureMap& textures)
        : m_definition(definition), m_textures(textures) {}
    void visitMesh(eng::Mesh* mesh) override {
        const eng::Handle<eng::Mesh> handle(mesh);
        m_definition.materialFor(mesh->getName())->applyBuiltinTextures(handle, m_textures);
    }

private:
    const AbstractModelCGO& m_definition;
    const BuiltinTextureMap& m_textures;
};

// Gives every mesh of a new instance its scene hints and material and writes the material
// definition's textures into it, in one walk: what createModel's meshes need before the instance
// is handed out.
class PrepareModelMeshes : public eng::MeshVisitor {
public:
    explicit PrepareModelMeshes(const AbstractModelCGO& definition) : m_definition(definition) {}
    void visitMesh(eng::Mesh* mesh) override {
        const std::map<std::string, MeshDefinition>& meshes = m_definition.getMeshes();
        const std::map<std::string, MeshDefinition>::const_iterator found =
            meshes.find(mesh->getName());
        const bool listed = found != meshes.end();
        mesh->getSceneHints()->copyFrom(listed ? found->second.sceneHints.sceneHints
                                               : m_definition.getSceneHints().sceneHints);
        // A copy of a prepared material has the definition's textures already: not written again.
        (listed ? found->second.material : m_definition.getMaterial())->applyToMeshAndMaterial(*mesh);
    }

private:
    const AbstractModelCGO& m_definition;
};

// Writes the material definitions' textures into the material each mesh has.
class ApplyModelMaterials : public eng::MeshVisitor {
public:
    explicit ApplyModelMaterials(const AbstractModelCGO& definition) : m_definition(definition) {}
    void visitMesh(eng::Mesh* mesh) override {
        m_definition.materialFor(mesh->getName())->applyToMaterial(mesh->getMaterial());
    }

private:
    const AbstractModelCGO& m_definition;
};

} // namespace

void SceneHintsDefinition::read(LuaInputCapsule& capsule) {
    std::string text;
    if (capsule.readString("cullHint", text)) sceneHints.cullHint = eng::enumFromName<eng::CullHint>(text);
    capsule.readBool("collidable", sceneHints.collidable);
    if (capsule.readString("pickType", text)) sceneHints.pickType = eng::enumFromName<eng::PickType>(text);
}

MeshDefinition::MeshDefinition() {}
MeshDefinition::MeshDefinition(const MeshDefinition& other) : material(other.material), sceneHints(other.sceneHints) {}
MeshDefinition& MeshDefinition::operator=(const MeshDefinition& other) {
    material = other.material;
    sceneHints = other.sceneHints;
    return *this;
}
MeshDefinition::~MeshDefinition() {}

void MeshDefinition::read(LuaInputCapsule& capsule) {
    capsule.readNested("sceneHints", sceneHints);
    capsule.readCGO("material", material, capsule.getState().getPath() + ".material");
}

void MeshDefinition::applyToMesh(const eng::Handle<eng::Mesh>& mesh) const {
    mesh->getSceneHints()->copyFrom(sceneHints.sceneHints);
    material->applyToMesh(mesh);
}

bool readBoundsUpdate(LuaInputCapsule& capsule, BoundsUpdate& out) {
    std::string text;
    if (!capsule.readString("boundsUpdate", text)) return false;
    if (text == "Bones") {
        out = BoundsUpdateBones;
    } else if (text == "Vert") {
        out = BoundsUpdateVert;
    } else {
        throw eng::IllegalArgumentException(__FILE__, __LINE__, eng::formatString("unknown enumeration value %s", text));
    }
    return true;
}

void SetBoundsUpdateVisitor::visit(eng::Spatial* spatial) {
    eng::SkinnedMesh* skinned = dynamic_cast<eng::SkinnedMesh*>(spatial);
    if (!skinned) return;
    skinned->updateBoundOnPose = autoUpdate;
    skinned->boundFromPose = boundsUpdate == BoundsUpdateBones;
    skinned->boundScale = boundsScale;
    skinned->boundPadding = boundsPadding;
    // Bounds computed from the skinned vertices need the vertices on the CPU side.
    if (boundsUpdate == BoundsUpdateVert) keepVertexData = false;
}

void applyBoundsUpdate(RenderingType* renderingType, SetBoundsUpdateVisitor& visitor) {
    if (!renderingType) return;
    renderingType->getModel()->acceptVisitor(visitor, true);
    if (!visitor.keepVertexData) renderingType->discardVertexData = false;
}

AbstractModelCGO::AbstractModelCGO() {
    // What FX aim at when the definition names no target location: a point above the model's root.
    targetLocation = AttachmentType::localRoot(
        eng::EngTransform(glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(0.0f, 1.5f, 0.0f), glm::vec3(1.0f)));
}

AbstractModelCGO::~AbstractModelCGO() {}

void AbstractModelCGO::read(LuaInputCapsule& capsule) {
    capsule.readMultimap("fxs", fxs);
    capsule.readMultimap("statefxs", statefxs);
    capsule.readMap("animations", animations);
    capsule.readCGO("material", material, capsule.getState().getPath() + ".material");
    if (!material) material = getDefaultMaterial(capsule);
    capsule.readNested("sceneHints", sceneHints);
    capsule.readMap("meshes", meshes);

    // The defaults come first, so that a definition naming only "translate" keeps the rest.
    AttachmentDefinition target;
    target.kind = "Local";
    target.parent = "Parent";
    target.pointType = "Root";
    target.translate = glm::vec3(0.0f, 1.5f, 0.0f);
    capsule.readNested("targetLocationOverride", target);
    targetLocation = target.toAttachmentType();
}

void AbstractModelCGO::finishLoading(GameWindow* window) {
    CGO::finishLoading(window);
    const eng::Handle<AnimatedRenderingType> animated = eng::dynamicHandleCast<AnimatedRenderingType>(getRenderingType());
    if (!animated) return;
    for (const AnimationSpecificationMap::value_type& entry : animations)
        entry.second->buildVariants(name + "/" + entry.first, animated);
}

void AbstractModelCGO::prepareRenderingType() {
    const eng::Handle<RenderingType> renderingType = getRenderingType();
    // The type is shared by every definition and node of the same model: prepared once.
    if (!renderingType || renderingType->isDiscardRequested()) return;
    renderingType->requestDiscardGeometry();
}

eng::Handle<eng::Spatial> AbstractModelCGO::createModel() {
    // One handle returned on every path, so that it is made in place and never copied.
    eng::Handle<eng::Spatial> instance;
    const eng::Handle<RenderingType> renderingType = getRenderingType();
    if (renderingType) {
        eng::Handle<eng::Spatial> made = renderingType->createInstance();
        instance.swap(made);
    }
    if (instance) {
        // One walk does what the mesh definitions ask and what applyMaterials would do after it.
        PrepareModelMeshes prepare(*this);
        instance->acceptVisitor(prepare, true);
    }
    return instance;
}

void AbstractModelCGO::applyMaterials(const eng::Handle<eng::Spatial>& model) {
    ApplyModelMaterials apply(*this);
    model->acceptVisitor(apply, true);
}

eng::Handle<AnimationControllerBuilder> AbstractModelCGO::createAnimationController(
    const eng::Handle<eng::AnimationEventManager>& events, const eng::Handle<eng::Spatial>& model,
    const AnimationSpecificationMap& specifications) {
    const eng::Handle<AnimatedRenderingType> animated = eng::dynamicHandleCast<AnimatedRenderingType>(getRenderingType());
    if (!animated) return eng::Handle<AnimationControllerBuilder>();
    return eng::Handle<AnimationControllerBuilder>(new AnimationControllerBuilder(events, model, animated, specifications));
}

eng::Handle<AnimationControllerBuilder> AbstractModelCGO::createDefaultAnimationController(
    const eng::Handle<eng::AnimationEventManager>& events, const eng::Handle<eng::Spatial>& model) {
    return createAnimationController(events, model, animations);
}

MaterialCGOPtr AbstractModelCGO::getDefaultMaterial(LuaInputCapsule& capsule) {
    return createDefaultMaterial<OpaqueMaterialCGO>(capsule);
}

void AbstractModelCGO::applyBuiltinTextures(const eng::Handle<eng::Spatial>& model,
                                            const BuiltinTextureMap& textures) const {
    ApplyBuiltinTextures visitor(*this, textures);
    model->acceptVisitor(visitor, true);
}

const MaterialCGOPtr& AbstractModelCGO::materialFor(const std::string& meshName) const {
    const std::map<std::string, MeshDefinition>::const_iterator found = meshes.find(meshName);
    return found != meshes.end() ? found->second.material : getMaterial();
}

} // namespace GameClient
