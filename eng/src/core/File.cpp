#include <eng/File>

#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>
#include <eng/StringUtil>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

static eng::Logger fileLogger("com.corvane.eng.File", __FILE__);

namespace eng {

namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool isDriveRoot(const std::string& s) { return s.size() == 3 && isAsciiLetter(s[0]) && s[1] == ':' && s[2] == '/'; }

std::string systemErrorText(int error) { return std::strerror(error); }

} // namespace

std::string simplifyPath(const std::string& path) {
    std::string s = path;

    // A network prefix is written as two backslashes and never touched again.
    size_t start = 0;
    if (startsWith(s, "//")) {
        s.replace(0, 2, "\\\\");
        start = 2;
    } else if (startsWith(s, "\\\\")) {
        start = 2;
    }

    for (size_t i = start; i < s.size(); ++i)
        if (s[i] == '\\') s[i] = '/';

    // Nothing before a match changes when it is removed, so each search can go
    // on from the match instead of from the beginning.
    for (size_t pos = s.find("//"); pos != std::string::npos; pos = s.find("//", pos)) s.erase(pos, 1);
    for (size_t pos = s.find("/./"); pos != std::string::npos; pos = s.find("/./", pos)) s.erase(pos, 2);

    // The root has no parent.
    while (startsWith(s, "/../")) s.erase(0, 3);

    if (startsWith(s, "./")) s.erase(0, 2);

    if (s == "/." || (s.size() == 4 && isAsciiLetter(s[0]) && s[1] == ':' && s[2] == '/' && s[3] == '.')) {
        s.erase(s.size() - 1);
        return s;
    }
    if (s.size() >= 2 && endsWith(s, "/.")) s.erase(s.size() - 2);
    if (s == "/" || isDriveRoot(s)) return s;
    if (!s.empty() && s[s.size() - 1] == '/') s.erase(s.size() - 1);
    if (s == "/..") s = "/";
    return s;
}

bool isRootPath(const std::string& path) { return path == "/" || isDriveRoot(path); }

std::string joinPath(const std::string& left, const std::string& right) { return left + "/" + right; }

std::string dirName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string extension(const std::string& path) {
    size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string simplifiedDirName(const std::string& path) { return simplifyPath(dirName(path)); }

bool isSafeRelativePath(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    if (name[0] == '/' || name[0] == '\\') return false; // absolute, or a network prefix
    if (name.size() >= 2 && isAsciiLetter(name[0]) && name[1] == ':') return false; // drive, even "C:x"
    // Backslashes count as separators here: content written for either convention
    // must not climb out.
    size_t begin = 0;
    while (begin <= name.size()) {
        size_t end = name.find_first_of("/\\", begin);
        if (end == std::string::npos) end = name.size();
        if (name.compare(begin, end - begin, "..") == 0) return false;
        begin = end + 1;
    }
    return true;
}

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool directoryExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> listDirectory(const std::string& directory) {
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) {
        int error = errno;
        throw IOException(__FILE__, __LINE__,
                          formatString("cannot read directory `%s':\n%s", directory, systemErrorText(error)));
    }
    std::vector<std::string> entries;
    for (;;) {
        errno = 0;
        struct dirent* entry = ::readdir(dir);
        if (!entry) {
            int error = errno;
            ::closedir(dir);
            if (error == 0) return entries;
            throw IOException(__FILE__, __LINE__,
                              formatString("cannot read directory `%s':\n%s", directory, systemErrorText(error)));
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        entries.push_back(directory + "/" + name);
    }
}

void createDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return;
    int error = errno;
    if (error == EEXIST) return;
    throw IOException(__FILE__, __LINE__,
                      formatString("cannot create directory `%s':\n%s", path, systemErrorText(error)));
}

void createDirectories(const std::string& path) {
    if (isRootPath(path)) return;
    // "a/b/c" -> "a/b"; "name" -> "/"; "C:/name" -> "C:/".
    std::string parent = simplifyPath(dirName(path) + "/");
    if (parent != path && !directoryExists(parent)) createDirectories(parent);
    if (!directoryExists(path)) createDirectory(path);
}

namespace {

// The temporary file and the rename of both writers below; `sync` adds the file's and the
// folder's syncs, which a reader in the running system does not need and which may hold the
// calling thread for as long as the disk is busy with others' writes.
int writeAndRename(const std::string& path, const void* data, std::size_t size, bool* tempCreated, bool sync) {
    const std::string folder = simplifiedDirName(path);
    const std::string temp = (folder.empty() ? std::string(".") : folder) + "/." + baseName(path) + ".XXXXXX";
    std::vector<char> tempName(temp.begin(), temp.end());
    tempName.push_back('\0');
    const int fd = ::mkstemp(tempName.data());
    if (tempCreated) *tempCreated = fd >= 0;
    if (fd < 0) return errno;

    int error = 0;
    // An existing file keeps its own permissions; a new one keeps mkstemp's 0600, as the files
    // written this way are the user's own (settings, records).
    struct stat old;
    if (::stat(path.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0) error = errno;
    const char* bytes = static_cast<const char*>(data);
    while (error == 0 && size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno != EINTR) error = errno;
            continue;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    if (error == 0 && sync && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(tempName.data(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(tempName.data());
        return error;
    }
    if (!sync) return 0;

    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return errno;
    if (::fsync(dir) != 0 && errno != EINVAL) error = errno; // some file systems cannot sync folders
    ::close(dir);
    return error;
}

} // namespace

int replaceFileContents(const std::string& path, const void* data, std::size_t size, bool* tempCreated) {
    return writeAndRename(path, data, size, tempCreated, true);
}

int publishFileContents(const std::string& path, const void* data, std::size_t size) {
    return writeAndRename(path, data, size, nullptr, false);
}

} // namespace eng
