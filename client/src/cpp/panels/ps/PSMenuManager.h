// Controller hint strips: one row telling which pad button does what in a dialog, each hint the
// picture of a pad button followed by a short text. The confirm and message dialogs keep one each
// and show it in place of their buttons.
//
//     PSControllerHints* hints = createConfirmHints("OK", "CANCEL", content, "");
//     hints->sizeToContents();   // then widen it as the dialog needs
//
// Hint types: 1 cross, 2 circle, 3 square, 4 triangle; types 1 and 2 are the pad buttons 1 and 2
// with which the dialogs confirm and cancel. Sizes follow the global UI scale. Main thread only.
#ifndef GAMECLIENT_PANELS_PS_PSMENUMANAGER_H
#define GAMECLIENT_PANELS_PS_PSMENUMANAGER_H

#include <Gwen/Controls/Rectangle.h>

#include <eng/Handle>

#include <string>
#include <utility>
#include <vector>

namespace eng {
class SubTex;
}

namespace Gwen {
namespace Controls {
class ImagePanel;
class Label;
} // namespace Controls
} // namespace Gwen

namespace GameClient {

// One hint: the button's picture, then its text (style "PSMain.ControllerHint").
class PSControllerHint : public Gwen::Controls::Base {
public:
    PSControllerHint(Gwen::Controls::Base* parent, const std::string& name = "");

    // The atlas sprite of the pad button (empty fallback: a missing one shows the atlas's error
    // picture).
    void setIcon(const std::string& spriteName);
    // The text, then sizeToContents, then the hint and its parent laid out again.
    void setText(const std::string& text);
    // The label sized to its text; the icon as high as the label and as wide as its aspect
    // gives; the hint around both with the scaled padding and a gap of 5 scaled pixels.
    virtual void sizeToContents();

    void Layout(Gwen::Skin::Base* skin) override;

    Gwen::Controls::ImagePanel* getIcon() const { return icon; }
    Gwen::Controls::Label* getLabel() const { return label; }
    const eng::Handle<eng::SubTex>& getIconImage() const { return iconImage; }

private:
    int gap() const;

    Gwen::Controls::ImagePanel* icon;
    Gwen::Controls::Label* label;
    eng::Handle<eng::SubTex> iconImage;
};

// The strip: its hints side by side, 40 scaled pixels apart, under a one-pixel green line.
class PSControllerHints : public Gwen::Controls::Rectangle {
public:
    // (type, text)
    typedef std::pair<int, std::string> Entry;

    PSControllerHints(Gwen::Controls::Base* parent, const std::string& name = "");

    // Hint i shows entry i: existing hints are reused, missing ones appended, surplus ones
    // deleted (delayed). A type outside 1 to 4 is logged and leaves the picture to the atlas's
    // fallback.
    void setHints(const std::vector<Entry>& entries);
    // Sizes the hints, then the strip around them; an empty strip is as large as one holding a
    // cross hint reading "Dummy".
    virtual void sizeToContents();

    void Layout(Gwen::Skin::Base* skin) override;
    void RenderOver(Gwen::Skin::Base* skin) override;

    const std::vector<PSControllerHint*>& getHints() const { return hints; }

private:
    int gap() const;

    std::vector<PSControllerHint*> hints;
};

// The message dialog's strip: the cross with the text.
PSControllerHints* createMessageHints(const std::string& text, Gwen::Controls::Base* parent, const std::string& name);
// The confirm dialog's strip: the cross with the confirming text, the circle with the cancelling
// one.
PSControllerHints* createConfirmHints(const std::string& confirmText, const std::string& cancelText,
                                      Gwen::Controls::Base* parent, const std::string& name);

} // namespace GameClient

#endif
