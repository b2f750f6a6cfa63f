/*
 * Shows the player's key and gamepad bindings on two tabbed pages. Each page's constructor fills a
 * table of rows and two lists of captions, and finish() turns the rows into controls. At layout
 * the page looks rows up by caption, reads their bindings afresh and derives its own size from
 * where the controls landed. The dialog's body centres the tabs and pages in the owner's area. OK
 * travels from the button through the page's doneEvent to the dialog's closedEvent, which Escape
 * fires directly.
 */
#include "ui/ControlsDialog.h"

#include "client/GameWindow.h"
#include "client/uires/UIResources.h"
#include "panels/MenuInterface.h"
#include "panels/MenuSkin.h"
#include "ui/TextureAtlas.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/Rectangle.h>

#include <eng/Exception>
#include <eng/GamepadState>
#include <eng/Key>

#include <eng/SubTex>

#include <algorithm>

namespace GameClient {

namespace {

const char* const kControlsSecondaryAbility = "Secondary Ability";
const char* const kControlsPrimaryAbility = "Primary Ability";

// The cast drops the fraction: at scale 1.25 a value of 7 gives 8.75 and so 8 pixels.
int controlsScaled(float s, int value) { return static_cast<int>(s * static_cast<float>(value)); }

} // namespace

// ControlsKeyLabel

ControlsKeyLabel::ControlsKeyLabel(MenuSkin* skin, Gwen::Controls::Base* parent)
    : Gwen::Controls::Label(parent, ""), menuSkin(skin) {
    SetAlignment(Gwen::Pos::Center);
    UIResources::applyStyle(this, "Controls.KeyNameLabel");
}

void ControlsKeyLabel::RenderUnder(Gwen::Skin::Base*) {
    if (menuSkin) menuSkin->drawFrame(GetRenderBounds(), ButtonBlack + 3, MenuSkin::white());
}

// ControlsPage

ControlsPage::ControlsPage(const eng::Handle<Configuration>& config, MenuSkin* menuSkin, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "GameControl"),
      configuration(config),
      skin(menuSkin),
      okButton(nullptr),
      modal(nullptr),
      widthFactor(1.0f),
      extraBottomGap(false) {
    SetPadding(Gwen::Padding(30, 15, 30, 10));
    SetKeyboardInputEnabled(true);
}

ControlsPage::~ControlsPage() {}

void ControlsPage::addRow(const std::string& caption, PlayerAction action) {
    // The box and label stay null until finish() makes them, so a row must be added before that
    // call.
    Row row = Row{caption, true, action, std::string(), true, nullptr, nullptr};
    rows.push_back(row);
}

void ControlsPage::addFixedRow(const std::string& caption, const std::string& text) {
    // PRIMARY only fills the field: bound is false, so the layout takes the fixed text and does
    // not read the action.
    Row row = Row{caption, false, PlayerAction::PRIMARY, text, true, nullptr, nullptr};
    rows.push_back(row);
}

void ControlsPage::addCaptionRow(const std::string& caption) {
    Row row = Row{caption, false, PlayerAction::PRIMARY, std::string(), false, nullptr, nullptr};
    rows.push_back(row);
}

// Call once, after the last row is added: rows added later would keep null controls, and a second
// call would make every control again.
void ControlsPage::finish() {
    // The controls in the order of the rows: key box first, then its caption.
    for (Row& row : rows) {
        if (row.hasBox) row.box = new ControlsKeyLabel(skin, this);
        row.label = new Gwen::Controls::Label(this, "");
        row.label->SetText(row.caption);
        UIResources::applyStyle(row.label, "Controls.KeyNameDesc");
    }
}

// Compares the exact text and answers the first match. The pointer leads into the vector, so it
// must not be kept across adding a row, which may move the elements.
ControlsPage::Row* ControlsPage::findRow(const std::string& caption) {
    for (Row& row : rows)
        if (row.caption == caption) return &row;
    return nullptr;
}

void ControlsPage::onOk() { doneEvent.Call(this); }

// Puts the page under a modal cover of its own. A second call while shown keeps the existing
// cover, and without a canvas the page is unhidden where it is.
void ControlsPage::Show() {
    if (!modal && GetCanvas()) {
        modal = new Gwen::ControlsInternal::Modal(GetCanvas(), "");
        SetParent(modal);
    }
    Gwen::Controls::Base::SetHidden(false);
}

void ControlsPage::Hide() {
    if (modal) {
        // The page must leave the cover before the cover is deleted, because a Gwen control
        // deletes its children with itself. It then hangs under the canvas.
        SetParent(modal->GetCanvas());
        modal->DelayedDelete();
        modal = nullptr;
    }
    Gwen::Controls::Base::SetHidden(true);
}

void ControlsPage::RenderUnder(Gwen::Skin::Base*) {
    if (skin) skin->drawFrame(GetRenderBounds(), FrameOptions, MenuSkin::white());
}

void ControlsPage::Layout(Gwen::Skin::Base*) {
    const float s = GetScale();
    const int m16 = controlsScaled(s, 16);
    const int m8 = controlsScaled(s, 8);
    const Gwen::Padding& p = GetPadding();
    const int padLeft = controlsScaled(s, p.left);
    const int padTop = controlsScaled(s, p.top);
    const int padRight = controlsScaled(s, p.right);
    const int padBottom = controlsScaled(s, p.bottom);

    Row* first = nullptr;
    for (Row& row : rows)
        if (row.hasBox) {
            first = &row;
            break;
        }
    if (!first) return;
    // The first box is used as a ruler: it takes the sample text to find one size for all boxes,
    // and the loop below then gives it its real text. A binding longer than the sample does not
    // widen its box.
    first->box->SetText(sampleText);
    first->box->SizeToContents();
    const int boxWidth = static_cast<int>(static_cast<float>(first->box->Width()) * widthFactor);
    const int boxHeight = static_cast<int>(static_cast<float>(first->box->Height()) * 1.1f);
    for (Row& row : rows) {
        if (!row.hasBox) continue;
        row.box->SetText(row.bound ? bindingText(row.action) : row.fixedText);
        row.box->SetSize(boxWidth, boxHeight);
    }

    // Places a column's boxes from `y`, each caption right of its box; answers the last box.
    auto placeColumn = [&](const Column& column, int x, int y) -> Row* {
        Row* last = nullptr;
        bool gap = false;
        for (const std::string& caption : column) {
            if (caption.empty()) {
                gap = true;
                continue;
            }
            Row* row = findRow(caption);
            // A caption with no row, or whose row has no box, is skipped and takes up no space in
            // the column.
            if (!row || !row->hasBox) continue;
            // The spacing is 8 pixels at scale 1, or 32 after an empty entry. A box ending at 100
            // puts the next at 108, or at 132 across a gap. A gap ahead of the first placed row
            // has no effect, since that row starts at y.
            const int rowY = last ? last->box->Bottom() + (gap ? 4 * m8 : m8) : y;
            gap = false;
            row->box->SetPos(x, rowY);
            row->label->SizeToContents();
            row->label->SetPos(row->box->Right() + m16, rowY);
            last = row;
        }
        return last;
    };
    const int leftX = padLeft;
    Row* lastLeft = placeColumn(leftColumn, leftX, padTop + m8);
    // A fixed distance from the left column's edge, 19 * 16 = 304 pixels at scale 1; it does not
    // grow with the box width or the captions.
    const int rightX = leftX + 19 * m16;
    Row* start = findRow(rightColumnStart);
    // The left column has to be placed first, because the right one starts at the height of one of
    // its boxes. If that row or its box is absent, it starts at the top like the left column.
    placeColumn(rightColumn, rightX, start && start->box ? start->box->Y() : padTop + m8);
    placeExtras(rightX, boxWidth);

    // This caption's right edge sets the page width and the centre of the OK button. The keyboard
    // page positions it in placeExtras and the gamepad page in the right column, so both steps
    // must come before this.
    Row* reference = findRow(kControlsSecondaryAbility);
    const int referenceRight = reference ? reference->label->Right() : 0;
    okButton->SizeToContents();
    // Widened to one and a half times its text size and centred on the captions' extent: with a
    // right edge of 500 and a button of 40, the width becomes 60 and x is 250 - 30 = 220.
    okButton->SetWidth(static_cast<int>(static_cast<float>(okButton->Width()) * 1.5f));
    okButton->SetPos(referenceRight / 2 - okButton->Width() / 2, (lastLeft ? lastLeft->box->Bottom() : 0) + 3 * m8);

    const int width = referenceRight + padRight;
    const int height = okButton->Bottom() + padBottom + (extraBottomGap ? m8 : 0);
    // The parent is asked for a new layout only when the size really changed, not after every
    // pass.
    if (Width() != width || Height() != height) {
        SetSize(width, height);
        if (GetParent()) GetParent()->Invalidate();
    }
}

// GameControl

GameControl::GameControl(const eng::Handle<Configuration>& config, MenuSkin* menuSkin, Gwen::Controls::Base* parent)
    : ControlsPage(config, menuSkin, parent) {
    sampleText = "BACKSPACE";
    widthFactor = 1.1f;
    extraBottomGap = true;
    // These entries must match the captions of the rows below letter for letter, as they are the
    // only link between a column and its rows. The two ability captions are in neither column;
    // placeExtras puts them in place.
    leftColumn = Column{"Move Up", "Move Left", "Move Down", "Move Right", "", "Pickup/Use Item", "Swap Hero", "Dash",
                        "Game Menu"};
    rightColumn = Column{"Relic 1", "Relic 2", "Relic 3", "Power Up"};
    rightColumnStart = "Pickup/Use Item";

    addRow("Move Up", PlayerAction::MOVE_UP);
    addRow("Move Left", PlayerAction::MOVE_LEFT);
    addRow("Move Down", PlayerAction::MOVE_DOWN);
    addRow("Move Right", PlayerAction::MOVE_RIGHT);
    addRow("Pickup/Use Item", PlayerAction::USE);
    addRow("Swap Hero", PlayerAction::SWAP);
    addFixedRow("Game Menu", "ESC");
    addRow("Dash", PlayerAction::DASH);
    addRow("Relic 1", PlayerAction::RELIC1);
    addRow("Relic 2", PlayerAction::RELIC2);
    addRow("Relic 3", PlayerAction::RELIC3);
    addRow("Power Up", PlayerAction::POWERUP);
    addCaptionRow(kControlsPrimaryAbility);
    addCaptionRow(kControlsSecondaryAbility);
    ControlsPage::finish();

    // The order matters: placeExtras pairs index 0 with the primary ability and index 1 with the
    // secondary one.
    const char* const images[2] = {"icon.mouse.left", "icon.mouse.right"};
    for (int i = 0; i < 2; ++i) {
        mouseImages[i] = new Gwen::Controls::ImagePanel(this, "");
        const eng::Handle<eng::SubTex> texture = TextureAtlas::getTexture(images[i], std::string());
        if (texture && texture->texture) UIResources::setImageFromSubTex(mouseImages[i], texture, false, false);
    }

    okButton = new StandardButton(skin, this, "StandardButton");
    okButton->SetText("OK");
    okButton->SetIsToggle(true);
    okButton->SetToggleState(true);
    okButton->pressEvent.AddVoid(static_cast<ControlsPage*>(this), &ControlsPage::onOk);
    Hide();
}

std::string GameControl::bindingText(PlayerAction action) {
    // Without a configuration the box shows the display name of key code 0, the same text as for a
    // stored name that cannot be read.
    if (!configuration) return eng::Key::displayName(0);
    try {
        return eng::Key::displayName(configuration->getKeyBinding(action));
    } catch (const eng::Exception&) {
        // A stored name that names no key.
        return eng::Key::displayName(0);
    }
}

void GameControl::placeExtras(int rightColumnX, int boxWidth) {
    Row* relic = findRow("Relic 1");
    // Lines the ability captions up with the relic captions, which the right column has already
    // placed. The fallback is the right edge of the boxes.
    const int captionX = relic && relic->label ? relic->label->X() : rightColumnX + boxWidth;
    // The ability captions sit between two rows of the movement keys.
    const std::pair<const char*, std::pair<const char*, const char*> > places[2] = {
        {kControlsPrimaryAbility, {"Move Up", "Move Left"}}, {kControlsSecondaryAbility, {"Move Down", "Move Right"}}};
    for (int i = 0; i < 2; ++i) {
        Row* row = findRow(places[i].first);
        Row* above = findRow(places[i].second.first);
        Row* below = findRow(places[i].second.second);
        if (!row || !above || !below) continue;
        row->label->SizeToContents();
        // The caption's top edge, not its middle, goes halfway between the two boxes: between a
        // bottom of 40 and a top of 48 it lands at 44.
        row->label->SetPos(captionX, (above->box->Bottom() + below->box->Y()) / 2);
        Gwen::Controls::ImagePanel* image = mouseImages[i];
        const Gwen::Point size = image->GetImageSize();
        const float aspect = size.y > 0 ? static_cast<float>(size.x) / static_cast<float>(size.y) : 1.0f;
        // The image is 2.5 times as tall as the caption and keeps its proportions, centred on the
        // caption's height and in the box column. A caption 20 high at y 100 with a 32 by 64 image
        // gives a height of 50, a width of 25 and a y of 100 - 15 = 85.
        const int height = static_cast<int>(static_cast<float>(row->label->Height()) * 2.5f);
        const int width = static_cast<int>(static_cast<float>(height) * aspect);
        image->SetBounds(rightColumnX + (boxWidth - width) / 2, row->label->Y() + (row->label->Height() - height) / 2,
                         width, height);
    }
}

// GamePadControl

GamePadControl::GamePadControl(const eng::Handle<Configuration>& config, MenuSkin* menuSkin,
                               Gwen::Controls::Base* parent)
    : ControlsPage(config, menuSkin, parent) {
    sampleText = "R_THUMB";
    widthFactor = 1.2f;
    // Unlike on the keyboard page, both abilities have key boxes here and stand in the right
    // column, so this page needs no placeExtras.
    leftColumn = Column{"Move", "Dash", "Swap Hero", "", "Help Emote", "Hello Emote", "Gather Emote", "Cheer Emote"};
    rightColumn = Column{kControlsPrimaryAbility, kControlsSecondaryAbility, "Pickup/Use Item", "", "Relic 1", "Relic 2", "Relic 3",
                         "Power Up"};
    rightColumnStart = "Move";

    // The left stick moves the hero and the right stick aims.
    addFixedRow("Move", "L_THUMB");
    addRow("Dash", PlayerAction::DASH);
    addRow("Swap Hero", PlayerAction::SWAP);
    addRow("Help Emote", PlayerAction::HELP);
    addRow("Hello Emote", PlayerAction::HELLO);
    addRow("Gather Emote", PlayerAction::GATHER);
    addRow("Cheer Emote", PlayerAction::CHEER);
    addFixedRow(kControlsPrimaryAbility, "R_THUMB");
    addRow(kControlsSecondaryAbility, PlayerAction::SECONDARY);
    addRow("Pickup/Use Item", PlayerAction::USE);
    addRow("Relic 1", PlayerAction::RELIC1);
    addRow("Relic 2", PlayerAction::RELIC2);
    addRow("Relic 3", PlayerAction::RELIC3);
    addRow("Power Up", PlayerAction::POWERUP);
    ControlsPage::finish();

    okButton = new StandardButton(skin, this, "StandardButton");
    okButton->SetText("OK");
    okButton->SetIsToggle(true);
    okButton->SetToggleState(true);
    okButton->pressEvent.AddVoid(static_cast<ControlsPage*>(this), &ControlsPage::onOk);
    Hide();
}

// An action may have several controls; their names are joined with commas in stored order. No
// configuration or an empty binding gives an empty box.
std::string GamePadControl::bindingText(PlayerAction action) {
    if (!configuration) return std::string();
    std::vector<int32_t> controls;
    try {
        controls = configuration->getControllerBinding(action);
    } catch (const eng::Exception&) {
        // A stored name that names no control: the box stays empty.
        return std::string();
    }
    std::string text;
    for (int32_t code : controls) {
        if (!text.empty()) text += ", ";
        text += eng::GamepadState::buttonName(code);
    }
    return text;
}

// ControlsDialog

ControlsDialog::ControlsBody::ControlsBody(ControlsDialog* owningDialog, Gwen::Controls::Base* area)
    : Gwen::Controls::Base(owningDialog, ""), dialog(owningDialog), owner(area) {}

void ControlsDialog::ControlsBody::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect area = owner ? owner->GetRenderBounds() : GetRenderBounds();
    const float s = GetScale();
    StandardButton* keyboard = dialog->getKeyboardTab();
    StandardButton* gamepad = dialog->getGamepadTab();
    keyboard->SizeToContents();
    gamepad->SizeToContents();
    const int tabWidth = std::max(keyboard->Width(), gamepad->Width());
    const int tabHeight = keyboard->Height();
    const int m = controlsScaled(s, 7);
    // The block is five tabs and four margins wide. With tabs of 100 at scale 1 that is 500 + 28 =
    // 528, so in an area 800 wide it starts 136 from the left.
    const int contentWidth = 5 * tabWidth + 4 * m;
    const int contentHeight = controlsScaled(s, 530);
    const int x0 = area.x + (area.w - contentWidth) / 2;
    const int y0 = area.y + (area.h - contentHeight) / 2;
    keyboard->SetBounds(x0, y0, tabWidth, tabHeight);
    // A hidden gamepad tab still counted towards the common tab width above, so the block keeps
    // its width whether or not a gamepad is connected.
    if (!gamepad->IsHidden()) gamepad->SetBounds(x0 + tabWidth + m, y0, tabWidth, tabHeight);
    const int tabBottom = keyboard->Y() + keyboard->Height();
    for (Gwen::Controls::Base* page : {static_cast<Gwen::Controls::Base*>(dialog->getKeyboardPage()),
                                       static_cast<Gwen::Controls::Base*>(dialog->getGamepadPage())})
        page->SetBounds(x0, tabBottom + m, contentWidth, y0 + contentHeight - 2 * m - tabBottom);
}

ControlsDialog::ControlsDialog(const eng::Handle<Configuration>& configuration, MenuSkin* menuSkin,
                               GameWindow* gameWindow, Gwen::Controls::Base* parent, Gwen::Controls::Base* area)
    : Gwen::Controls::Base(parent, "Controls"), skin(menuSkin), window(gameWindow), owner(area), modal(nullptr) {
    // With an owner the dialog is not docked; its own Layout copies the owner's place and size
    // instead.
    if (!owner) SetDock(Gwen::Pos::Fill);
    SetKeyboardInputEnabled(true);
    body = new ControlsBody(this, owner);
    body->SetDock(Gwen::Pos::Fill);

    keyboardTab = new StandardButton(skin, body, "StandardButton");
    keyboardTab->SetText("Keyboard");
    keyboardTab->pressEvent.AddControl(this, &ControlsDialog::selectPage);
    gamepadTab = new StandardButton(skin, body, "StandardButton");
    gamepadTab->SetText("Gamepad");
    gamepadTab->pressEvent.AddControl(this, &ControlsDialog::selectPage);

    keyboardPage = new GameControl(configuration, skin, body);
    keyboardPage->doneEvent.AddVoid(this, &ControlsDialog::onPageDone);
    gamepadPage = new GamePadControl(configuration, skin, body);
    gamepadPage->doneEvent.AddVoid(this, &ControlsDialog::onPageDone);

    SetNavigationRoot(true);
    Hide();
}

// Only passes the event on. Hiding the dialog is left to the listeners of closedEvent.
void ControlsDialog::onPageDone() { closedEvent.Call(this); }

void ControlsDialog::Show() {
    if (owner && !modal && GetCanvas()) {
        modal = new Gwen::ControlsInternal::Modal(GetCanvas(), "");
        SetParent(modal);
    }
    Gwen::Controls::Base::SetHidden(false);
    const bool gamepad = window && window->isGamepadConnected();
    // True when the tab's state is out of date: hidden with a gamepad connected, or visible
    // without one.
    if (gamepadTab->IsHidden() == gamepad) {
        gamepadTab->SetHidden(!gamepad);
        if (gamepadTab->GetParent()) gamepadTab->GetParent()->Invalidate();
    }
    for (Gwen::Controls::Base* child : GetChildren()) {
        // Applied at every Show, so a changed global scale takes effect the next time the dialog
        // opens.
        UIResources::applyScaleRecursive(child, true, UIResources::uiScale);
        child->SetScale(UIResources::uiScale);
    }
    SetScale(UIResources::uiScale);
    selectPage(keyboardTab);
}

void ControlsDialog::Hide() {
    if (modal) {
        // Leaves the cover before its deletion, or the dialog would be deleted along with it.
        SetParent(modal->GetCanvas());
        modal->DelayedDelete();
        modal = nullptr;
    }
    Gwen::Controls::Base::SetHidden(true);
}

bool ControlsDialog::OnKeyEscape(bool down) {
    // Press and release both arrive; the press closes.
    if (down) closedEvent.Call(this);
    return true;
}

void ControlsDialog::Layout(Gwen::Skin::Base*) {
    if (!owner) return;
    // Under the cover the dialog no longer shares the owner's parent, so the owner's corner is
    // converted to canvas coordinates.
    const Gwen::Point at = owner->LocalPosToCanvas(Gwen::Point(0, 0));
    const Gwen::Point size = owner->GetSize();
    const bool resized = Width() != size.x || Height() != size.y;
    SetBounds(at.x, at.y, size.x, size.y);
    if (resized) Invalidate();
}

// Both tabs and both pages are set from the argument, so pressing the selected tab again leaves it
// selected. A control that is neither tab would hide both pages.
void ControlsDialog::selectPage(Gwen::Controls::Base* tab) {
    keyboardTab->SetIsToggle(true);
    gamepadTab->SetIsToggle(true);
    keyboardTab->SetToggleState(tab == keyboardTab);
    // SetHidden is used, not Show, which would move the page out of the body and under a cover of
    // its own.
    keyboardPage->SetHidden(tab != keyboardTab);
    gamepadTab->SetToggleState(tab == gamepadTab);
    gamepadPage->SetHidden(tab != gamepadTab);
}

} // namespace GameClient
