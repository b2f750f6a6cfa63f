// The client's bitmap fonts, looked up by style. The client builds one library at start-up, before
// any UI: it reads the font list "fonts.xml" (resource location Font), registers every font of it
// with an engine bitmap-font provider and installs that provider as the process-wide text set-up,
// through which engine labels and the GUI renderer's texts find their fonts. Loader buckets hand
// font requests to it as well.
//
//     <fonts>
//       <font name="chat" file="dejavusans-16" size="16"/>
//       <font name="arial" file="arial-16-bold" size="16" bold="true"/>
//     </fonts>
//
// "file" is a font resource name (".fnt" left out); "size" is read from its leading digits; "bold"
// and "italic" are set only by exactly "true" or "1". Main thread only.
#ifndef GAMECLIENT_UI_FONTLIBRARY_H
#define GAMECLIENT_UI_FONTLIBRARY_H

#include <eng/Handle>

#include <set>
#include <string>
#include <tuple>

namespace eng {
class BMFont;
class BMFontProvider;
class FontStyle;
} // namespace eng

namespace GameClient {

class FontLibrary : public virtual EngObject {
public:
    // Reads "fonts.xml" and installs the process-wide text set-up over its fonts. A missing or
    // broken list is logged; the library then answers with what it could register.
    FontLibrary();

    // Parses a font list's text into the provider (exposed for the fuzz target and the tests).
    static void readFontList(const char* text, eng::BMFontProvider& provider);

    // The font registered for the style, else the closest one (logged at Warn the first time that
    // style is asked for); empty when no font is registered at all.
    virtual eng::Handle<eng::BMFont> getFont(const eng::FontStyle& style);

    const eng::Handle<eng::BMFontProvider>& getProvider() const { return provider; }

protected:
    // For look-ups that replace the list (test doubles): no file is read, no set-up installed.
    struct WithoutFontList {};
    explicit FontLibrary(WithoutFontList);

private:
    eng::Handle<eng::BMFontProvider> provider;
    // The styles (family, size, bold, italic) already reported without an exact match.
    std::set<std::tuple<std::string, int32_t, bool, bool> > warnedStyles;
};
typedef eng::Handle<FontLibrary> FontLibraryPtr;

} // namespace GameClient

#endif
