// The screen comparison's limits: mean channel difference 2, 1 % of pixels off by more than 24,
// masked rectangles left out, a size change never matches.
#include "ScreenCompare.h"

#include <gtest/gtest.h>

namespace screencomparetest {

using namespace gametest;

ScreenImage grey(int w, int h, unsigned char v) {
    ScreenImage image;
    image.width = w;
    image.height = h;
    image.rgb.assign(static_cast<size_t>(w) * h * 3, v);
    return image;
}

TEST(ScreenCompare, HoldsTheMeanAndOutlierLimits) {
    struct Case {
        const char* what;
        int shift;      // added to every channel of every pixel
        int outliers;   // of 100 x 100 pixels, set 200 brighter in the first row(s)
        bool masked;    // the outliers' rows masked
        bool matches;
    };
    const Case cases[] = {
        {"same", 0, 0, false, true},
        {"mean 2", 2, 0, false, true},
        {"mean 3", 3, 0, false, false},
        {"1 % off", 0, 100, false, true},
        {"just over 1 % off", 0, 101, false, false}, // mean only 0.67

        {"2 % off, masked", 0, 200, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenImage a = grey(100, 100, 20);
        ScreenImage b = grey(100, 100, static_cast<unsigned char>(20 + c.shift));
        for (int p = 0; p < c.outliers; ++p) b.rgb[p * 3] = 220;
        std::vector<ScreenRect> masks;
        if (c.masked) masks.push_back(ScreenRect{0, 0, 100, 2});
        EXPECT_EQ(c.matches, compareScreens(a, b, masks).matches());
    }
}

TEST(ScreenCompare, ASizeChangeNeverMatches) {
    EXPECT_FALSE(compareScreens(grey(10, 10, 0), grey(10, 11, 0), {}).matches());
}

} // namespace screencomparetest
