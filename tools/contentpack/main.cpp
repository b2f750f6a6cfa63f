// contentpack: packs the server's content folder into its zip archive.
//
//     contentpack <source folder>... [--folder <archive folder> <folder>]... <archive>
//
// Several source folders are packed into one archive as if they were one folder: the build
// adds the files it makes from other sources (the upgrade costs, from the client's definition).
// "--folder" packs one folder kept elsewhere as one folder of the archive: the build gives the
// client's animation descriptions (content/animation) as "animation", so that client and server
// read the same assets from one source.
// A name found in two of them is refused like two names that differ only in case.
// Every folder directly in the source folder is one folder of the archive and
// must bear the name of one (scripts, client_scripts, server_scripts, cgo, sgo,
// server_level, model, obstruction, pathfinding_preprocess, animation); files
// directly in the source folder (its README) are not packed, nor are names
// beginning with ".". Files keep their path below the source folder. In the
// folders of engine assets (model, obstruction, pathfinding_preprocess,
// animation) a file ending in ".json" is an asset description: it enters the
// archive without ".json". Models and obstruction models go in as the decoded
// asset stream that the server's local loader reads; elevation assets (".afe")
// go in as asset containers, which the path-finding grid builder decompresses,
// and so do animations, which the level scripts' animation durations
// decompress (the same bytes as the client's animation files). In
// pathfinding_preprocess, a file ending in ".ppp.txt" is an obstruction map in
// text: it enters the archive without ".txt" as the 8-bit RGBA PNG that the
// grid builder reads (see obstructionImage below).
//
// The same sources always give the same bytes: entries in byte order of their
// names, one fixed time, every entry deflated. Since the server finds entries
// whatever their letter case, names that differ only in case are refused.
#include <assetc/AssetWriter.h>

#include <eng/Exception>
#include <eng/Format>

#include <Ice/Exception.h>

#include <png.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const FOLDERS[] = {"scripts", "client_scripts", "server_scripts", "cgo",      "sgo",
                               "server_level", "model", "obstruction", "pathfinding_preprocess", "animation"};
const char* const ASSET_FOLDERS[] = {"model", "obstruction", "pathfinding_preprocess", "animation"};

// 1980-01-01 00:00:00 UTC, the earliest time a zip entry can hold.
const std::time_t ENTRY_TIME = 315532800;

struct Failure {
    std::string message;
};

bool contains(const char* const* first, const char* const* last, const std::string& name) {
    return std::find_if(first, last, [&](const char* s) { return name == s; }) != last;
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string lowerCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

assetc::Bytes fileBytes(const fs::path& path) {
    const std::string text = assetc::readTextFile(path.string());
    return assetc::Bytes(text.begin(), text.end());
}

// Entry name to content, in byte order of the names.
typedef std::map<std::string, assetc::Bytes> Entries;

void addEntry(Entries& entries, std::map<std::string, std::string>& byLowerName, const std::string& name,
              const assetc::Bytes& bytes, const fs::path& from) {
    const std::string lower = lowerCase(name);
    std::map<std::string, std::string>::const_iterator other = byLowerName.find(lower);
    if (other != byLowerName.end())
        throw Failure{eng::formatString("%s: the entry `%s' would hide `%s' (names are found whatever their case)",
                                        from.string(), name, other->second)};
    byLowerName[lower] = name;
    entries[name] = bytes;
}

// The obstruction image of a text map: one line per grid cell along x, one character per
// cell along z, the first character being the highest z (the grid builder reads z from the
// image's right edge leftwards). Each cell becomes a block of 2 x 2 pixels: '.' opaque white
// (free), 'c' opaque blue (closed to characters only), '#' opaque black (terrain). Lines must
// be equally long; a trailing '\r' is dropped.
assetc::Bytes obstructionImage(const std::string& text) {
    std::vector<std::string> rows;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string row = text.substr(start, end - start);
        if (!row.empty() && row.back() == '\r') row.pop_back();
        if (!row.empty()) rows.push_back(row);
        start = end + 1;
    }
    if (rows.empty()) throw Failure{"an obstruction map needs at least one line"};
    const size_t depth = rows[0].size();
    if (depth > 4096 || rows.size() > 4096) throw Failure{"an obstruction map has at most 4096 cells a side"};
    std::vector<std::vector<png_byte> > pixels(rows.size() * 2, std::vector<png_byte>(depth * 8));
    for (size_t x = 0; x < rows.size(); ++x) {
        if (rows[x].size() != depth)
            throw Failure{eng::formatString("line %d of the obstruction map has %d cells, not %d", static_cast<int>(x + 1),
                                            static_cast<int>(rows[x].size()), static_cast<int>(depth))};
        for (size_t z = 0; z < depth; ++z) {
            png_byte rgba[4] = {0, 0, 0, 255};
            switch (rows[x][z]) {
            case '.': rgba[0] = rgba[1] = rgba[2] = 255; break;
            case 'c': rgba[2] = 255; break;
            case '#': break;
            default:
                throw Failure{eng::formatString("line %d of the obstruction map: `%c' is no cell ('.', 'c' or '#')",
                                                static_cast<int>(x + 1), rows[x][z])};
            }
            for (size_t dy = 0; dy < 2; ++dy)
                for (size_t dx = 0; dx < 2; ++dx)
                    std::copy(rgba, rgba + 4, &pixels[x * 2 + dy][(z * 2 + dx) * 4]);
        }
    }

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw Failure{"cannot make a PNG writer"};
    }
    assetc::Bytes bytes;
    std::vector<png_bytep> rowPointers;
    for (std::vector<png_byte>& row : pixels) rowPointers.push_back(row.data());
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw Failure{"cannot write the obstruction image"};
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t length) {
            assetc::Bytes* out = static_cast<assetc::Bytes*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(depth * 2), static_cast<png_uint_32>(rows.size() * 2), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rowPointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// The files below `path`, packed as the archive folder `folder`.
void collectFolder(const std::string& folder, const fs::path& path, Entries& entries,
                   std::map<std::string, std::string>& byLowerName) {
    if (!contains(std::begin(FOLDERS), std::end(FOLDERS), folder))
        throw Failure{eng::formatString("%s: `%s' is no folder of the archive", path.string(), folder)};
    const bool descriptions = contains(std::begin(ASSET_FOLDERS), std::end(ASSET_FOLDERS), folder);

    for (fs::recursive_directory_iterator it(path), end; it != end; ++it) {
        const std::string leaf = it->path().filename().string();
        if (leaf[0] == '.') {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_directory()) continue;
        if (!it->is_regular_file()) throw Failure{eng::formatString("%s: not a file", it->path().string())};

        std::string name = folder + "/" + it->path().lexically_relative(path).generic_string();
        if (descriptions && endsWith(name, ".json")) {
            name.resize(name.size() - 5);
            try {
                const Ice::ObjectPtr asset = assetc::assetFromJsonText(assetc::readTextFile(it->path().string()));
                std::vector<unsigned char> bytes = eng::encodeAsset(asset);
                if (folder == "animation" || endsWith(name, ".afe")) bytes = eng::containerFromPayload(bytes);
                addEntry(entries, byLowerName, name, bytes, it->path());
            } catch (const eng::Exception& e) {
                throw Failure{eng::formatString("%s: %s", it->path().string(), e.message())};
            } catch (const Ice::Exception& e) {
                throw Failure{eng::formatString("%s: %s", it->path().string(), e.what())};
            }
        } else if (folder == "pathfinding_preprocess" && endsWith(name, ".ppp.txt")) {
            name.resize(name.size() - 4);
            try {
                addEntry(entries, byLowerName, name, obstructionImage(assetc::readTextFile(it->path().string())),
                         it->path());
            } catch (const Failure& f) {
                throw Failure{eng::formatString("%s: %s", it->path().string(), f.message)};
            }
        } else {
            addEntry(entries, byLowerName, name, fileBytes(it->path()), it->path());
        }
    }
}

void collect(const fs::path& root, Entries& entries, std::map<std::string, std::string>& byLowerName) {
    if (!fs::is_directory(root)) throw Failure{eng::formatString("%s: not a folder", root.string())};
    for (const fs::directory_entry& top : fs::directory_iterator(root)) {
        const std::string folder = top.path().filename().string();
        if (folder[0] == '.' || !top.is_directory()) continue;
        collectFolder(folder, top.path(), entries, byLowerName);
    }
}

void writeEmptyArchive(const std::string& path) {
    // libzip removes an archive left without entries instead of writing one:
    // an empty archive is its end record alone.
    const unsigned char end[22] = {'P', 'K', 5, 6};
    assetc::writeFile(path, assetc::Bytes(end, end + sizeof(end)));
}

void writeArchive(const std::string& path, const Entries& entries) {
    if (entries.empty()) {
        writeEmptyArchive(path);
        return;
    }
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw Failure{eng::formatString("%s: %s", path, reason)};
    }
    for (Entries::const_iterator e = entries.begin(); e != entries.end(); ++e) {
        // The bytes stay in `entries` until zip_close has written them.
        zip_source_t* source = zip_source_buffer(archive, e->second.data(), e->second.size(), 0);
        const zip_int64_t index = source ? zip_file_add(archive, e->first.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (source) zip_source_free(source);
        } else if (zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, 9) == 0 &&
                   zip_file_set_mtime(archive, index, ENTRY_TIME, 0) == 0) {
            continue;
        }
        const std::string reason = zip_strerror(archive);
        zip_discard(archive);
        throw Failure{eng::formatString("%s: cannot add `%s': %s", path, e->first, reason)};
    }
    if (zip_close(archive) != 0) {
        const std::string reason = zip_strerror(archive);
        zip_discard(archive);
        throw Failure{eng::formatString("%s: %s", path, reason)};
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: contentpack <source folder>... [--folder <archive folder> <folder>]... <archive>\n";
        return 2;
    }
    // Zip times are local times: in UTC the fixed time gives the same bytes
    // wherever the archive is built.
    setenv("TZ", "UTC0", 1);
    tzset();
    try {
        Entries entries;
        std::map<std::string, std::string> byLowerName;
        for (int i = 1; i + 1 < argc; ++i) {
            if (std::string(argv[i]) != "--folder") {
                collect(argv[i], entries, byLowerName);
                continue;
            }
            if (i + 3 >= argc) {
                std::cerr << "contentpack: --folder takes an archive folder and a folder, before the archive\n";
                return 2;
            }
            const fs::path path = argv[i + 2];
            if (!fs::is_directory(path)) throw Failure{eng::formatString("%s: not a folder", path.string())};
            collectFolder(argv[i + 1], path, entries, byLowerName);
            i += 2;
        }
        writeArchive(argv[argc - 1], entries);
    } catch (const Failure& f) {
        std::cerr << "contentpack: " << f.message << "\n";
        return 1;
    } catch (const eng::Exception& e) {
        std::cerr << "contentpack: " << e.message() << "\n";
        return 1;
    } catch (const fs::filesystem_error& e) {
        std::cerr << "contentpack: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
