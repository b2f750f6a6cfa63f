// Screenshots against their references: both read as 8-bit RGB, the masked rectangles (what
// never stands still: the busy spinner, pulsing buttons) left out; a screen matches when the
// mean channel difference is at most 2 and at most 1 % of pixels differ by more than 24 in some
// channel.
#ifndef THQ_TESTS_GAME_SCREENCOMPARE_H
#define THQ_TESTS_GAME_SCREENCOMPARE_H

#include <string>
#include <vector>

namespace gametest {

struct ScreenRect {
    int x, y, w, h;
};

struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb; // rows top to bottom
};

// Reads a PNG of any colour type as RGB; false when the file is missing or no PNG.
bool readScreen(const std::string& path, ScreenImage& image);

struct ScreenDifference {
    bool sameSize = false;
    double meanChannel = 0.0;   // over the unmasked channels
    double fractionOff = 0.0;   // of unmasked pixels off by more than 24 in a channel
    bool matches() const { return sameSize && meanChannel <= 2.0 && fractionOff <= 0.01; }
};

ScreenDifference compareScreens(const ScreenImage& a, const ScreenImage& b, const std::vector<ScreenRect>& masks);

} // namespace gametest

#endif
