// The UI atlas the skin tool packs from the sprite list content/ui/sprites.txt: each line a
// sprite name, its width and height, and how it is painted:
//
//     button.black.normal   20 20  corners 6 6        # nine cuts, corners 6 × 6
//     frame.main            32 32  cuts 14 4 14 / 14 4 14   # column widths / row heights
//     slider.handle.normal  16 24  whole              # one flat fill
//
// Every cell of a cut sprite (each column band by each row band) gets a colour of its own, so a
// test can tell which cut a drawn piece came from. Sprites are placed left to right in shelves,
// 2 pixels apart, on square pages of PAGE_SIZE; the tool writes one description
// "<atlas>.<n>.xml" and one image "<atlas>.<n>.png" per page. Tests read the same table.
#ifndef THQ_TOOLS_SKINTOOL_ATLASLAYOUT_H
#define THQ_TOOLS_SKINTOOL_ATLASLAYOUT_H

#include <skintool/SkinLayout.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace skintool {

const int PAGE_SIZE = 512;
const int SPRITE_GAP = 2;

struct AtlasSprite {
    std::string name;
    int w = 0, h = 0;
    std::vector<int> columns; // widths of the column bands, summing to w
    std::vector<int> rows;    // heights of the row bands, summing to h
    int page = 0, x = 0, y = 0;
};

// The colour of cell (column, row) of the sprite at `index` in the list; a whole sprite is
// cell (0, 0).
inline Rgba atlasCellColour(int index, int column, int row) {
    const int k = index * 11 + row * 4 + column + 1;
    return Rgba{static_cast<unsigned char>(40 + (k * 67) % 200), static_cast<unsigned char>(40 + (k * 131 + 70) % 200),
                static_cast<unsigned char>(40 + (k * 29 + 140) % 200), 255};
}

// Reads the list; std::runtime_error names the line that is wrong.
inline std::vector<AtlasSprite> readSpriteList(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<AtlasSprite> sprites;
    std::string line;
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
        if (!(words >> sprite.w >> sprite.h >> kind) || sprite.w <= 0 || sprite.h <= 0 || sprite.w > PAGE_SIZE ||
            sprite.h > PAGE_SIZE)
            throw std::runtime_error(where + ": expected a name, a width, a height and a kind");
        if (kind == "whole") {
            sprite.columns = {sprite.w};
            sprite.rows = {sprite.h};
        } else if (kind == "corners") {
            int c = 0, r = 0;
            if (!(words >> c >> r) || c <= 0 || r <= 0 || 2 * c > sprite.w || 2 * r > sprite.h)
                throw std::runtime_error(where + ": corners need two sizes that fit the sprite");
            sprite.columns = {c, sprite.w - 2 * c, c};
            sprite.rows = {r, sprite.h - 2 * r, r};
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

// Places the sprites in list order, in shelves; answers the number of pages.
inline int packSprites(std::vector<AtlasSprite>& sprites) {
    int page = 0, x = 0, y = 0, shelf = 0;
    for (AtlasSprite& sprite : sprites) {
        if (x + sprite.w > PAGE_SIZE) {
            x = 0;
            y += shelf + SPRITE_GAP;
            shelf = 0;
        }
        if (y + sprite.h > PAGE_SIZE) {
            ++page;
            x = y = shelf = 0;
        }
        sprite.page = page;
        sprite.x = x;
        sprite.y = y;
        x += sprite.w + SPRITE_GAP;
        if (sprite.h > shelf) shelf = sprite.h;
    }
    return sprites.empty() ? 0 : page + 1;
}

// The colour the tool paints at pixel (px, py) inside the sprite at `index`.
inline Rgba atlasPixelColour(const AtlasSprite& sprite, int index, int px, int py) {
    int column = 0, row = 0;
    for (int edge = sprite.columns[0]; px >= edge && column + 1 < static_cast<int>(sprite.columns.size());)
        edge += sprite.columns[++column];
    for (int edge = sprite.rows[0]; py >= edge && row + 1 < static_cast<int>(sprite.rows.size());)
        edge += sprite.rows[++row];
    return atlasCellColour(index, column, row);
}

} // namespace skintool

#endif
