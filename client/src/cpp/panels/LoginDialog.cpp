/*
 * Puts up the client's login screen, a picture with a column of four buttons, and a modal popup
 * with a message and a busy animation. Button presses reach the dialog, which notes whether
 * multiplayer was chosen and raises an event for its owner to act on. Showing the screen sets the
 * picture and can raise the same login event for a join the platform holds. The button box and the
 * popup both swap their frame's content panel for one whose Layout calls back into the owner, so
 * the owner places the children and sizes the frame.
 */
#include "panels/LoginDialog.h"

#include "client/GameWindow.h"
#include "client/SteamWorks.h"
#include "client/uires/UIResources.h"
#include "panels/MenuPanel.h"
#include "panels/MenuSkin.h"

#include <Gwen/Anim.h>
#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Rectangle.h>

#include <eng/Logger>

#include <algorithm>

namespace {

// Registered before main under the name the logging configuration knows.
eng::Logger loginDialogLogger("com.corvane.client.panels.LoginDialog", __FILE__);

// "s:" and 1 to 20 digits, as account ids are written.
bool isAccountIdForm(const std::string& id) {
    // The prefix is two characters, so the sizes 3 to 22 leave 1 to 20 digits: "s:7" passes, while
    // "s:" alone fails on its size.
    if (id.size() < 3 || id.size() > 22 || id.compare(0, 2, "s:") != 0) return false;
    for (std::size_t i = 2; i < id.size(); ++i)
        if (id[i] < '0' || id[i] > '9') return false;
    return true;
}

} // namespace

namespace GameClient {

// ButtonBox

ButtonBox::Content::Content(ButtonBox* owner) : Gwen::Controls::Base(owner, ""), box(owner) {}

void ButtonBox::Content::Layout(Gwen::Skin::Base*) { box->layoutContent(this); }

ButtonBox::ButtonBox(MenuSkin* skin, LoginDialog* dialog) : DefaultFrame(skin, dialog, "ButtonBox") {
    getHeader()->Hide();
    drawInnerFrame = false;
    // The frame's own content panel has to go before the buttons are made, since Gwen deletes
    // children with their parent.
    delete content;
    content = new Content(this);
    content->SetPadding(Gwen::Padding(10, 10, 0, 0));
    content->SetMargin(skin->contentMargin);
    content->SetMargin(Gwen::Margin(3, 3, 1, 1));

    // The other three take the single-player button's size: it holds the longest text.
    singlePlayerButton = new SpecialButton(skin, content, true);
    singlePlayerButton->setText("SINGLE PLAYER");
    singlePlayerButton->SizeToContents();
    multiplayerButton = new SpecialButton(skin, content, true);
    multiplayerButton->setText("MULTIPLAYER");
    multiplayerButton->SetSize(singlePlayerButton->Width(), singlePlayerButton->Height());
    optionsButton = new SpecialButton(skin, content, true);
    optionsButton->setText("OPTIONS");
    optionsButton->SetSize(singlePlayerButton->Width(), singlePlayerButton->Height());
    exitButton = new SpecialButton(skin, content, true);
    exitButton->setText("EXIT");
    exitButton->SetSize(singlePlayerButton->Width(), singlePlayerButton->Height());

    multiplayerButton->pressEvent.AddVoid(dialog, &LoginDialog::OnMultiplayer);
    singlePlayerButton->pressEvent.AddVoid(dialog, &LoginDialog::OnSinglePlayer);
    optionsButton->pressEvent.AddVoid(dialog, &LoginDialog::OnOptions);
    exitButton->pressEvent.AddVoid(dialog, &LoginDialog::OnExit);

    // Online play needs the platform's login; local play does not.
    SteamWorks* platform = SteamWorks::instance();
    // Read once, at construction; a missing platform counts as logged off.
    multiplayerButton->SetDisabled(!platform || !platform->isLoggedOn());
}

// Stacks the buttons one step apart, a step being a button's height plus the scaled gap u, then
// sizes the box around them. With buttons 40 high at scale 1, u is 10 and the step 50, so the exit
// button starts 150 below the first and the box becomes 150 + 40 + 20 = 210 high. The parent is
// laid out again on a change because the dialog places the box by its height.
void ButtonBox::layoutContent(Gwen::Controls::Base* panel) {
    const Gwen::Rect p = UIResources::getPaddedBounds(panel);
    const int u = static_cast<int>(10.0f * GetScale());
    const int step = multiplayerButton->Height() + u;
    multiplayerButton->SetPos(p.x + u, p.y);
    singlePlayerButton->SetPos(p.x + u, p.y + step);
    optionsButton->SetPos(p.x + u, p.y + 2 * step);
    exitButton->SetPos(p.x + u, p.y + 3 * step);
    const int height = exitButton->Y() + exitButton->Height() - multiplayerButton->Y() + 2 * u;
    if (SetSize(2 * u + singlePlayerButton->Width(), height)) InvalidateParent();
}

// LoginDialog

LoginDialog::LoginDialog(MenuPanel* owner, GameWindow& gameWindow)
    : Gwen::Controls::Base(gameWindow.getCanvas(), "Login"), hub(owner), multiplayer(false), window(gameWindow) {
    SetDock(Gwen::Pos::Fill);
    SetPadding(Gwen::Padding(10, 10, 10, 10));
    // Created before the button box: Gwen draws children in order, and the picture belongs beneath
    // the buttons.
    background = new Gwen::Controls::ImagePanel(this, "");
    background->SizeToContents();
    buttonBox = new ButtonBox(hub->getSkin(), this);
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
    Hide();
}

std::string LoginDialog::getHost() {
    // The configured host: answering an empty text made storeSettings overwrite it, and the
    // client then connected nowhere.
    const eng::Handle<Configuration>& configuration = window.getConfiguration();
    return configuration ? configuration->getHost() : std::string();
}

void LoginDialog::OnSinglePlayer() {
    // Set before the event fires, so a handler reading the flag sees this choice and not the
    // previous one.
    multiplayer = false;
    onLogin.Call(this);
}

void LoginDialog::OnMultiplayer() {
    multiplayer = true;
    onLogin.Call(this);
}

void LoginDialog::OnOptions() { onOptions.Call(this); }

void LoginDialog::OnExit() { onQuit.Call(this); }

void LoginDialog::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect& r = GetRenderBounds();
    // The picture fills the height and keeps its aspect: bands or cut sides, as the window's
    // shape gives.
    const int th = background->TextureHeight();
    // Guards the division while the picture has no texture. A 1600x900 picture in a 1000x750
    // window becomes 1333 wide at x = -166, so both sides are cut; in a wider window x turns
    // positive and bands remain.
    if (th > 0) {
        const float bw = static_cast<float>(background->TextureWidth()) / static_cast<float>(th) *
                         static_cast<float>(r.h);
        background->SetBounds(static_cast<int>((static_cast<float>(r.w) - bw) * 0.5f + static_cast<float>(r.x)), r.y,
                              static_cast<int>(bw), r.h);
    }
    const Gwen::Padding p = UIResources::getScaledPadding(this);
    const int u = static_cast<int>(10.0f * GetScale());
    // Anchors the box to the lower left by its bottom edge. At scale 1 in a 750 high window, a 210
    // high box lands at y = 750 + 10 - 30 - 210 = 520 and ends 20 above the window's bottom.
    buttonBox->SetPos(r.x + p.left + u, Height() + r.y + p.top - 3 * u - buttonBox->Height());
}

void LoginDialog::SetHidden(bool hidden) {
    Gwen::Controls::Base::SetHidden(hidden);
    if (hidden) {
        // No picture is held while the login screen is not shown.
        background->SetImage("");
        onHidden.Call(this);
        return;
    }
    background->SetImage("background.login.png");
    UIResources::playMenuMusic(this, 0);
    Redraw();
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
    onShown.Call(this);
    // Comes last, so the onShown handlers have run before a pending join raises onLogin.
    takePendingJoin();
}

// Treats a well-formed pending join like a press on the multiplayer button. The id stays with the
// platform here, so showing the screen again while it is still set raises onLogin again.
void LoginDialog::takePendingJoin() {
    SteamWorks* platform = SteamWorks::instance();
    if (!platform || platform->getPendingJoin().empty()) return;
    if (!isAccountIdForm(platform->getPendingJoin())) {
        ENG_LOG_WARN(loginDialogLogger, "Dropped a pending join of \"%s\": not an account id",
                     platform->getPendingJoin().c_str());
        // Empties the id but keeps the kind; the warning above has to come first because it prints
        // the id being dropped.
        platform->setPendingJoin(platform->getPendingJoinKind(), "");
        return;
    }
    // The join itself is the hub's, once logged in.
    multiplayer = true;
    onLogin.Call(this);
}

// BusyDialog

BusyDialog::Content::Content(BusyDialog* owner) : Gwen::Controls::Base(owner, ""), dialog(owner) {}

void BusyDialog::Content::Layout(Gwen::Skin::Base*) { dialog->layoutContent(this); }

BusyDialog::BusyDialog(MenuSkin* skin, Gwen::Controls::Base* parent)
    : PopupFrame(skin, parent, "BusyDialog"), modal(nullptr), deleteOnHide(false) {
    // Saved before the delete, because the replacement panel takes over the old one's margin.
    const Gwen::Margin margin = content->GetMargin();
    delete content;
    content = new Content(this);
    content->SetMargin(margin);
    content->SetPadding(Gwen::Padding(10, 10, 20, 20));
    messageLabel = new Gwen::Controls::Label(content, "MessageLabel");
    UIResources::applyStyle(messageLabel);
    messageLabel->SetAlignment(72);
    busyIndicator = new BusyIndicator(content, "");
    SetKeyboardInputEnabled(true);
    SetNavigationRoot(true);
}

BusyDialog::~BusyDialog() { ENG_LOG_DEBUG(loginDialogLogger, "~BusyDialog"); }

// The text's width decides the popup's width, so the content has to be laid out again as well as
// the dialog itself.
void BusyDialog::setText(const std::string& text) {
    messageLabel->SetText(text);
    Invalidate();
    InvalidateChildren(false);
}

void BusyDialog::SetHidden(bool hidden) {
    PopupFrame::SetHidden(hidden);
    if (hidden) {
        Gwen::Anim::Cancel(busyIndicator);
        if (modal) {
            // Moves the dialog out of the modal first; as its child it would be deleted along with
            // it. Clearing the pointer makes the next show create a new modal.
            SetParent(GetCanvas());
            modal->DelayedDelete();
            modal = nullptr;
        }
        if (deleteOnHide) DelayedDelete();
        return;
    }
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
    // A repeated show keeps the modal it already has, so modals don't pile up on the canvas.
    if (!modal) {
        modal = new Gwen::ControlsInternal::Modal(GetCanvas(), "");
        SetParent(modal);
    }
    BringToFront();
    Focus();
    busyIndicator->start();
}

void BusyDialog::layoutContent(Gwen::Controls::Base* panel) {
    const Gwen::Rect r = UIResources::getPaddedBounds(panel);
    const int u = static_cast<int>(10.0f * panel->GetScale());
    // Measures the text afresh, since SetBounds below stretches the label; otherwise a shorter
    // text would keep the old width.
    messageLabel->SizeToContents();
    const int e = static_cast<int>(static_cast<float>(messageLabel->Height()) * 1.5f);
    const int needed = e + messageLabel->Width() + u;
    // At scale 1 a label 200 wide and 20 high gives e = 30 and needed = 240, so the minimum of 300
    // applies and the label gets 300 - 30 - 10 = 260. A label 400 wide needs 440 and widens the
    // popup.
    const int w = std::max(needed, static_cast<int>(300.0f * GetScale()));
    busyIndicator->SetBounds(r.x, r.y, e, e);
    messageLabel->SetBounds(r.x + e + u, r.y + (r.h - messageLabel->Height()) / 2, w - e - u, messageLabel->Height());
    const Gwen::Padding p = UIResources::getScaledPadding(panel);
    // The frame is fitted to its content just when the content's size changed, so the layout
    // settles instead of invalidating itself again and again.
    if (panel->SetSize(p.left + p.right + w, p.top + p.bottom + e)) {
        sizeToContent();
        InvalidateParent();
    }
    if (Gwen::Controls::Base* root = GetCanvas())
        SetPos((root->Width() - Width()) / 2, (root->Height() - Height()) / 2);
}

} // namespace GameClient
