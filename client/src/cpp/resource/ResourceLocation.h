// A kind of client resource (textures, models, shaders, ...): the number under which resource
// locators are registered for it with the engine's registry, the folder it lives in below a
// locator's root, and up to two file extensions that a requested name may leave out. The 24
// locations are static objects, built before main and never changed.
//
//     eng::Handle<eng::ResourceSource> source = GameClient::ResourceLocation::Shader.open("scene.blur.frag");
//     if (!source) ...   // no locator of the kind has it
//
// At start-up the client registers, for every kind, a directory locator over its folder below
// "resources" (registerDirectoryLocators), then, for every kind that has an asset type, a
// locator of the asset cache (registerAssetCacheLocators): a name is found in the folder first.
#ifndef GAMECLIENT_RESOURCE_RESOURCELOCATION_H
#define GAMECLIENT_RESOURCE_RESOURCELOCATION_H

#include <eng/Handle>
#include <eng/ResourceSource>

#include <cstdint>
#include <string>

namespace GameClient {

class AssetCache;
struct ResourceRequest;

class ResourceLocation {
public:
    // A kind in a folder of its own, without extensions.
    ResourceLocation(const std::string& name, const std::string& folder, int32_t kind);
    // A kind in the folder of its asset type, with one extension given without its dot ("afe");
    // the empty text gives the lone "." that counts as none.
    ResourceLocation(const std::string& name, int32_t kind, const std::string& extension);
    // As above with a second extension, tried after the first.
    ResourceLocation(const std::string& name, int32_t kind, const std::string& extension,
                     const std::string& secondExtension);
    // A kind in the folder of its asset type, without extensions.
    ResourceLocation(const std::string& name, int32_t kind);

    ResourceLocation(const ResourceLocation&) = delete;
    ResourceLocation& operator=(const ResourceLocation&) = delete;

    // The asset type of the location's kind; 8 (UNKNOWN) for kinds the asset cache cannot hold.
    int32_t assetType() const { return assetType(kind); }
    static int32_t assetType(int32_t kind);
    // The lower-case name of the kind's asset type: the folder of a kind that names none.
    static std::string folderFor(int32_t kind);

    // The name without the first extension when it ends with it, else without the second when
    // it ends with that; byte-wise and case-sensitive. An extension of one character or none
    // never strips.
    std::string stripExtension(const std::string& name) const;

    // The source of a request: the name as requested when it carried an extension, then the base
    // name with the first extension, with the second, and alone; each through the locators
    // registered for the kind, in their order. Empty when none has it. Any thread.
    eng::Handle<eng::ResourceSource> locate(const ResourceRequest& request) const;

    // The first source that the locators registered for this kind give for the name as it
    // stands; empty when none has it. Any thread.
    eng::Handle<eng::ResourceSource> open(const std::string& name) const;

    // For every location in table order, a directory locator over its folder below the resources
    // folder, asked before any locator already registered for the kind.
    static void registerDirectoryLocators();
    // For every location in table order whose kind has an asset type, the asset cache's locator
    // of that type, asked after those already registered.
    static void registerAssetCacheLocators(const eng::Handle<AssetCache>& cache);

    // Shown in log lines.
    const std::string name;
    // Relative to a locator's root.
    const std::string folder;
    const int32_t kind;
    // With the leading "."; "." or empty when there is none.
    const std::string extension;
    const std::string secondExtension;

    static const ResourceLocation Texture;     // 0 "texture", ".dds" then ".png"
    static const ResourceLocation Font;        // 1 "fonts"
    static const ResourceLocation Foley;       // 2 "foley"
    static const ResourceLocation Music;       // 3 "music"
    static const ResourceLocation Sound;       // 4 "sound"
    static const ResourceLocation Model;       // 5 "model", ".afe"
    static const ResourceLocation NavMesh;     // 6 "navmesh", ".afe"
    static const ResourceLocation Obstruction; // 7 "obstruction", ".afe"
    static const ResourceLocation Particle;    // 8 "particle"
    static const ResourceLocation Scripts;     // 9 "client_scripts"
    static const ResourceLocation Animation;   // 10 "animation", ".afe"
    static const ResourceLocation Unknown;     // 11 "unknown"
    static const ResourceLocation CGO;         // 12 "cgo"
    static const ResourceLocation Marker;      // 13 "markers"
    static const ResourceLocation Loader;      // 14 "loader"
    static const ResourceLocation UIWidget;    // 15 "ui/widget"
    static const ResourceLocation UIPortrait;  // 16 "ui/portrait"
    static const ResourceLocation UICursor;    // 17 "ui/cursor"
    static const ResourceLocation Shader;      // 18 "shader"
    static const ResourceLocation Level;       // 19 "client_level", ".level"
    static const ResourceLocation UIStyle;     // 20 "ui"
    static const ResourceLocation Resources;   // 21 the resources folder itself
    static const ResourceLocation Dependency;  // 22 "dependency"
    static const ResourceLocation ContentZip;  // 23 "content"

    // Every location, in the order locators are registered, then null.
    static const ResourceLocation* const all[];

private:
    bool hasExtension() const { return extension.size() > 1; }
    bool hasSecondExtension() const { return secondExtension.size() > 1; }
};

} // namespace GameClient

#endif
