// The UI atlas the skin tool packs from the sprite list content/ui/sprites.txt: each line a
// sprite name, its width and height, and how it is painted:
//
//     button.black.normal   20 20  corners 6 6        # nine cuts, corners 6 × 6
//     tab.normal            20 20  corners 6 6 dark   # the same at half the colours' strength
//     frame.main            32 32  cuts 14 4 14 / 14 4 14   # column widths / row heights
//     slider.handle.normal  16 24  whole              # one flat fill
//     playerHud.main.health 96 16  framed             # one flat fill inside a darker border
//     transparent            4  4  clear              # fully transparent
//     playerHud.main.relic.locked 52 54 ring 5         # a flat band 5 pixels wide, clear inside
//     atlas ui.atlas.hud.compress                     # the sprites below go into that atlas
//     arrow.golden          48 32  arrow              # a downward arrow (Shapes.h), clear around it
//     include relics.txt                              # that list's sprites, here in the order
//
// An included list lies in the same folder; it starts in the atlas of the line that includes it,
// and its own "atlas" lines hold only inside it. Content that one hand keeps (the relics' pictures)
// lives in a list of its own this way.
//
// The theme (AtlasLook.h) paints the sprites it knows by name: the menu skin's frames, buttons and
// tabs, check boxes, slider, spinner, framed icons' masks and shadows, player cards, rings, arrows
// and the HUD's plates and bars, keeping their cuts. Every other sprite (the pictures) gets
// colours of its own, every cell of a cut sprite (each column band by each row band) one, so a
// test can tell which cut a drawn piece came from; "dark" halves those colours. Sprites before the first "atlas" line belong
// to DEFAULT_ATLAS. Each atlas is packed on its own: sprites left to right in shelves, 2 pixels
// apart, on square pages of PAGE_SIZE; the tool writes one description "<atlas>.<n>.xml" and one
// page per page number, "<atlas>.<n>.png", or for an atlas whose name holds ".compress" a DXT1
// "<atlas>.<n>.dds" (there sprites start on 4-pixel block edges, 4 pixels apart, and the rest of
// their blocks takes the border colour, so that no block mixes more than two colours and every
// sprite comes out of the compression as flat as it went in). Tests read the same table.
#ifndef THQ_TOOLS_SKINTOOL_ATLASLAYOUT_H
#define THQ_TOOLS_SKINTOOL_ATLASLAYOUT_H

#include <skintool/AtlasLook.h>
#include <skintool/Shapes.h>
#include <skintool/SkinLayout.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <algorithm>
#include <string>
#include <vector>

namespace skintool {

const int PAGE_SIZE = 512;
const int SPRITE_GAP = 2;
const char* const DEFAULT_ATLAS = "ui.atlas.panels.nocompress";

// A compressed atlas: DXT1 pages, sprites on block edges.
inline bool isCompressedAtlas(const std::string& atlas) { return atlas.find(".compress") != std::string::npos; }

struct AtlasSprite {
    std::string atlas;
    std::string name;
    bool framed = false; // a one-pixel border in the fill's darker shade
    bool clear = false;  // every pixel transparent
    int ring = 0;        // above 0: a band of the fill that wide along the edges, transparent inside
    bool dark = false;   // every colour at half strength
    bool arrow = false;  // the downward arrow of Shapes.h in the fill, with a darker outline, clear around
    int w = 0, h = 0;
    std::vector<int> columns; // widths of the column bands, summing to w
    std::vector<int> rows;    // heights of the row bands, summing to h
    int page = 0, x = 0, y = 0;
};

// The colour of cell (column, row) of the sprite at `index` in the list; a whole sprite is
// cell (0, 0). Muted hues a golden angle apart, at one of three brightnesses, so that pictures
// and cells next to each other differ plainly without shouting.
inline Rgba atlasCellColour(int index, int column, int row) {
    const int k = index * 11 + row * 4 + column + 1;
    const double hue = std::fmod(k * 137.508, 360.0) / 60.0;
    const double value = 0.5 + 0.1 * (k % 3), saturation = 0.42;
    const double chroma = value * saturation;
    const double x = chroma * (1.0 - std::fabs(std::fmod(hue, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(hue)) {
    case 0: r = chroma; g = x; break;
    case 1: r = x; g = chroma; break;
    case 2: g = chroma; b = x; break;
    case 3: g = x; b = chroma; break;
    case 4: r = x; b = chroma; break;
    default: r = chroma; b = x; break;
    }
    const double m = value - chroma;
    auto byte = [m](double c) { return static_cast<unsigned char>(std::lround((c + m) * 255.0)); };
    return Rgba{byte(r), byte(g), byte(b), 255};
}

// Reads the list and the lists it includes; std::runtime_error names the line that is wrong.
// `firstAtlas` and `depth` are an included list's: the atlas it starts in and how deep it nests.
inline std::vector<AtlasSprite> readSpriteList(const std::string& path, const std::string& firstAtlas = DEFAULT_ATLAS,
                                               int depth = 0) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<AtlasSprite> sprites;
    std::string line;
    std::string atlas = firstAtlas;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string::size_type hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        AtlasSprite sprite;
        std::string kind;
        if (!(words >> sprite.name)) continue;
        const std::string where = path + ":" + std::to_string(number);
        if (sprite.name == "atlas") {
            if (!(words >> atlas) || atlas.find_first_of("/\\") != std::string::npos)
                throw std::runtime_error(where + ": expected an atlas name");
            continue;
        }
        if (sprite.name == "include") {
            std::string file;
            if (!(words >> file) || file[0] == '.' || file.find_first_of("/\\") != std::string::npos)
                throw std::runtime_error(where + ": expected the name of a list in the same folder");
            if (depth >= 4) throw std::runtime_error(where + ": lists include each other too deep");
            const std::string::size_type slash = path.find_last_of('/');
            const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
            for (const AtlasSprite& included : readSpriteList(folder + file, atlas, depth + 1)) {
                for (const AtlasSprite& other : sprites)
                    if (other.name == included.name)
                        throw std::runtime_error(where + ": " + included.name + " is listed twice");
                sprites.push_back(included);
            }
            continue;
        }
        sprite.atlas = atlas;
        if (!(words >> sprite.w >> sprite.h >> kind) || sprite.w <= 0 || sprite.h <= 0 || sprite.w > PAGE_SIZE ||
            sprite.h > PAGE_SIZE)
            throw std::runtime_error(where + ": expected a name, a width, a height and a kind");
        if (kind == "whole" || kind == "framed" || kind == "clear") {
            sprite.columns = {sprite.w};
            sprite.rows = {sprite.h};
            sprite.framed = kind == "framed";
            sprite.clear = kind == "clear";
        } else if (kind == "arrow") {
            if (sprite.w < 6 || sprite.h < 8) throw std::runtime_error(where + ": an arrow needs 6 by 8 pixels at least");
            sprite.columns = {sprite.w};
            sprite.rows = {sprite.h};
            sprite.arrow = true;
        } else if (kind == "ring") {
            if (!(words >> sprite.ring) || sprite.ring <= 0 || 2 * sprite.ring >= sprite.w ||
                2 * sprite.ring >= sprite.h)
                throw std::runtime_error(where + ": a ring needs a width that leaves a clear inside");
            sprite.columns = {sprite.w};
            sprite.rows = {sprite.h};
        } else if (kind == "corners") {
            int c = 0, r = 0;
            if (!(words >> c >> r) || c <= 0 || r <= 0 || 2 * c > sprite.w || 2 * r > sprite.h)
                throw std::runtime_error(where + ": corners need two sizes that fit the sprite");
            sprite.columns = {c, sprite.w - 2 * c, c};
            sprite.rows = {r, sprite.h - 2 * r, r};
            std::string shade;
            if (words >> shade) {
                if (shade != "dark") throw std::runtime_error(where + ": unknown shade " + shade);
                sprite.dark = true;
            }
        } else if (kind == "cuts") {
            std::vector<int>* bands = &sprite.columns;
            std::string word;
            while (words >> word) {
                if (word == "/") {
                    bands = &sprite.rows;
                    continue;
                }
                bands->push_back(std::stoi(word));
            }
            int sumColumns = 0, sumRows = 0;
            for (int c : sprite.columns) sumColumns += c;
            for (int r : sprite.rows) sumRows += r;
            if (sumColumns != sprite.w || sumRows != sprite.h)
                throw std::runtime_error(where + ": the cuts do not add up to the sprite's size");
        } else {
            throw std::runtime_error(where + ": unknown kind " + kind);
        }
        for (const AtlasSprite& other : sprites)
            if (other.name == sprite.name) throw std::runtime_error(where + ": " + sprite.name + " is listed twice");
        sprites.push_back(sprite);
    }
    return sprites;
}

inline int roundUpToBlock(int n) { return (n + 3) / 4 * 4; }

// Places the sprites of one atlas in shelves, the tallest first (list order among equal heights),
// so that a shelf wastes little above its shorter sprites; answers the number of pages that atlas
// needs (0 when it has no sprite). Sprites of other atlases keep their places.
inline int packSprites(std::vector<AtlasSprite>& sprites, const std::string& atlas) {
    const bool blocks = isCompressedAtlas(atlas);
    const int gap = blocks ? 4 : SPRITE_GAP;
    std::vector<AtlasSprite*> order;
    for (AtlasSprite& sprite : sprites)
        if (sprite.atlas == atlas) order.push_back(&sprite);
    std::stable_sort(order.begin(), order.end(),
                     [](const AtlasSprite* a, const AtlasSprite* b) { return a->h > b->h; });
    int page = 0, x = 0, y = 0, shelf = 0;
    for (AtlasSprite* placed : order) {
        AtlasSprite& sprite = *placed;
        const int w = blocks ? roundUpToBlock(sprite.w) : sprite.w;
        const int h = blocks ? roundUpToBlock(sprite.h) : sprite.h;
        if (x + w > PAGE_SIZE) {
            x = 0;
            y += shelf + gap;
            shelf = 0;
        }
        if (y + h > PAGE_SIZE) {
            ++page;
            x = y = shelf = 0;
        }
        sprite.page = page;
        sprite.x = x;
        sprite.y = y;
        x += w + gap;
        if (h > shelf) shelf = h;
    }
    return order.empty() ? 0 : page + 1;
}

// The atlases the list names, in the order they first appear.
inline std::vector<std::string> atlasNames(const std::vector<AtlasSprite>& sprites) {
    std::vector<std::string> names;
    for (const AtlasSprite& sprite : sprites) {
        bool known = false;
        for (const std::string& name : names) known = known || name == sprite.atlas;
        if (!known) names.push_back(sprite.atlas);
    }
    return names;
}

// Packs every atlas; answers the largest number of pages one needs.
inline int packSprites(std::vector<AtlasSprite>& sprites) {
    int most = 0;
    for (const std::string& atlas : atlasNames(sprites)) {
        const int pages = packSprites(sprites, atlas);
        if (pages > most) most = pages;
    }
    return most;
}

// The colour the tool paints at pixel (px, py) inside the sprite at `index`: the theme's look
// (AtlasLook.h) where it has one, else the atlas's own colours.
inline Rgba atlasPixelColour(const AtlasSprite& sprite, int index, int px, int py) {
    if (sprite.clear) return Rgba{0, 0, 0, 0};
    if (sprite.arrow) {
        // The relics page's golden arrow: the theme's gold, clear around it.
        if (!insideDownArrow(sprite.w, sprite.h, px, py)) return Rgba{0, 0, 0, 0};
        return onDownArrowOutline(sprite.w, sprite.h, px, py) ? borderOf(theme::GOLD) : theme::GOLD;
    }
    Rgba looked;
    if (atlasLook(sprite.name, sprite.w, sprite.h, sprite.columns, sprite.rows, sprite.ring, sprite.framed, px, py, looked))
        return looked;
    if (sprite.ring > 0) {
        const bool inside = px >= sprite.ring && py >= sprite.ring && px < sprite.w - sprite.ring &&
                            py < sprite.h - sprite.ring;
        return inside ? Rgba{0, 0, 0, 0} : atlasCellColour(index, 0, 0);
    }
    if (sprite.framed) {
        const Rgba fill = atlasCellColour(index, 0, 0);
        const bool edge = px <= 0 || py <= 0 || px >= sprite.w - 1 || py >= sprite.h - 1;
        return edge ? borderOf(fill) : fill;
    }
    int column = 0, row = 0;
    for (int edge = sprite.columns[0]; px >= edge && column + 1 < static_cast<int>(sprite.columns.size());)
        edge += sprite.columns[++column];
    for (int edge = sprite.rows[0]; py >= edge && row + 1 < static_cast<int>(sprite.rows.size());)
        edge += sprite.rows[++row];
    Rgba colour = atlasCellColour(index, column, row);
    if (sprite.dark) {
        colour.r = static_cast<unsigned char>(colour.r / 2);
        colour.g = static_cast<unsigned char>(colour.g / 2);
        colour.b = static_cast<unsigned char>(colour.b / 2);
    }
    return colour;
}

// What a probe sees of the sprite at `index`: the middle of a filled sprite, the band of a ring.
inline Rgba spriteFill(const AtlasSprite& sprite, int index) {
    if (sprite.ring > 0) return atlasPixelColour(sprite, index, sprite.ring / 2 + 1, sprite.h / 2);
    return atlasPixelColour(sprite, index, sprite.w / 2, sprite.h / 2);
}

} // namespace skintool

#endif
