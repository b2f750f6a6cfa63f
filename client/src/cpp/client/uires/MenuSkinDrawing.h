// The two drawing operations of the menu skin that the shared widgets use. The menu skin
// implements them; tests draw through a recording implementation.
#ifndef GAMECLIENT_CLIENT_UIRES_MENUSKINDRAWING_H
#define GAMECLIENT_CLIENT_UIRES_MENUSKINDRAWING_H

#include <Gwen/Structures.h>

namespace GameClient {

class MenuSkinDrawing {
public:
    virtual ~MenuSkinDrawing() {}

    // The skin's slider-track nine-slice frame over the rectangle, tinted by the colour.
    virtual void drawSliderTrack(const Gwen::Rect& rect, const Gwen::Color& tint) = 0;
    // One of the four slider-handle images, the first state that holds: disabled, held, hovered,
    // else the normal one.
    virtual void drawSliderHandle(const Gwen::Rect& bounds, bool disabled, bool held, bool hovered) = 0;
};

} // namespace GameClient

#endif
