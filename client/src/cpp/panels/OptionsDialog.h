// The settings screen: a header, five tabs ("Video", "Gamepad", "Audio", "Controls", "About"), the
// page of the selected tab and "Ok" / "Cancel". Every page edits the window's configuration; the
// dialog takes a snapshot of it on every show, lets the pages write their values on "Ok" (onApply)
// and puts the snapshot back on "Cancel" (onRevert).
//
// The menu hub shows it full screen (no cover area: docked to fill its parent, Escape ignored);
// the in-game menu gives it a cover area, over which it lies as a modal popup that Escape cancels.
// The creator connects its own handlers to onApply and onRevert after construction, so they run
// after the pages'.
//
// The pages are made of rows (text, check box, slider, drop-down, key and gamepad binding), built
// through small builder values in OptionsDialog.cpp and stacked by OptionsScrollControl or docked
// to the top. Main thread only.
#ifndef GAMECLIENT_PANELS_OPTIONSDIALOG_H
#define GAMECLIENT_PANELS_OPTIONSDIALOG_H

#include "cgo/CreditsCGO.h"
#include "panels/MenuInterface.h"
#include "panels/TouchScrollControl.h"
#include "util/Configuration.h"

#include <Gwen/Controls/ComboBox.h>
#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Controls/Rectangle.h>
#include <Gwen/Events.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Gwen {
namespace ControlsInternal {
class Modal;
}
} // namespace Gwen

namespace GameClient {

class GameWindow;
class Level;
class UIManager;
class MenuSkin;
class OptionsDialog;
class SoundHorizontalSlider;

// Row controls

// A drop-down list ("Combo") that selects by item text and clears its items.
class OptionsComboBox : public Gwen::Controls::ComboBox {
public:
    explicit OptionsComboBox(Gwen::Controls::Base* parent, const std::string& name = "Combo");
    // Selects the first item whose text is exactly `text`, firing the selection event when it was
    // not selected already; false (selection unchanged) when no item has the text.
    bool selectByText(const std::string& text);
    // Nothing on an empty list; otherwise clears the items and forgets the selected item.
    void clearItems();
    // The selected item's text, empty when none is selected.
    std::string selectedText();
    // The items' texts in order.
    std::vector<std::string> itemTexts();
};

// The binding button of a key row: its text is the key's display name.
class KeyBindingButton : public StandardButton {
public:
    KeyBindingButton(MenuSkin* skin, Gwen::Controls::Base* parent);
    // The key and, as the text, its display name ("UNSET" outside the key table).
    void setKey(int32_t code);
    int32_t key;
};

// The binding button of a gamepad row: its text is the bound buttons' names joined by ", ".
class ControllerBindingButton : public StandardButton {
public:
    ControllerBindingButton(MenuSkin* skin, Gwen::Controls::Base* parent);
    // The caption of `buttons`.
    void updateCaption();
    // The caption of another list; `buttons` stays as it is.
    void updateCaption(const std::vector<int32_t>& codes);
    // Removes the first occurrence of each code; the caption follows when the list got shorter.
    void removeButtons(const std::vector<int32_t>& codes);
    std::vector<int32_t> buttons;
};

// The dialog's header: the title "OPTIONS" at the left, the heroes' silhouette at the right and a
// green line along the bottom.
class OptionsHeader : public Gwen::Controls::Rectangle {
public:
    explicit OptionsHeader(Gwen::Controls::Base* parent);
    void Layout(Gwen::Skin::Base* skin) override;

    Gwen::Controls::Label* titleLabel;
    Gwen::Controls::ImagePanel* silhouette;
    Gwen::Controls::Rectangle* accent;
    float imageAspect;
};

// A list of rows stacked top to bottom by their margins, scrolling vertically when it must.
class OptionsScrollControl : public TouchScrollControl {
public:
    OptionsScrollControl(Gwen::Controls::Base* parent, const std::string& name = "");
    void Layout(Gwen::Skin::Base* skin) override;
    // Places every row of the inner panel under the one before; sizes the inner panel to them.
    void layoutRows();
};

// The base of the option pages: the "frame.options" frame under a scroll control.
class OptionsPage : public Gwen::Controls::Base {
public:
    OptionsPage(MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name);
    // Sets the controls from the configuration.
    virtual void load() = 0;
    void RenderUnder(Gwen::Skin::Base* skin) override;
    // Hidden state plus mouse input on the page's parent (the dialog switches pages through their
    // hidden state directly).
    void Show() override;
    void Hide() override;

    MenuSkin* getMenuSkin() const { return skin; }

protected:
    MenuSkin* skin;
    OptionsScrollControl* scrollControl;
};

// The "Video" page: display mode, aspect ratio, resolution, gamma and the post effects.
class VideoOptionsPage : public OptionsPage {
public:
    typedef std::pair<int32_t, int32_t> Size;

    VideoOptionsPage(OptionsDialog* dialog, Gwen::Controls::Base* parent);
    void load() override;
    void apply();
    void revert();
    void OnDefaults();
    void rebuildResolutions();
    void updateGammaCaption();
    void selectAspectForSize(int32_t width, int32_t height);
    void OnGammaCorrectionToggled();

    // "Fullscreen", "Window", "Borderless Window"; empty for any other mode.
    static std::string displayModeText(DisplayMode mode);
    // The mode an item text names; FULLSCREEN for anything that is not a mode's text.
    static DisplayMode displayModeOf(const std::string& text);

    GameWindow* window;
    OptionsDialog* dialog;
    std::vector<Size> displayModes;
    std::vector<Size> otherResolutions;
    int32_t maxModeHeight;
    std::vector<Size> standardResolutions;
    std::vector<Size> shownResolutions;
    OptionsComboBox* displayModeBox;
    OptionsComboBox* aspectRatioBox;
    OptionsComboBox* resolutionBox;
    Checkbox* gammaCorrectionBox;
    Checkbox* vsyncBox;
    Checkbox* bloomBox;
    Checkbox* ssaoBox;
    Checkbox* antiAliasingBox;
    SoundHorizontalSlider* gammaSlider;
    StandardButton* defaultsButton;
    bool settingsChanged;
};

// The "Audio" page: volumes, mute, push-to-talk and the output device.
class AudioOptionsPage : public OptionsPage {
public:
    AudioOptionsPage(OptionsDialog* dialog, Gwen::Controls::Base* parent);
    // Also the onRevert handler.
    void load() override;
    void apply();
    void OnMasterVolumeChanged();
    void OnEffectsVolumeChanged();
    void OnMusicVolumeChanged();
    void OnMuteChanged();
    void OnDeviceChanged();
    // The selected device, empty for "Default Device".
    std::string selectedDeviceName();

    GameWindow* window;
    SoundHorizontalSlider* masterSlider;
    SoundHorizontalSlider* effectsSlider;
    SoundHorizontalSlider* musicSlider;
    Checkbox* muteBox;
    Checkbox* pushToTalkBox;
    OptionsComboBox* deviceBox;
    bool refillingDevices;

private:
    void handleDeviceChange();
};

// The "Controls" page: one key per bindable action; a press on a binding button opens a popup
// (a "Binder" child of the dialog) that waits for one key, which is then swapped with the action
// that held it.
class ControlOptionsPage : public OptionsPage {
public:
    ControlOptionsPage(OptionsDialog* dialog, Gwen::Controls::Base* parent);
    void load() override;
    void apply();
    void OnDefaults();
    void OnBind(Gwen::Controls::Base* sender);
    // The binder's report: the bound button as the control, the chosen key as the integer.
    void OnBound(const Gwen::Event::Information& information);
    void addControl(PlayerAction action, const std::string& text, Gwen::Controls::Base* list);

    OptionsDialog* dialog;
    GameWindow* window;
    std::map<PlayerAction, KeyBindingButton*> bindings;
    StandardButton* defaultsButton;
    OptionsScrollControl* list;
};

// The popup of the "Gamepad" page that waits for one gamepad button or d-pad direction.
class ControllerBinder : public Gwen::Controls::Base {
public:
    ControllerBinder(MenuSkin* skin, ControllerBindingButton* button, Gwen::Controls::Base* parent);
    // The pressed codes in ascending order.
    std::vector<int32_t> pressedButtons() const;
    bool OnGamepadButton(int button, bool down) override;
    bool OnGamepadDPad(int direction, bool down) override;
    bool IsMenuComponent() override { return true; }
    void CloseMenus() override;
    void SetHidden(bool hidden) override;
    void RenderUnder(Gwen::Skin::Base* skin) override;
    void Layout(Gwen::Skin::Base* skin) override;

    // Fired once, when the binder hides: the binder is the caller, the button the control.
    Gwen::Event::HandlerList onBound;
    MenuSkin* skin;
    ControllerBindingButton* button;
    std::set<int32_t> pressed;
    Gwen::Controls::Label* labelA;
    Gwen::Controls::Label* labelB;

private:
    void press(int32_t code);
};

// The "Gamepad" page: the gamepad buttons of each action a pad can trigger.
class ControllerOptionsPage : public OptionsPage {
public:
    ControllerOptionsPage(OptionsDialog* dialog, Gwen::Controls::Base* parent);
    void load() override;
    void apply();
    void OnDefaults();
    void OnBindButtons(Gwen::Controls::Base* sender);
    void OnButtonsBound(const Gwen::Event::Information& information);
    void addControl(PlayerAction action, const std::string& text, Gwen::Controls::Base* list);

    OptionsDialog* dialog;
    GameWindow* window;
    std::map<PlayerAction, ControllerBindingButton*> bindings;
    StandardButton* defaultsButton;
    OptionsScrollControl* list;
};

// The credits' scrolling panel: after a one-second pause it moves its labels up one pixel per
// frame until the last line has left the top.
class CreditsScroller : public Gwen::Controls::Base {
public:
    class CreditsPanel : public Gwen::Controls::Base {
    public:
        CreditsPanel(GameWindow* window, Gwen::Controls::Base* parent);
        // Builds the labels at the first layout, then stacks them.
        void Layout(Gwen::Skin::Base* skin) override;
        void build();

        GameWindow* window;
        Gwen::Controls::Label* headerLabel;
        Gwen::Controls::Label* footerLabel;
        std::vector<std::pair<Gwen::Controls::Label*, std::vector<Gwen::Controls::Label*> > > sections;
        bool built;
    };

    CreditsScroller(MenuSkin* skin, GameWindow* window, Gwen::Controls::Base* parent);
    void setRunning(bool on);
    // One frame of the scroll; true when it has ended.
    bool think(float frameTime);
    void Layout(Gwen::Skin::Base* skin) override;

    MenuSkin* skin;
    bool running;
    int32_t distance;
    int32_t offset;
    float elapsed;
    float delay;
    CreditsPanel* panel;
};

// The "About" page.
class CreditsPage : public Gwen::Controls::Base {
public:
    CreditsPage(MenuSkin* skin, GameWindow* window, Gwen::Controls::Base* parent);
    void RenderUnder(Gwen::Skin::Base* skin) override;
    // Starts the scroll when the page shows and stops it when it hides.
    void SetHidden(bool hidden) override;

    MenuSkin* skin;
    CreditsScroller* scroller;
};

class OptionsDialog : public Gwen::Controls::Base {
public:
    // Hidden. Without a cover area the dialog fills its parent.
    OptionsDialog(MenuSkin* skin, GameWindow* window, Gwen::Controls::Base* parent,
                  Gwen::Controls::Base* coverArea = nullptr);
    ~OptionsDialog() override;

    // Over the cover area in a modal cover (when it has one); reloads the pages, shows the Gamepad
    // tab only while a gamepad is connected, takes the snapshot, scales and opens on "Video".
    void Show() override;
    // Out of the modal cover, hidden.
    void Hide() override;
    // Without a cover area the key goes on to the parent; with one the dialog cancels.
    bool OnKeyEscape(bool down) override;
    void Layout(Gwen::Skin::Base* skin) override;

    // Whether the last apply changed a display-related setting (only during onApply).
    bool displaySettingsChanged() const;

    void OnTabPressed(Gwen::Controls::Base* sender);
    void OnOk();
    void OnCancel();

    MenuSkin* getMenuSkin() const { return skin; }
    GameWindow* getWindow() const { return window; }
    Gwen::Controls::Base* getCoverArea() const { return coverArea; }
    Gwen::Controls::Base* getBody() const { return body; }
    // The current level (none outside a level), through the window's session.
    Level* currentLevel() const;

    Gwen::Event::HandlerList onApply;
    Gwen::Event::HandlerList onRevert;
    // The running level's UI manager; the game menu sets it each time it shows the dialog.
    UIManager* uiManager = nullptr;

    OptionsHeader* header;
    VideoOptionsPage* videoPage;
    ControllerOptionsPage* gamepadPage;
    AudioOptionsPage* audioPage;
    ControlOptionsPage* controlsPage;
    CreditsPage* creditsPage;
    StandardButton* videoTab;
    StandardButton* gamepadTab;
    StandardButton* audioTab;
    StandardButton* controlsTab;
    StandardButton* aboutTab;
    SpecialButton* cancelButton;
    SpecialButton* okButton;

private:
    void revert();

    MenuSkin* skin;
    GameWindow* window;
    Gwen::Controls::Base* coverArea;
    Gwen::Controls::Base* body;
    Gwen::ControlsInternal::Modal* modal;
    ConfigurationState snapshot;
};

} // namespace GameClient

#endif
