/*
 * Finds files in one directory by name or by prefix and hands them back as resource sources. A
 * name that fails the relative-path check is refused before any path is built, and a miss gives an
 * empty handle instead of an exception.
 */
#include <eng/ResourceLocator>

#include <eng/File>
#include <eng/Logger>
#include <eng/StringUtil>

static eng::Logger resourceLocatorLogger("com.corvane.eng.ResourceLocator", __FILE__);

namespace eng {

namespace {

// An empty directory means the current one, never the file-system root that
// "" + "/" + name would name.
std::string rootOf(const std::string& directory) { return directory.empty() ? std::string(".") : directory; }

} // namespace

// By default a locator lists nothing and leaves the caller's list untouched.
void ResourceLocator::listResources(std::vector<Handle<ResourceSource> >&, const std::string&) {}

Handle<ResourceSource> DirectoryResourceLocator::locateResource(const std::string& name) {
    if (!isSafeRelativePath(name)) {
        ENG_LOG_WARN(resourceLocatorLogger, "refusing resource name `%s': it would leave `%s'", name, m_directory);
        return Handle<ResourceSource>();
    }
    std::string path = joinPath(rootOf(m_directory), name);
    if (!fileExists(path)) return Handle<ResourceSource>();
    return Handle<ResourceSource>(new FileResourceSource(path));
}

void DirectoryResourceLocator::listResources(std::vector<Handle<ResourceSource> >& list, const std::string& prefix) {
    std::string root = rootOf(m_directory);
    if (!directoryExists(root)) return;
    std::vector<std::string> entries = listDirectory(root);
    for (const std::string& entry : entries) {
        // The prefix is tested against the last path component only, and matches are appended to
        // what the list already holds.
        if (startsWith(baseName(entry), prefix)) list.push_back(Handle<ResourceSource>(new FileResourceSource(entry)));
    }
}

} // namespace eng
