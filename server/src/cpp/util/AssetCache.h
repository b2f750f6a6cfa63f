// The server's content archive, made visible through the engine's resource
// locator registry: while an AssetCache lives, the server resource types below
// resolve names into entries of its zip archive. Callers never use the cache
// itself; they ask eng::ResourceLocatorTool::locate and locateAll with the
// resource types of util/Utils.h:
//
//   102  scripts, client_scripts, server_scripts (asked in this order)
//   103  cgo      104  sgo      106  server_level
//   107  model    108  obstruction    109  pathfinding_preprocess
//   110  animation (asset containers, as the client's animation files)
//
// An entry is found by folder + "/" + name, whatever the letter case
// (scripts/ai/brain.lua also finds Scripts/AI/Brain.LUA). Names that would
// leave their folder ("..", absolute, a drive prefix) are refused.
//
// Sources and streams handed out hold the archive, which closes with the last
// of them, so they may outlive the cache.
#ifndef LEVELSERVER_UTIL_ASSETCACHE_H
#define LEVELSERVER_UTIL_ASSETCACHE_H

#include <eng/Handle>
#include <eng/ResourceLocator>

#include <string>
#include <utility>
#include <vector>

namespace LevelServer {

class ZipArchive;

class AssetCache : public virtual EngObject {
public:
    // Opens the archive and registers its ten locators. An archive that is
    // missing or no zip file is logged at Error ("cannot open zip file", the
    // path and libzip's reason) and the locators are registered all the same:
    // they find nothing.
    explicit AssetCache(const std::string& archivePath);
    // Removes the locators this cache registered.
    ~AssetCache() override;
    AssetCache(const AssetCache&) = delete;
    AssetCache& operator=(const AssetCache&) = delete;

    // A locator under `resourceType` over the folder named after the asset type
    // (its name in lower case).
    void registerAssetLocator(int resourceType, int assetType);
    // A locator under RESOURCE_SCRIPTS (102) over `folder`.
    void registerScriptLocator(const std::string& folder);

    // The archive path, simplified.
    const std::string& getPath() const { return m_path; }

private:
    void registerLocator(int resourceType, const std::string& folder);

    std::string m_path;
    eng::Handle<ZipArchive> m_archive; // empty when the archive could not be opened
    std::vector<std::pair<int, eng::Handle<eng::ResourceLocator> > > m_registrations;
};

} // namespace LevelServer

#endif
