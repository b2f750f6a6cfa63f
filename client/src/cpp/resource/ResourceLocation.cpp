/*
 * Maps a resource kind and a name to a source by asking the engine's locator registry under the
 * kind's number. Each static location fixes its folder and extensions when it is built, taking the
 * folder from the asset type unless one is given. A request goes through locate, which turns it
 * into candidate names and passes them one by one to open until one yields a source. Lookups
 * depend on the two register functions having filled the registry. Both walk the same
 * null-terminated table.
 */
#include "resource/ResourceLocation.h"

#include "resource/ResourceRequest.h"
#include "util/AssetCache.h"
#include "util/Utils.h"

#include <eng/ResourceLocatorTool>
#include <eng/StringUtil>

namespace GameClient {

namespace {

// Asset type numbers of the contract (GameContract::AssetType).
const int32_t ASSET_UNKNOWN = 8;

// An empty extension becomes ".", whose length of 1 fails the size() > 1 test in hasExtension, so
// it is neither tried nor stripped.
std::string dotted(const std::string& extension) { return "." + extension; }

} // namespace

// The argument types pick the constructor: a number in second place derives the folder, a text
// there is the folder itself. Here kind 0 maps to asset type 1, which gives the folder "texture",
// and the extensions become ".dds" and ".png".
const ResourceLocation ResourceLocation::Texture("Texture", 0, "dds", "png");
const ResourceLocation ResourceLocation::Font("Font", "fonts", 1);
const ResourceLocation ResourceLocation::Foley("Foley", 2, "");
const ResourceLocation ResourceLocation::Music("Music", 3, "");
const ResourceLocation ResourceLocation::Sound("Sound", 4, "");
const ResourceLocation ResourceLocation::Model("Model", 5, "afe");
const ResourceLocation ResourceLocation::NavMesh("NavMesh", 6, "afe");
const ResourceLocation ResourceLocation::Obstruction("Obstruction", 7, "afe");
const ResourceLocation ResourceLocation::Particle("Particle", 8);
const ResourceLocation ResourceLocation::Scripts("Scripts", "client_scripts", 9);
const ResourceLocation ResourceLocation::Animation("Animation", 10, "afe");
const ResourceLocation ResourceLocation::Unknown("Unknown", 11);
const ResourceLocation ResourceLocation::CGO("CGO", 12, "");
const ResourceLocation ResourceLocation::Marker("Marker", "markers", 13);
const ResourceLocation ResourceLocation::Loader("Loader", "loader", 14);
const ResourceLocation ResourceLocation::UIWidget("UIWidget", "ui/widget", 15);
const ResourceLocation ResourceLocation::UIPortrait("UIPortrait", "ui/portrait", 16);
const ResourceLocation ResourceLocation::UICursor("UICursor", "ui/cursor", 17);
const ResourceLocation ResourceLocation::Shader("Shader", "shader", 18);
const ResourceLocation ResourceLocation::Level("Level", 19, "level");
const ResourceLocation ResourceLocation::UIStyle("UIStyle", "ui", 20);
const ResourceLocation ResourceLocation::Resources("Resources", "", 21);
const ResourceLocation ResourceLocation::Dependency("Dependency", "dependency", 22);
const ResourceLocation ResourceLocation::ContentZip("ContentZip", "content", 23);

// Both registration loops stop at the closing null, so it must stay last. A new location has to be
// entered here too, or they register no locator for its kind.
const ResourceLocation* const ResourceLocation::all[] = {
    &Foley,    &Music,    &Sound,      &Level,      &Model,    &NavMesh, &Obstruction, &Particle, &Scripts,
    &Animation, &Texture, &Unknown,    &Marker,     &Loader,   &UIWidget, &UIPortrait, &UICursor, &UIStyle,
    &Resources, &Dependency, &ContentZip, &CGO,     &Shader,   &Font,    nullptr};

ResourceLocation::ResourceLocation(const std::string& name, const std::string& folder, int32_t kind)
    : name(name), folder(folder), kind(kind) {}

// The kind passed to folderFor is the parameter, which hides the member. That matters because
// folder is declared before kind and so is initialized while the member is still unset.
ResourceLocation::ResourceLocation(const std::string& name, int32_t kind, const std::string& extension)
    : name(name), folder(folderFor(kind)), kind(kind), extension(dotted(extension)) {}

ResourceLocation::ResourceLocation(const std::string& name, int32_t kind, const std::string& extension,
                                   const std::string& secondExtension)
    : name(name), folder(folderFor(kind)), kind(kind), extension(dotted(extension)),
      secondExtension(dotted(secondExtension)) {}

ResourceLocation::ResourceLocation(const std::string& name, int32_t kind)
    : name(name), folder(folderFor(kind)), kind(kind) {}

// Kinds without a case, such as 1, 9 or 18, fall to ASSET_UNKNOWN. This keeps them out of the
// asset cache registration, and a location built for one without its own folder gets the folder
// named after that type.
int32_t ResourceLocation::assetType(int32_t kind) {
    switch (kind) {
    case 0: return 1;   // TEXTURE
    case 2: return 18;  // FOLEY
    case 3: return 26;  // MUSIC
    case 4: return 25;  // SOUND
    case 5: return 0;   // MODEL
    case 6: return 3;   // NAVMESH
    case 7: return 4;   // OBSTRUCTION
    case 8: return 14;  // PARTICLE
    case 10: return 20; // ANIMATION
    case 12: return 21; // CGO
    case 19: return 23; // CLIENT_LEVEL
    case 22: return 27; // DEPENDENCY
    default: return ASSET_UNKNOWN;
    }
}

std::string ResourceLocation::folderFor(int32_t kind) { return toLower(assetTypeName(assetType(kind))); }

std::string ResourceLocation::stripExtension(const std::string& name) const {
    // At most one extension comes off: for Texture, "a.png.dds" becomes "a.png", not "a". A name
    // that is nothing but the extension becomes empty.
    if (hasExtension() && eng::endsWith(name, extension)) return name.substr(0, name.size() - extension.size());
    if (hasSecondExtension() && eng::endsWith(name, secondExtension))
        return name.substr(0, name.size() - secondExtension.size());
    return name;
}

eng::Handle<eng::ResourceSource> ResourceLocation::locate(const ResourceRequest& request) const {
    eng::Handle<eng::ResourceSource> source;
    // When both names are equal the name is left to the last step, so it is not looked up twice.
    // With name "stone.png" and base name "stone", Texture tries "stone.png", "stone.dds",
    // "stone.png" and then "stone".
    if (request.baseName != request.name) {
        source = open(request.name);
        if (source) return source;
    }
    if (hasExtension()) {
        source = open(request.baseName + extension);
        if (source) return source;
    }
    if (hasSecondExtension()) {
        source = open(request.baseName + secondExtension);
        if (source) return source;
    }
    return open(request.baseName);
}

eng::Handle<eng::ResourceSource> ResourceLocation::open(const std::string& name) const {
    return eng::ResourceLocatorTool::locate(kind, name);
}

void ResourceLocation::registerDirectoryLocators() {
    // Prepending puts the folder ahead of the locators already there, so a file in it overrides an
    // asset cache entry of the same name, whichever registration ran first.
    for (const ResourceLocation* const* location = all; *location; ++location)
        eng::ResourceLocatorTool::prependLocator((*location)->kind, createResourceLocator((*location)->folder));
}

void ResourceLocation::registerAssetCacheLocators(const eng::Handle<AssetCache>& cache) {
    for (const ResourceLocation* const* location = all; *location; ++location) {
        const int32_t type = (*location)->assetType();
        // Several kinds share this type, so it cannot tell the cache which of them is meant; they
        // are served by their other locators alone.
        if (type == ASSET_UNKNOWN) continue;
        eng::Handle<eng::ResourceLocator> locator = cache->createLocator(type);
        // The cache may give no locator for a type; the kind then keeps the ones it has.
        if (locator) eng::ResourceLocatorTool::addLocator((*location)->kind, locator);
    }
}

} // namespace GameClient
