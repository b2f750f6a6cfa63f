// Searches and scene visitors over the engine's spatial graph, for code that builds scene nodes
// from models: find a mesh by name, change the render settings of every mesh of a subtree, switch
// collision off for a while and back on.
//
//     std::vector<bool> flags;
//     SpatialUtil::StoreAndClearCollidableVisitor store(flags);
//     projectile->acceptVisitor(store, true);       // nothing of it collides now
//     ...
//     SpatialUtil::ResetCollidableVisitor reset(flags);
//     projectile->acceptVisitor(reset, true);       // the same subtree, the same order
#ifndef GAMECLIENT_UTIL_SPATIALUTIL_H
#define GAMECLIENT_UTIL_SPATIALUTIL_H

#include "util/RenderStates.h"

#include <eng/ColorRGBA>
#include <eng/Handle>
#include <eng/Spatial>

#include <glm/mat4x4.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace eng {
class BoundingVolume;
class Mesh;
class SkeletonPose;
class SkinnedMesh;
class TextureKey;
} // namespace eng

namespace GameClient {

namespace SpatialUtil {

// The model itself when its name is `name`, else the first descendant of that name depth-first;
// null when there is none.
eng::Spatial* findSpatial(eng::Spatial* model, const std::string& name);
// The model when it is a mesh, else its first mesh depth-first over the children in order.
eng::Mesh* findFirstMesh(eng::Spatial* model);
// The same for skinned meshes.
eng::SkinnedMesh* findSkinnedMesh(eng::Spatial* model);
// The mesh that findSpatial finds; null for an empty name or a spatial that is no mesh.
eng::Mesh* findMesh(eng::Spatial* model, const std::string& name);
// findMesh, falling back to the first mesh; GameClient::BuilderFailure "missing mesh `NAME' and
// no fallback mesh" when the model holds none.
eng::Mesh* requireMesh(eng::Spatial* model, const std::string& name);

// Appends each spatial's collidable flag to the caller's list, then clears the flag.
class StoreAndClearCollidableVisitor : public eng::Visitor {
public:
    explicit StoreAndClearCollidableVisitor(std::vector<bool>& flags) : m_flags(flags) {}
    void visit(eng::Spatial* spatial) override;

private:
    std::vector<bool>& m_flags;
};

// Gives each spatial back the flag stored for it; must walk the subtree the store walked, in the
// same order. A list that runs out leaves the remaining spatials as they are.
class ResetCollidableVisitor : public eng::Visitor {
public:
    explicit ResetCollidableVisitor(const std::vector<bool>& flags) : m_flags(flags), m_position(0) {}
    void visit(eng::Spatial* spatial) override;

private:
    const std::vector<bool>& m_flags;
    std::size_t m_position;
};

// Points each spatial's user data at `userData`; spatials that carry some keep it unless
// `overwrite` is set.
class SetUserData : public eng::Visitor {
public:
    SetUserData(bool overwrite, void* userData) : m_overwrite(overwrite), m_userData(userData) {}
    void visit(eng::Spatial* spatial) override;

private:
    bool m_overwrite;
    void* m_userData;
};

// Makes every skinned mesh follow the pose.
class SetCurrentPose : public eng::Visitor {
public:
    explicit SetCurrentPose(const eng::Handle<eng::SkeletonPose>& pose);
    ~SetCurrentPose() override;
    void visit(eng::Spatial* spatial) override;

private:
    eng::Handle<eng::SkeletonPose> m_pose;
};

// Gives every mesh a model bound of the prototype's kind.
class SetModelBound : public eng::MeshVisitor {
public:
    explicit SetModelBound(const eng::Handle<eng::BoundingVolume>& bound);
    ~SetModelBound() override;
    void visitMesh(eng::Mesh* mesh) override;

private:
    eng::Handle<eng::BoundingVolume> m_bound;
};

// Refits the model bound of every skinned mesh whose bound is not locked.
class UpdateSkinnedModelBoundVisitor : public eng::MeshVisitor {
public:
    void visitMesh(eng::Mesh* mesh) override;
};

// Collects the meshes of a subtree in visiting order.
class GatherMeshes : public eng::MeshVisitor {
public:
    void visitMesh(eng::Mesh* mesh) override;

    std::vector<eng::Handle<eng::Mesh> > meshes;
};

// Sets one float uniform on every mesh whose material declares it.
class SetMaterialFloat : public eng::Visitor {
public:
    void visit(eng::Spatial* spatial) override;

protected:
    SetMaterialFloat(const char* uniform, float value) : m_uniform(uniform), m_value(value) {}

private:
    const char* m_uniform;
    float m_value;
};

// "projectionFactor"
class SetProjectionFactor : public SetMaterialFloat {
public:
    explicit SetProjectionFactor(float value) : SetMaterialFloat("projectionFactor", value) {}
};

// "entityFactor"
class SetEntityFactor : public SetMaterialFloat {
public:
    explicit SetEntityFactor(float value) : SetMaterialFloat("entityFactor", value) {}
};

// "expansionFactor"
class SetExpansionFactor : public SetMaterialFloat {
public:
    explicit SetExpansionFactor(float value) : SetMaterialFloat("expansionFactor", value) {}
};

// A texture projection: the matrix and the U and V extents and offsets of the projected texture.
struct TextureProjection {
    glm::mat4 matrix;
    float uExtent;
    float vExtent;
    float uOffset;
    float vOffset;
};

// What puts a material on a mesh for AdjustSettings (material definitions are one).
class MaterialSource : public virtual EngObject {
public:
    // Gives the mesh this source's material, replacing one it has only when `replace` is set.
    virtual void applyMaterial(eng::Mesh& mesh, bool replace) = 0;
    // False when the source projects no texture.
    virtual bool getTextureProjection(TextureProjection& projection) const = 0;
};

// Applies render settings to every spatial and mesh of a subtree. Settings at their defaults
// leave the matching state alone.
class AdjustSettings : public eng::Visitor {
public:
    AdjustSettings();
    ~AdjustSettings() override;

    void visit(eng::Spatial* spatial) override;
    // Visits the model's whole subtree.
    void apply(eng::Spatial* model);

    // False: only the scene hints below are applied.
    bool applyMaterial;
    eng::Handle<MaterialSource> materialSource;
    // Let the source replace a material the mesh already has.
    bool replaceMaterial;
    // Empty: keep the material's technique.
    std::string technique;
    // The cull mode of the render state; -1 keeps it.
    int renderStateCode;
    // A BlendMode, or -1 to keep the blending.
    int blendMode;
    // An engine render bucket, or -1 to keep it.
    int renderBucket;
    bool colourSet;
    eng::ColorRGBA colour;
    // Empty: keep the texture of unit 0.
    eng::Handle<eng::TextureKey> texture;
    // The transparent draw order (the render state's blend order hint); -1 derives it from the
    // blending.
    int alphaMode;
    bool alphaValueSet;
    // The render state's second sort key.
    int alphaValue;
    bool collidableSet;
    bool collidable;
    bool hintValueSet;
    // The scene hints' pick type (eng::PickType).
    int hintValue;
    // The scene hints' cull hint (eng::CullHint); 0 keeps it.
    int cullHint;
    bool hintFlagSet;
    bool hintFlag;
    // Derive the order of one-minus-source-alpha blending as for an explicit blend mode.
    bool useBlendAlphaMode;
    // Derive 0 for one-minus-source-alpha blending without a blend mode.
    bool suppressAlphaMode;
    // The level's static geometry: a mesh whose material put it in the static-geometry bucket
    // (8, which the engine's table leaves unnamed) draws in the pre-bucket instead.
    bool staticGeometry;

private:
    void adjustMesh(eng::Mesh& mesh);
};

} // namespace SpatialUtil

} // namespace GameClient

#endif
