/*
 * Maps asset keys to files through an index built from the itinerary, and hands out sources,
 * streams and locators over those files. parseItinerary turns the XML into entries; loadItinerary
 * stores them by name and type and points a second map, keyed by folder and name, at them. Sources
 * and locators keep a plain pointer to the cache: the path is looked up when a source is made, the
 * compressed flag at each read. Lookups compare keys as plain text, so a key must be spelled as
 * keyOf spells it.
 */
#include "util/AssetCache.h"

#include "util/HexString.h"
#include "util/Utils.h"

#include <eng/Buffer>
#include <eng/Exception>
#include <eng/File>
#include <eng/Format>
#include <eng/IO>
#include <eng/Logger>
#include <eng/StringUtil>
#include <eng/XmlText>

#include <GameContract/AssetPath.h>

#include <tinyxml.h>

#include <climits>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <functional>
#include <ostream>
#include <typeindex>
#include <typeinfo>

static eng::Logger assetCacheLogger("com.corvane.client.utils.AssetCache", __FILE__);

namespace GameClient {

namespace {

// The resource location ContentZip's folder: the cache's root below the resources folder.
const char* const CONTENT_FOLDER = "content";

// The sources of the cache, and the virtual sources of game-object definitions, answer this kind.
const int32_t KIND_CACHED = eng::ResourceSource::KIND_CACHED;

// "%d" as sscanf reads it, clamped to the 32-bit range instead of undefined beyond it; 0 when the
// text holds no number.
int32_t parseDecimal(const char* text) {
    // An absent attribute arrives here as null.
    if (!text) return 0;
    const long long value = std::strtoll(text, nullptr, 10);
    // strtoll itself stops at the ends of the 64-bit range, so the clamp holds for digits of any
    // length: "4294967296" gives 2147483647, and "12abc" gives 12.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// An absent attribute and an empty one both come back as the empty string, so callers cannot tell
// them apart.
std::string attribute(const TiXmlElement& element, const char* name) {
    const char* value = element.Attribute(name);
    return value ? std::string(value) : std::string();
}

bool startsWithIgnoringCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        // A text shorter than the prefix ends the loop here, because its closing zero differs from
        // the prefix's letter: "ye" against "yes" fails at the third character, and nothing behind
        // the zero is read. The casts are needed because tolower is undefined for negative char
        // values.
        if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    }
    return true;
}

// What TinyXML's QueryBoolAttribute takes as true: a value that begins with "true", "yes" or "1"
// in any letter case. That function itself asserts on an empty value, which aborts the process
// with the library as installed, so it is never called.
bool booleanAttribute(const TiXmlElement& element, const char* name) {
    const char* value = element.Attribute(name);
    if (!value || !*value) return false;
    return startsWithIgnoringCase(value, "true") || startsWithIgnoringCase(value, "yes") ||
           startsWithIgnoringCase(value, "1");
}

// A file of the cache, asked for under `name` (a key) and found at `path`.
class ACFileResourceSource : public eng::ResourceSource {
public:
    ACFileResourceSource(const AssetCache* cache, const std::string& name, const std::string& path)
        : m_cache(cache), m_name(name), m_path(path) {}

    std::string getName() const override { return m_name; }
    std::string getType() const override { return eng::extension(m_name); }

    eng::Handle<eng::ResourceSource> getRelativeSource(const std::string& relative) const override {
        if (!eng::isSafeRelativePath(relative)) {
            ENG_LOG_WARN(assetCacheLogger, "refusing relative resource `%s' of `%s': it would leave the asset cache", relative,
                         m_name);
            return eng::Handle<eng::ResourceSource>();
        }
        // The name is taken relative to the folder of this source's key, not of its file: beside
        // "texture/hero.body", stored as "t/0001", the name "eyes" means "texture/eyes". resolve
        // then finds the file, under its short name if the key is listed.
        const std::string key = eng::simplifiedDirName(m_name) + "/" + relative;
        const std::string path = m_cache->resolve(key);
        if (!eng::fileExists(path)) return eng::Handle<eng::ResourceSource>();
        return eng::Handle<eng::ResourceSource>(new ACFileResourceSource(m_cache, key, path));
    }

    // A compressed asset is inflated whole and served from memory; a plain file is streamed.
    eng::Handle<eng::InputStream> openStream() const override;

    eng::ByteBufferHandle readAll(bool terminate) const override {
        // The flag belongs to the key, so the lookup uses m_name; m_path would match no entry.
        const bool compressed = m_cache->isCompressed(m_name);
        // The engine's file reading: "cannot open `PATH' error: ..." and "error reading N bytes
        // from stream (only read M error `...'", directories refused, the file closed on every exit.
        eng::FileResourceSource file(m_path);
        if (!compressed) return file.readAll(terminate);
        // Read without the closing zero, which would otherwise count as a byte of the container.
        eng::ByteBufferHandle packed = file.readAll(false);
        eng::ByteBufferHandle asset = eng::decompressAsset(packed->data(), packed->size());
        if (!terminate) return asset;
        // The inflated buffer has no room for the zero, so it is copied into one a byte longer: 5
        // bytes of asset give a buffer of 6. Callers that ask for termination must not take the
        // buffer's size for the asset's length.
        eng::ByteBufferHandle terminated(new eng::ByteBuffer(asset->size() + 1));
        // An empty buffer's data may be null, which memcpy does not accept even for a count of 0.
        if (!asset->empty()) std::memcpy(terminated->data(), asset->data(), asset->size());
        (*terminated)[asset->size()] = 0;
        return terminated;
    }

    int32_t getKind() const override { return KIND_CACHED; }

    // Sources of kind 3 of another class (the definitions' virtual sources) order by class.
    bool equals(const eng::ResourceSource& other) const override {
        if (other.getKind() != KIND_CACHED) return false;
        // The kind is shared with other classes, so it does not prove that the other source has a
        // path; the cast does. Two sources with different keys but the same file are equal.
        const ACFileResourceSource* o = dynamic_cast<const ACFileResourceSource*>(&other);
        return o && o->m_path == m_path;
    }

    // Orders by kind, then by class, then by path. Each step is reached only when the one before
    // ties, which keeps the order consistent among mixed sources in one sorted container. The
    // order of classes may differ from one run of the program to the next.
    bool lessThan(const eng::ResourceSource& other) const override {
        const int32_t kind = other.getKind();
        if (kind != KIND_CACHED) return KIND_CACHED < kind;
        const ACFileResourceSource* o = dynamic_cast<const ACFileResourceSource*>(&other);
        if (!o) return std::type_index(typeid(*this)) < std::type_index(typeid(other));
        return m_path.compare(o->m_path) < 0;
    }

    using eng::ResourceSource::equals;
    using eng::ResourceSource::lessThan;
    // Hashes the path because equals compares the path; hashing the name would give equal sources
    // different codes. The result may be negative.
    int32_t hashCode() const override { return static_cast<int32_t>(std::hash<std::string>()(m_path)); }
    void print(std::ostream& os) const override { os << "FileResourceSource: file: `" << m_name << "'"; }

private:
    // Not counted: the cache outlives its sources.
    const AssetCache* m_cache;
    std::string m_name;
    // The full file path, settled when the source is made. It alone decides equality, order within
    // the class and hash code.
    std::string m_path;
};

// An inflated asset in memory. -1 at the end, as the engine's memory streams.
class BBInputStream : public eng::InputStream {
public:
    BBInputStream(const std::string& name, const eng::ByteBufferHandle& buffer)
        : m_name(name), m_buffer(buffer), m_position(0) {}

    int32_t read(void* destination, int32_t count) override {
        const size_t size = m_buffer->size();
        // The end is tested before the count, so at the end even a read of 0 bytes returns -1.
        if (m_position >= size) return -1;
        if (count <= 0) return 0;
        // Copies what is left or what was asked for, whichever is less: with 10 bytes, position 8
        // and a count of 4, it copies 2, and the next call returns -1. The result never exceeds
        // count, so it fits the return type.
        size_t n = size - m_position;
        if (static_cast<size_t>(count) < n) n = static_cast<size_t>(count);
        std::memcpy(destination, m_buffer->data() + m_position, n);
        m_position += n;
        return static_cast<int32_t>(n);
    }

    // The size of the whole inflated asset, not of the part still unread.
    int32_t size() override { return static_cast<int32_t>(m_buffer->size()); }
    void print(std::ostream& os) const override { os << m_name; }

private:
    std::string m_name;
    // Holds the buffer for as long as the stream lives; openStream keeps no other handle to it.
    eng::ByteBufferHandle m_buffer;
    // The next byte to read; it never passes the buffer's size, so the subtraction in read cannot
    // wrap around.
    size_t m_position;
};

// Defined down here because it creates a BBInputStream, which must be a complete type by then.
eng::Handle<eng::InputStream> ACFileResourceSource::openStream() const {
    if (m_cache->isCompressed(m_name))
        return eng::Handle<eng::InputStream>(new BBInputStream(m_path, readAll(false)));
    return eng::FileResourceSource(m_path).openStream();
}

// The files of one folder of the cache, listed or lying there unlisted.
class ACDirectoryResourceLocator : public eng::ResourceLocator {
public:
    ACDirectoryResourceLocator(const AssetCache* cache, const std::string& folder) : m_cache(cache), m_folder(folder) {}

    eng::Handle<eng::ResourceSource> locateResource(const std::string& name) override {
        if (!eng::isSafeRelativePath(name)) {
            ENG_LOG_WARN(assetCacheLogger, "refusing resource `%s': it would leave the asset cache", name);
            return eng::Handle<eng::ResourceSource>();
        }
        const std::string key = m_folder + "/" + name;
        // A listed key leads to its short name's file, any other key to the file of that very name
        // in the folder. The disk check turns an absent file into an empty handle here instead of
        // an error at the first read.
        const std::string path = m_cache->resolve(key);
        if (!eng::fileExists(path)) return eng::Handle<eng::ResourceSource>();
        return eng::Handle<eng::ResourceSource>(new ACFileResourceSource(m_cache, key, path));
    }

    // Listed entries only, whether their files exist or not.
    void listResources(std::vector<eng::Handle<eng::ResourceSource> >& list, const std::string& prefix) override {
        AssetCache::KeyPaths entries;
        m_cache->listEntries(m_folder, entries, prefix);
        for (const auto& entry : entries)
            list.push_back(eng::Handle<eng::ResourceSource>(new ACFileResourceSource(m_cache, entry.first, entry.second)));
    }

private:
    const AssetCache* m_cache;
    // Must be in simplified form, since listEntries compares it as text with the folder part of
    // each key; both createLocator methods simplify it first.
    std::string m_folder;
};

} // namespace

const AssetTypeFolders& assetCacheTypeFolders() {
    // The asset types of the resource kinds Texture, Foley, Music, Sound, Model, NavMesh,
    // Obstruction, Particle, Animation, CGO, Level and Dependency.
    static const AssetTypeFolders folders = [] {
        // Built once, on the first call, and alive until the program ends, so the reference that
        // every AssetCache keeps stays valid.
        AssetTypeFolders result;
        for (int32_t type : {1, 18, 26, 25, 0, 3, 4, 14, 20, 21, 23, 27}) result[type] = toLower(assetTypeName(type));
        return result;
    }();
    return folders;
}

// The text must end in a zero byte. One bad entry is logged and skipped, while malformed XML
// rejects the whole text.
std::vector<ItineraryEntry> parseItinerary(const char* text, const AssetTypeFolders& folders) {
    TiXmlDocument document;
    const std::string parserText = eng::xmlParserText(text);
    document.Parse(parserText.c_str());
    if (document.Error()) {
        ENG_LOG_WARN(assetCacheLogger, "Parsing the itinerary failed: %s (row %d, column %d)", document.ErrorDesc(),
                     document.ErrorRow(), document.ErrorCol());
        throw eng::IOException(__FILE__, __LINE__, "Parsing the itinerary failed");
    }

    std::vector<ItineraryEntry> entries;
    const TiXmlNode* itineraryNode = document.FirstChild("itinerary");
    // FirstChild matches nodes of any sort by their value, so the node found need not be an
    // element; ToElement then gives null, and the result is an empty list.
    const TiXmlElement* itinerary = itineraryNode ? itineraryNode->ToElement() : nullptr;
    const TiXmlNode* firstNode = itinerary ? itinerary->FirstChild("asset") : nullptr;
    // Every element after the first "asset" is an asset too, whatever its tag.
    for (const TiXmlElement* asset = firstNode ? firstNode->ToElement() : nullptr; asset;
         asset = asset->NextSiblingElement()) {
        ItineraryEntry entry;
        entry.name = attribute(*asset, "name");
        const std::string type = attribute(*asset, "type");
        GameContract::AssetType parsed;
        // Stays at the end both for a type that cannot be parsed and for one without a folder.
        // `parsed` is read only after a successful parse, as it has no value before.
        auto found = folders.end();
        if (GameContract::parseAssetType(type, parsed)) found = folders.find(static_cast<int32_t>(parsed));
        if (found == folders.end()) {
            ENG_LOG_WARN(assetCacheLogger, "itinerary: skipping `%s' of type `%s', which the asset cache does not hold",
                         entry.name, type);
            continue;
        }
        entry.type = found->first;
        if (!eng::isSafeRelativePath(entry.name)) {
            ENG_LOG_WARN(assetCacheLogger, "itinerary: skipping the asset named `%s': the name would leave the cache",
                         entry.name);
            continue;
        }
        entry.checksum = hexToBytes(attribute(*asset, "checksum"));
        entry.bytes = parseDecimal(asset->Attribute("bytes"));
        // Built just as keyOf builds it, so an entry without a short name gets the same path that
        // resolve would give its key if it were unlisted.
        const std::string key = eng::simplifyPath(found->second) + "/" + entry.name;
        entry.shortName = attribute(*asset, "short");
        if (entry.shortName.empty()) {
            entry.shortName = key;
        } else if (!eng::isSafeRelativePath(entry.shortName)) {
            ENG_LOG_WARN(assetCacheLogger, "itinerary: skipping `%s': its file `%s' would lie outside the cache", key,
                         entry.shortName);
            continue;
        }
        entry.compressed = booleanAttribute(*asset, "z");
        entries.push_back(entry);
    }
    return entries;
}

AssetCache::AssetCache()
    : m_itineraryName(eng::simplifyPath("itinerary.xml")), m_typeFolders(assetCacheTypeFolders()) {}

// The empty string means that the cache has no folder for the type; createLocator relies on that.
std::string AssetCache::folderOf(int32_t type) const {
    const auto found = m_typeFolders.find(type);
    return found == m_typeFolders.end() ? std::string() : found->second;
}

std::string AssetCache::keyOf(const ItineraryEntry& entry) const {
    return eng::simplifyPath(folderOf(entry.type)) + "/" + entry.name;
}

bool AssetCache::isCompressed(const std::string& key) const {
    const auto found = m_byKey.find(key);
    return found != m_byKey.end() && found->second->compressed;
}

// With the short name "t/0001", the key "texture/hero.body" gives "t/0001" below the root; an
// unlisted "texture/other" gives "texture/other" below it.
std::string AssetCache::resolve(const std::string& key) const {
    const auto found = m_byKey.find(key);
    if (found == m_byKey.end()) return resolvePath(key);
    return resolvePath(eng::simplifyPath(found->second->shortName));
}

void AssetCache::listEntries(const std::string& folder, KeyPaths& out, const std::string& prefix) const {
    for (const auto& entry : m_byKey) {
        // Only direct children match: an asset named "a/b" has the key "texture/a/b", whose folder
        // is "texture/a", so a listing of "texture" leaves it out.
        if (eng::dirName(entry.first) != folder) continue;
        if (!prefix.empty() && !eng::startsWith(eng::baseName(entry.first), prefix)) continue;
        out.push_back(std::make_pair(entry.first, resolvePath(eng::simplifyPath(entry.second->shortName))));
    }
}

void AssetCache::loadItinerary() {
    // The index is still empty here, so the name resolves to itself below the root.
    eng::Handle<eng::ResourceSource> source = openSource(m_itineraryName);
    if (!source) {
        ENG_LOG_WARN(assetCacheLogger, "itinerary is missing.");
        return;
    }
    // openSource does not look at the disk, so the file is first opened here. The closing zero is
    // asked for because the parser takes a C string.
    eng::ByteBufferHandle text = source->readAll(true);
    for (ItineraryEntry& entry : parseItinerary(reinterpret_cast<const char*>(text->data()), m_typeFolders)) {
        // Taken before the entry is moved from below; the warning needs it as well, because the
        // entry may be emptied even when the insertion is refused.
        const std::string key = keyOf(entry);
        auto inserted = m_byIdentity.insert(std::make_pair(std::make_pair(entry.name, entry.type), std::move(entry)));
        // One folder per type, so the key is taken exactly when the identity is.
        if (!inserted.second) {
            ENG_LOG_WARN(assetCacheLogger, "itinerary: `%s' is listed more than once; the first entry holds", key);
            continue;
        }
        // A std::map never moves its elements when others are added, so this pointer stays good
        // while m_byIdentity keeps the entry.
        m_byKey[key] = &inserted.first->second;
    }
}

// The load runs in this constructor because it calls openSource and resolvePath, which are pure
// virtual while the base class is being built. m_root is set before the body runs, and resolvePath
// needs it.
DirAssetCache::DirAssetCache() : m_root(getResourcesPath() + "/" + CONTENT_FOLDER) { loadItinerary(); }

std::string DirAssetCache::resolvePath(const std::string& name) const { return m_root + "/" + name; }

eng::Handle<eng::ResourceSource> DirAssetCache::openSource(const std::string& name) {
    if (!eng::isSafeRelativePath(name)) {
        ENG_LOG_WARN(assetCacheLogger, "refusing resource `%s': it would leave the asset cache", name);
        return eng::Handle<eng::ResourceSource>();
    }
    // The source keeps `this` uncounted, so the cache must outlive it.
    return eng::Handle<eng::ResourceSource>(new ACFileResourceSource(this, name, resolve(name)));
}

eng::Handle<eng::ResourceLocator> DirAssetCache::createLocator(int32_t type) {
    const std::string folder = folderOf(type);
    if (folder.empty()) return eng::Handle<eng::ResourceLocator>();
    // Simplified as keyOf does, so that the locator's keys match those in the index.
    return eng::Handle<eng::ResourceLocator>(new ACDirectoryResourceLocator(this, eng::simplifyPath(folder)));
}

eng::Handle<eng::ResourceLocator> DirAssetCache::createLocator(const std::string& folder) {
    return eng::Handle<eng::ResourceLocator>(new ACDirectoryResourceLocator(this, eng::simplifyPath(folder)));
}

eng::Handle<AssetCache> createAssetCache() { return eng::Handle<AssetCache>(new DirAssetCache()); }

} // namespace GameClient
