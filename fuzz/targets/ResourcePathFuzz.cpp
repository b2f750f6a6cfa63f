// Resource and path names as content, settings and peers name them, against a locator root. A
// name must either be refused or give a file that lies below the root (after resolving every
// "." and "..", and symbolic links): anything that reaches the file beside the root is a finding.
// Path normalisation must also be stable: simplifying a simplified path changes nothing.
#include "FuzzSupport.h"

#include <eng/File>
#include <eng/Logger>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>
#include <eng/ResourceSource>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// <tmp>/thq-fuzz-paths-<pid>/root/{a.txt, sub/b.txt, sub/deeper/c.txt} and .../secret.txt beside
// the root, which no name may reach.
struct Tree {
    std::string base;
    std::string root; // canonical
    std::string sub;  // canonical
    eng::Handle<eng::ResourceLocator> locator;
    eng::Handle<eng::ResourceSource> inSub;
};

Tree* tree;
const int kType = 7;

void writeFile(const std::string& path) {
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs("x", f);
        std::fclose(f);
    }
}

std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

void removeTree() {
    if (!tree) return;
    const std::string command = "rm -rf '" + tree->base + "'";
    (void)!std::system(command.c_str());
}

bool below(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

void checkFound(const eng::Handle<eng::ResourceSource>& source, const std::string& folder, const std::string& name,
                const char* via) {
    if (!source) return;
    const std::string found = canonical(source->getName());
    if (found.empty() || !below(found, folder))
        fuzzsupport::fail(std::string(via) + ": name `" + name + "' gives `" + source->getName() + "' outside `" +
                          folder + "'");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    tree = new Tree;
    tree->base = std::string(tmp && *tmp ? tmp : "/tmp") + "/thq-fuzz-paths-" + std::to_string(::getpid());
    const std::string root = tree->base + "/root";
    eng::createDirectories(root + "/sub/deeper");
    writeFile(root + "/a.txt");
    writeFile(root + "/sub/b.txt");
    writeFile(root + "/sub/deeper/c.txt");
    writeFile(tree->base + "/secret.txt");
    writeFile(tree->base + "/root.txt");
    tree->root = canonical(root);
    tree->sub = canonical(root + "/sub");
    tree->locator = eng::Handle<eng::ResourceLocator>(new eng::DirectoryResourceLocator(root));
    tree->inSub = eng::Handle<eng::ResourceSource>(new eng::FileResourceSource(root + "/sub/b.txt"));
    eng::ResourceLocatorTool::addLocator(kType, tree->locator);
    // The empty directory stands for the current one: make that the root as well.
    if (::chdir(root.c_str()) != 0) fuzzsupport::fail("cannot enter " + root);
    std::atexit(removeTree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);

    checkFound(tree->locator->locateResource(name), tree->root, name, "DirectoryResourceLocator");
    checkFound(eng::ResourceLocatorTool::locate(kType, name), tree->root, name, "ResourceLocatorTool::locate");
    eng::DirectoryResourceLocator current("");
    checkFound(current.locateResource(name), tree->root, name, "DirectoryResourceLocator(\"\")");
    checkFound(tree->inSub->getRelativeSource(name), tree->sub, name, "FileResourceSource::getRelativeSource");

    const std::string once = eng::simplifyPath(name);
    if (eng::simplifyPath(once) != once)
        fuzzsupport::fail("simplifyPath is not stable for `" + name + "': `" + once + "' then `" +
                          eng::simplifyPath(once) + "'");
    (void)eng::dirName(name);
    (void)eng::baseName(name);
    (void)eng::extension(name);
    (void)eng::isRootPath(name);
    return 0;
}
