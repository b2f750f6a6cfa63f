// The main of a fuzz target in the normal build: runs the target once over each input, as libFuzzer
// replays a corpus, so that seeds and regression inputs run in every build (gcc, ASan) through
// ctest. Arguments are files and folders; a folder gives its regular files, sorted by name.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define THQ_SANITIZER_RESERVES_ADDRESS_SPACE 1
// As libFuzzer's -malloc_limit_mb: one allocation above 1 GB is reported, not served.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=1024"; }
extern "C" const char* __tsan_default_options() { return "max_allocation_size_mb=1024"; }
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool listFiles(const std::string& folder, std::vector<std::string>& files) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    std::vector<std::string> found;
    while (struct dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        if (!isDirectory(path)) found.push_back(path);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
    return true;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bytes.clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    // Targets may point the C streams elsewhere to keep their own output quiet; the replay's
    // messages go to the original standard error.
    FILE* report = ::fdopen(::dup(2), "w");
    if (!report) report = stderr;

    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        if (isDirectory(path)) {
            if (!listFiles(path, inputs)) {
                std::fprintf(report, "cannot list %s: %s\n", path.c_str(), std::strerror(errno));
                return 2;
            }
        } else {
            inputs.push_back(path);
        }
    }
    if (inputs.empty()) {
        std::fprintf(report, "usage: %s <input file or folder>...: no inputs given\n", argv[0]);
        return 2;
    }

#ifndef THQ_SANITIZER_RESERVES_ADDRESS_SPACE
    // A size that slipped past a decoder's checks fails with std::bad_alloc here, instead of
    // quietly taking gigabytes of this machine.
    struct rlimit limit;
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > (2ull << 30))) {
        limit.rlim_cur = 2ull << 30;
        ::setrlimit(RLIMIT_AS, &limit);
    }
#endif

    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

    std::vector<uint8_t> bytes;
    for (const std::string& path : inputs) {
        if (!readFile(path, bytes)) {
            std::fprintf(report, "cannot read %s: %s\n", path.c_str(), std::strerror(errno));
            return 2;
        }
        // A buffer of exactly the input's size, so that AddressSanitizer sees a read past its end.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
        if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
        std::fprintf(report, "running %s (%zu bytes)\n", path.c_str(), bytes.size());
        std::fflush(report);
        LLVMFuzzerTestOneInput(exact.get(), bytes.size());
    }
    std::fprintf(report, "replayed %zu inputs\n", inputs.size());
    return 0;
}
