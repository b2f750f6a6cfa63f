#include "util/AssetCache.h"

#include "util/Utils.h"
#include "util/ZipArchive.h"

#include <eng/Exception>
#include <eng/File>
#include <eng/Format>
#include <eng/Logger>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>
#include <eng/StringUtil>

#include <GameContract/Asset.h>

#include <cctype>
#include <functional>
#include <ostream>

static eng::Logger assetCacheLogger("com.corvane.server.util.AssetCache", __FILE__);

namespace LevelServer {

namespace {

// One entry of the archive, named by its full path in the archive
// ("sgo/character.knight"). The entry index is fixed for the archive's life,
// and the source holds the archive, so reading never looks the name up again.
class ZipResourceSource : public eng::ResourceSource {
public:
    ZipResourceSource(const eng::Handle<ZipArchive>& archive, const std::string& path, int64_t index)
        : m_archive(archive), m_path(path), m_index(index) {}

    std::string getName() const override { return m_path; }
    std::string getType() const override { return eng::extension(m_path); }

    // The entry `name` in this entry's folder.
    eng::Handle<eng::ResourceSource> getRelativeSource(const std::string& name) const override {
        if (!eng::isSafeRelativePath(name)) {
            ENG_LOG_WARN(assetCacheLogger, "refusing relative resource `%s' of `%s': it would leave the folder", name, m_path);
            return eng::Handle<eng::ResourceSource>();
        }
        const std::string folder = eng::simplifiedDirName(m_path);
        const std::string path = folder.empty() ? name : folder + "/" + name;
        const int64_t index = m_archive->locate(path);
        if (index < 0) return eng::Handle<eng::ResourceSource>();
        return eng::Handle<eng::ResourceSource>(new ZipResourceSource(m_archive, path, index));
    }

    eng::Handle<eng::InputStream> openStream() const override {
        ENG_LOG_TRACE(assetCacheLogger, "ZipInputStream: file=`%s': index=%d", m_path, m_index);
        return m_archive->openEntry(m_index, m_path);
    }

    eng::ByteBufferHandle readAll(bool terminate) const override {
        return m_archive->readEntry(m_index, m_path, terminate);
    }

    int32_t getKind() const override { return KIND_ARCHIVE; }

    // The same entry of the same archive.
    bool equals(const eng::ResourceSource& other) const override {
        const ZipResourceSource* zip = dynamic_cast<const ZipResourceSource*>(&other);
        return zip && zip->m_index == m_index && zip->m_archive.get() == m_archive.get();
    }

    // Archive entries come after files and strings and before the client's
    // cached assets; among themselves, by entry index (then by archive, so
    // that entries of two archives never tie).
    bool lessThan(const eng::ResourceSource& other) const override {
        if (other.getKind() != KIND_ARCHIVE) return other.getKind() > KIND_ARCHIVE;
        const ZipResourceSource* zip = dynamic_cast<const ZipResourceSource*>(&other);
        if (!zip) return false;
        if (m_index != zip->m_index) return m_index < zip->m_index;
        return std::less<const ZipArchive*>()(m_archive.get(), zip->m_archive.get());
    }

    using eng::ResourceSource::equals;
    using eng::ResourceSource::lessThan;
    int32_t hashCode() const override { return static_cast<int32_t>(m_index); }

    void print(std::ostream& os) const override { os << "ZipResourceSource: file: `" << m_path << "'"; }

private:
    eng::Handle<ZipArchive> m_archive;
    std::string m_path;
    int64_t m_index;
};

// The entries of one archive folder. The archive handle is empty when the
// archive could not be opened: the locator then finds nothing.
class ZipResourceLocator : public eng::ResourceLocator {
public:
    ZipResourceLocator(const eng::Handle<ZipArchive>& archive, const std::string& folder)
        : m_archive(archive), m_folder(eng::simplifyPath(folder)) {}

    eng::Handle<eng::ResourceSource> locateResource(const std::string& name) override {
        // Names come from content and peers; inside the archive they could
        // still reach another folder.
        if (!eng::isSafeRelativePath(name)) {
            ENG_LOG_WARN(assetCacheLogger, "refusing resource name `%s': it would leave `%s'", name, m_folder);
            return eng::Handle<eng::ResourceSource>();
        }
        const std::string path = m_folder + "/" + name;
        const int64_t index = m_archive ? m_archive->locate(path) : -1;
        ENG_LOG_TRACE(assetCacheLogger, "ZipResourceLocator: file=`%s': index=%d", path, index);
        if (index < 0) return eng::Handle<eng::ResourceSource>();
        return eng::Handle<eng::ResourceSource>(new ZipResourceSource(m_archive, path, index));
    }

    // The files directly in the folder (not in its subfolders) whose base name
    // starts with the prefix, in central-directory order. Folder names match
    // exactly, letter case included.
    void listResources(std::vector<eng::Handle<eng::ResourceSource> >& list, const std::string& prefix) override {
        if (!m_archive) return;
        const int64_t count = m_archive->entryCount();
        for (int64_t index = 0; index < count; ++index) {
            ZipArchive::EntryInfo info;
            if (!m_archive->stat(index, info)) {
                ENG_LOG_ERROR(assetCacheLogger, "zip_stat_index() failed! index = %d", index);
                continue;
            }
            if (info.directory) continue;
            const std::string name = eng::simplifyPath(info.name);
            if (eng::dirName(name) != m_folder) continue;
            if (!prefix.empty() && !eng::startsWith(eng::baseName(name), prefix)) continue;
            list.push_back(eng::Handle<eng::ResourceSource>(new ZipResourceSource(m_archive, name, index)));
        }
    }

private:
    eng::Handle<ZipArchive> m_archive;
    std::string m_folder;
};

std::string lowerCase(std::string text) {
    for (std::string::iterator c = text.begin(); c != text.end(); ++c)
        *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    return text;
}

} // namespace

AssetCache::AssetCache(const std::string& archivePath) : m_path(eng::simplifyPath(archivePath)) {
    try {
        m_archive = ZipArchive::openFile(m_path);
    } catch (const eng::IOException& e) {
        // The server still starts: every lookup finds nothing, and the callers
        // say which script or asset they missed. Without its content it can
        // serve no level, so the archive and libzip's reason are named.
        ENG_LOG_ERROR(assetCacheLogger, "%s", e.message());
    }
    registerAssetLocator(RESOURCE_CGO, GameContract::CGO);
    registerAssetLocator(RESOURCE_SGO, GameContract::SGO);
    registerAssetLocator(RESOURCE_SERVER_LEVEL, GameContract::SERVER_LEVEL);
    registerAssetLocator(RESOURCE_MODEL, GameContract::MODEL);
    registerAssetLocator(RESOURCE_OBSTRUCTION, GameContract::OBSTRUCTION);
    registerAssetLocator(RESOURCE_PATHFINDING_PREPROCESS, GameContract::PATHFINDING_PREPROCESS);
    registerAssetLocator(RESOURCE_ANIMATION, GameContract::ANIMATION);
    registerScriptLocator("scripts");
    registerScriptLocator("client_scripts");
    registerScriptLocator("server_scripts");
}

AssetCache::~AssetCache() {
    for (size_t i = 0; i < m_registrations.size(); ++i)
        eng::ResourceLocatorTool::removeLocator(m_registrations[i].first, m_registrations[i].second);
    m_registrations.clear();
}

void AssetCache::registerAssetLocator(int resourceType, int assetType) {
    const std::string name = serverAssetTypeName(assetType);
    if (name.empty())
        throw eng::IllegalArgumentException(__FILE__, __LINE__,
                                            eng::formatString("no archive folder for asset type %d", assetType));
    registerLocator(resourceType, lowerCase(name));
}

void AssetCache::registerScriptLocator(const std::string& folder) { registerLocator(RESOURCE_SCRIPTS, folder); }

void AssetCache::registerLocator(int resourceType, const std::string& folder) {
    eng::Handle<eng::ResourceLocator> locator(new ZipResourceLocator(m_archive, folder));
    eng::ResourceLocatorTool::addLocator(resourceType, locator);
    m_registrations.push_back(std::make_pair(resourceType, locator));
}

} // namespace LevelServer
