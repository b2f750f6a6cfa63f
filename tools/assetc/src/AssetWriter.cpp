/*
 * Moves whole files between disk and memory through C stdio, turning a failed open, read or write
 * into an eng::IOException that carries the path and the errno value.
 */
#include <assetc/AssetWriter.h>

#include <eng/Exception>
#include <eng/Format>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace assetc {

void writeFile(const std::string& path, const Bytes& bytes) {
    // Opening truncates an existing file, so a write that fails later leaves partial output, not
    // the old content.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        const int error = errno;
        throw eng::IOException(__FILE__, __LINE__,
                               eng::formatString("cannot open `%s' error: %s", path, std::strerror(error)), error);
    }
    const size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Taken before fclose, which can overwrite errno.
    const int writeError = written == bytes.size() ? 0 : errno;
    // Closing flushes buffered bytes, so a full disk may show up only here.
    const bool closed = std::fclose(file) == 0;
    if (writeError != 0 || !closed) {
        const int error = writeError != 0 ? writeError : errno;
        throw eng::IOException(__FILE__, __LINE__,
                               eng::formatString("cannot write `%s' error: %s", path, std::strerror(error)), error);
    }
}

std::string readTextFile(const std::string& path) {
    // Binary mode keeps every byte as stored, so callers can also load non-text files.
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        const int error = errno;
        throw eng::IOException(__FILE__, __LINE__,
                               eng::formatString("cannot open `%s' error: %s", path, std::strerror(error)), error);
    }
    std::string text;
    char chunk[8192];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
    // fread returns 0 both at the end and on an error; only ferror tells them apart, and it needs
    // the file still open.
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) {
        throw eng::IOException(__FILE__, __LINE__,
                               eng::formatString("cannot read `%s' error: %s", path, std::strerror(error)), error);
    }
    return text;
}

} // namespace assetc
