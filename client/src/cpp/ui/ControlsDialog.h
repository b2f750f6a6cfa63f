// The game menu's read-only "Controls" dialog: which key (tab "Keyboard") or gamepad button (tab
// "Gamepad", offered only while a gamepad is connected) performs each of the player's actions.
// The bindings are read from the configuration at every layout, so a change made in the options
// dialog shows the next time. It always opens on the keyboard page; "OK" on either page or
// Escape closes it (its closed event); while it shows over its owner, a translucent cover over the
// canvas takes every click outside it. Main thread only.
#ifndef GAMECLIENT_UI_CONTROLSDIALOG_H
#define GAMECLIENT_UI_CONTROLSDIALOG_H

#include "util/Configuration.h"

#include <Gwen/Controls/Base.h>
#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Events.h>

#include <eng/Handle>

#include <string>
#include <vector>

namespace Gwen {
namespace ControlsInternal {
class Modal;
}
} // namespace Gwen

namespace GameClient {

class GameWindow;
class MenuSkin;
class StandardButton;

// A key box: the skin's "button.black.disable" frame behind a centred text, styled
// "Controls.KeyNameLabel".
class ControlsKeyLabel : public Gwen::Controls::Label {
public:
    ControlsKeyLabel(MenuSkin* skin, Gwen::Controls::Base* parent);
    void RenderUnder(Gwen::Skin::Base* skin) override;

private:
    MenuSkin* menuSkin;
};

// What the two pages share: rows of a key box and a caption in two columns, an "OK" button, the
// "frame.options" background and a modal cover of their own when shown alone.
class ControlsPage : public Gwen::Controls::Base {
public:
    // One action's row. A row without key box (the keyboard page's two ability rows) is placed by
    // the page itself.
    struct Row {
        std::string caption;
        // The action read for the box, or none with `fixedText`.
        bool bound;
        PlayerAction action;
        std::string fixedText;
        bool hasBox;
        Gwen::Controls::Label* box;
        Gwen::Controls::Label* label;
    };

    ~ControlsPage() override;
    void Show() override;
    void Hide() override;
    void RenderUnder(Gwen::Skin::Base* skin) override;
    void Layout(Gwen::Skin::Base* skin) override;

    // The row of that caption; null for none.
    Row* findRow(const std::string& caption);
    const std::vector<Row>& getRows() const { return rows; }
    StandardButton* getOkButton() const { return okButton; }
    // "OK": the done event.
    void onOk();

    // Fired by "OK".
    Gwen::Event::HandlerList doneEvent;

protected:
    // A column of captions in order; an empty entry is a gap.
    typedef std::vector<std::string> Column;

    ControlsPage(const eng::Handle<Configuration>& configuration, MenuSkin* skin, Gwen::Controls::Base* parent);
    void addRow(const std::string& caption, PlayerAction action);
    void addFixedRow(const std::string& caption, const std::string& text);
    void addCaptionRow(const std::string& caption);
    // The OK button, then the page hides.
    void finish();
    // The text of a bound row's box.
    virtual std::string bindingText(PlayerAction action) = 0;
    // After the columns are placed (the keyboard page's ability rows and images).
    virtual void placeExtras(int rightColumnX, int boxWidth) {}

    eng::Handle<Configuration> configuration;
    MenuSkin* skin;
    std::vector<Row> rows;
    StandardButton* okButton;
    Gwen::ControlsInternal::Modal* modal;
    // Set by the page's constructor.
    std::string sampleText;
    float widthFactor;
    Column leftColumn;
    Column rightColumn;
    // The left-column caption whose box the right column starts beside.
    std::string rightColumnStart;
    bool extraBottomGap;
};

// The keyboard page.
class GameControl : public ControlsPage {
public:
    class KeyNameLabel : public ControlsKeyLabel {
    public:
        KeyNameLabel(MenuSkin* skin, Gwen::Controls::Base* parent) : ControlsKeyLabel(skin, parent) {}
    };

    GameControl(const eng::Handle<Configuration>& configuration, MenuSkin* skin, Gwen::Controls::Base* parent);
    Gwen::Controls::ImagePanel* getMouseImage(int index) const { return mouseImages[index]; }

protected:
    std::string bindingText(PlayerAction action) override;
    void placeExtras(int rightColumnX, int boxWidth) override;

private:
    Gwen::Controls::ImagePanel* mouseImages[2];
};

// The gamepad page.
class GamePadControl : public ControlsPage {
public:
    class KeyNameLabel : public ControlsKeyLabel {
    public:
        KeyNameLabel(MenuSkin* skin, Gwen::Controls::Base* parent) : ControlsKeyLabel(skin, parent) {}
    };

    GamePadControl(const eng::Handle<Configuration>& configuration, MenuSkin* skin, Gwen::Controls::Base* parent);

protected:
    std::string bindingText(PlayerAction action) override;
};

class ControlsDialog : public Gwen::Controls::Base {
public:
    // Lays out the tabs and the pages, centred in the owner's area.
    class ControlsBody : public Gwen::Controls::Base {
    public:
        ControlsBody(ControlsDialog* dialog, Gwen::Controls::Base* owner);
        void Layout(Gwen::Skin::Base* skin) override;

    private:
        ControlsDialog* dialog;
        Gwen::Controls::Base* owner;
    };

    // Hidden. Without an owner the dialog fills its parent.
    ControlsDialog(const eng::Handle<Configuration>& configuration, MenuSkin* skin, GameWindow* window,
                   Gwen::Controls::Base* parent, Gwen::Controls::Base* owner);

    // Over the owner in a modal cover; the "Gamepad" tab only while a gamepad is connected; the
    // global UI scale; the keyboard page.
    void Show() override;
    // Out of the cover, hidden.
    void Hide() override;
    // Closes (the closed event) on the press.
    bool OnKeyEscape(bool down) override;
    void Layout(Gwen::Skin::Base* skin) override;
    // Shows the page of that tab.
    void selectPage(Gwen::Controls::Base* tab);

    StandardButton* getKeyboardTab() const { return keyboardTab; }
    StandardButton* getGamepadTab() const { return gamepadTab; }
    GameControl* getKeyboardPage() const { return keyboardPage; }
    GamePadControl* getGamepadPage() const { return gamepadPage; }
    ControlsBody* getBody() const { return body; }

    Gwen::Event::HandlerList closedEvent;

private:
    void onPageDone();

    MenuSkin* skin;
    GameWindow* window;
    Gwen::Controls::Base* owner;
    Gwen::ControlsInternal::Modal* modal;
    ControlsBody* body;
    StandardButton* keyboardTab;
    StandardButton* gamepadTab;
    GameControl* keyboardPage;
    GamePadControl* gamepadPage;
};

} // namespace GameClient

#endif
