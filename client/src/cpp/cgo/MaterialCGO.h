// Material definitions: how the meshes of a model, an FX node, a particle system or a level prop
// are drawn. A definition picks one of the client's shared material types, names its textures
// and sets the render settings of its "default" technique; it then gives a mesh without a
// material a new one (applyToMesh), writes its textures into an existing material
// (applyToMaterial), or lays the level's projected tile texture onto a mesh
// (applyBuiltinTextures).
//
// The kinds, one per type path, live in MaterialCGO.cpp; other code reaches them only through
// the operations here. Definitions are read and loaded on the loading thread; making and
// applying materials happens on the main thread.
#ifndef GAMECLIENT_CGO_MATERIALCGO_H
#define GAMECLIENT_CGO_MATERIALCGO_H

#include "cgo/CGO.h"
#include "scene/builder/AtlasInfo.h"

#include <eng/Handle>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace eng {
class Material;
class Mesh;
class TextureKey;
} // namespace eng

namespace GameClient {

class GameWindow;
class LuaInputCapsule;
class ResourceLoaderBucket;

// The level's built-in textures by name ("TileProjection1", ...): the texture and its projection.
typedef std::map<std::string, std::pair<eng::Handle<eng::TextureKey>, AtlasInfoPtr> > BuiltinTextureMap;
// Loaded alternate textures with their weights.
typedef std::vector<std::pair<eng::Handle<eng::TextureKey>, float> > AlternateTextureList;

class MaterialCGO : public CGO {
public:
    MaterialCGO();
    ~MaterialCGO() override;

    // True when the definition never takes a projected tile texture.
    virtual bool ignoresProjection() const { return true; }
    // A new material of the kind's type set up from the definition. Fails with the engine's
    // null-handle error when the type could not be built (its shader files were missing).
    virtual eng::Handle<eng::Material> createMaterial() = 0;
    // Gives a mesh without a material a new one, with the render bucket and (for skinned meshes)
    // skinning in the shader; a mesh that has a material is left alone.
    virtual void applyToMesh(const eng::Handle<eng::Mesh>& mesh);
    // Writes the definition's textures into the material's "default" techniques.
    virtual void applyToMaterial(const eng::Handle<eng::Material>& material) = 0;
    // applyToMesh, then applyToMaterial on the material the mesh has, leaving out the second when
    // the mesh got a copy of the prepared material: that holds the same textures already.
    void applyToMeshAndMaterial(eng::Mesh& mesh);
    // Lays the matching projected tile texture onto the mesh's material; true when it did.
    virtual bool applyBuiltinTextures(const eng::Handle<eng::Mesh>& mesh, const BuiltinTextureMap& textures) {
        (void)mesh;
        (void)textures;
        return false;
    }

    // The render bucket applyToMesh writes into the mesh's scene hints: -1 leaves it, 2 opaque,
    // 3 transparent.
    int32_t renderBucket;

    // Loads the ten shader sources and builds the shared material types; once, on the main
    // thread, after the window exists and before any material definition is read. The window
    // (which may be null in tools) is what the material updaters read the session through.
    static void initialize(GameWindow* window);
    // Queues the work of the shader precompile file "precompile.xml" on the bucket: every
    // listed shader variant is compiled, then every listed program linked and drawn once.
    static void precompileShaders(ResourceLoaderBucket* bucket);
    // The index an alternate texture draw u in [0, 1) picks: with fewer than two entries 0,
    // otherwise the first whose running weight exceeds the total times u (the last when none).
    static size_t pickAlternateTexture(const AlternateTextureList& alternates, float u);

protected:
    // True when createMaterial makes the same material every time (it draws nothing at random):
    // applyToMesh then copies a material prepared once instead of setting every one up anew.
    virtual bool makesSameMaterial() const { return false; }

private:
    // A new material as applyToMesh gives it to a mesh, skinned or not.
    eng::Handle<eng::Material> createMeshMaterial(bool skinned);
    // What applyToMesh does; true when the mesh got a copy of the prepared material.
    bool giveMaterial(eng::Mesh& mesh);

    // The prepared materials of makesSameMaterial, for plain and skinned meshes; made on first use,
    // on the main thread.
    struct Prepared;
    std::unique_ptr<Prepared> prepared;
};
typedef eng::Handle<MaterialCGO> MaterialCGOPtr;

// The kinds that stand in when a definition names no material.
class FxMaterialCGO;
class ParticleMaterialCGO;
class OpaqueMaterialCGO;
class CharacterMaterialCGO;
class MonsterMaterialCGO;

// A definition of kind T with every default, read from an empty table "material" of the
// capsule's state and added to the capsule's bucket. It has no name. Instantiated for the five
// kinds above.
template <class T>
MaterialCGOPtr createDefaultMaterial(LuaInputCapsule& capsule);

} // namespace GameClient

#endif
