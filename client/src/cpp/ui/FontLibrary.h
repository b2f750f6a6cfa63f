// The client's bitmap fonts, looked up by style; loader buckets hand font requests to it.
#ifndef GAMECLIENT_UI_FONTLIBRARY_H
#define GAMECLIENT_UI_FONTLIBRARY_H

#include <eng/Handle>

namespace eng {
class BMFont;
class FontStyle;
} // namespace eng

namespace GameClient {

class FontLibrary : public virtual EngObject {
public:
    // The font registered for the style, else the closest one.
    virtual eng::Handle<eng::BMFont> getFont(const eng::FontStyle& style) = 0;
};
typedef eng::Handle<FontLibrary> FontLibraryPtr;

} // namespace GameClient

#endif
