// The toolkit's value types: rectangles, points, colours, fonts, textures, the dock and position
// flags, key codes and cursor kinds. GUI coordinates are pixels with y growing downwards.
#ifndef GWEN_STRUCTURES_H
#define GWEN_STRUCTURES_H

#include <cstdint>
#include <string>

namespace Gwen {

namespace Controls {
class Base;
class Canvas;
} // namespace Controls

struct Point {
    Point(int x_ = 0, int y_ = 0) : x(x_), y(y_) {}
    Point operator+(const Point& o) const { return Point(x + o.x, y + o.y); }
    Point operator-(const Point& o) const { return Point(x - o.x, y - o.y); }
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Point& o) const { return !(*this == o); }

    int x;
    int y;
};

struct Rect {
    Rect(int x_ = 0, int y_ = 0, int w_ = 0, int h_ = 0) : x(x_), y(y_), w(w_), h(h_) {}
    bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
    bool operator!=(const Rect& o) const { return !(*this == o); }

    int x;
    int y;
    int w;
    int h;
};

// Four edges in the order the toolkit lists them: top, bottom, left, right.
struct Padding {
    Padding(int top_ = 0, int bottom_ = 0, int left_ = 0, int right_ = 0)
        : top(top_), bottom(bottom_), left(left_), right(right_) {}
    bool operator==(const Padding& o) const {
        return top == o.top && bottom == o.bottom && left == o.left && right == o.right;
    }
    bool operator!=(const Padding& o) const { return !(*this == o); }

    int top;
    int bottom;
    int left;
    int right;
};

typedef Padding Margin;

// r, g, b, a bytes. A packed colour holds r in its lowest byte and a in its highest.
struct Color {
    Color(unsigned char r_ = 255, unsigned char g_ = 255, unsigned char b_ = 255, unsigned char a_ = 255)
        : r(r_), g(g_), b(b_), a(a_) {}
    static Color FromPacked(uint32_t packed) {
        return Color(packed & 0xff, (packed >> 8) & 0xff, (packed >> 16) & 0xff, (packed >> 24) & 0xff);
    }
    uint32_t Packed() const { return r | (g << 8) | (b << 16) | (uint32_t(a) << 24); }
    bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Color& o) const { return !(*this == o); }

    unsigned char r;
    unsigned char g;
    unsigned char b;
    unsigned char a;
};

// A font as the renderer loads and frees it. The size is in pixels at scale 1; a label that
// scales the font remembers its size at scale 1 in unscaledSize (0 until then).
struct Font {
    Font() : facename("Arial"), size(10), bold(false), data(nullptr), unscaledSize(0) {}

    std::string facename;
    float size;
    bool bold;
    void* data; // owned by the renderer (LoadFont / FreeFont)
    float unscaledSize;
};

// A texture as the renderer loads and frees it; the renderer fills in size, data or failed.
struct Texture {
    Texture() : data(nullptr), failed(false), smooth(false), width(4), height(4) {}

    std::string name;
    void* data; // owned by the renderer (LoadTexture / FreeTexture)
    bool failed;
    bool smooth; // sampled with filtering rather than nearest neighbour
    int width;
    int height;
};

// One bit set shared by docking, Position and text alignment.
namespace Pos {
enum {
    None = 0,
    Left = 2,
    Right = 4,
    Top = 8,
    Bottom = 16,
    CenterV = 32,
    CenterH = 64,
    Center = CenterV | CenterH,
    Fill = 128
};
} // namespace Pos

// The toolkit's key codes, as the input layer delivers them.
namespace Key {
enum {
    Invalid = 0,
    Return = 1,
    Backspace = 2,
    Delete = 3,
    Left = 4,
    Right = 5,
    Shift = 6,
    Tab = 7,
    Space = 8,
    Home = 9,
    End = 10,
    Control = 11,
    Up = 12,
    Down = 13,
    Escape = 14,
    Alt = 15,
    Meta = 16,
    Count = 17
};
} // namespace Key

// Directions of the gamepad's directional pad as the canvas receives them.
namespace DPad {
enum { Left = 1, Right = 2, Up = 3, Down = 4 };
} // namespace DPad

// Directions of NavigateFocus.
namespace Navigate {
enum { Up = 1, Right = 2, Down = 3, Left = 4 };
} // namespace Navigate

// The platform cursor shown over a control.
namespace CursorType {
enum {
    Normal = 0,
    Beam = 1,
    SizeNS = 2,
    SizeWE = 3,
    SizeNWSE = 4,
    SizeNESW = 5,
    SizeAll = 6,
    No = 7,
    Wait = 8,
    Finger = 9
};
} // namespace CursorType

namespace DragAndDrop {
// What a draggable control offers: created on its first SetDragAndDropPackage.
struct Package {
    Package() : userdata(0), draggable(false), drawcontrol(nullptr) {}

    std::string name;
    int32_t userdata;
    bool draggable;
    Controls::Base* drawcontrol; // drawn under the pointer while dragging, or null
    Point holdoffset;            // where the source was grabbed, in its own coordinates
};
} // namespace DragAndDrop

} // namespace Gwen

#endif
