// The base of every definition that puts a model into the scene: static and navigable models,
// scene objects, props, beings, characters and monsters. It holds what every model needs (named
// FX lists, animation specifications, a material, scene hints, per-mesh overrides by mesh name and
// the point FX aim at) and turns the definition into scene content: an instance of the rendering
// type with every mesh given its scene hints and material, and the animation controller builder of
// an instance. Subclasses supply the rendering type and usually load it in loadDependencies.
//
// Read and loaded on the loading thread; prepareRenderingType, createModel, applyMaterials,
// applyBuiltinTextures and the animation controllers run on the main thread. Never changed after
// loading (prepareRenderingType changes the shared rendering type, not the definition).
#ifndef GAMECLIENT_CGO_ABSTRACTMODELCGO_H
#define GAMECLIENT_CGO_ABSTRACTMODELCGO_H

#include "cgo/CGO.h"
#include "cgo/FXCGO.h"
#include "cgo/MaterialCGO.h"
#include "scene/node/AttachmentType.h"

#include <eng/Handle>
#include <eng/SceneHints>
#include <eng/Spatial>

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace eng {
class AnimationEventManager;
class Mesh;
} // namespace eng

namespace GameClient {

class AnimationControllerBuilder;
class AnimationSpecification;
class LuaInputCapsule;
class RenderingType;
class ResourceLoaderBucket;

// A model's animation specifications by animation name.
typedef std::map<std::string, eng::Handle<AnimationSpecification> > AnimationSpecificationMap;

// The scene hints a definition sets: cull hint, collidable, pick type. The other members keep
// the engine's initial values.
class SceneHintsDefinition {
public:
    virtual ~SceneHintsDefinition() {}
    // "cullHint" (Dynamic, Always, Never), "collidable" (true only for the text true; absent
    // keeps true), "pickType" (NotPickable, Pickable, PickChildren). Another name throws
    // eng::IllegalArgumentException "unknown enumeration value NAME".
    virtual void read(LuaInputCapsule& capsule);

    eng::SceneHints sceneHints;
};

// What a model definition sets for one mesh, by the mesh's name: its scene hints (the engine's
// defaults, not the model's own, when absent) and its material (none when absent).
class MeshDefinition {
public:
    MeshDefinition();
    MeshDefinition(const MeshDefinition& other);
    MeshDefinition& operator=(const MeshDefinition& other);
    virtual ~MeshDefinition();

    virtual void read(LuaInputCapsule& capsule);
    // Copies the scene hints onto the mesh and gives it the material when it has none. A mesh
    // definition without a material throws eng::NullHandleException.
    void applyToMesh(const eng::Handle<eng::Mesh>& mesh) const;

    MaterialCGOPtr material;
    SceneHintsDefinition sceneHints;
};

// How a skinned mesh's bound follows it (key "boundsUpdate"): the joints of its pose (Bones) or
// the deformed vertices (Vert), which then must stay on the CPU side.
enum BoundsUpdate { BoundsUpdateNone = -1, BoundsUpdateBones = 0, BoundsUpdateVert = 1 };
// Reads "boundsUpdate" by name; another name throws eng::IllegalArgumentException.
bool readBoundsUpdate(LuaInputCapsule& capsule, BoundsUpdate& out);

// Applies a definition's bound settings to every skinned mesh of a subtree. keepVertexData is
// cleared when Vert met a skinned mesh: the caller then keeps the rendering type's vertex data.
class SetBoundsUpdateVisitor : public eng::Visitor {
public:
    SetBoundsUpdateVisitor(bool autoUpdate, const glm::vec3& boundsScale, const glm::vec3& boundsPadding,
                           BoundsUpdate boundsUpdate)
        : autoUpdate(autoUpdate), boundsScale(boundsScale), boundsPadding(boundsPadding), boundsUpdate(boundsUpdate),
          keepVertexData(true) {}
    void visit(eng::Spatial* spatial) override;

    bool autoUpdate;
    glm::vec3 boundsScale;
    glm::vec3 boundsPadding;
    BoundsUpdate boundsUpdate;
    bool keepVertexData;
};

// Lets the model of the rendering type accept the visitor and keeps the vertex data when the
// bounds follow the vertices of a skinned mesh. Nothing for a null rendering type.
void applyBoundsUpdate(RenderingType* renderingType, SetBoundsUpdateVisitor& visitor);

class AbstractModelCGO : public CGO {
public:
    AbstractModelCGO();
    ~AbstractModelCGO() override;

    // "fxs", "statefxs", "animations", "material" (else getDefaultMaterial), "sceneHints",
    // "meshes", "targetLocationOverride".
    void read(LuaInputCapsule& capsule) override;
    // Builds the variants of every animation specification against the animated rendering type.
    void finishLoading(GameWindow* window) override;

    // Asks the rendering type to drop its CPU-side geometry once uploaded; once per type.
    virtual void prepareRenderingType();
    // A new instance of the rendering type with every mesh's scene hints and material; null
    // without a rendering type.
    virtual eng::Handle<eng::Spatial> createModel();
    // Writes the material definitions' textures into every mesh's material.
    virtual void applyMaterials(const eng::Handle<eng::Spatial>& model);
    // A builder of the instance's animation controller over the given specifications; null when
    // the rendering type is not animated.
    virtual eng::Handle<AnimationControllerBuilder> createAnimationController(
        const eng::Handle<eng::AnimationEventManager>& events, const eng::Handle<eng::Spatial>& model,
        const AnimationSpecificationMap& specifications);
    // The same over the definition's own animations.
    virtual eng::Handle<AnimationControllerBuilder> createDefaultAnimationController(
        const eng::Handle<eng::AnimationEventManager>& events, const eng::Handle<eng::Spatial>& model);
    virtual eng::Handle<RenderingType> getRenderingType() const = 0;
    virtual const MaterialCGOPtr& getMaterial() const { return material; }
    // The material of a definition that names none: the opaque kind.
    virtual MaterialCGOPtr getDefaultMaterial(LuaInputCapsule& capsule);

    // Lays the level's built-in textures onto every mesh through its material definition.
    void applyBuiltinTextures(const eng::Handle<eng::Spatial>& model, const BuiltinTextureMap& textures) const;

    // The material definition of a mesh: its mesh definition's when it has one (null when that
    // names none), else getMaterial.
    const MaterialCGOPtr& materialFor(const std::string& meshName) const;

    const KeyframeFXTable& getFxs() const { return fxs; }
    const KeyframeFXTable& getStateFxs() const { return statefxs; }
    const AnimationSpecificationMap& getAnimations() const { return animations; }
    const SceneHintsDefinition& getSceneHints() const { return sceneHints; }
    const std::map<std::string, MeshDefinition>& getMeshes() const { return meshes; }
    const AttachmentType& getTargetLocation() const { return targetLocation; }

protected:
    KeyframeFXTable fxs;
    KeyframeFXTable statefxs;
    AnimationSpecificationMap animations;
    MaterialCGOPtr material;
    SceneHintsDefinition sceneHints;
    std::map<std::string, MeshDefinition> meshes;
    AttachmentType targetLocation;
};
typedef eng::Handle<AbstractModelCGO> AbstractModelCGOPtr;

} // namespace GameClient

#endif
