#include <eng/Logger>

#include <string>

namespace {

eng::Logger optionsDialogLogger("com.corvane.client.panels.OptionsDialog", "..\\src\\cpp\\panels\\OptionsDialog.cpp");

// The video page's aspect-ratio and display-mode choices and the audio page's default device.
const char* const optionsAspectRatioNames[] = {"4:3", "16:9", "16:10", "Other"};
const char* const optionsDisplayModeNames[] = {"Fullscreen", "Window", "Borderless Window"};
const std::string optionsDefaultAudioDevice("Default Device");

} // namespace

#include "panels/OptionsDialog.h"

#include "audio/AudioFactory.h"
#include "audio/AudioManager.h"
#include "client/GameWindow.h"
#include "client/LevelInstance.h"
#include "client/PlayerInput.h"
#include "client/SWVOIP.h"
#include "client/SessionInstance.h"
#include "client/SteamWorks.h"
#include "client/uires/SoundHorizontalSlider.h"
#include "client/uires/UIResources.h"
#include "panels/MenuPanel.h"
#include "panels/MenuSkin.h"
#include "panels/MessageDialog.h"
#include "ui/PlayerHUD.h"
#include "ui/TextureAtlas.h"
#include "ui/UIManager.h"

#include <Gwen/Anim.h>
#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/MenuItem.h>
#include <Gwen/Controls/ScrollBar.h>

#include <eng/BuiltInMaterials>
#include <eng/CanvasRenderer>
#include <eng/ContextCapabilities>
#include <eng/Exception>
#include <eng/Format>
#include <eng/GamepadState>
#include <eng/Key>
#include <eng/Scene>
#include <eng/SubTex>

#include <algorithm>
#include <cstdlib>

namespace GameClient {

namespace {

const Gwen::Color OPAQUE_WHITE(255, 255, 255, 255);

// The global UI scale on the control and all its descendants.
void scaleAll(Gwen::Controls::Base* control) {
    UIResources::applyScaleRecursive(control, true, UIResources::uiScale);
}

// A plain container docked or placed by its parent.
Gwen::Controls::Base* holder(Gwen::Controls::Base* parent, int dock) {
    Gwen::Controls::Base* box = new Gwen::Controls::Base(parent, "");
    box->SetDock(dock);
    return box;
}

// Rows

class TextOption : public Gwen::Controls::Base {
public:
    explicit TextOption(Gwen::Controls::Base* parent) : Gwen::Controls::Base(parent, ""), label(nullptr) {}
    Gwen::Controls::Label* label;
};

class CheckboxOption : public TextOption {
public:
    explicit CheckboxOption(Gwen::Controls::Base* parent) : TextOption(parent), checkbox(nullptr) {}
    Checkbox* checkbox;
};

class SliderOption : public TextOption {
public:
    explicit SliderOption(Gwen::Controls::Base* parent) : TextOption(parent), slider(nullptr) {}
    SoundHorizontalSlider* slider;
};

class OptionsComboBoxOption : public TextOption {
public:
    explicit OptionsComboBoxOption(Gwen::Controls::Base* parent) : TextOption(parent), comboBox(nullptr) {}
    OptionsComboBox* comboBox;
};

// The label and binding button of a key or gamepad row: the button 160 wide at the right, the
// label over the rest, the row as high as the button.
class BindingOption : public Gwen::Controls::Base {
public:
    BindingOption(MenuSkin* menuSkin, Gwen::Controls::Base* parent)
        : Gwen::Controls::Base(parent, ""), skin(menuSkin), label(nullptr), button(nullptr) {}

    void Layout(Gwen::Skin::Base*) override {
        const Gwen::Rect r = GetRenderBounds();
        label->SizeToContents();
        button->SizeToContents();
        const int bw = static_cast<int>(160 * GetScale());
        const int bh = button->Height();
        label->SetBounds(r.x, r.y, r.w - bw, bh);
        button->SetBounds(label->Right(), r.y, bw, bh);
        if (SetSize(Width(), bh)) InvalidateParent();
    }

    MenuSkin* skin;
    Gwen::Controls::Label* label;
    SkinnedButtonWithLabel* button;
};

class ControlOption : public BindingOption {
public:
    using BindingOption::BindingOption;
    KeyBindingButton* keyButton() const { return static_cast<KeyBindingButton*>(button); }
};

class ControllerOption : public BindingOption {
public:
    using BindingOption::BindingOption;
    ControllerBindingButton* padButton() const { return static_cast<ControllerBindingButton*>(button); }
};

// Builders: plain values that collect a row's settings, then build it.

struct OptionBuilder {
    explicit OptionBuilder(Gwen::Controls::Base* rowParent) : parent(rowParent) {}

    // The row with its dock and margin, and its label styled, docked to fill and sized to its text;
    // the help text becomes the label's tooltip (and is used up).
    template <class Row>
    Row* start() {
        Row* row = new Row(parent);
        row->SetDock(dock);
        row->SetMargin(margin);
        row->label = new Gwen::Controls::Label(row, labelName);
        UIResources::applyStyle(row->label);
        row->label->SetDock(Gwen::Pos::Fill);
        row->label->SetText(text);
        row->label->SizeToContents();
        if (!help.empty()) {
            row->label->SetToolTip(help);
            row->label->SetMouseInputEnabled(true);
            help.clear();
        }
        return row;
    }

    TextOption* buildTextOption() {
        const std::string keep = help;
        help.clear();
        TextOption* row = start<TextOption>();
        help = keep;
        row->SizeToChildren();
        return row;
    }

    CheckboxOption* buildCheckboxOption() {
        CheckboxOption* row = start<CheckboxOption>();
        Gwen::Controls::Base* box = holder(row, Gwen::Pos::Right);
        box->SetSize(200, 24);
        row->checkbox = new Checkbox(box, "Checkbox");
        row->checkbox->SetBounds(0, 0, 24, 24);
        row->SizeToChildren();
        return row;
    }

    OptionsComboBoxOption* buildComboBoxOption() {
        OptionsComboBoxOption* row = start<OptionsComboBoxOption>();
        Gwen::Controls::Base* box = holder(row, Gwen::Pos::Right);
        row->comboBox = new OptionsComboBox(box, "Combo");
        UIResources::applyStyle(row->comboBox);
        row->comboBox->SetBounds(0, 0, 200, row->comboBox->Height());
        box->SetSize(200, row->comboBox->Height());
        row->SizeToChildren();
        return row;
    }

    Gwen::Controls::Base* parent;
    Gwen::Margin margin{10, 10, 20, 20};
    int dock = Gwen::Pos::Top;
    std::string text;
    std::string help;
    std::string labelName = "Label";
};

struct SliderOptionBuilder : OptionBuilder {
    SliderOptionBuilder(MenuSkin* menuSkin, Gwen::Controls::Base* rowParent) : OptionBuilder(rowParent), skin(menuSkin) {}

    SliderOption* buildSliderOption() {
        SliderOption* row = start<SliderOption>();
        Gwen::Controls::Base* box = holder(row, Gwen::Pos::Right);
        box->SetSize(200, 16);
        row->slider = new SoundHorizontalSlider(skin, box, "Slider");
        row->slider->SetBounds(0, 0, 200, 16);
        row->SizeToChildren();
        return row;
    }

    MenuSkin* skin;
};

struct BindingOptionBuilder {
    BindingOptionBuilder(MenuSkin* menuSkin, Gwen::Controls::Base* rowParent) : skin(menuSkin), parent(rowParent) {}

    template <class Row>
    Row* start() {
        Row* row = new Row(skin, parent);
        row->SetDock(dock);
        row->SetMargin(margin);
        row->label = new Gwen::Controls::Label(row, labelName);
        UIResources::applyStyle(row->label);
        row->label->SetAlignment(Gwen::Pos::Left | Gwen::Pos::CenterV);
        row->label->SetText(text);
        row->label->SizeToContents();
        return row;
    }

    MenuSkin* skin;
    Gwen::Controls::Base* parent;
    Gwen::Margin margin{5, 5, 20, 20};
    int dock = 0;
    std::string text;
    std::string labelName = "Label";
};

struct ControlOptionBuilder : BindingOptionBuilder {
    using BindingOptionBuilder::BindingOptionBuilder;

    ControlOption* buildControlOption() {
        ControlOption* row = start<ControlOption>();
        KeyBindingButton* button = new KeyBindingButton(skin, row);
        button->setKey(key);
        row->button = button;
        row->SizeToChildren();
        return row;
    }

    int32_t key = 0;
};

struct ControllerOptionBuilder : BindingOptionBuilder {
    using BindingOptionBuilder::BindingOptionBuilder;

    ControllerOption* buildControllerOption() {
        ControllerOption* row = start<ControllerOption>();
        ControllerBindingButton* button = new ControllerBindingButton(skin, row);
        button->buttons = buttons;
        button->updateCaption();
        row->button = button;
        row->SizeToChildren();
        return row;
    }

    std::vector<int32_t> buttons;
};

// An item of a drop-down list, styled as the list's items.
void addOptionItem(OptionsComboBox* combo, const std::string& text, const std::string& tooltip) {
    Gwen::Controls::MenuItem* item = combo->AddItem(text, "");
    if (!item) return;
    if (!tooltip.empty()) item->SetToolTip(tooltip);
    UIResources::applyStyle(item, UIResources::styleKeyOf(combo) + ".Item");
}

// The section title of a binding list.
void addSection(Gwen::Controls::Base* list, const std::string& title) {
    OptionBuilder builder(list);
    builder.dock = 0;
    builder.labelName = "Section";
    builder.text = title;
    builder.buildTextOption();
}

// The "Defaults" button at the right of a binding list's first row.
StandardButton* addDefaultsRow(MenuSkin* skin, Gwen::Controls::Base* list) {
    Gwen::Controls::Base* row = new Gwen::Controls::Base(list, "");
    row->SetMargin(Gwen::Margin(5, 0, 20, 20));
    StandardButton* button = new StandardButton(skin, row, "StandardButton");
    button->setText("Defaults");
    button->SizeToContents();
    button->SetWidth(160);
    button->SetDock(Gwen::Pos::Right);
    row->SetHeight(button->Height());
    return button;
}

// The session's current level, or none.
Level* levelOf(GameWindow* window) {
    if (!window) return nullptr;
    const eng::Handle<Session>& session = window->getSession();
    return session ? session->getLevel().get() : nullptr;
}

// After the bindings changed in a level: the player's triggers are built again from them, and the
// HUD's key captions show the new keys.
void rebuildPlayerInput(GameWindow* window) {
    Level* level = levelOf(window);
    if (!level || !level->getPlayerInput()) return;
    level->getPlayerInput()->setupTriggers(level, level->playerControl.get());
    if (level->uiManager && level->uiManager->getPlayerHud()) level->uiManager->getPlayerHud()->updateKeyLabels();
}

bool flagOf(const Ice::PropertiesPtr& properties, const char* key, int defaultValue) {
    return properties->getPropertyAsIntWithDefault(key, defaultValue) != 0;
}

} // namespace

// OptionsComboBox

OptionsComboBox::OptionsComboBox(Gwen::Controls::Base* parent, const std::string& name)
    : Gwen::Controls::ComboBox(parent, name) {}

bool OptionsComboBox::selectByText(const std::string& text) {
    if (!m_menu) return false;
    for (Gwen::Controls::Base* child : m_menu->GetChildren()) {
        Gwen::Controls::MenuItem* item = Gwen::gwen_cast<Gwen::Controls::MenuItem>(child);
        if (item && item->GetText() == text) {
            SelectItem(item, true);
            return true;
        }
    }
    return false;
}

void OptionsComboBox::clearItems() {
    if (!m_menu || m_menu->GetChildren().empty()) return;
    // Gone at once, so that the items added next are the only ones a selection by text can find.
    // The list is only ever cleared from other controls' events and from loading, never from an
    // event of one of its own items.
    const Gwen::Controls::Base::List items = m_menu->GetChildren();
    for (Gwen::Controls::Base* item : items) delete item;
    m_selectedItem = nullptr;
}

std::string OptionsComboBox::selectedText() {
    Gwen::Controls::MenuItem* item = GetSelectedItem();
    return item ? item->GetText() : std::string();
}

std::vector<std::string> OptionsComboBox::itemTexts() {
    std::vector<std::string> texts;
    if (!m_menu) return texts;
    for (Gwen::Controls::Base* child : m_menu->GetChildren())
        if (Gwen::Controls::MenuItem* item = Gwen::gwen_cast<Gwen::Controls::MenuItem>(child))
            texts.push_back(item->GetText());
    return texts;
}

// Binding buttons

KeyBindingButton::KeyBindingButton(MenuSkin* skin, Gwen::Controls::Base* parent)
    : StandardButton(skin, parent, "StandardButton"), key(0) {}

void KeyBindingButton::setKey(int32_t code) {
    key = code;
    SetText(eng::Key::displayName(code));
}

ControllerBindingButton::ControllerBindingButton(MenuSkin* skin, Gwen::Controls::Base* parent)
    : StandardButton(skin, parent, "StandardButton") {}

void ControllerBindingButton::updateCaption() { updateCaption(buttons); }

void ControllerBindingButton::updateCaption(const std::vector<int32_t>& codes) {
    std::string caption;
    for (size_t i = 0; i < codes.size(); ++i) {
        if (i > 0) caption += ", ";
        caption += eng::GamepadState::buttonName(codes[i]);
    }
    SetText(caption);
}

void ControllerBindingButton::removeButtons(const std::vector<int32_t>& codes) {
    const size_t before = buttons.size();
    for (int32_t code : codes) {
        auto it = std::find(buttons.begin(), buttons.end(), code);
        if (it != buttons.end()) buttons.erase(it);
    }
    if (buttons.size() != before) updateCaption();
}

// OptionsHeader

OptionsHeader::OptionsHeader(Gwen::Controls::Base* parent)
    : Gwen::Controls::Rectangle(parent, "Header"), imageAspect(1.0f) {
    SetColor(Gwen::Color(22, 22, 22, 255));
    titleLabel = new Gwen::Controls::Label(this, "TitleLabel");
    UIResources::applyStyle(titleLabel);
    titleLabel->SetAlignment(Gwen::Pos::Left | Gwen::Pos::CenterV);
    titleLabel->SetText("OPTIONS");
    silhouette = new Gwen::Controls::ImagePanel(this, "");
    const eng::Handle<eng::SubTex> image = TextureAtlas::getTexture("header.heroes.silhouette");
    if (image && image->height > 0) imageAspect = static_cast<float>(image->width) / image->height;
    try {
        UIResources::setImageFromSubTex(silhouette, image, false, false);
    } catch (const eng::Exception& e) {
        // The header keeps its title and line without the picture.
        ENG_LOG_WARN(optionsDialogLogger, "No options header picture: %s", e.message());
    }
    accent = new Gwen::Controls::Rectangle(this, "");
    accent->SetColor(Gwen::Color(135, 185, 33, 255));
}

void OptionsHeader::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect r = GetRenderBounds();
    const int pad = static_cast<int>(10 * GetScale());
    accent->SetBounds(0, r.y + r.h - 2, r.w, 2);
    accent->SendToBack();
    const int iw = static_cast<int>(r.h * imageAspect);
    silhouette->SetBounds(r.x + r.w - iw - pad, r.y, iw, r.h);
    silhouette->SendToBack();
    titleLabel->SetBounds(r.x + pad, r.y, r.w - 2 * pad - iw, r.h);
}

// OptionsScrollControl

OptionsScrollControl::OptionsScrollControl(Gwen::Controls::Base* parent, const std::string& name)
    : TouchScrollControl(parent, name) {
    SetScroll(false, true);
    SetAutoHideBars(true);
    SetMargin(Gwen::Margin(1, 1, 0, 0));
    GetInnerPanel()->SetPadding(Gwen::Padding(2, 2, 0, 3));
}

void OptionsScrollControl::layoutRows() {
    Gwen::Controls::Base* inner = GetInnerPanel();
    const int w = inner->GetRenderBounds().w;
    const float s = GetScale();
    int y = 0;
    for (Gwen::Controls::Base* row : inner->GetChildren()) {
        const Gwen::Margin& m = row->GetMargin();
        const int top = static_cast<int>(m.top * s);
        row->SetBounds(static_cast<int>(m.left * s), y + top,
                       w - static_cast<int>(m.right * s) - static_cast<int>(m.left * s), row->Height());
        y = y + top + row->Height() + static_cast<int>(m.bottom * s);
    }
    inner->SetSize(w, y);
}

void OptionsScrollControl::Layout(Gwen::Skin::Base* skin) {
    TouchScrollControl::Layout(skin);
    Gwen::Controls::Base* inner = GetInnerPanel();
    const bool wasHidden = GetVScroll()->IsHidden();
    layoutRows();
    if (GetVScroll()->IsHidden() != wasHidden) layoutRows();
    int width = Width();
    if (!GetVScroll()->IsHidden()) width -= GetVScroll()->Width();
    inner->SetSize(width, inner->Height());
    inner->SizeToChildren(false, true);
    TouchScrollControl::Layout(skin);
}

// OptionsPage

OptionsPage::OptionsPage(MenuSkin* menuSkin, Gwen::Controls::Base* parent, const std::string& name)
    : Gwen::Controls::Base(parent, name), skin(menuSkin) {
    scrollControl = new OptionsScrollControl(this, "");
    scrollControl->SetDock(Gwen::Pos::Fill);
}

void OptionsPage::RenderUnder(Gwen::Skin::Base*) { skin->drawFrame(GetRenderBounds(), FrameOptions, OPAQUE_WHITE); }

void OptionsPage::Show() {
    SetHidden(false);
    if (GetParent()) GetParent()->SetMouseInputEnabled(true);
}

void OptionsPage::Hide() {
    SetHidden(true);
    if (GetParent()) GetParent()->SetMouseInputEnabled(false);
}

// VideoOptionsPage

std::string VideoOptionsPage::displayModeText(DisplayMode mode) {
    switch (mode) {
    case DisplayMode::FULLSCREEN: return optionsDisplayModeNames[0];
    case DisplayMode::WINDOWED: return optionsDisplayModeNames[1];
    case DisplayMode::BORDERLESS_WINDOWED: return optionsDisplayModeNames[2];
    }
    return std::string();
}

DisplayMode VideoOptionsPage::displayModeOf(const std::string& text) {
    if (text == optionsDisplayModeNames[1]) return DisplayMode::WINDOWED;
    if (text == optionsDisplayModeNames[2]) return DisplayMode::BORDERLESS_WINDOWED;
    return DisplayMode::FULLSCREEN;
}

VideoOptionsPage::VideoOptionsPage(OptionsDialog* owner, Gwen::Controls::Base* parent)
    : OptionsPage(owner->getMenuSkin(), parent, "Video"),
      window(owner->getWindow()),
      dialog(owner),
      maxModeHeight(0),
      settingsChanged(false) {
    if (window) displayModes = window->getDisplayModes();
    for (const Size& mode : displayModes) {
        maxModeHeight = std::max(maxModeHeight, mode.second);
        const int32_t h = mode.second;
        if (mode.first != (4 * h) / 3 && mode.first != (16 * h) / 9 && mode.first != (16 * h) / 10)
            otherResolutions.push_back(mode);
    }
    standardResolutions = {{1024, 768},  {1152, 864},  {1280, 960},  {1400, 1050}, {1600, 1200}, {2048, 1536},
                           {1280, 800},  {1440, 900},  {1680, 1050}, {1920, 1200}, {2560, 1600}, {1280, 720},
                           {1366, 768},  {1600, 900},  {1920, 1080}, {2048, 1152}, {2560, 1440}};

    Gwen::Controls::Base* rows = holder(this, Gwen::Pos::Fill);
    OptionBuilder builder(rows);
    builder.text = "Display Mode*";
    builder.help = "XXX.";
    displayModeBox = builder.buildComboBoxOption()->comboBox;
    for (const char* name : optionsDisplayModeNames) addOptionItem(displayModeBox, name, name);

    builder.text = "Aspect Ratio*";
    builder.help = "The shape of your game window.";
    aspectRatioBox = builder.buildComboBoxOption()->comboBox;
    addOptionItem(aspectRatioBox, optionsAspectRatioNames[0], "4:3 CRT Monitor");
    addOptionItem(aspectRatioBox, optionsAspectRatioNames[1], "16:9 Most Monitors");
    addOptionItem(aspectRatioBox, optionsAspectRatioNames[2], "16:10 Widescreen");
    if (!otherResolutions.empty()) addOptionItem(aspectRatioBox, optionsAspectRatioNames[3], "Other Resolutions");

    builder.text = "Resolution*";
    builder.help = "The size of the game window. The list is constrained by your choice of Aspect Ratio.";
    resolutionBox = builder.buildComboBoxOption()->comboBox;

    builder.text = "Gamma Correction";
    builder.help = "Enables the Gamma Correction slider.";
    gammaCorrectionBox = builder.buildCheckboxOption()->checkbox;

    SliderOptionBuilder sliderBuilder(skin, rows);
    sliderBuilder.text = "Gamma";
    sliderBuilder.help = "Slide to adjust your screen's brightness.";
    gammaSlider = sliderBuilder.buildSliderOption()->slider;
    gammaSlider->SetNotchCount(10);
    gammaSlider->SetClampToNotches(false);

    builder.text = "VSync*";
    builder.help = "Forces the frame rate to the sync rate of your monitor.";
    vsyncBox = builder.buildCheckboxOption()->checkbox;
    builder.text = "Bloom";
    builder.help = "Enables a visual effect that adds glow to the scene.";
    bloomBox = builder.buildCheckboxOption()->checkbox;
    builder.text = "SSAO";
    builder.help = "Enables a visual effect which increases local contrast.";
    ssaoBox = builder.buildCheckboxOption()->checkbox;
    builder.text = "Anti-aliasing";
    builder.help = "Enables smoothing on edges of objects.";
    antiAliasingBox = builder.buildCheckboxOption()->checkbox;

    displayModeBox->selectionEvent.AddVoid(this, &VideoOptionsPage::rebuildResolutions);
    aspectRatioBox->selectionEvent.AddVoid(this, &VideoOptionsPage::rebuildResolutions);
    gammaCorrectionBox->toggleEvent.AddVoid(this, &VideoOptionsPage::OnGammaCorrectionToggled);
    gammaSlider->valueChangedEvent.AddVoid(this, &VideoOptionsPage::updateGammaCaption);

    const eng::Handle<eng::ContextCapabilities> capabilities =
        window ? window->getRenderCapabilities() : eng::Handle<eng::ContextCapabilities>();
    if (!capabilities || !capabilities->framebufferObjects) {
        for (Checkbox* box : {bloomBox, ssaoBox, antiAliasingBox}) {
            box->SetToolTip("Unsupported by your video hardware");
            box->SetDisabled(true);
        }
    }

    Gwen::Controls::Base* bar = holder(rows, Gwen::Pos::Bottom);
    bar->SetMargin(Gwen::Margin(0, 10, 20, 20));
    defaultsButton = new StandardButton(skin, bar, "Defaults");
    defaultsButton->SetText("Defaults");
    defaultsButton->SizeToContents();
    defaultsButton->SetWidth(160);
    defaultsButton->SetDock(Gwen::Pos::Right);
    UIResources::applyStyle(defaultsButton);
    defaultsButton->pressEvent.AddVoid(this, &VideoOptionsPage::OnDefaults);
    bar->SetHeight(defaultsButton->Height());
    OptionBuilder note(bar);
    note.margin = Gwen::Margin(0, 0, 0, 0);
    note.dock = Gwen::Pos::Left;
    note.text = "*Requires Restart";
    note.buildTextOption();

    owner->onApply.AddVoid(this, &VideoOptionsPage::apply);
    owner->onRevert.AddVoid(this, &VideoOptionsPage::revert);
}

void VideoOptionsPage::OnGammaCorrectionToggled() { eng::gammaEnabled = gammaCorrectionBox->GetToggleState(); }

void VideoOptionsPage::updateGammaCaption() {
    const float v = gammaSlider->GetFloatValue();
    gammaSlider->setHandleToolTip(eng::formatString("Gamma %.2f", v));
    eng::gamma = 1.5f - v;
}

void VideoOptionsPage::selectAspectForSize(int32_t width, int32_t height) {
    for (const Size& size : standardResolutions) {
        if (size != Size(width, height)) continue;
        if (width == (4 * height) / 3) return (void)aspectRatioBox->selectByText(optionsAspectRatioNames[0]);
        if (width == (16 * height) / 10) return (void)aspectRatioBox->selectByText(optionsAspectRatioNames[2]);
        if (width == (16 * height) / 9) return (void)aspectRatioBox->selectByText(optionsAspectRatioNames[1]);
        break;
    }
    if (!otherResolutions.empty()) aspectRatioBox->selectByText(optionsAspectRatioNames[3]);
}

void VideoOptionsPage::rebuildResolutions() {
    const std::string aspect = aspectRatioBox->selectedText();
    if (aspect == optionsAspectRatioNames[3]) {
        shownResolutions = otherResolutions;
    } else {
        const float ratio = aspect == "16:10" ? 1.6f : aspect == "4:3" ? 1.3333334f : 1.7777778f;
        shownResolutions.clear();
        const bool fullscreen = displayModeOf(displayModeBox->selectedText()) == DisplayMode::FULLSCREEN;
        for (const Size& size : fullscreen ? displayModes : standardResolutions) {
            if (!fullscreen && size.second > maxModeHeight) continue;
            if (static_cast<int32_t>(size.second * ratio) == size.first) shownResolutions.push_back(size);
        }
    }
    resolutionBox->clearItems();
    for (const Size& size : shownResolutions)
        addOptionItem(resolutionBox, eng::formatString("%dx%d", size.first, size.second), "");
}

void VideoOptionsPage::load() {
    const eng::Handle<Configuration>& configuration = window->getConfiguration();
    // The size the player chose (or the first start took from the desktop), as `apply` compares
    // it: the window's own size follows the window manager, which may have resized it from
    // outside, and showing that size would offer to store a size nobody chose.
    const Size stored(configuration->getProperties()->getPropertyAsIntWithDefault(Configuration::SCREEN_WIDTH, 1024),
                      configuration->getScreenHeight());
    aspectRatioBox->selectByText(configuration->getAspectRatio());
    selectAspectForSize(stored.first, stored.second);
    DisplayMode mode = DisplayMode::FULLSCREEN;
    try {
        mode = configuration->getDisplayMode();
    } catch (const eng::Exception& e) {
        ENG_LOG_WARN(optionsDialogLogger, "Showing the display mode as full screen: %s", e.message());
    }
    displayModeBox->selectByText(displayModeText(mode));
    rebuildResolutions();
    if (std::find(shownResolutions.begin(), shownResolutions.end(), stored) != shownResolutions.end())
        resolutionBox->selectByText(eng::formatString("%dx%d", stored.first, stored.second));

    const Ice::PropertiesPtr properties = configuration->getProperties();
    vsyncBox->SetToggleState(flagOf(properties, Configuration::VSYNC, 1));
    bloomBox->SetToggleState(flagOf(properties, Configuration::BLOOM, 0));
    ssaoBox->SetToggleState(flagOf(properties, Configuration::SSAO, 0));
    antiAliasingBox->SetToggleState(flagOf(properties, Configuration::FXAA, 0));
    gammaCorrectionBox->SetToggleState(flagOf(properties, Configuration::GAMMA_CORRECTED, 0));

    const float g = std::min(1.5f, std::max(0.5f, configuration->getFloat(Configuration::GAMMA, 1.0f)));
    gammaSlider->SetFloatValue(1.0f - (g - 0.5f), false);
    updateGammaCaption();
}

void VideoOptionsPage::apply() {
    const eng::Handle<Configuration>& configuration = window->getConfiguration();
    const Ice::PropertiesPtr properties = configuration->getProperties();
    bool restart = false;

    const std::string resolution = resolutionBox->selectedText();
    const size_t x = resolution.find('x');
    if (!resolution.empty() && x != std::string::npos) {
        const int w = std::atoi(resolution.substr(0, x).c_str());
        const int h = std::atoi(resolution.substr(x + 1).c_str());
        if (w != properties->getPropertyAsIntWithDefault(Configuration::SCREEN_WIDTH, 1024) ||
            h != configuration->getScreenHeight()) {
            configuration->setScreenWidth(w);
            configuration->setScreenHeight(h);
            settingsChanged = restart = true;
        }
    }
    const std::string aspect = aspectRatioBox->selectedText();
    if (aspect != configuration->getAspectRatio()) configuration->setAspectRatio(aspect);

    std::string storedMode;
    try {
        storedMode = displayModeText(configuration->getDisplayMode());
    } catch (const eng::Exception&) {
        // A stored name that names no mode is replaced by the chosen one.
    }
    if (displayModeBox->selectedText() != storedMode) {
        configuration->setDisplayMode(displayModeOf(displayModeBox->selectedText()));
        settingsChanged = restart = true;
    }

    if (flagOf(properties, Configuration::GAMMA_CORRECTED, 0) != gammaCorrectionBox->GetToggleState())
        configuration->setGammaCorrected(gammaCorrectionBox->GetToggleState());
    const float g = 1.5f - gammaSlider->GetFloatValue();
    if (configuration->getFloat(Configuration::GAMMA, 1.0f) != g) configuration->setFloat(Configuration::GAMMA, g);

    if (flagOf(properties, Configuration::VSYNC, 1) != vsyncBox->GetToggleState()) {
        configuration->setVsync(vsyncBox->GetToggleState());
        settingsChanged = restart = true;
    }
    if (flagOf(properties, Configuration::BLOOM, 0) != bloomBox->GetToggleState()) {
        configuration->setBloom(bloomBox->GetToggleState());
        settingsChanged = true;
    }
    if (flagOf(properties, Configuration::SSAO, 0) != ssaoBox->GetToggleState()) {
        configuration->setSSAO(ssaoBox->GetToggleState());
        settingsChanged = true;
    }
    if (flagOf(properties, Configuration::FXAA, 0) != antiAliasingBox->GetToggleState()) {
        configuration->setFXAA(antiAliasingBox->GetToggleState());
        settingsChanged = true;
    }

    if (restart && !levelOf(window)) {
        MenuPanel* hub = window->getMenuHub();
        if (hub) {
            hub->createDialogs();
            hub->getMessageDialog()->show("Restart required",
                                          "You will need to restart the game for these changes to take effect", "",
                                          nullptr);
        }
    }
    if (settingsChanged) {
        // The scene the window draws: the menu scene, or the level's scene in a level.
        eng::Scene* scene = window->getCurrentScene();
        if (!scene && window->getCanvasRenderer()) scene = window->getCanvasRenderer()->scene.get();
        if (scene) scene->reconfigure(window->getWidth(), window->getHeight());
    }
}

void VideoOptionsPage::revert() {
    settingsChanged = false;
    load();
}

void VideoOptionsPage::OnDefaults() {
    const eng::Handle<Configuration>& configuration = window->getConfiguration();
    configuration->resetAspectRatio();
    configuration->resetScreenWidth();
    configuration->resetScreenHeight();
    configuration->resetDisplayMode();
    configuration->resetVsync();
    configuration->resetBloom();
    configuration->resetSSAO();
    configuration->resetFXAA();
    configuration->resetGamma();
    configuration->resetGammaCorrected();
    load();
}

// AudioOptionsPage

AudioOptionsPage::AudioOptionsPage(OptionsDialog* owner, Gwen::Controls::Base* parent)
    : OptionsPage(owner->getMenuSkin(), parent, "Audio"), window(owner->getWindow()), refillingDevices(false) {
    Gwen::Controls::Base* rows = holder(this, Gwen::Pos::Fill);
    SliderOptionBuilder sliders(skin, rows);
    sliders.text = "Master Volume";
    sliders.help = "Volume of all the game's sounds.";
    masterSlider = sliders.buildSliderOption()->slider;
    sliders.text = "Sound Effects Volume";
    sliders.help = "Adjusts the relative volume of sound effects.";
    effectsSlider = sliders.buildSliderOption()->slider;
    sliders.text = "Music Volume";
    sliders.help = "Adjusts the relative volume of music.";
    musicSlider = sliders.buildSliderOption()->slider;

    OptionBuilder builder(rows);
    builder.text = "Mute";
    builder.help = "Turn the game's sound off or on.";
    muteBox = builder.buildCheckboxOption()->checkbox;
    builder.text = "Push To Talk";
    builder.help = "Enable or disable push to talk.";
    pushToTalkBox = builder.buildCheckboxOption()->checkbox;
    builder.text = "Sound Device";
    builder.help = "Change the audio output device.";
    deviceBox = builder.buildComboBoxOption()->comboBox;

    for (SoundHorizontalSlider* slider : {masterSlider, effectsSlider, musicSlider}) {
        slider->SetNotchCount(10);
        slider->SetClampToNotches(false);
    }
    masterSlider->valueChangedEvent.AddVoid(this, &AudioOptionsPage::OnMasterVolumeChanged);
    effectsSlider->valueChangedEvent.AddVoid(this, &AudioOptionsPage::OnEffectsVolumeChanged);
    musicSlider->valueChangedEvent.AddVoid(this, &AudioOptionsPage::OnMusicVolumeChanged);
    muteBox->toggleEvent.AddVoid(this, &AudioOptionsPage::OnMuteChanged);
    deviceBox->selectionEvent.AddVoid(this, &AudioOptionsPage::OnDeviceChanged);

    owner->onApply.AddVoid(this, &AudioOptionsPage::apply);
    owner->onRevert.AddVoid(this, &AudioOptionsPage::load);
}

namespace {

void showVolume(SoundHorizontalSlider* slider) {
    slider->setHandleToolTip(eng::formatString("Volume %d%%", static_cast<int>(slider->GetFloatValue() * 100)));
}

} // namespace

void AudioOptionsPage::OnMasterVolumeChanged() {
    showVolume(masterSlider);
    if (const eng::Handle<AudioManager>& audio = window->getAudioManager()) audio->setGain(masterSlider->GetFloatValue());
}

void AudioOptionsPage::OnEffectsVolumeChanged() {
    showVolume(effectsSlider);
    if (const eng::Handle<AudioManager>& audio = window->getAudioManager())
        audio->setSoundGain(effectsSlider->GetFloatValue());
}

void AudioOptionsPage::OnMusicVolumeChanged() {
    showVolume(musicSlider);
    if (const eng::Handle<AudioManager>& audio = window->getAudioManager())
        audio->setMusicGain(musicSlider->GetFloatValue());
}

void AudioOptionsPage::OnMuteChanged() {
    if (const eng::Handle<AudioManager>& audio = window->getAudioManager()) audio->setMute(muteBox->GetToggleState());
}

std::string AudioOptionsPage::selectedDeviceName() {
    const std::string text = deviceBox->selectedText();
    return text == optionsDefaultAudioDevice ? std::string() : text;
}

void AudioOptionsPage::OnDeviceChanged() {
    if (refillingDevices) return;
    // A selection comes from the toolkit's event loop: nothing may escape into it.
    try {
        handleDeviceChange();
    } catch (const std::exception& e) {
        ENG_LOG_ERROR(optionsDialogLogger, "The sound device was not changed: %s", e.what());
    }
}

void AudioOptionsPage::handleDeviceChange() {
    const std::string name = selectedDeviceName();
    const eng::Handle<Configuration>& configuration = window->getConfiguration();
    if (name == configuration->getAudioDevice() || levelOf(window)) return;
    try {
        configuration->setAudioDevice(name);
    } catch (const eng::IllegalArgumentException&) {
        // The settings file cannot hold a line break; the output stays on the default device.
        ENG_LOG_WARN(optionsDialogLogger, "The sound device's name holds a line break; keeping the default device");
        refillingDevices = true;
        deviceBox->selectByText(optionsDefaultAudioDevice);
        refillingDevices = false;
        return;
    }
    const int track = UIResources::stopMenuMusic();
    if (const eng::Handle<AudioManager>& audio = window->getAudioManager()) audio->restart();
    if (track != -1) UIResources::playMenuMusic(nullptr, track);
}

void AudioOptionsPage::load() {
    const eng::Handle<Configuration>& configuration = window->getConfiguration();
    masterSlider->SetFloatValue(configuration->getFloat(Configuration::AUDIO_GAIN, 1.0f), false);
    musicSlider->SetFloatValue(configuration->getFloat(Configuration::AUDIO_MUSIC_GAIN, 1.0f), false);
    effectsSlider->SetFloatValue(configuration->getFloat(Configuration::AUDIO_SOUND_GAIN, 1.0f), false);
    const Ice::PropertiesPtr properties = configuration->getProperties();
    muteBox->SetToggleState(flagOf(properties, Configuration::AUDIO_MUTE, 0));
    pushToTalkBox->SetToggleState(flagOf(properties, Configuration::PUSH_TO_TALK, 1));

    refillingDevices = true;
    const std::vector<std::string> names = getAudioDeviceNames();
    deviceBox->clearItems();
    for (size_t i = 0; i < names.size(); ++i) {
        if (i == 0)
            addOptionItem(deviceBox, optionsDefaultAudioDevice, "");
        else
            addOptionItem(deviceBox, names[i], names[i]);
    }
    refillingDevices = false;

    const std::string stored = configuration->getAudioDevice();
    if (!deviceBox->selectByText(stored.empty() ? optionsDefaultAudioDevice : stored))
        configuration->resetAudioDevice();
    deviceBox->SetDisabled(levelOf(window) != nullptr);
}

void AudioOptionsPage::apply() {
    const eng::Handle<Configuration>& configuration = window->getConfiguration();
    const eng::Handle<AudioManager>& audio = window->getAudioManager();
    const float master = masterSlider->GetFloatValue();
    if (master != configuration->getFloat(Configuration::AUDIO_GAIN, 1.0f)) {
        configuration->setFloat(Configuration::AUDIO_GAIN, master);
        if (audio) audio->setGain(master);
    }
    const float music = musicSlider->GetFloatValue();
    if (music != configuration->getFloat(Configuration::AUDIO_MUSIC_GAIN, 1.0f)) {
        configuration->setFloat(Configuration::AUDIO_MUSIC_GAIN, music);
        if (audio) audio->setMusicGain(music);
    }
    const float effects = effectsSlider->GetFloatValue();
    if (effects != configuration->getFloat(Configuration::AUDIO_SOUND_GAIN, 1.0f)) {
        configuration->setFloat(Configuration::AUDIO_SOUND_GAIN, effects);
        if (audio) audio->setSoundGain(effects);
    }
    const Ice::PropertiesPtr properties = configuration->getProperties();
    if (flagOf(properties, Configuration::AUDIO_MUTE, 0) != muteBox->GetToggleState()) {
        configuration->setAudioMute(muteBox->GetToggleState());
        if (audio) audio->setMute(muteBox->GetToggleState());
    }
    if (flagOf(properties, Configuration::PUSH_TO_TALK, 1) != pushToTalkBox->GetToggleState()) {
        configuration->setBool(Configuration::PUSH_TO_TALK, pushToTalkBox->GetToggleState());
        const bool pushToTalk = flagOf(configuration->getProperties(), Configuration::PUSH_TO_TALK, 1);
        SteamWorks* services = SteamWorks::instance();
        if (VOIP* voice = services ? services->getVoice() : nullptr) {
            voice->setPushToTalk(pushToTalk);
            voice->setRecording(!pushToTalk);
        }
    }
}

// ControlOptionsPage and its binder

namespace {

// Waits for one key; Escape or a click elsewhere cancels.
class Binder : public Gwen::Controls::Base {
public:
    Binder(MenuSkin* menuSkin, KeyBindingButton* bound, Gwen::Controls::Base* parent)
        : Gwen::Controls::Base(parent, "Binder"), skin(menuSkin), button(bound), key(eng::KEY_UNKNOWN) {
        Gwen::Controls::Base::SetHidden(true);
        SetKeyboardInputEnabled(true);
        labelA = new Gwen::Controls::Label(this, "LabelA");
        UIResources::applyStyle(labelA);
        labelA->SetAlignment(Gwen::Pos::CenterH | Gwen::Pos::CenterV);
        labelA->SetText("Press a key now to associate it with this control.");
        labelB = new Gwen::Controls::Label(this, "LabelB");
        UIResources::applyStyle(labelB);
        labelB->SetAlignment(Gwen::Pos::CenterH | Gwen::Pos::CenterV);
        labelB->SetText("Or, press ESC to cancel.");
        SetPadding(Gwen::Padding(10, 10, 20, 20));
    }

    bool OnKeyRelease(int gwenKey) override {
        static const std::pair<int, int32_t> keys[] = {
            {Gwen::Key::Return, eng::KEY_RETURN}, {Gwen::Key::Backspace, eng::KEY_BACK},
            {Gwen::Key::Delete, eng::KEY_DELETE}, {Gwen::Key::Left, eng::KEY_LEFT},
            {Gwen::Key::Right, eng::KEY_RIGHT},   {Gwen::Key::Shift, eng::KEY_LSHIFT},
            {Gwen::Key::Tab, eng::KEY_TAB},       {Gwen::Key::Space, eng::KEY_SPACE},
            {Gwen::Key::Home, eng::KEY_HOME},     {Gwen::Key::End, eng::KEY_END},
            {Gwen::Key::Control, eng::KEY_LCONTROL}, {Gwen::Key::Up, eng::KEY_UP},
            {Gwen::Key::Down, eng::KEY_DOWN},     {Gwen::Key::Alt, eng::KEY_LMENU}};
        if (!IsHidden()) {
            if (gwenKey == Gwen::Key::Escape) {
                Hide();
            } else {
                for (const auto& entry : keys)
                    if (entry.first == gwenKey) key = entry.second;
                if (key != eng::KEY_UNKNOWN) Hide();
            }
        }
        return Gwen::Controls::Base::OnKeyRelease(gwenKey);
    }

    bool OnChar(char character) override {
        if (IsHidden()) return false;
        key = eng::Key::fromCharacter(static_cast<uint8_t>(character));
        if (key != eng::KEY_UNKNOWN) Hide();
        return false;
    }

    bool IsMenuComponent() override { return true; }
    void CloseMenus() override {
        if (!IsHidden()) Hide();
    }

    void SetHidden(bool hidden) override {
        const bool wasHidden = IsHidden();
        Gwen::Controls::Base::SetHidden(hidden);
        if (hidden && !wasHidden) {
            Gwen::Event::Information information;
            information.Caller = this;
            information.Integer = key;
            onBound.CallWithInfo(button, information);
            DelayedDelete();
        } else if (!hidden && wasHidden) {
            scaleAll(this);
        }
    }

    void RenderUnder(Gwen::Skin::Base*) override { skin->drawFrame(GetRenderBounds(), FramePopupGreen, OPAQUE_WHITE); }

    void Layout(Gwen::Skin::Base*) override { layoutBinder(this, labelA, labelB); }

    // Shared with the gamepad binder: the two labels stacked and the popup centred horizontally in
    // its parent, at five sixths of the free height.
    static void layoutBinder(Gwen::Controls::Base* binder, Gwen::Controls::Label* a, Gwen::Controls::Label* b) {
        const Gwen::Padding p = UIResources::getScaledPadding(binder);
        a->SizeToContents();
        b->SizeToContents();
        const int wide = std::max(a->Width(), b->Width());
        const int tw = p.right + wide + p.left;
        const int th = p.top + a->Height() + b->Height() + p.bottom;
        const Gwen::Rect r = binder->GetRenderBounds();
        a->SetBounds(r.x + p.left, r.y + p.top, r.w - p.left - p.right, a->Height());
        b->SetBounds(r.x + p.left, a->Bottom(), r.w - p.left - p.right, b->Height());
        Gwen::Controls::Base* parent = binder->GetParent();
        if (!parent) return;
        if (binder->SetBounds((parent->Width() - tw) / 2, (parent->Height() - th) / 6 * 5, tw, th))
            binder->InvalidateParent();
    }

    Gwen::Event::HandlerList onBound;
    MenuSkin* skin;
    KeyBindingButton* button;
    int32_t key;
    Gwen::Controls::Label* labelA;
    Gwen::Controls::Label* labelB;
};

} // namespace

ControlOptionsPage::ControlOptionsPage(OptionsDialog* owner, Gwen::Controls::Base* parent)
    : OptionsPage(owner->getMenuSkin(), parent, "Control"), dialog(owner), window(owner->getWindow()) {
    list = new OptionsScrollControl(this, "");
    list->SetDock(Gwen::Pos::Fill);
    defaultsButton = addDefaultsRow(skin, list);
    defaultsButton->pressEvent.AddVoid(this, &ControlOptionsPage::OnDefaults);

    addSection(list, "MOVEMENT");
    addControl(PlayerAction::MOVE_UP, "Up", list);
    addControl(PlayerAction::MOVE_DOWN, "Down", list);
    addControl(PlayerAction::MOVE_LEFT, "Left", list);
    addControl(PlayerAction::MOVE_RIGHT, "Right", list);
    addControl(PlayerAction::DASH, "Dash", list);
    addSection(list, "ABILITIES");
    addControl(PlayerAction::RELIC1, "Relic 1", list);
    addControl(PlayerAction::RELIC2, "Relic 2", list);
    addControl(PlayerAction::RELIC3, "Relic 3", list);
    addControl(PlayerAction::POWERUP, "Power Up", list);
    addSection(list, "ACTIONS");
    addControl(PlayerAction::USE, "Pickup/Use Item", list);
    addControl(PlayerAction::SWAP, "Swap Hero", list);
    addSection(list, "EMOTES");
    addControl(PlayerAction::HELP, "Help", list);
    addControl(PlayerAction::HELLO, "Hello", list);
    addControl(PlayerAction::GATHER, "Gather", list);
    addControl(PlayerAction::CHEER, "Cheer", list);
    addSection(list, "VOICE");
    addControl(PlayerAction::PUSH_TO_TALK, "Push To Talk", list);

    owner->onApply.AddVoid(this, &ControlOptionsPage::apply);
}

void ControlOptionsPage::addControl(PlayerAction action, const std::string& text, Gwen::Controls::Base* rows) {
    ControlOptionBuilder builder(skin, rows);
    builder.text = text;
    KeyBindingButton* button = builder.buildControlOption()->keyButton();
    button->pressEvent.AddControl(this, &ControlOptionsPage::OnBind);
    bindings[action] = button;
}

void ControlOptionsPage::load() {
    const eng::Handle<Configuration>& configuration = window->getConfiguration();
    for (const auto& entry : bindings) {
        int32_t key = eng::KEY_UNSET;
        try {
            key = configuration->getKeyBinding(entry.first);
        } catch (const eng::Exception& e) {
            ENG_LOG_WARN(optionsDialogLogger, "Showing %s unbound: %s", Configuration::getActionName(entry.first),
                         e.message());
        }
        entry.second->setKey(key);
    }
}

void ControlOptionsPage::apply() {
    const eng::Handle<Configuration>& configuration = window->getConfiguration();
    for (const auto& entry : bindings) configuration->setKeyBinding(entry.first, entry.second->key);
    rebuildPlayerInput(window);
}

void ControlOptionsPage::OnDefaults() {
    const eng::Handle<Configuration>& configuration = window->getConfiguration();
    for (const auto& entry : bindings) configuration->resetKeyBinding(entry.first);
    load();
}

void ControlOptionsPage::OnBind(Gwen::Controls::Base* sender) {
    KeyBindingButton* button = dynamic_cast<KeyBindingButton*>(sender);
    if (!button) return;
    button->SetToggleState(true);
    Binder* binder = new Binder(skin, button, dialog);
    binder->onBound.AddInfoNoData(this, &ControlOptionsPage::OnBound);
    binder->Show();
    binder->BringToFront();
    binder->Focus();
}

void ControlOptionsPage::OnBound(const Gwen::Event::Information& information) {
    KeyBindingButton* button = dynamic_cast<KeyBindingButton*>(information.Control);
    if (!button) return;
    const int32_t key = information.Integer;
    if (key != eng::KEY_UNKNOWN && key != eng::KEY_UNSET) {
        for (const auto& entry : bindings) {
            if (entry.second->key == key) {
                entry.second->setKey(button->key);
                break;
            }
        }
        button->setKey(key);
    }
    button->SetToggleState(false);
}

// ControllerBinder and the gamepad page

ControllerBinder::ControllerBinder(MenuSkin* menuSkin, ControllerBindingButton* bound, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "Binder"), skin(menuSkin), button(bound) {
    Gwen::Controls::Base::SetHidden(true);
    SetKeyboardInputEnabled(true);
    SetPadding(Gwen::Padding(10, 10, 20, 20));
    labelA = new Gwen::Controls::Label(this, "LabelA");
    UIResources::applyStyle(labelA);
    labelA->SetAlignment(Gwen::Pos::CenterH | Gwen::Pos::CenterV);
    labelA->SetText("Press buttons now to associate them with this control.");
    labelB = new Gwen::Controls::Label(this, "LabelB");
    UIResources::applyStyle(labelB);
    labelB->SetAlignment(Gwen::Pos::CenterH | Gwen::Pos::CenterV);
    labelB->SetText("Or, press BACK to cancel.");
}

std::vector<int32_t> ControllerBinder::pressedButtons() const { return std::vector<int32_t>(pressed.begin(), pressed.end()); }

void ControllerBinder::press(int32_t code) {
    pressed.insert(code);
    button->updateCaption(pressedButtons());
    Hide();
}

bool ControllerBinder::OnGamepadButton(int gamepadButton, bool down) {
    if (!down || IsHidden()) return true;
    // The toolkit's buttons 1 to 12 and the gamepad codes they bind; START closes, BACK cancels.
    static const int32_t codes[13] = {0, 8, 9, 10, 11, 0, 0, 14, 15, 16, 17, 18, 19};
    if (gamepadButton == 5) {
        Hide();
    } else if (gamepadButton == 6) {
        pressed.clear();
        Hide();
    } else if (gamepadButton >= 1 && gamepadButton <= 12 && codes[gamepadButton] != 0) {
        press(codes[gamepadButton]);
    }
    return true;
}

bool ControllerBinder::OnGamepadDPad(int direction, bool down) {
    if (down && !IsHidden() && direction >= 1 && direction <= 4) press(3 + direction);
    return true;
}

void ControllerBinder::CloseMenus() {
    if (!IsHidden()) Hide();
}

void ControllerBinder::SetHidden(bool hidden) {
    const bool wasHidden = IsHidden();
    Gwen::Controls::Base::SetHidden(hidden);
    if (hidden && !wasHidden) {
        Gwen::Event::Information information;
        information.Caller = this;
        onBound.CallWithInfo(button, information);
        DelayedDelete();
    } else if (!hidden && wasHidden) {
        scaleAll(this);
    }
}

void ControllerBinder::RenderUnder(Gwen::Skin::Base*) {
    skin->drawFrame(GetRenderBounds(), FramePopupGreen, OPAQUE_WHITE);
}

void ControllerBinder::Layout(Gwen::Skin::Base*) { Binder::layoutBinder(this, labelA, labelB); }

ControllerOptionsPage::ControllerOptionsPage(OptionsDialog* owner, Gwen::Controls::Base* parent)
    : OptionsPage(owner->getMenuSkin(), parent, "Control"), dialog(owner), window(owner->getWindow()) {
    list = new OptionsScrollControl(this, "");
    list->SetDock(Gwen::Pos::Fill);
    defaultsButton = addDefaultsRow(skin, list);
    defaultsButton->pressEvent.AddVoid(this, &ControllerOptionsPage::OnDefaults);

    addSection(list, "MOVEMENT");
    addControl(PlayerAction::DASH, "Dash", list);
    addSection(list, "ABILITIES");
    addControl(PlayerAction::SECONDARY, "Secondary Attack", list);
    addControl(PlayerAction::RELIC1, "Relic 1", list);
    addControl(PlayerAction::RELIC2, "Relic 2", list);
    addControl(PlayerAction::RELIC3, "Relic 3", list);
    addControl(PlayerAction::POWERUP, "Power Up", list);
    addSection(list, "ACTIONS");
    addControl(PlayerAction::USE, "Pickup/Use Item", list);
    addControl(PlayerAction::SWAP, "Swap Hero", list);
    addSection(list, "EMOTES");
    addControl(PlayerAction::HELP, "Help", list);
    addControl(PlayerAction::HELLO, "Hello", list);
    addControl(PlayerAction::GATHER, "Gather", list);
    addControl(PlayerAction::CHEER, "Cheer", list);

    owner->onApply.AddVoid(this, &ControllerOptionsPage::apply);
}

void ControllerOptionsPage::addControl(PlayerAction action, const std::string& text, Gwen::Controls::Base* rows) {
    ControllerOptionBuilder builder(skin, rows);
    builder.text = text;
    ControllerBindingButton* button = builder.buildControllerOption()->padButton();
    button->pressEvent.AddControl(this, &ControllerOptionsPage::OnBindButtons);
    bindings[action] = button;
}

void ControllerOptionsPage::load() {
    const eng::Handle<Configuration>& configuration = window->getConfiguration();
    for (const auto& entry : bindings) {
        try {
            entry.second->buttons = configuration->getControllerBinding(entry.first);
        } catch (const eng::Exception& e) {
            ENG_LOG_WARN(optionsDialogLogger, "Showing %s unbound on the gamepad: %s",
                         Configuration::getActionName(entry.first), e.message());
            entry.second->buttons.clear();
        }
        entry.second->updateCaption();
    }
}

void ControllerOptionsPage::apply() {
    const eng::Handle<Configuration>& configuration = window->getConfiguration();
    for (const auto& entry : bindings) configuration->setControllerBinding(entry.first, entry.second->buttons);
    rebuildPlayerInput(window);
}

void ControllerOptionsPage::OnDefaults() {
    const eng::Handle<Configuration>& configuration = window->getConfiguration();
    for (const auto& entry : bindings) configuration->resetControllerBinding(entry.first);
    load();
}

void ControllerOptionsPage::OnBindButtons(Gwen::Controls::Base* sender) {
    ControllerBindingButton* button = dynamic_cast<ControllerBindingButton*>(sender);
    if (!button) return;
    button->SetToggleState(true);
    ControllerBinder* binder = new ControllerBinder(skin, button, dialog);
    binder->onBound.AddInfoNoData(this, &ControllerOptionsPage::OnButtonsBound);
    binder->Show();
    binder->BringToFront();
    binder->Focus();
}

void ControllerOptionsPage::OnButtonsBound(const Gwen::Event::Information& information) {
    ControllerBindingButton* button = dynamic_cast<ControllerBindingButton*>(information.Control);
    if (!button) return;
    if (ControllerBinder* binder = dynamic_cast<ControllerBinder*>(information.Caller)) {
        const std::vector<int32_t> chosen = binder->pressedButtons();
        if (!chosen.empty()) {
            for (const auto& entry : bindings) entry.second->removeButtons(chosen);
            button->buttons = chosen;
        }
    }
    button->updateCaption();
    button->SetToggleState(false);
}

// Credits

CreditsScroller::CreditsPanel::CreditsPanel(GameWindow* gameWindow, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "CreditsPanel"),
      window(gameWindow),
      headerLabel(nullptr),
      footerLabel(nullptr),
      built(false) {}

namespace {

Gwen::Controls::Label* creditsLabel(Gwen::Controls::Base* parent, const std::string& name, const std::string& style,
                                    const std::string& text) {
    Gwen::Controls::Label* label = new Gwen::Controls::Label(parent, name);
    UIResources::applyStyle(label, style);
    label->SetText(text);
    label->SetAlignment(Gwen::Pos::CenterH | Gwen::Pos::CenterV);
    return label;
}

} // namespace

void CreditsScroller::CreditsPanel::build() {
    headerLabel = creditsLabel(this, "", "Credits.HeaderLabel", "THORNQUILL");
    const eng::Handle<CreditsCGO> credits = window ? window->getCredits() : eng::Handle<CreditsCGO>();
    if (credits) {
        for (const CreditsCGO::Group& group : credits->groups) {
            Gwen::Controls::Label* title = creditsLabel(
                this, "", group.software ? "Credits.SoftwareTitleLabel" : "Credits.TitleLabel", group.group);
            std::vector<Gwen::Controls::Label*> members;
            for (const std::string& member : group.members)
                members.push_back(group.software ? creditsLabel(this, "Software", "Credits.SoftwareNameLabel", member)
                                                 : creditsLabel(this, "", "Credits.NameLabel", member));
            sections.emplace_back(title, members);
        }
    }
    footerLabel = creditsLabel(this, "", "Credits.HeaderLabel", "THANKS FOR PLAYING");
    scaleAll(this);
    built = true;
}

void CreditsScroller::CreditsPanel::Layout(Gwen::Skin::Base*) {
    if (!built) build();
    const float s = GetScale();
    const int big = static_cast<int>(20 * s);
    const int small = static_cast<int>(5 * s);
    Gwen::Controls::Base* scroller = GetParent();
    const Gwen::Rect r = scroller->GetRenderBounds();
    int titleH = 0;
    int nameH = 0;
    for (auto& section : sections) {
        section.first->SizeToContents();
        titleH = std::max(titleH, section.first->Height());
        for (Gwen::Controls::Label* member : section.second) {
            member->SizeToContents();
            nameH = std::max(nameH, member->Height());
        }
    }
    headerLabel->SetBounds(r.x, r.y + big, r.w, titleH);
    int next = headerLabel->Bottom();
    for (auto& section : sections) {
        Gwen::Controls::Label* title = section.first;
        title->SetBounds(r.x, next + big, r.w, titleH);
        int top = title->Bottom() + small;
        for (Gwen::Controls::Label* member : section.second) {
            const int h = member->GetName() == "Software" ? member->Height() : nameH;
            member->SetBounds(r.x, top, r.w, h);
            top = member->Bottom();
        }
        next = section.second.empty() ? title->Y() + big : section.second.back()->Bottom();
    }
    footerLabel->SetBounds(r.x, next + big, r.w, titleH);
    if (SetSize(r.w, footerLabel->Bottom() + r.h)) scroller->Invalidate();
}

CreditsScroller::CreditsScroller(MenuSkin* menuSkin, GameWindow* window, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "CreditsScroller"),
      skin(menuSkin),
      running(false),
      distance(0),
      offset(0),
      elapsed(0.0f),
      delay(0.0f) {
    panel = new CreditsPanel(window, this);
    SetDock(Gwen::Pos::Fill);
    SetMargin(Gwen::Margin(2, 2, 2, 2));
    panel->Hide();
}

void CreditsScroller::Layout(Gwen::Skin::Base*) { distance = std::max(0, panel->Height() - Height()); }

void CreditsScroller::setRunning(bool on) {
    if (on) {
        if (running) return;
        elapsed = 0.0f;
        delay = 1.0f;
        panel->SetPos(0, 0);
        panel->Show();
        offset = panel->Y();
        Gwen::Anim::Add(this, new UpdaterThink<CreditsScroller>());
        running = true;
    } else {
        if (running) Gwen::Anim::Cancel(this);
        running = false;
        panel->Hide();
    }
}

bool CreditsScroller::think(float dt) {
    if (delay > 0.0f) {
        delay = delay - dt > 0.0f ? delay - dt : 0.0f;
        return false;
    }
    elapsed += dt;
    if (elapsed <= 0.0f || distance <= 0) return false;
    const float speed = -offset / elapsed;
    if (speed > 0.0f && distance * speed < 60.0f) return false;
    offset -= 1;
    panel->SetPos(0, offset);
    running = offset > -distance;
    return !running;
}

CreditsPage::CreditsPage(MenuSkin* menuSkin, GameWindow* window, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "CreditsScroller"), skin(menuSkin) {
    scroller = new CreditsScroller(menuSkin, window, this);
}

void CreditsPage::RenderUnder(Gwen::Skin::Base*) { skin->drawFrame(GetRenderBounds(), FrameOptions, OPAQUE_WHITE); }

void CreditsPage::SetHidden(bool hidden) {
    Gwen::Controls::Base::SetHidden(hidden);
    scroller->setRunning(!hidden);
}

// OptionsDialog

namespace {

// Lays out the tabs, the page rectangle and the two buttons in a block centred in the cover area
// (or the body itself).
class OptionsBody : public Gwen::Controls::Base {
public:
    OptionsBody(OptionsDialog* owner, Gwen::Controls::Base* cover)
        : Gwen::Controls::Base(owner, ""), dialog(owner), coverArea(cover) {}

    void Layout(Gwen::Skin::Base*) override {
        Gwen::Rect r = coverArea ? coverArea->GetRenderBounds() : GetRenderBounds();
        const float s = GetScale();
        StandardButton* tabs[5] = {dialog->videoTab, dialog->gamepadTab, dialog->audioTab, dialog->controlsTab,
                                   dialog->aboutTab};
        int t = 0;
        for (StandardButton* tab : tabs) {
            tab->SizeToContents();
            t = std::max(t, tab->Width());
        }
        const int tabH = dialog->audioTab->Height();
        const int g = static_cast<int>(7 * s);
        const int blockW = 5 * t + 4 * g;
        const int blockH = static_cast<int>(530 * s);
        const int x = r.x + (r.w - blockW) / 2;
        const int y = r.y + (r.h - blockH) / 2;

        int left = x;
        StandardButton* row[5] = {dialog->videoTab, dialog->audioTab, dialog->controlsTab, dialog->gamepadTab,
                                  dialog->aboutTab};
        for (StandardButton* tab : row) {
            if (tab->IsHidden()) continue;
            tab->SetBounds(left, y, t, tabH);
            left += t + g;
        }

        dialog->cancelButton->SizeToContents();
        dialog->okButton->SizeToContents();
        const int b = std::max(0, std::max(dialog->cancelButton->Width(), dialog->okButton->Width()));
        const int h = dialog->cancelButton->Height();
        dialog->cancelButton->SetBounds(x + blockW - b, y + blockH - h, b, h);
        dialog->okButton->SetBounds(x + blockW - 2 * b - g, y + blockH - h, b, h);

        const int tabBottom = dialog->audioTab->Y() + dialog->audioTab->Height();
        const Gwen::Rect page(x, tabBottom + g, blockW, dialog->cancelButton->Y() - 2 * g - tabBottom);
        for (Gwen::Controls::Base* p : {static_cast<Gwen::Controls::Base*>(dialog->videoPage),
                                        static_cast<Gwen::Controls::Base*>(dialog->gamepadPage),
                                        static_cast<Gwen::Controls::Base*>(dialog->audioPage),
                                        static_cast<Gwen::Controls::Base*>(dialog->controlsPage),
                                        static_cast<Gwen::Controls::Base*>(dialog->creditsPage)})
            p->SetBounds(page);
    }

    OptionsDialog* dialog;
    Gwen::Controls::Base* coverArea;
};

} // namespace

OptionsDialog::OptionsDialog(MenuSkin* menuSkin, GameWindow* gameWindow, Gwen::Controls::Base* parent,
                             Gwen::Controls::Base* cover)
    : Gwen::Controls::Base(parent, "Options"), skin(menuSkin), window(gameWindow), coverArea(cover), modal(nullptr) {
    if (!coverArea) SetDock(Gwen::Pos::Fill);
    SetKeyboardInputEnabled(true);

    header = new OptionsHeader(this);
    header->SetDock(Gwen::Pos::Top);
    header->SetHeight(60);

    body = new OptionsBody(this, coverArea);
    body->SetDock(Gwen::Pos::Fill);

    StandardButton** tabs[5] = {&videoTab, &gamepadTab, &audioTab, &controlsTab, &aboutTab};
    const char* const names[5] = {"Video", "Gamepad", "Audio", "Controls", "About"};
    for (int i = 0; i < 5; ++i) {
        StandardButton* tab = new StandardButton(skin, body, "StandardButton");
        tab->setText(names[i]);
        tab->pressEvent.AddControl(this, &OptionsDialog::OnTabPressed);
        *tabs[i] = tab;
    }

    videoPage = new VideoOptionsPage(this, body);
    gamepadPage = new ControllerOptionsPage(this, body);
    audioPage = new AudioOptionsPage(this, body);
    controlsPage = new ControlOptionsPage(this, body);
    creditsPage = new CreditsPage(skin, window, body);

    okButton = new SpecialButton(skin, body, true);
    okButton->setText("Ok");
    okButton->pressEvent.AddVoid(this, &OptionsDialog::OnOk);
    cancelButton = new SpecialButton(skin, body, true);
    cancelButton->setText("Cancel");
    cancelButton->pressEvent.AddVoid(this, &OptionsDialog::OnCancel);

    Gwen::Controls::Base::SetHidden(true);
}

OptionsDialog::~OptionsDialog() {}

Level* OptionsDialog::currentLevel() const { return levelOf(window); }

bool OptionsDialog::displaySettingsChanged() const { return videoPage->settingsChanged; }

void OptionsDialog::OnTabPressed(Gwen::Controls::Base* sender) {
    std::pair<StandardButton*, Gwen::Controls::Base*> pairs[5] = {
        {videoTab, videoPage}, {gamepadTab, gamepadPage}, {audioTab, audioPage}, {controlsTab, controlsPage},
        {aboutTab, creditsPage}};
    for (auto& pair : pairs) {
        pair.first->SetToggleState(sender == pair.first);
        pair.second->SetHidden(sender != pair.first);
    }
}

void OptionsDialog::Show() {
    if (coverArea && !modal) {
        modal = new Gwen::ControlsInternal::Modal(GetCanvas(), "");
        SetParent(modal);
    }
    Gwen::Controls::Base::SetHidden(false);
    audioPage->load();
    controlsPage->load();
    videoPage->load();
    gamepadPage->load();
    const bool gamepad = window && window->isGamepadConnected();
    if (gamepadTab->IsHidden() == gamepad) {
        gamepadTab->SetHidden(!gamepad);
        body->Invalidate();
    }
    snapshot = window->getConfiguration()->saveState();
    for (Gwen::Controls::Base* child : GetChildren()) {
        UIResources::applyScaleRecursive(child, true, UIResources::uiScale);
        child->SetScale(UIResources::uiScale);
    }
    SetScale(UIResources::uiScale);
    OnTabPressed(videoTab);
}

void OptionsDialog::Hide() {
    if (modal) {
        SetParent(GetCanvas());
        modal->DelayedDelete();
        modal = nullptr;
    }
    Gwen::Controls::Base::SetHidden(true);
}

void OptionsDialog::revert() {
    Hide();
    if (snapshot.properties) window->getConfiguration()->restoreState(snapshot);
    onRevert.Call(this);
}

bool OptionsDialog::OnKeyEscape(bool) {
    if (!coverArea) return false;
    // Press and release both arrive; only the first, while the dialog shows, cancels.
    if (!IsHidden()) revert();
    return true;
}

void OptionsDialog::OnOk() {
    onApply.Call(this);
    Hide();
    videoPage->settingsChanged = false;
    window->getConfiguration()->save();
}

void OptionsDialog::OnCancel() { revert(); }

void OptionsDialog::Layout(Gwen::Skin::Base*) {
    if (!coverArea) return;
    const Gwen::Point at = coverArea->LocalPosToCanvas(Gwen::Point(0, 0));
    const Gwen::Point size = coverArea->GetSize();
    const bool resized = Width() != size.x || Height() != size.y;
    SetBounds(at.x, at.y, size.x, size.y);
    if (resized) Invalidate();
}

} // namespace GameClient
