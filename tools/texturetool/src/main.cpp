// Writes the project's generated pictures from a text list, one picture a line:
//
//     <path> <width> <height> solid <RRGGBB>
//     <path> <width> <height> checker <RRGGBB> <RRGGBB> <cell>
//     <path> <width> <height> disc <RRGGBB> <RRGGBB>            a filled circle on a background
//     <path> <width> <height> ring <RRGGBB> <RRGGBB> <percent>  a ring that wide (in percent of
//                                                              the radius) on a background
//
// "#" starts a comment. The path, relative to the output folder, chooses the format by its
// extension: ".png" is an 8-bit RGB PNG, ".dds" DXT1 blocks with every mip level down to 1 x 1
// (the texture manager reports PNGs it is asked to watch as uncompressed; DDS loads silently).
//
//     thq_texturetool <list> <output folder>
#include <eng/ImageUtils>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const int MAX_SIDE = 4096;

struct Rgb {
    int r, g, b;
};

// Rows of width × 3 bytes, bottom row first (as the PNG writer and GL take them).
struct Picture {
    int width;
    int height;
    std::vector<unsigned char> pixels;

    Rgb at(int x, int y) const {
        const unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
        return Rgb{p[0], p[1], p[2]};
    }
};

Rgb parseColour(const std::string& text) {
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw std::runtime_error("a colour is six hexadecimal digits, not `" + text + "'");
    const unsigned long value = std::stoul(text, nullptr, 16);
    return Rgb{static_cast<int>(value >> 16) & 255, static_cast<int>(value >> 8) & 255, static_cast<int>(value) & 255};
}

int parseNumber(const std::string& text, int low, int high, const char* what) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 6)
        throw std::runtime_error(std::string(what) + " is not a number: `" + text + "'");
    const int value = std::stoi(text);
    if (value < low || value > high)
        throw std::runtime_error(std::string(what) + " must be " + std::to_string(low) + " to " + std::to_string(high));
    return value;
}

// A name below the output folder: relative, no "..", no empty part.
void checkPath(const std::string& path) {
    if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos)
        throw std::runtime_error("the path must be relative: `" + path + "'");
    std::istringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty() || part == "." || part == "..")
            throw std::runtime_error("the path must stay below the output folder: `" + path + "'");
    }
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

Picture draw(int width, int height, const std::vector<std::string>& words) {
    Picture picture{width, height, std::vector<unsigned char>(static_cast<size_t>(width) * height * 3)};
    Rgb first, second;
    int cell = 1;
    if (words[3] == "solid" && words.size() == 5) {
        first = second = parseColour(words[4]);
    } else if (words[3] == "checker" && words.size() == 7) {
        first = parseColour(words[4]);
        second = parseColour(words[5]);
        cell = parseNumber(words[6], 1, MAX_SIDE, "the cell");
    } else if (words[3] == "disc" && words.size() == 6) {
        first = parseColour(words[4]);
        second = parseColour(words[5]);
    } else if (words[3] == "ring" && words.size() == 7) {
        first = parseColour(words[4]);
        second = parseColour(words[5]);
        cell = parseNumber(words[6], 1, 100, "the ring width");
    } else {
        throw std::runtime_error("the pattern is `solid RRGGBB', `checker RRGGBB RRGGBB CELL', `disc RRGGBB RRGGBB' "
                                 "or `ring RRGGBB RRGGBB PERCENT'");
    }
    const bool round = words[3] == "disc" || words[3] == "ring";
    // The circle fills the picture's shorter side; a disc is a ring as wide as the radius.
    const double radius = std::min(width, height) * 0.5;
    const double inner = words[3] == "ring" ? radius * (1.0 - cell / 100.0) : 0.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bool inside = (x / cell + y / cell) % 2 == 0;
            if (round) {
                const double dx = x + 0.5 - width * 0.5, dy = y + 0.5 - height * 0.5;
                const double d = std::sqrt(dx * dx + dy * dy);
                inside = d <= radius && d >= inner;
            }
            const Rgb& c = inside ? first : second;
            unsigned char* p = &picture.pixels[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<unsigned char>(c.r);
            p[1] = static_cast<unsigned char>(c.g);
            p[2] = static_cast<unsigned char>(c.b);
        }
    }
    return picture;
}

// The next mip level: each pixel the mean of the 2 × 2 (or fewer, at an odd edge) it covers.
Picture halve(const Picture& picture) {
    const int width = std::max(1, picture.width / 2);
    const int height = std::max(1, picture.height / 2);
    Picture next{width, height, std::vector<unsigned char>(static_cast<size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int sum[3] = {0, 0, 0};
            int count = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const int sx = std::min(picture.width - 1, x * 2 + dx);
                    const int sy = std::min(picture.height - 1, y * 2 + dy);
                    const Rgb c = picture.at(sx, sy);
                    sum[0] += c.r;
                    sum[1] += c.g;
                    sum[2] += c.b;
                    ++count;
                }
            }
            unsigned char* p = &next.pixels[(static_cast<size_t>(y) * width + x) * 3];
            for (int i = 0; i < 3; ++i) p[i] = static_cast<unsigned char>((sum[i] + count / 2) / count);
        }
    }
    return next;
}

uint16_t to565(const Rgb& c) {
    return static_cast<uint16_t>(((c.r * 31 + 127) / 255) << 11 | ((c.g * 63 + 127) / 255) << 5 |
                                 ((c.b * 31 + 127) / 255));
}

Rgb from565(uint16_t v) {
    const int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    return Rgb{(r * 255 + 15) / 31, (g * 255 + 31) / 63, (b * 255 + 15) / 31};
}

int distance(const Rgb& a, const Rgb& b) {
    return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

void putLE16(std::vector<unsigned char>& out, uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void putLE32(std::vector<unsigned char>& out, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<unsigned char>(v >> (8 * i));
}

// One DXT1 block in four-colour mode: the two pixels farthest apart are the end points, every
// pixel takes the nearest of the four colours. Blocks of at most two colours come out exact (up
// to 5:6:5).
void encodeBlock(const Picture& picture, int bx, int by, std::vector<unsigned char>& out) {
    Rgb block[16];
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            // DDS rows run top first; the picture's run bottom first.
            const int x = std::min(picture.width - 1, bx * 4 + i);
            const int y = std::max(0, picture.height - 1 - std::min(picture.height - 1, by * 4 + j));
            block[j * 4 + i] = picture.at(x, y);
        }
    }
    int a = 0, b = 0, widest = -1;
    for (int i = 0; i < 16; ++i) {
        for (int k = i; k < 16; ++k) {
            const int d = distance(block[i], block[k]);
            if (d > widest) {
                widest = d;
                a = i;
                b = k;
            }
        }
    }
    uint16_t c0 = to565(block[a]), c1 = to565(block[b]);
    if (c0 < c1) std::swap(c0, c1);
    uint32_t indices = 0;
    if (c0 != c1) {
        const Rgb e0 = from565(c0), e1 = from565(c1);
        const Rgb palette[4] = {e0, e1, Rgb{(2 * e0.r + e1.r) / 3, (2 * e0.g + e1.g) / 3, (2 * e0.b + e1.b) / 3},
                                Rgb{(e0.r + 2 * e1.r) / 3, (e0.g + 2 * e1.g) / 3, (e0.b + 2 * e1.b) / 3}};
        for (int p = 0; p < 16; ++p) {
            int best = 0;
            for (int k = 1; k < 4; ++k) {
                if (distance(block[p], palette[k]) < distance(block[p], palette[best])) best = k;
            }
            indices |= static_cast<uint32_t>(best) << (2 * p);
        }
    }
    putLE16(out, c0);
    putLE16(out, c1);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(indices >> (8 * i)));
}

std::vector<unsigned char> encodeDDS(const Picture& top) {
    int levels = 1;
    for (int w = top.width, h = top.height; w > 1 || h > 1; w = std::max(1, w / 2), h = std::max(1, h / 2)) ++levels;
    std::vector<unsigned char> out(128, 0);
    std::memcpy(out.data(), "DDS ", 4);
    putLE32(out, 4, 124);
    putLE32(out, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000); // caps, size, format, mips, linear size
    putLE32(out, 12, static_cast<uint32_t>(top.height));
    putLE32(out, 16, static_cast<uint32_t>(top.width));
    putLE32(out, 20, static_cast<uint32_t>(((top.width + 3) / 4) * ((top.height + 3) / 4) * 8));
    putLE32(out, 28, static_cast<uint32_t>(levels));
    putLE32(out, 76, 32);
    putLE32(out, 80, 0x4); // a FourCC follows
    std::memcpy(out.data() + 84, "DXT1", 4);
    putLE32(out, 108, 0x1000 | 0x400000 | 0x8); // texture, mip map, complex
    Picture level = top;
    for (int l = 0; l < levels; ++l) {
        for (int by = 0; by < (level.height + 3) / 4; ++by) {
            for (int bx = 0; bx < (level.width + 3) / 4; ++bx) encodeBlock(level, bx, by, out);
        }
        if (l + 1 < levels) level = halve(level);
    }
    return out;
}

void makeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
            throw std::runtime_error("cannot make " + folder + ": " + std::strerror(errno));
    }
}

void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

void writeLine(const std::vector<std::string>& words, const std::string& root) {
    if (words.size() < 4) throw std::runtime_error("expected <path> <width> <height> <pattern> ...");
    const std::string& path = words[0];
    checkPath(path);
    const int width = parseNumber(words[1], 1, MAX_SIDE, "the width");
    const int height = parseNumber(words[2], 1, MAX_SIDE, "the height");
    const Picture picture = draw(width, height, words);
    const std::string target = root + "/" + path;
    makeFolders(target);
    if (endsWith(path, ".png")) {
        if (!eng::ImageUtils::writePNG(target, width, height, picture.pixels.data()))
            throw std::runtime_error("cannot write " + target);
    } else if (endsWith(path, ".dds")) {
        writeFile(target, encodeDDS(picture));
    } else {
        throw std::runtime_error("the path must end in .png or .dds: `" + path + "'");
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <list> <output folder>\n", argv[0]);
        return 2;
    }
    std::ifstream list(argv[1]);
    if (!list) {
        std::fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    std::string line;
    int number = 0;
    while (std::getline(list, line)) {
        ++number;
        const std::string::size_type hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string word; in >> word;) words.push_back(word);
        if (words.empty()) continue;
        try {
            writeLine(words, argv[2]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s:%d: %s\n", argv[1], number, e.what());
            return 1;
        }
    }
    return 0;
}
