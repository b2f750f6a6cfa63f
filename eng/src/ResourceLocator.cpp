/*
 * Finds resources by name below one directory and lists those whose file name starts with a
 * prefix. A refused or missing name gives a null handle.
 */
#include <eng/ResourceLocator>

#include <eng/File>
#include <eng/Logger>
#include <eng/StringUtil>

static eng::Logger logger("com.corvane.eng.ResourceLocator", __FILE__);

namespace eng {

void ResourceLocator::listResources(std::vector<Handle<ResourceSource> >&, const std::string&) {}

Handle<ResourceSource> DirectoryResourceLocator::locateResource(const std::string& name) {
    // The check comes before the join, so a refused name is not looked up.
    if (!isSafeRelativePath(name)) {
        ENG_LOG_WARN(logger, "refusing resource name `%s': it would leave `%s'", name, m_directory);
        return Handle<ResourceSource>();
    }
    std::string path = joinPath(m_directory, name);
    if (!fileExists(path)) return Handle<ResourceSource>();
    return Handle<ResourceSource>(new FileResourceSource(path));
}

void DirectoryResourceLocator::listResources(std::vector<Handle<ResourceSource> >& list, const std::string& prefix) {
    // A missing directory adds nothing; the list is appended to, so entries already in it stay.
    if (!directoryExists(m_directory)) return;
    std::vector<std::string> entries = listDirectory(m_directory);
    for (const std::string& entry : entries) {
        if (startsWith(baseName(entry), prefix)) list.push_back(Handle<ResourceSource>(new FileResourceSource(entry)));
    }
}

} // namespace eng
