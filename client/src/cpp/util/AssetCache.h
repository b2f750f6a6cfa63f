// The local copy of the game's content assets: one folder ("content" in the resources folder)
// and its itinerary, "itinerary.xml", which lists every cached asset by name and asset type with
// the file that holds it and whether that file is a compressed asset container.
//
// The client creates the cache once at start-up (createAssetCache) and keeps it for its whole
// life; the resource locations then register the cache's locator for every kind that has a
// folder in it, so loads find cached files after the kind's own folder. The cache is complete
// when its constructor returns and never changes afterwards, so any thread may read it.
//
//     <itinerary>
//       <asset name="hero.body" type="TEXTURE" short="t/0001" z="true" checksum="0A1b" bytes="4096"/>
//     </itinerary>
//
// An entry's key is its type's folder, "/" and its name ("texture/hero.body"); its file lies at
// root + "/" + its short name, or root + "/" + its key without one. Names and short names come
// from a file, so an entry whose name or short name is absolute, holds "..", or would otherwise
// leave the root is skipped with a warning, as is one whose type has no folder in the cache.
#ifndef GAMECLIENT_UTIL_ASSETCACHE_H
#define GAMECLIENT_UTIL_ASSETCACHE_H

#include <eng/Handle>
#include <eng/ResourceLocator>
#include <eng/ResourceSource>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace GameClient {

// One asset of the itinerary.
struct ItineraryEntry {
    std::string name;
    int32_t type = 0;
    // Kept as listed; nothing checks files against it.
    std::vector<unsigned char> checksum;
    // Kept as listed; 0 when absent.
    int32_t bytes = 0;
    // The file, relative to the root: "short", else the entry's key.
    std::string shortName;
    // The file holds a compressed asset container ("z").
    bool compressed = false;
};

// Asset type to folder: the twelve types that the cache can hold, each in the lower-case name of
// its type (TEXTURE in "texture", CLIENT_LEVEL in "client_level", ...).
typedef std::map<int32_t, std::string> AssetTypeFolders;
const AssetTypeFolders& assetCacheTypeFolders();

// The entries of an itinerary text in document order, the skipped ones left out (each logged at
// Warn). A missing "itinerary" element or first "asset" element gives no entries. Text that is
// not well-formed XML logs "Parsing the itinerary failed" at Warn and throws eng::IOException.
std::vector<ItineraryEntry> parseItinerary(const char* text, const AssetTypeFolders& folders);

class AssetCache : public virtual EngObject {
public:
    typedef std::vector<std::pair<std::string, std::string> > KeyPaths;

    // The folder of an asset type; empty for a type the cache cannot hold.
    std::string folderOf(int32_t type) const;
    // The entry's type folder, "/" and its name.
    std::string keyOf(const ItineraryEntry& entry) const;
    // Whether the key's entry is a compressed container; false for a key not listed.
    bool isCompressed(const std::string& key) const;
    // The file of a key: its entry's short name below the root, or the key itself below the
    // root when not listed.
    std::string resolve(const std::string& key) const;
    // Appends (key, file) for every listed entry directly in `folder` whose base name starts with
    // `prefix` (every one when empty), in key order, without looking at the disk.
    void listEntries(const std::string& folder, KeyPaths& out, const std::string& prefix) const;
    // The number of entries indexed by key.
    size_t size() const { return m_byKey.size(); }

    // The path of a name below the cache's root.
    virtual std::string resolvePath(const std::string& name) const = 0;
    // A source for a name below the root, listed or not, without looking at the disk; empty for
    // a name that would leave the root.
    virtual eng::Handle<eng::ResourceSource> openSource(const std::string& name) = 0;
    // A locator over the folder of an asset type; empty for a type the cache cannot hold.
    virtual eng::Handle<eng::ResourceLocator> createLocator(int32_t type) = 0;
    // A locator over any folder below the root.
    virtual eng::Handle<eng::ResourceLocator> createLocator(const std::string& folder) = 0;

protected:
    AssetCache();

    // Reads and indexes the itinerary through openSource. A missing file or malformed text
    // throws eng::IOException; entries whose key is taken already keep the first.
    void loadItinerary();

private:
    const std::string m_itineraryName;
    const AssetTypeFolders& m_typeFolders;
    // Owns the entries, by (name, type).
    std::map<std::pair<std::string, int32_t>, ItineraryEntry> m_byIdentity;
    std::map<std::string, const ItineraryEntry*> m_byKey;
};

// The cache over the folder "content" in the resources folder (util/Utils.h: getResourcesPath).
class DirAssetCache : public AssetCache {
public:
    // Reads the itinerary: eng::IOException when it is missing or malformed.
    DirAssetCache();

    std::string resolvePath(const std::string& name) const override;
    eng::Handle<eng::ResourceSource> openSource(const std::string& name) override;
    eng::Handle<eng::ResourceLocator> createLocator(int32_t type) override;
    eng::Handle<eng::ResourceLocator> createLocator(const std::string& folder) override;

    const std::string& root() const { return m_root; }

private:
    const std::string m_root;
};

// A new DirAssetCache; eng::IOException as its constructor.
eng::Handle<AssetCache> createAssetCache();

} // namespace GameClient

#endif
