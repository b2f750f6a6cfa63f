/*
 * Runs the store: its tab, the price and lives controls, and the popups that offer lives and
 * coins. StoreMenu::init gives the purchase list to StoreInventory, which makes items, sorts them
 * for the chosen category and spreads them over pages. A press on an item travels up as an event
 * carrying the purchase id until StoreMenu hands it to the hub; the result comes back through
 * onPurchaseComplete. Purchase helpers supply what differs by kind, such as ownership and
 * confirmation text. Controls are measured before they are placed, so the sizing methods must run
 * before positions are derived from them.
 */
#include <eng/Logger>

namespace {

// Takes the reports of skipped purchases, unset consumable types, missing consumable definitions
// and missing lives offers.
eng::Logger storeMenuLogger("com.corvane.client.panels.StoreMenu", __FILE__);

// The offer of lives made when a game is over; %02d is the number of lives.
const char* const storeLivesOfferFormat = "purchase.lives.onGameOver.%02d";

} // namespace

#include "panels/StoreMenu.h"

#include "cgo/CharacterCGO.h"
#include "cgo/CoinsCGO.h"
#include "cgo/ConsumableCGO.h"
#include "cgo/LevelCGO.h"
#include "client/Client.h"
#include "client/SessionInstance.h"
#include "client/uires/DescriptionLabel.h"
#include "client/uires/UIResources.h"
#include "panels/CharacterConfigurator.h"
#include "panels/MenuPanel.h"
#include "panels/MenuSkin.h"
#include "panels/SubTexPanel.h"
#include "resource/ResourceManager.h"
#include "ui/TextureAtlas.h"
#include "util/Utils.h"

#include <Gwen/Anim.h>
#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Controls/Rectangle.h>
#include <Gwen/Controls/ScrollBar.h>
#include <Gwen/Input.h>

#include <eng/Exception>
#include <eng/Format>
#include <eng/SubTex>

#include <IceUtil/Time.h>

#include <algorithm>
#include <cmath>

namespace GameClient {

namespace {

// Holds the replacement clock. As a function-local static it is built at the first call, so it
// does not depend on the order in which globals are constructed. An empty function stands for the
// real clock.
std::function<int64_t()>& storeClockFunction() {
    static std::function<int64_t()> clock;
    return clock;
}

// Design units to pixels with the fraction dropped: 5 at scale 1.5 gives 7. The sizing and the
// layout code must use the same gap through this function, or the sums stop matching.
int storeScaled(int k, float scale) { return static_cast<int>(k * scale); }

// The minute number of a time in whole seconds since the epoch.
int64_t storeMinuteOf(int64_t seconds) { return seconds / 60; }

void storeShowSubTex(Gwen::Controls::ImagePanel* panel, const std::string& name) {
    UIResources::setImageFromSubTex(panel, TextureAtlas::getTexture(name, std::string()), false, false);
}

} // namespace

// Passing an empty function brings the real clock back, since storeNowSeconds tests for one at
// each call.
void setStoreClock(const std::function<int64_t()>& clock) { storeClockFunction() = clock; }

// Whole seconds since the epoch, the unit in which the expiries are compared and storeMinuteOf
// divides.
int64_t storeNowSeconds() {
    if (storeClockFunction()) return storeClockFunction()();
    return IceUtil::Time::now(IceUtil::Time::Realtime).toSeconds();
}

// --- labels ---

StoreLabel::StoreLabel(const std::string& iconId, Gwen::Controls::Base* parent, const std::string& name)
    : Gwen::Controls::Base(parent, name), image(nullptr), label(nullptr), details(nullptr), value(0) {
    image = new Gwen::Controls::ImagePanel(this, "Image");
    storeShowSubTex(image, iconId);
    image->SizeToContents();
    label = new Gwen::Controls::Label(this, "Label");
    UIResources::applyStyle(label);
    details = new Gwen::Controls::Label(this, "Details");
    UIResources::applyStyle(details);
    // Hidden details count for nothing in sizeText and Layout, so a plain label is one line high.
    // ConsumableLabel shows them again.
    details->Hide();
    // The label takes no input of its own, so it can sit inside a button such as CoinsButton.
    SetMouseInputEnabled(false);
    SetKeyboardInputEnabled(false);
}

// Asks for a new layout but leaves the control's size alone; the owner has to call sizeToContents
// or fitToHeight when the new text needs more room.
void StoreLabel::setText(const std::string& text) {
    label->SetText(text);
    Invalidate();
}

void StoreLabel::setDetails(const std::string& text) {
    details->SetText(text);
    Invalidate();
}

// Shrinks the text lines to their contents and reports the block they form: the wider line gives
// the width, the heights add up. Lines of 40 by 12 and 60 by 10 give 60 by 22, or 40 by 12 while
// the details are hidden. Layout relies on the line heights set here.
void StoreLabel::sizeText(int& width, int& height) {
    label->SizeToContents();
    width = label->Width();
    height = label->Height();
    if (details->IsHidden()) return;
    details->SizeToContents();
    width = std::max(width, details->Width());
    height += details->Height();
}

// Natural size: icon, gap and text side by side, as high as the taller of the two. An icon of 32
// by 32 and text of 60 by 22 at scale 1 without padding give 97 by 32.
void StoreLabel::sizeToContents() {
    image->SizeToContents();
    int textWidth = 0;
    int textHeight = 0;
    sizeText(textWidth, textHeight);
    const Gwen::Padding pad = UIResources::getScaledPadding(this);
    const int g = storeScaled(5, GetScale());
    SetSize(pad.left + pad.right + g + image->Width() + textWidth,
            std::max(image->Height(), textHeight) + pad.top + pad.bottom);
}

// Takes the full height as given and fits the icon into what the padding leaves, while the text
// keeps its own size. For a height of 40 with 5 above and below, the icon becomes 30 high, and 36
// wide at an aspect of 1.2.
void StoreLabel::fitToHeight(int height) {
    const Gwen::Padding pad = UIResources::getScaledPadding(this);
    const int inner = height - pad.top - pad.bottom;
    image->SetSize(static_cast<int>(inner * image->GetImageAspect()), inner);
    int textWidth = 0;
    int textHeight = 0;
    sizeText(textWidth, textHeight);
    const int g = storeScaled(5, GetScale());
    SetSize(pad.left + pad.right + g + image->Width() + textWidth, height);
}

// The number is kept beside its formatted text, so that it can be compared later without parsing
// the label.
void StoreLabel::setValue(int v) {
    value = v;
    setText(formatNumber(v));
}

// Centres the icon and the text block on the height separately. With details shown, both lines are
// centred as one block: heights 12 and 10 in 40 start the first line at 9 and the second at 21.
void StoreLabel::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect p = UIResources::getPaddedBounds(this);
    const int g = storeScaled(5, GetScale());
    image->SetPos(p.x, p.y + (p.h - image->Height()) / 2);
    const int x = image->Right() + g;
    const int w = p.w - g - image->Width();
    if (details->IsHidden()) {
        label->SetBounds(x, p.y + (p.h - label->Height()) / 2, w, label->Height());
    } else {
        label->SetBounds(x, p.y + (p.h - details->Height() - label->Height()) / 2, w, label->Height());
        details->SetBounds(x, label->Bottom(), w, details->Height());
    }
}

CoinsLabel::CoinsLabel(Gwen::Controls::Base* parent, const std::string& name) : StoreLabel("icon.coins", parent, name) {
    setCoins(0);
}

// For zero or less, the alternative text replaces the number if one is set. The amount is stored
// either way, so the sorting of items and packs still sees the true value.
void CoinsLabel::setCoins(int amount) {
    value = amount;
    setText(amount <= 0 && !alternative.empty() ? alternative : formatNumber(amount));
}

XPLabel::XPLabel(Gwen::Controls::Base* parent, const std::string& name) : StoreLabel("icon.xp", parent, name) {
    setValue(0);
}

LivesLabel::LivesLabel(Gwen::Controls::Base* parent, const std::string& name)
    : StoreLabel("icon.lifeHeart", parent, name) {
    setValue(0);
}

namespace {

// Checks for null inside the call to the base constructor, which runs before the consumable's name
// is read for the member.
const std::string& storeConsumableIcon(const eng::Handle<ConsumableCGO>& consumable) {
    if (!consumable) throw eng::NullHandleException(__FILE__, __LINE__);
    return consumable->iconName;
}

} // namespace

ConsumableLabel::ConsumableLabel(const eng::Handle<ConsumableCGO>& consumable, Gwen::Controls::Base* parent,
                                 const std::string& name)
    : StoreLabel(storeConsumableIcon(consumable), parent, name), consumableId(consumable->name), expiry(0) {
    details->Show();
    // An unset type is reported, and the label is still made.
    if (consumable->type == -1) ENG_LOG_ERROR(storeMenuLogger, "Unset consumable type!");
    setText(kindText(consumable->type));
}

// A type outside these cases yields an empty string instead of an error.
std::string ConsumableLabel::kindText(int type) {
    switch (type) {
    case ConsumableCGO::Armor: return "ARMOR";
    case ConsumableCGO::Damage: return "DAMAGE";
    case ConsumableCGO::Health: return "HEALTH";
    case ConsumableCGO::PowerUp: return "LUCK";
    case ConsumableCGO::Speed: return "SPEED";
    case ConsumableCGO::XP: return "XP";
    default: return std::string();
    }
}

// Rewrites the time left from the expiry and the clock, showing at most two units. 93784 seconds
// are 1 day, 2 hours and 3 minutes and read "1D 2H"; 7384 read "2H 3M"; 59 read "< 1M". An expiry
// of 0, which refreshConsumables sets where none is known, comes out as "EXPIRED".
void ConsumableLabel::updateRemainingTime() {
    const int64_t r = expiry - storeNowSeconds();
    std::string text;
    if (r <= 0) {
        text = "EXPIRED";
    } else if (r < 60) {
        text = "< 1M";
    } else {
        const int64_t d = r / 86400;
        const int64_t h = (r - d * 86400) / 3600;
        const int64_t m = (r - d * 86400 - h * 3600) / 60;
        // The %lld format needs long long, and int64_t is a different type on some platforms.
        const long long ld = d, lh = h, lm = m;
        if (d >= 1) text = eng::formatString("%lldD %lldH", ld, lh);
        else if (h >= 1) text = eng::formatString("%lldH %lldM", lh, lm);
        else text = eng::formatString("%lldM", lm);
    }
    setDetails(text);
    // An all-zero colour is no override: the line keeps its style's colour.
    details->SetTextColorOverride(r <= 0 ? Gwen::Color(183, 38, 38, 255) : Gwen::Color(0, 0, 0, 0));
}

// --- buttons ---

CoinsButton::CoinsButton(MenuSkin* menuSkin, Gwen::Controls::Base* parent, const std::string& name)
    : SkinnedButton(parent, name), skin(menuSkin), coinsLabel(nullptr) {
    coinsLabel = new CoinsLabel(this, "");
    coinsLabel->alternative = "BUY";
    // The label's constructor already wrote a number while no alternative was set; setting the
    // same amount again makes "BUY" appear.
    coinsLabel->setCoins(coinsLabel->getCoins());
    SetPadding(Gwen::Padding(5, 5, 5, 5));
}

void CoinsButton::sizeToContents() {
    coinsLabel->sizeToContents();
    const Gwen::Padding pad = UIResources::getScaledPadding(this);
    SetSize(coinsLabel->Width() + pad.left + pad.right, coinsLabel->Height() + pad.top + pad.bottom);
}

void CoinsButton::setWidthKeepAspect(int width) {
    coinsLabel->getLabel()->SizeToContents();
    coinsLabel->fitToHeight(coinsLabel->getLabel()->Height());
    const Gwen::Padding pad = UIResources::getScaledPadding(this);
    SetSize(width + pad.left + pad.right, coinsLabel->Height() + pad.top + pad.bottom);
}

// The height includes the padding: 40 with 5 above and below leaves 30 for the label, and the
// width follows from the label. A height smaller than the padding is treated as zero inside, so
// the button ends up as high as its padding.
void CoinsButton::setHeightKeepAspect(int height) {
    const Gwen::Padding pad = UIResources::getScaledPadding(this);
    const int inner = std::max(0, height - pad.top - pad.bottom);
    coinsLabel->fitToHeight(inner);
    SetSize(coinsLabel->Width() + pad.left + pad.right, inner + pad.top + pad.bottom);
}

// Measures the label again at each layout, so that a changed price is centred by its present
// width.
void CoinsButton::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect p = UIResources::getPaddedBounds(this);
    coinsLabel->sizeToContents();
    coinsLabel->SetPos(p.x + (p.w - coinsLabel->Width()) / 2, p.y + (p.h - coinsLabel->Height()) / 2);
}

// Relies on four consecutive frames in the order normal, hovered, pressed, disabled, starting at
// ButtonBlackSelected. The tests run from the strongest state down: a disabled button looks
// disabled even under the pointer.
void CoinsButton::Render(Gwen::Skin::Base*) {
    int frame = ButtonBlackSelected;
    if (IsDisabled()) frame = ButtonBlackSelected + 3;
    else if (IsDepressed()) frame = ButtonBlackSelected + 2;
    else if (IsHovered()) frame = ButtonBlackSelected + 1;
    skin->drawFrame(GetRenderBounds(), frame, MenuSkin::white());
}

namespace {

// The largest size of the aspect (width / height) inside a box × box square; odd sides grow by one.
Gwen::Point storeHeartInBox(int box, float aspect) {
    // Tries both sides as the full one and marks a result that would leave the box with -1, so
    // that it loses the comparison. In a box of 60, an aspect of 1.5 gives 90, hence -1, against
    // 40, and so 60 by 40. An aspect of 0.5 gives 30 by 60, and a square picture fills the box.
    int wide = static_cast<int>(box * aspect);
    if (wide > box) wide = -1;
    int tall = static_cast<int>(box / aspect);
    if (tall > box) tall = -1;
    Gwen::Point size = static_cast<long long>(tall) * box > static_cast<long long>(wide) * box ? Gwen::Point(box, tall)
                                                                                                : Gwen::Point(wide, box);
    if (size.x % 2) ++size.x;
    if (size.y % 2) ++size.y;
    return size;
}

// One of the two sizes is passed as negative and is derived from the other by the control's
// present aspect. A control of 200 by 50 becomes 100 by 25 for a width of 100, or 400 by 100 for a
// height of 100. The max keeps a control of height 0 from causing a division by zero.
void storeScaleKeepingAspect(Gwen::Controls::Base* control, int width, int height) {
    const float aspect = static_cast<float>(control->Width()) / static_cast<float>(std::max(1, control->Height()));
    if (width >= 0) control->SetSize(width, static_cast<int>(width / aspect));
    else control->SetSize(static_cast<int>(aspect * height), height);
}

} // namespace

// Starts with one life and the matching text "-1", so count and text agree before the first
// setLives. The lives label is made after the heart because it shares the heart's bounds and has
// to be drawn over it.
SpendLivesButton::SpendLivesButton(MenuSkin* menuSkin, Gwen::Controls::Base* parent, const std::string& name)
    : SkinnedButton(parent, name), skin(menuSkin), heart(nullptr), livesLabel(nullptr), titleLabel(nullptr), lives(1) {
    heart = new Gwen::Controls::ImagePanel(this, "");
    storeShowSubTex(heart, "icon.lifeHeart");
    livesLabel = new Gwen::Controls::Label(this, "LivesLabel");
    UIResources::applyStyle(livesLabel);
    livesLabel->SetAlignment(Gwen::Pos::Center);
    livesLabel->SetText("-1");
    titleLabel = new Gwen::Controls::Label(this, "TitleLabel");
    UIResources::applyStyle(titleLabel);
    titleLabel->SetAlignment(Gwen::Pos::Center);
    titleLabel->SetPadding(Gwen::Padding(5, 5, 0, 0));
    SetPadding(Gwen::Padding(1, 1, 1, 1));
    SetIsToggle(true);
    SetToggleState(true);
}

void SpendLivesButton::setText(const std::string& text) {
    titleLabel->SetText(text);
    Invalidate();
}

// Written as a cost, "-2" for two lives; PurchaseLivesButton writes the same count as a gain,
// "+2".
void SpendLivesButton::setLives(int count) {
    lives = count;
    livesLabel->SetText(eng::formatString("-%d", count));
    Invalidate();
}

// Reserves the heart's width and a gap on both sides of the title, though the heart stands on the
// left alone, so that the title can stay in the middle. The heart's box is one and a half times
// the button's height: 60 for a button of 40, so a square heart sticks out by 10 above and below.
void SpendLivesButton::sizeToContents() {
    const float s = GetScale();
    const Gwen::Padding pad = UIResources::getScaledPadding(this);
    titleLabel->SizeToContents();
    const int h = std::max(titleLabel->Height() + pad.top + pad.bottom, storeScaled(skin->buttonMinHeight, s));
    const Gwen::Point size = storeHeartInBox(static_cast<int>(1.5 * h), heart->GetImageAspect());
    heart->SetSize(size.x, size.y);
    const int g7 = storeScaled(7, s);
    SetSize(titleLabel->Width() + 2 * (heart->Width() + g7) + pad.left + pad.right, h);
}

// The natural size is restored first, so that repeated calls scale from the same aspect and
// rounding does not build up.
void SpendLivesButton::setWidthKeepAspect(int width) {
    sizeToContents();
    storeScaleKeepingAspect(this, width, -1);
}

void SpendLivesButton::setHeightKeepAspect(int height) {
    sizeToContents();
    storeScaleKeepingAspect(this, -1, height);
}

// The title is centred first, because the heart is placed back from its left edge. A heart higher
// than the button gets a negative offset and so overhangs evenly. Its size comes from
// sizeToContents and is not changed here.
void SpendLivesButton::Layout(Gwen::Skin::Base* guiSkin) {
    SkinnedButton::Layout(guiSkin);
    const Gwen::Rect p = UIResources::getPaddedBounds(this);
    const int g7 = storeScaled(7, GetScale());
    titleLabel->SizeToContents();
    titleLabel->SetBounds(p.x + (p.w - titleLabel->Width()) / 2, p.y, titleLabel->Width(), p.h);
    heart->SetPos(titleLabel->X() - g7 - heart->Width(), p.y + (p.h - heart->Height()) / 2);
    livesLabel->SetBounds(heart->GetBounds());
}

void SpendLivesButton::Render(Gwen::Skin::Base*) {
    skin->drawButton(GetRenderBounds(), IsDisabled(), IsDepressed(), IsHovered(), GetToggleState(), 1.0f);
}

PurchaseLivesButton::PurchaseLivesButton(MenuSkin* menuSkin, Gwen::Controls::Base* parent)
    : SkinnedButton(parent, ""), priceLabel(nullptr), skin(menuSkin), heart(nullptr), livesLabel(nullptr),
      heartBoxWidth(0), heartBoxHeight(0), lives(0) {
    heart = new Gwen::Controls::ImagePanel(this, "");
    storeShowSubTex(heart, "icon.lifeHeart");
    heart->SizeToContents();
    // The heart is drawn at 0.8 of its picture's size, so 50 by 40 becomes 40 by 32. The box is
    // remembered because sizing and layout reserve this space for it and place the price to its
    // right.
    heartBoxWidth = static_cast<int>(0.8 * heart->Width());
    heartBoxHeight = static_cast<int>(0.8 * heart->Height());
    heart->SetSize(heartBoxWidth, heartBoxHeight);
    livesLabel = new Gwen::Controls::Label(this, "LivesLabel");
    UIResources::applyStyle(livesLabel);
    livesLabel->SetAlignment(Gwen::Pos::Center);
    livesLabel->SetText("");
    priceLabel = new CoinsLabel(this, "CoinsLabel");
    SetPadding(Gwen::Padding(0, 0, 0, 5));
    SetIsToggle(true);
    SetToggleState(true);
}

void PurchaseLivesButton::setLives(int count) {
    lives = count;
    livesLabel->SetText(eng::formatString("+%d", count));
    Invalidate();
}

// Heart box, gap and price side by side, as high as the taller of the two. The price label is
// measured first because its size enters both sums.
void PurchaseLivesButton::sizeToContents() {
    priceLabel->sizeToContents();
    const Gwen::Padding pad = UIResources::getScaledPadding(this);
    const int g7 = storeScaled(7, GetScale());
    SetSize(heartBoxWidth + priceLabel->Width() + g7 + pad.left + pad.right,
            std::max(heartBoxHeight, priceLabel->Height()) + pad.top + pad.bottom);
}

void PurchaseLivesButton::setWidthKeepAspect(int width) {
    sizeToContents();
    storeScaleKeepingAspect(this, width, -1);
}

void PurchaseLivesButton::setHeightKeepAspect(int height) {
    sizeToContents();
    storeScaleKeepingAspect(this, -1, height);
}

// Uses the remembered heart box for the price's position, and measures the price again so that it
// is centred by its present height.
void PurchaseLivesButton::Layout(Gwen::Skin::Base* guiSkin) {
    SkinnedButton::Layout(guiSkin);
    const Gwen::Rect p = UIResources::getPaddedBounds(this);
    const int g7 = storeScaled(7, GetScale());
    heart->SetPos(p.x + (heartBoxWidth - heart->Width()) / 2, p.y + (heartBoxHeight - heart->Height()) / 2);
    livesLabel->SetBounds(heart->GetBounds());
    priceLabel->sizeToContents();
    priceLabel->SetPos(p.x + heartBoxWidth + g7, p.y + (p.h - priceLabel->Height()) / 2);
}

void PurchaseLivesButton::Render(Gwen::Skin::Base*) {
    skin->drawButton(GetRenderBounds(), IsDisabled(), IsDepressed(), IsHovered(), GetToggleState(), 1.0f);
}

// --- purchase helpers ---

namespace {

// Returns its argument, so the null check can stand inside an expression or an initialiser list
// before the first access.
const GameContract::PurchaseInfoPtr& storeCheckedInfo(const GameContract::PurchaseInfoPtr& info) {
    if (!info) throw eng::NullHandleException(__FILE__, __LINE__);
    return info;
}

// Six characters long; the number 6 in the compare and substr calls of the restore helper is this
// length and must change with it.
const char* const storeLevelPrefix = "level.";

} // namespace

// createPurchaseHelper makes this helper after the same cast has succeeded, so the purchase is a
// lives purchase.
int LivesPurchaseHelper::getLivesCount() const {
    return GameContract::LivesPurchaseInfoPtr::dynamicCast(storeCheckedInfo(info))->lives;
}

// Counts below 2 take the singular: "Purchase 1 additional life", but "Purchase 3 additional
// lives".
std::string LivesPurchaseHelper::getConfirmationText(MenuPanel*) {
    const int count = getLivesCount();
    return eng::formatString("Purchase %d additional %s for %d coins?", count, count < 2 ? "life" : "lives",
                             info->price);
}

std::string ConsumablePurchaseHelper::getConfirmationText(MenuPanel*) {
    return eng::formatString("Purchase \"%s\" for %d coins?", storeCheckedInfo(info)->title, info->price);
}

// Counts the heroes of the bundle that the player's character model lacks. It needs a hub with a
// model and throws without one; a hero listed twice and missing counts twice.
int CharacterPurchaseHelper::countMissingHeroes(MenuPanel* hub) {
    const GameContract::CharacterPurchaseInfoPtr heroes = GameContract::CharacterPurchaseInfoPtr::dynamicCast(storeCheckedInfo(info));
    CharacterConfigModel* model = hub ? hub->getCharacterConfigModel() : nullptr;
    if (!model) throw eng::NullHandleException(__FILE__, __LINE__);
    int missing = 0;
    for (const std::string& hero : heroes->characters)
        if (!model->hasCharacter(hero)) ++missing;
    return missing;
}

// Adds a warning when part of the bundle is owned already: of 3 heroes with 1 missing it says "You
// already own 2 of the 3". Without a hub the ownership is unknown, and the plain question is
// returned before countMissingHeroes could throw.
std::string CharacterPurchaseHelper::getConfirmationText(MenuPanel* hub) {
    const GameContract::CharacterPurchaseInfoPtr heroes = GameContract::CharacterPurchaseInfoPtr::dynamicCast(storeCheckedInfo(info));
    std::string text = eng::formatString("Purchase \"%s\" for %d coins?", heroes->title, heroes->price);
    if (!hub) return text;
    const int total = static_cast<int>(heroes->characters.size());
    const int owned = total - countMissingHeroes(hub);
    if (owned > 0)
        text += eng::formatString(" You already own %d of the %d heroes in this bundle.", owned, total);
    return text;
}

std::string RelicPurchaseHelper::getConfirmationText(MenuPanel*) {
    return eng::formatString("Purchase \"%s\" relic for %d coins?", storeCheckedInfo(info)->title, info->price);
}

// A relic can be bought while its id is absent from the hub's unlocked relics. Unlike the
// confirmation text, this needs a hub.
bool RelicPurchaseHelper::canPurchase(MenuPanel* hub) {
    const GameContract::RelicPurchaseInfoPtr relic = GameContract::RelicPurchaseInfoPtr::dynamicCast(storeCheckedInfo(info));
    if (!hub) throw eng::NullHandleException(__FILE__, __LINE__);
    return hub->getUnlockedRelics().count(relic->relic) == 0;
}

namespace {

// Gives the empty string for a missing hub or client, which the callers read as "no level to
// restore". It is static because a reference to it is returned.
const std::string& storeRestoreLevelOf(MenuPanel* hub) {
    static const std::string none;
    Client* client = hub ? hub->getClient() : nullptr;
    return client ? client->getRestoreLevel() : none;
}

} // namespace

// Finds the readable name of the restore level. The id may come with or without the "level."
// prefix, and the definition is looked up with it. Where no definition is found, the prefixed id
// itself serves as the label; without a restore level the label is empty.
std::string RestorePurchaseHelper::getLevelLabel(MenuPanel* hub) {
    std::string id = storeRestoreLevelOf(hub);
    if (id.empty()) return id;
    if (id.compare(0, 6, storeLevelPrefix) != 0) id = storeLevelPrefix + id;
    Client* client = hub->getClient();
    const eng::Handle<ResourceManager>& resources = client->getResourceManager();
    const eng::Handle<LevelCGO> level = resources ? resources->getCGO<LevelCGO>(id) : eng::Handle<LevelCGO>();
    if (!level) return id;
    return eng::formatString("%s, %s", level->levelName, level->levelSubName);
}

std::string RestorePurchaseHelper::getConfirmationText(MenuPanel* hub) {
    return eng::formatString("Purchase restore to level \"%s\" for %d coins?", getLevelLabel(hub), storeCheckedInfo(info)->price);
}

// The hub's level list is searched without the "level." prefix, the reverse of getLevelLabel, so
// the prefix is cut off here. A level the player already has cannot be bought back. A non-empty id
// implies a hub, so hub can be used after the first test.
bool RestorePurchaseHelper::canPurchase(MenuPanel* hub) {
    std::string id = storeRestoreLevelOf(hub);
    if (id.empty()) return false;
    if (id.compare(0, 6, storeLevelPrefix) == 0) id = id.substr(6);
    const Ice::StringSeq& levels = hub->getLevels();
    return std::find(levels.begin(), levels.end(), id) == levels.end();
}

// With nothing to restore, the item is left off the pages, whatever the category.
bool RestorePurchaseHelper::isHidden(MenuPanel* hub) { return storeRestoreLevelOf(hub).empty(); }

// Picks the helper by the purchase's run-time type. A null purchase and an unknown type both give
// a null helper; setPurchases uses that to leave such entries out, and getPurchaseConfirmationText
// falls back to a general question. A new kind of purchase needs a case here.
PurchaseHelperPtr createPurchaseHelper(const GameContract::PurchaseInfoPtr& info) {
    if (!info) return PurchaseHelperPtr();
    if (const GameContract::CharacterPurchaseInfoPtr hero = GameContract::CharacterPurchaseInfoPtr::dynamicCast(info))
        return new CharacterPurchaseHelper(hero);
    if (const GameContract::ConsumablePurchaseInfoPtr c = GameContract::ConsumablePurchaseInfoPtr::dynamicCast(info))
        return new ConsumablePurchaseHelper(c);
    if (const GameContract::LivesPurchaseInfoPtr lives = GameContract::LivesPurchaseInfoPtr::dynamicCast(info))
        return new LivesPurchaseHelper(lives);
    if (const GameContract::RelicPurchaseInfoPtr relic = GameContract::RelicPurchaseInfoPtr::dynamicCast(info))
        return new RelicPurchaseHelper(relic);
    if (const GameContract::RestorePurchaseInfoPtr r = GameContract::RestorePurchaseInfoPtr::dynamicCast(info))
        return new RestorePurchaseHelper(r);
    return PurchaseHelperPtr();
}

// --- coin packs ---

namespace {

// Checks the pack while the members are set up, so the constructor's body can read the coins
// without another test.
const std::string& storeCoinPackId(const eng::Handle<CoinsCGO>& pack) {
    if (!pack) throw eng::NullHandleException(__FILE__, __LINE__);
    return pack->storeId;
}

} // namespace

// Shows one coin pack with its price. An empty price text means the pack cannot be bought: the
// button is disabled and reads "N/A".
CoinsPanel::CoinsPanel(const eng::Handle<CoinsCGO>& pack, const std::string& priceText, MenuSkin* menuSkin,
                       Gwen::Controls::Base* parent, const std::string& name)
    : Gwen::Controls::Base(parent, name), storeId(storeCoinPackId(pack)), skin(menuSkin), coinsLabel(nullptr),
      priceButton(nullptr) {
    coinsLabel = new CoinsLabel(this, "CoinsLabel");
    coinsLabel->setCoins(pack->coins);
    priceButton = new StandardButton(skin, this, "StandardButton");
    priceButton->SetPadding(Gwen::Padding(1, 1, 1, 1));
    priceButton->SetIsToggle(true);
    priceButton->SetToggleState(true);
    priceButton->SetDisabled(priceText.empty());
    priceButton->SetText(priceText.empty() ? std::string("N/A") : priceText);
    priceButton->pressEvent.AddVoid(this, &CoinsPanel::OnBuyPressed);
    SetPadding(Gwen::Padding(5, 10, 10, 10));
}

// Stacks the coins over the button with a gap of 5. Coins of 80 by 30 and a button of 100 by 40 at
// scale 1, with padding 5, 10, 10, 10, need 120 by 90 if left and right are 10 each and top and
// bottom add up to 15.
void CoinsPanel::sizeToContents() {
    coinsLabel->sizeToContents();
    priceButton->SizeToContents();
    const Gwen::Padding pad = UIResources::getScaledPadding(this);
    const int g = storeScaled(5, GetScale());
    SetSize(std::max(coinsLabel->Width(), priceButton->Width()) + pad.left + pad.right,
            coinsLabel->Height() + priceButton->Height() + g + pad.top + pad.bottom);
}

// Centres both children by the sizes that sizeToContents gave them.
void CoinsPanel::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect p = UIResources::getPaddedBounds(this);
    const int g = storeScaled(5, GetScale());
    coinsLabel->SetPos(p.x + (p.w - coinsLabel->Width()) / 2, p.y);
    priceButton->SetPos(p.x + (p.w - priceButton->Width()) / 2, coinsLabel->Bottom() + g);
}

void CoinsPanel::Render(Gwen::Skin::Base*) { skin->drawFrame(GetRenderBounds(), FrameGoalDescription, MenuSkin::white()); }

// Reports the pack by its store id; the coins popup passes that id on as the player's choice.
void CoinsPanel::OnBuyPressed() {
    Gwen::Event::Information information;
    information.String = storeId;
    onSelected.CallWithInfo(this, information);
}

// --- store items ---

namespace {

const GameContract::PurchaseInfoPtr& storeCheckedItemInfo(const GameContract::PurchaseInfoPtr& info) { return storeCheckedInfo(info); }

const Gwen::Color storeOpaqueBlack(0, 0, 0, 255);

} // namespace

// Builds one store card from a purchase, which must not be null. Without an owner there is no
// skin, and Render draws no frame. The picture is the button; its press and a touch on the card
// both end in OnBuyPressed.
StoreItem::StoreItem(const GameContract::PurchaseInfoPtr& purchase, MenuPanel* owner, Gwen::Controls::Base* parent,
                     const std::string& name)
    : Gwen::Controls::Base(parent, name), info(storeCheckedItemInfo(purchase)), helper(createPurchaseHelper(purchase)),
      hub(owner), skin(owner ? owner->getSkin() : nullptr), title(nullptr), description(nullptr), details(nullptr),
      purchasedMark(nullptr), priceLabel(nullptr), pictureButton(nullptr), overhang(0) {
    title = new DescriptionLabel(this, "TitleLabel");
    title->maxLines = 2;
    // The first wrap uses the label's initial width; wrapTexts repeats it once the card's width is
    // known.
    title->setText(toUpper(info->title), title->Width());
    pictureButton = new PictureButton(this, "");
    pictureButton->SetSize(96, 96);
    pictureButton->SetIsToggle(true);
    pictureButton->SetToggleState(true);
    pictureButton->setPicture(info->iconName);
    pictureButton->setBackgroundColors(storeOpaqueBlack, storeOpaqueBlack, storeOpaqueBlack);
    pictureButton->pressEvent.AddVoid(this, &StoreItem::OnBuyPressed);
    description = new DescriptionLabel(this, "DescriptionLabel");
    // Without a detail text the description may run to three lines; with one it gets two, leaving
    // up to two for the details.
    description->maxLines = info->detail.empty() ? 3 : 2;
    description->setText(toUpper(info->description), description->Width());
    details = new DescriptionLabel(this, "DescriptionLabel");
    details->maxLines = 2;
    details->setText(toUpper(info->detail), details->Width());
    details->SetHidden(info->detail.empty());
    purchasedMark = new Gwen::Controls::ImagePanel(this, "");
    storeShowSubTex(purchasedMark, "icon.purchased");
    purchasedMark->Hide();
    priceLabel = new CoinsLabel(this, "CoinsLabel");
    priceLabel->setCoins(info->price);
}

// An item counts as owned when its helper refuses another purchase. Without a helper nothing is
// known, and it counts as not owned.
bool StoreItem::isOwned() const { return helper && !helper->canPurchase(hub); }

// Mark and price exclude each other, and an owned item's picture is disabled, which also makes
// OnTouch ignore the card. To be called again when the player's possessions change; refreshItems
// does so by kind.
void StoreItem::updateOwned() {
    const bool owned = isOwned();
    purchasedMark->SetHidden(!owned);
    priceLabel->SetHidden(owned);
    pictureButton->SetDisabled(owned);
}

// Each label's own padding comes off the width before wrapping, so that the text with its padding
// stays within the given width. Hidden details are left out.
void StoreItem::wrapTexts(int width) {
    for (DescriptionLabel* text : {title, description, details}) {
        if (text->IsHidden()) continue;
        const Gwen::Padding pad = UIResources::getScaledPadding(text);
        text->setText(text->getText(), width - pad.left - pad.right);
        text->sizeToContents();
    }
}

// The width is the limit for the text; the card's final width follows from its contents.
// layoutItems therefore takes the widest card afterwards.
void StoreItem::setItemWidth(int width) {
    const Gwen::Padding pad = UIResources::getScaledPadding(this);
    wrapTexts(width - pad.left - pad.right);
    sizeToContents();
}

// Adds up the card from top to bottom, with three gaps: after the title, after the picture and
// before the price. The details follow the description without a gap. The price is measured even
// while hidden, because the purchased mark is twice its height and sits on the same line.
void StoreItem::sizeToContents() {
    title->sizeToContents();
    description->sizeToContents();
    if (!details->IsHidden()) details->sizeToContents();
    priceLabel->sizeToContents();
    const int markHeight = 2 * priceLabel->Height();
    purchasedMark->SetSize(static_cast<int>(markHeight * purchasedMark->GetImageAspect()), markHeight);
    const Gwen::Padding pad = UIResources::getScaledPadding(this);
    const int g = storeScaled(5, GetScale());
    const int detailsWidth = details->IsHidden() ? 0 : details->Width();
    const int detailsHeight = details->IsHidden() ? 0 : details->Height();
    const int width = std::max({std::max(0, title->Width()), pictureButton->Width(), description->Width(), detailsWidth,
                                priceLabel->Width()});
    int height = title->Height() + pictureButton->Height() + description->Height() + detailsHeight +
                 priceLabel->Height() + 3 * g + pad.top + pad.bottom;
    // How far the mark reaches below the frame. With a price of 30, a mark of 60 and a bottom
    // padding of 5, the mark extends 15 below the price, the padding takes up 5, and 10 remain.
    // The card grows by this amount and Render takes it off the frame again.
    overhang = std::max(0, (markHeight - 2 * pad.bottom - priceLabel->Height()) / 2);
    SetSize(width + pad.left + pad.right, height + overhang);
}

// Title, picture and texts run down from the top, while the price is fixed to the bottom. Cards on
// a page are stretched to one common size, so spare height falls between the texts and the price.
void StoreItem::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect p = UIResources::getPaddedBounds(this);
    const int g = storeScaled(5, GetScale());
    wrapTexts(p.w);
    const auto centreX = [&p](Gwen::Controls::Base* child) { return p.x + (p.w - child->Width()) / 2; };
    const std::vector<Gwen::Controls::Label*>& lines = title->getLines();
    const int lineHeight = lines.empty() ? 0 : lines.front()->Height();
    // Centres the title in the space of two lines: with lines of 20, a title of one line moves
    // down by 10 and one of two lines stays at the top.
    title->SetPos(centreX(title), p.y + (2 * lineHeight - title->Height()) / 2);
    pictureButton->SetPos(centreX(pictureButton), title->Bottom() + g);
    description->SetPos(centreX(description), pictureButton->Bottom() + g);
    if (!details->IsHidden()) details->SetPos(centreX(details), description->Bottom());
    // The overhang lies below the frame, so it comes off before the price is set on the bottom
    // padding.
    priceLabel->SetPos(centreX(priceLabel), p.y + p.h - overhang - priceLabel->Height());
    purchasedMark->SetPos(centreX(purchasedMark),
                          priceLabel->Y() + (priceLabel->Height() - purchasedMark->Height()) / 2);
}

void StoreItem::Render(Gwen::Skin::Base*) {
    if (!skin) return;
    Gwen::Rect frame = GetRenderBounds();
    frame.h -= overhang;
    skin->drawFrame(frame, FrameGoalDescription, MenuSkin::white());
}

// Acts when the touch ends, on the whole card, by pressing the picture button in code. A disabled
// button is tested for here, so that an owned item cannot be requested this way.
void StoreItem::OnTouch(unsigned int, int, int, bool down) {
    if (!down && !pictureButton->IsDisabled()) pictureButton->OnPress();
}

// Sends the purchase id upwards: StoreInventory passes the event on and StoreMenu gives the id to
// the hub.
void StoreItem::OnBuyPressed() {
    Gwen::Event::Information information;
    information.String = info->id;
    onPurchaseRequested.CallWithInfo(this, information);
}

// Order for the featured page: higher featured values first, then title, description and price
// ascending. Equal items compare false in both directions, as std::sort requires.
bool StoreItem::featuredBefore(const StoreItem& other) const {
    const GameContract::PurchaseInfoPtr& a = storeCheckedInfo(info);
    const GameContract::PurchaseInfoPtr& b = storeCheckedInfo(other.info);
    if (a->featured != b->featured) return a->featured > b->featured;
    if (a->title != b->title) return a->title < b->title;
    if (a->description != b->description) return a->description < b->description;
    return priceLabel->getCoins() < other.priceLabel->getCoins();
}

// Order for the other categories: by kind, then higher sortOrder first, then title, description
// and price. Lives offers with equal sortOrder go by their count, so that 2 lives come before 10,
// which sorting by title could reverse.
bool StoreItem::categoryBefore(const StoreItem& other) const {
    const GameContract::PurchaseInfoPtr& a = storeCheckedInfo(info);
    const GameContract::PurchaseInfoPtr& b = storeCheckedInfo(other.info);
    const int kindA = helper ? helper->kind : -1;
    const int kindB = other.helper ? other.helper->kind : -1;
    if (kindA != kindB) return kindA < kindB;
    if (a->sortOrder != b->sortOrder) return a->sortOrder > b->sortOrder;
    if (kindA == PurchaseHelper::LIVES) {
        // Both kinds are LIVES at this point, as different kinds returned above; the casts depend
        // on that.
        const int livesA = static_cast<LivesPurchaseHelper*>(helper.get())->getLivesCount();
        const int livesB = static_cast<LivesPurchaseHelper*>(other.helper.get())->getLivesCount();
        if (livesA != livesB) return livesA < livesB;
    }
    if (a->title != b->title) return a->title < b->title;
    if (a->description != b->description) return a->description < b->description;
    return priceLabel->getCoins() < other.priceLabel->getCoins();
}

// --- pages ---

StoreItemsPage::StoreItemsPage(int rows, int columns, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "ItemPage"), rows(rows), columns(columns), itemWidth(0), itemHeight(0), columnGap(0),
      rowGap(0) {}

// Brings the cards to the common size and fits the page around a full grid, even if fewer cards
// are on it. Four columns of 144 with gaps of 20 take 4 * 144 + 3 * 20 = 636, plus padding. The
// sizes and gaps must have been set by layoutItems.
void StoreItemsPage::sizeToContents() {
    for (Gwen::Controls::Base* child : GetChildren()) child->SetSize(itemWidth, itemHeight);
    const Gwen::Padding pad = UIResources::getScaledPadding(this);
    SetSize(columns * itemWidth + (columns - 1) * columnGap + pad.left + pad.right,
            rows * itemHeight + (rows - 1) * rowGap + pad.top + pad.bottom);
}

// Fills the grid row by row in child order, which is why rebuildPages attaches the items in sorted
// order. The full grid is centred, so a page with few items still starts at the top left corner of
// the grid.
void StoreItemsPage::Layout(Gwen::Skin::Base*) {
    const Gwen::Rect p = UIResources::getPaddedBounds(this);
    const int x0 = p.x + (p.w - columns * itemWidth - (columns - 1) * columnGap) / 2;
    const int y0 = p.y + (p.h - rows * itemHeight - (rows - 1) * rowGap) / 2;
    int x = x0;
    int y = y0;
    int column = 0;
    for (Gwen::Controls::Base* child : GetChildren()) {
        child->SetBounds(x, y, itemWidth, itemHeight);
        child->Show();
        if (++column == columns) {
            column = 0;
            x = x0;
            y += itemHeight + rowGap;
        } else {
            x += itemWidth + columnGap;
        }
    }
}

// --- categories ---

StoreCategories::StoreCategories(MenuPanel* hub, Gwen::Controls::Base* parent, const std::string& name)
    : Gwen::Controls::Base(parent, name), currentCategory(StoreCategory::FEATURED) {
    // The hub must not be null. The order of the calls is the order on screen, and the first
    // category starts out selected.
    MenuSkin* skin = hub->getSkin();
    addCategory(skin, "FEATURED", StoreCategory::FEATURED);
    addCategory(skin, "ALL", StoreCategory::ALL);
    StandardButton* lives = addCategory(skin, "LIVES", StoreCategory::LIVES);
    addCategory(skin, "BOOSTERS", StoreCategory::BOOSTERS);
    addCategory(skin, "HEROES", StoreCategory::HEROES);
    addCategory(skin, "RELICS", StoreCategory::RELICS);
    // A hub without a tutorial (the menus' own tests make such hubs) gets no store steps.
    if (const eng::Handle<TutorialManager>& tutorial = hub->getTutorialManager())
        tutorial->addStep(new ButtonTutorialStep(lives, "Tap the \"LIVES\" store category."));
}

// Makes a button that carries its category number in the event packet, so one handler serves the
// whole row.
StandardButton* StoreCategories::addCategory(MenuSkin* skin, const std::string& label, int number) {
    StandardButton* button = new StandardButton(skin, this, "StandardButton");
    button->SetPadding(Gwen::Padding(1, 1, 1, 1));
    // A press must not flip the state by itself: OnCategoryPressed sets the states so that one
    // button stays lit.
    button->SetIsToggle(false);
    buttons.push_back(button);
    const bool first = buttons.size() == 1;
    button->SetToggleState(first);
    button->setText(label);
    Gwen::Event::Packet packet;
    packet.Integer = number;
    button->pressEvent.AddInfo(this, &StoreCategories::OnCategoryPressed, packet);
    if (first) currentCategory = number;
    return button;
}

// Decides whether an item belongs on the pages of the current category. ALL and FEATURED return
// before the helper is needed; the others compare kinds and throw if the helper is missing. An
// unknown category number accepts nothing.
bool StoreCategories::accepts(const StoreItem& item) const {
    int kind = -1;
    switch (currentCategory) {
    case StoreCategory::ALL: return true;
    case StoreCategory::FEATURED: return item.isFeatured();
    case StoreCategory::LIVES: kind = PurchaseHelper::LIVES; break;
    case StoreCategory::BOOSTERS: kind = PurchaseHelper::CONSUMABLE; break;
    case StoreCategory::HEROES: kind = PurchaseHelper::CHARACTER; break;
    case StoreCategory::RELICS: kind = PurchaseHelper::RELIC; break;
    default: return false;
    }
    if (!item.getHelper()) throw eng::NullHandleException(__FILE__, __LINE__);
    return item.getHelper()->kind == kind;
}

// Lights the pressed button and puts out the others. The category is stored before the event is
// raised, because the inventory reads it while handling that event.
void StoreCategories::OnCategoryPressed(const Gwen::Event::Information& information) {
    for (StandardButton* button : buttons) button->SetToggleState(button == information.Control);
    currentCategory = information.Packet ? information.Packet->Integer : 0;
    onCategoryChanged.Call(this);
}

// Makes the buttons equally large, after the widest and the highest label. Six buttons of 100 with
// gaps of 5 need 625 plus padding.
void StoreCategories::sizeToContents() {
    int width = 0;
    int height = 0;
    for (StandardButton* button : buttons) {
        button->SizeToContents();
        width = std::max(width, button->Width());
        height = std::max(height, button->Height());
    }
    for (StandardButton* button : buttons) button->SetSize(width, height);
    const int n = static_cast<int>(buttons.size());
    const int g = storeScaled(5, GetScale());
    const Gwen::Padding pad = UIResources::getScaledPadding(this);
    SetSize(n * width + g * std::max(0, n - 1) + pad.left + pad.right, height + pad.top + pad.bottom);
}

// Centres the row by the widths sizeToContents gave. If the row is too wide, the buttons share the
// space equally: six in 500 get (500 - 25) / 6 = 79 each, and the row starts at the left edge.
void StoreCategories::Layout(Gwen::Skin::Base*) {
    if (buttons.empty()) return;
    const Gwen::Rect p = UIResources::getPaddedBounds(this);
    const int n = static_cast<int>(buttons.size());
    const int g = storeScaled(5, GetScale());
    int rowWidth = g * (n - 1);
    for (StandardButton* button : buttons) rowWidth += button->Width();
    if (p.w < rowWidth) {
        const int width = n > 1 ? (p.w - g * (n - 1)) / n : p.w;
        for (StandardButton* button : buttons) button->SetWidth(width);
        rowWidth = p.w;
    }
    int x = p.x + (p.w - rowWidth) / 2;
    for (StandardButton* button : buttons) {
        button->SetPos(x, p.y);
        x += button->Width() + g;
    }
}

// --- inventory ---

void StoreInventory::StoreItemTutorialStep::attach(const eng::Handle<TutorialManager>& manager) {
    if (StoreItem* item = inventory->findItem("purchase.lives.02"))
        item->onPurchaseRequested.AddControl(manager.get(), &TutorialManager::OnAdvance);
}

// Looks the item up by id again, as attach did, since setPurchases replaces the items and a kept
// pointer could be stale. An absent item leaves nothing to undo.
void StoreInventory::StoreItemTutorialStep::detach(const eng::Handle<TutorialManager>& manager) {
    if (StoreItem* item = inventory->findItem("purchase.lives.02")) item->onPurchaseRequested.Remove(manager.get());
}

// Falls back to the whole inventory while the offer is not in the store, so the step has a control
// to point at.
Gwen::Controls::Base* StoreInventory::StoreItemTutorialStep::getTarget() {
    if (StoreItem* item = inventory->findItem("purchase.lives.02")) return item;
    return inventory;
}

StoreInventory::StoreInventory(StoreCategories* categories, MenuPanel* hub, Gwen::Controls::Base* parent)
    : TouchScrollControl(parent, ""), categories(categories), hub(hub), skin(hub->getSkin()), currentPage(0),
      inFeaturedOrder(false), itemsChanged(false), sortCount(0) {
    // Horizontal scrolling in page steps; Layout sets the length of a step.
    SetScroll(true, false);
    SetPageMode(true);
    SetMargin(Gwen::Margin(1, 1, 1, 1));
    GetInnerPanel()->SetPadding(Gwen::Padding(2, 2, 2, 2));
    // The categories must exist before the inventory, which listens to them from here on and
    // rebuilds its pages at each change.
    categories->onCategoryChanged.AddVoid(this, &StoreInventory::OnCategoryChanged);
    if (const eng::Handle<TutorialManager>& tutorial = hub->getTutorialManager())
        tutorial->addStep(new StoreItemTutorialStep(this));
}

// Replaces the stock. Old items are removed first, then old pages; the parents of the items must
// be read before the pages go, since a page takes its items with it. Pointers from findItem are
// invalid afterwards. The new items are sorted and paged by rebuildPages.
void StoreInventory::setPurchases(const PurchaseInfoList& purchases) {
    // The items off the pages live on the inner panel; deleting a page deletes the items on it.
    for (StoreItem* item : items)
        if (item->GetParent() == GetInnerPanel()) delete item;
    items.clear();
    for (StoreItemsPage* page : pages) delete page;
    pages.clear();
    itemIndex.clear();
    for (const GameContract::PurchaseInfoPtr& info : purchases) {
        // The list comes from the server: an entry the store cannot show must not keep the
        // player out of the menus.
        if (!info) {
            ENG_LOG_WARN(storeMenuLogger, "A null entry in the purchase list is skipped.");
            continue;
        }
        if (!info->listed) continue;
        // The helper made here is just a test. Entries without one are left out, so rebuildPages
        // can use an item's helper without checking.
        if (!createPurchaseHelper(info)) {
            ENG_LOG_WARN(storeMenuLogger, "Purchase \"%s\" is of no known kind and stays off the store.", info->id);
            continue;
        }
        StoreItem* item = new StoreItem(info, hub, GetInnerPanel(), "Item");
        items.push_back(item);
        item->updateOwned();
        item->onPurchaseRequested.AddInfoNoData(this, &StoreInventory::OnItemPurchaseRequested);
        // insert keeps an existing entry: if an id occurs twice, both items are shown and findItem
        // returns the first.
        itemIndex.insert(std::make_pair(info->id, item));
    }
    // Forces a sort in rebuildPages, even if the category calls for the order used last time.
    itemsChanged = true;
    rebuildPages();
}

void StoreInventory::OnItemPurchaseRequested(const Gwen::Event::Information& information) {
    onPurchaseRequested.CallWithInfo(this, information);
}

// Sorts the items if needed and deals those the category accepts out over the pages, reusing
// existing pages. Rejected items wait hidden on the inner panel, so changing the category moves
// items and does not create them again. It ends with a return to the first page and a report of
// the page count.
void StoreInventory::rebuildPages() {
    const bool featured = categories->getCurrentCategory() == StoreCategory::FEATURED;
    if (featured) {
        // Going from LIVES to HEROES keeps the order and skips the sort; a change to or from
        // FEATURED, or new items, needs one.
        if (!inFeaturedOrder || itemsChanged) {
            std::sort(items.begin(), items.end(), [](StoreItem* a, StoreItem* b) { return a->featuredBefore(*b); });
            ++sortCount;
        }
        inFeaturedOrder = true;
    } else {
        if (inFeaturedOrder || itemsChanged) {
            std::sort(items.begin(), items.end(), [](StoreItem* a, StoreItem* b) { return a->categoryBefore(*b); });
            ++sortCount;
        }
        inFeaturedOrder = false;
    }
    const int perPage = ROWS * COLUMNS;
    itemsChanged = false;
    int pageIndex = 0;
    int count = 0;
    for (StoreItem* item : items) {
        if (categories->accepts(*item) && !item->getHelper()->isHidden(hub)) {
            // The next page starts when another item arrives and not when the page becomes full,
            // so no empty page follows an exact fit. If a page held 6, 12 items would take two
            // pages and 13 a third.
            if (count == perPage) {
                ++pageIndex;
                count = 0;
            }
            if (pageIndex >= static_cast<int>(pages.size())) {
                pages.push_back(new StoreItemsPage(ROWS, COLUMNS, GetInnerPanel()));
                count = 0;
            }
            // Re-attached at the end, so the page's children keep the category's order.
            item->SetParent(nullptr);
            item->SetParent(pages[pageIndex]);
            item->Show();
            ++count;
        } else {
            // Taken off its page, the item survives if that page is deleted below.
            if (item->GetParent() != GetInnerPanel()) item->SetParent(GetInnerPanel());
            item->Hide();
        }
    }
    // Pages left over from a longer category go last. By now their items have been moved to an
    // earlier page or the inner panel, so deleting them destroys no item. The first page, if there
    // is one, stays even when nothing was accepted.
    while (static_cast<int>(pages.size()) > pageIndex + 1) {
        delete pages.back();
        pages.pop_back();
    }
    GetHScroll()->SetScrolledAmount(0, true);
    currentPage = 0;
    layoutItems();
    InvalidateParent();
    Invalidate();
    Gwen::Event::Information information;
    information.Integer = static_cast<int>(pages.size());
    onPagesChanged.CallWithInfo(this, information);
}

// Gives the cards one common size and passes it to the pages. The largest width and height are
// taken over the whole stock, hidden items included, so the grid keeps its size when the category
// changes.
void StoreInventory::layoutItems() {
    const float s = GetScale();
    const int width = storeScaled(144, s);
    const int gap = storeScaled(20, s);
    int itemWidth = 0;
    int itemHeight = 0;
    for (StoreItem* item : items) {
        item->setItemWidth(width);
        itemWidth = std::max(itemWidth, item->Width());
        itemHeight = std::max(itemHeight, item->Height());
    }
    for (StoreItemsPage* page : pages) {
        page->itemWidth = itemWidth;
        page->itemHeight = itemHeight;
        page->columnGap = gap;
        page->rowGap = gap;
        page->Invalidate();
        page->sizeToContents();
    }
    // Without a page there is nothing to measure, and the inventory keeps its size.
    if (!pages.empty()) {
        const Gwen::Padding pad = UIResources::getScaledPadding(this);
        SetSize(pages.front()->Width() + pad.left + pad.right, pages.front()->Height() + pad.top + pad.bottom);
    }
}

// Puts the pages side by side, each as wide as the visible area: at a width of 640, three pages
// start at 0, 640 and 1280 on an inner panel 1920 wide.
void StoreInventory::positionPages() {
    const Gwen::Rect r = GetRenderBounds();
    const int barHeight = GetHScroll()->IsHidden() ? 0 : GetHScroll()->Height();
    const int height = r.h - barHeight;
    for (std::size_t i = 0; i < pages.size(); ++i)
        pages[i]->SetBounds(static_cast<int>(i) * r.w, r.y, r.w, pages[i]->Height());
    GetInnerPanel()->SetSize(static_cast<int>(pages.size()) * r.w, height);
}

// Pages and inner panel get their sizes before the base class lays out the scrolling. The step is
// set after that and needs two pages or more, as n - 1 is the divisor. A width of 600 and three
// pages give 600 * 3 / 2 = 900.
void StoreInventory::Layout(Gwen::Skin::Base* guiSkin) {
    positionPages();
    TouchScrollControl::Layout(guiSkin);
    const int n = static_cast<int>(pages.size());
    // One page in the bar's units, so that a snap comes to rest on a page.
    if (n >= 2) GetHScroll()->SetNudgeAmount(static_cast<float>(Width() * n / (n - 1)));
}

// Counts pages from 0 in steps of the bar's nudge amount: with a step of 900, page 2 lies at 1800.
// Layout must have set the step for the present number of pages.
void StoreInventory::scrollToPage(int page) {
    GetHScroll()->SetScrolledAmount(page * GetHScroll()->GetNudgeAmount(), true);
}

// Notices the page from the scroll position while the inner panel moves. With a step of 900, an
// amount of 1750 still counts as page 1 and 1800 as page 2.
void StoreInventory::OnChildBoundsChanged(Gwen::Rect oldChildBounds, Gwen::Controls::Base* child) {
    TouchScrollControl::OnChildBoundsChanged(oldChildBounds, child);
    const float step = GetHScroll()->GetNudgeAmount();
    // Written so that a step that is not a number is refused too; a step of zero would be a
    // division by zero below.
    if (!(step > 0.0f) || pages.size() < 2) return;
    // A little slack: the step is a truncated share, so the last page's amount may fall short.
    const int page = static_cast<int>(GetHScroll()->GetScrolledAmount() / step + 1e-3f);
    // The bounds change many times during one scroll; listeners hear of it when the page number
    // changes.
    if (page == currentPage) return;
    currentPage = page;
    Gwen::Event::Information information;
    information.Integer = page;
    onPageChanged.CallWithInfo(this, information);
}

// Returns null for an id that is not in the store. The item belongs to the inventory and lasts
// until the next setPurchases.
StoreItem* StoreInventory::findItem(const std::string& purchaseId) const {
    const std::map<std::string, StoreItem*>::const_iterator found = itemIndex.find(purchaseId);
    return found == itemIndex.end() ? nullptr : found->second;
}

// Renews the owned marks of one kind, for instance after new relics arrive. Pages and order stay
// as they are.
void StoreInventory::refreshItems(int kind) {
    for (StoreItem* item : items) {
        if (!item->getHelper()) throw eng::NullHandleException(__FILE__, __LINE__);
        if (item->getHelper()->kind == kind) item->updateOwned();
    }
}

void StoreInventory::OnCategoryChanged() { rebuildPages(); }

// --- page dots ---

StorePagesIndicator::StorePagesIndicator(Gwen::Controls::Base* parent, const std::string& name)
    : Gwen::Controls::Base(parent, name), currentPage(0) {}

// Adds or removes dots at the end, so the remaining ones keep their index. The current page is
// then set again, which brings it into the new range and lights the right dot.
void StorePagesIndicator::setPageCount(int count) {
    while (static_cast<int>(dots.size()) > count) {
        delete dots.back();
        dots.pop_back();
    }
    while (static_cast<int>(dots.size()) < count) {
        IconButton* dot = new IconButton("slider.handle.normal", "slider.handle.hover", "slider.handle.down",
                                         "slider.handle.disable", this);
        dot->SetIsToggle(true);
        Gwen::Event::Packet packet;
        // Read before the dot is added, so the size is the new dot's index, counted from 0.
        packet.Integer = static_cast<int>(dots.size());
        dot->pressEvent.AddInfo(this, &StorePagesIndicator::OnDotPressed, packet);
        dots.push_back(dot);
    }
    setCurrentPage(currentPage);
    Invalidate();
}

// Limits the page to the existing dots: with three dots, 5 becomes 2 and -1 becomes 0. Without
// dots the upper limit is -1, which the second line lifts to 0.
void StorePagesIndicator::setCurrentPage(int page) {
    currentPage = page < 0 ? 0 : std::min(page, static_cast<int>(dots.size()) - 1);
    if (currentPage < 0) currentPage = 0;
    for (std::size_t i = 0; i < dots.size(); ++i) dots[i]->SetToggleState(static_cast<int>(i) == currentPage);
}

void StorePagesIndicator::OnPagesChanged(const Gwen::Event::Information& information) {
    setPageCount(information.Integer);
    setCurrentPage(information.Integer);
}

void StorePagesIndicator::OnPageChanged(const Gwen::Event::Information& information) {
    setPageCount(static_cast<int>(dots.size()));
    setCurrentPage(information.Integer);
}

// Sets the toggle states anew, whatever the press did to the dot's own state, and then reports the
// page so that StoreMenu can scroll there.
void StorePagesIndicator::OnDotPressed(const Gwen::Event::Information& information) {
    const int index = information.Packet ? information.Packet->Integer : 0;
    setCurrentPage(index);
    Gwen::Event::Information selected;
    selected.Integer = index;
    onPageSelected.CallWithInfo(this, selected);
}

// Centres the row using the first dot's size for all: three dots of 20 with gaps of 15 in a width
// of 300 start at (300 - 30 - 60) / 2 = 105. Dots higher than the strip are shrunk to it first.
void StorePagesIndicator::Layout(Gwen::Skin::Base*) {
    if (dots.empty()) return;
    const Gwen::Rect p = UIResources::getPaddedBounds(this);
    const int gap = storeScaled(15, GetScale());
    if (p.h < dots.front()->Height())
        for (IconButton* dot : dots) dot->setHeightKeepAspect(p.h);
    const int w = dots.front()->Width();
    const int h = dots.front()->Height();
    const int n = static_cast<int>(dots.size());
    int x = p.x + (p.w - (n - 1) * gap - n * w) / 2;
    const int y = p.y + (p.h - h) / 2;
    for (IconButton* dot : dots) {
        dot->SetBounds(x, y, w, h);
        x += w + gap;
    }
}

// --- the store tab ---

namespace {

// Refreshes the consumables whenever the wall clock's minute changes; never finishes.
class StoreMenuThink : public Gwen::Anim::Animation {
public:
    explicit StoreMenuThink(StoreMenu* store) : store(store) {}
    void Think() override { store->think(); }
    bool Finished() override { return false; }

private:
    // Not owned. The menu cancels its animations in its destructor, so this pointer is not used
    // after the menu is gone.
    StoreMenu* store;
};

} // namespace

// Builds the tab and wires its parts together: dots tell the menu which page to show, the
// inventory tells the dots about its pages, and purchase requests end at the hub. The owner must
// not be null; the client may be, until init needs its resource manager. Items and consumable
// labels come later, with init.
StoreMenu::StoreMenu(MenuPanel* owner, Client* owningClient, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "Store"), hub(owner), skin(owner->getSkin()), client(owningClient),
      categories(nullptr), inventory(nullptr), pagesIndicator(nullptr), coinsLabel(nullptr), buyButton(nullptr),
      livesLabel(nullptr), thinking(false), lastMinute(0) {
    pagesIndicator = new StorePagesIndicator(this, "");
    pagesIndicator->onPageSelected.AddInfoNoData(this, &StoreMenu::OnPageSelected);
    categories = new StoreCategories(hub, this, "Categories");
    inventory = new StoreInventory(categories, hub, this);
    inventory->onPurchaseRequested.AddInfoNoData(this, &StoreMenu::OnPurchaseRequested);
    inventory->onPagesChanged.AddInfoNoData(pagesIndicator, &StorePagesIndicator::OnPagesChanged);
    inventory->onPageChanged.AddInfoNoData(pagesIndicator, &StorePagesIndicator::OnPageChanged);
    coinsLabel = new CoinsLabel(this, "CoinsLabel");
    buyButton = new StandardButton(skin, this, "StandardButton");
    buyButton->SetPadding(Gwen::Padding(1, 1, 1, 1));
    buyButton->SetIsToggle(true);
    buyButton->SetToggleState(true);
    buyButton->setText("BUY COINS");
    buyButton->pressEvent.AddVoid(this, &StoreMenu::OnBuyCoins);
    livesLabel = new LivesLabel(this, "LivesLabel");
}

StoreMenu::~StoreMenu() {
    // The animation holds a plain pointer to this menu and does not finish by itself, so it has to
    // be cancelled here.
    if (thinking) Gwen::Anim::Cancel(this);
}

// May be called again with a new list: the items are replaced each time, while the consumable
// labels are made once. If no label came out of the first call, the next one tries again. Making
// the labels needs a resource manager and throws without one.
void StoreMenu::init(const PurchaseInfoList& purchases) {
    inventory->setPurchases(purchases);
    if (consumableLabels.empty()) {
        const eng::Handle<ResourceManager> resources = client ? client->getResourceManager() : eng::Handle<ResourceManager>();
        if (!resources) throw eng::NullHandleException(__FILE__, __LINE__);
        // A set: already in ascending byte order.
        const std::set<std::string>& ids = resources->getConsumables();
        for (const std::string& id : ids) {
            const eng::Handle<ConsumableCGO> consumable = resources->getCGO<ConsumableCGO>(id);
            if (!consumable) {
                ENG_LOG_ERROR(storeMenuLogger, "No consumable CGO for id \"%s\"", id);
                continue;
            }
            consumableLabels.push_back(new ConsumableLabel(consumable, this, "ConsumableLabel"));
        }
        // The flag keeps a repeated attempt from adding a second animation. The minute is noted
        // first, because refreshConsumables at the end of init brings the labels up to date
        // anyway.
        if (!thinking) {
            thinking = true;
            lastMinute = storeMinuteOf(storeNowSeconds());
            Gwen::Anim::Add(this, new StoreMenuThink(this));
        }
    }
    refreshConsumables();
}

// Copies the client's expiries into the labels and rewrites their texts. A consumable without an
// entry gets 0 and so reads as expired. The empty map takes the client's place where there is
// none.
void StoreMenu::refreshConsumables() {
    const std::map<std::string, int64_t> none;
    const std::map<std::string, int64_t>& expiries = client ? client->getExpiries() : none;
    for (ConsumableLabel* label : consumableLabels) {
        const std::map<std::string, int64_t>::const_iterator found = expiries.find(label->consumableId);
        label->expiry = found == expiries.end() ? 0 : found->second;
        label->updateRemainingTime();
    }
    Invalidate();
}

// Called by the animation. Coins and lives are polled and compared with what the labels show, so a
// layout is asked for only after a change.
void StoreMenu::think() {
    // The balance and the lives as the client holds them now (purchases, revivals, levels).
    if (client) {
        if (coinsLabel->getCoins() != client->getCoinBalance()) {
            coinsLabel->setCoins(client->getCoinBalance());
            Invalidate();
        }
        if (livesLabel->getValue() != client->getLives()) {
            livesLabel->setValue(client->getLives());
            Invalidate();
        }
    }
    const int64_t minute = storeMinuteOf(storeNowSeconds());
    // Tests for a different minute and not a later one, so a clock that is set back refreshes the
    // labels too. From second 119 to 120 the minute goes from 1 to 2.
    if (minute == lastMinute) return;
    lastMinute = minute;
    refreshConsumables();
}

// A dot for the page already showing does nothing.
void StoreMenu::OnPageSelected(const Gwen::Event::Information& information) {
    if (information.Integer == inventory->getCurrentPage()) return;
    inventory->setCurrentPage(information.Integer);
    inventory->scrollToPage(information.Integer);
}

// Hands the purchase id to the hub with an empty callback; the store learns the result through
// onPurchaseComplete.
void StoreMenu::OnPurchaseRequested(const Gwen::Event::Information& information) {
    hub->purchase(information.String, PurchaseCallbackPtr(), true);
}

void StoreMenu::OnBuyCoins() { hub->showPurchaseCoins(); }

// One hero gets a picture of his own, named after the id without its number suffix; several
// heroes, or an empty list, get the bundle picture.
std::string StoreMenu::heroNoticeImage(const Ice::StringSeq& heroes) {
    // The hero's id text names its picture (never used as a format).
    if (heroes.size() == 1) return stripNumberSuffix(heroes.front()) + ".crop.02";
    return "icon.characterBundle";
}

// Brings the client up to date after a purchase, by the type of the result. What the server keeps,
// such as heroes, levels and relics, is requested again through the session; expiries and lives
// are set on the client here. Null and unknown results are ignored, and a missing session or
// notification manager merely skips its step.
void StoreMenu::onPurchaseComplete(const GameContract::PurchaseResultPtr& result) {
    if (!result) return;
    const eng::Handle<Session> session = client ? client->getSession() : eng::Handle<Session>();
    const eng::Handle<NotificationManager>& notices = hub->getNotificationManager();
    if (const GameContract::CharacterPurchaseResultPtr heroes =
            GameContract::CharacterPurchaseResultPtr::dynamicCast(result)) {
        if (hub->isInitialized() && session) session->getCharacterList();
        if (notices)
            notices->addNotification(TextureAtlas::getTexture(heroNoticeImage(heroes->characters), std::string()),
                                     "NEW HERO PURCHASE COMPLETE!", false, NotificationActionPtr());
    } else if (const GameContract::ConsumablePurchaseResultPtr consumable =
                   GameContract::ConsumablePurchaseResultPtr::dynamicCast(result)) {
        if (client) client->setExpiry(consumable->consumable, consumable->duration);
        refreshConsumables();
    } else if (const GameContract::LivesPurchaseResultPtr lives =
                   GameContract::LivesPurchaseResultPtr::dynamicCast(result)) {
        if (client) {
            // Online, the server's total replaces the count; offline, the bought lives are added.
            // With 3 lives and 2 bought, offline gives 5, while an online total of 7 gives 7. The
            // result does not go below 0. The lives label follows at the next think().
            const int count = std::max(0, client->isOnline() ? lives->totalLives : client->getLives() + lives->lives);
            if (count != client->getLives()) client->setLives(count);
        }
    } else if (GameContract::RelicPurchaseResultPtr::dynamicCast(result)) {
        if (session) session->getUnlockedRelics();
    } else if (GameContract::RestorePurchaseResultPtr::dynamicCast(result)) {
        if (session) {
            session->getLevels();
            session->getUnlockedRelics();
        }
        if (notices)
            notices->addNotification(TextureAtlas::getTexture("icon.restoreLevel", std::string()),
                                     "RESTORE LEVEL PURCHASE COMPLETE!", false, NotificationActionPtr());
    }
}

// The helper words the question for its kind; a purchase of unknown kind gets the general one. A
// null purchase has no helper either and throws in the last line.
std::string StoreMenu::getPurchaseConfirmationText(MenuPanel* hub, const GameContract::PurchaseInfoPtr& info) {
    const PurchaseHelperPtr helper = createPurchaseHelper(info);
    if (helper) return helper->getConfirmationText(hub);
    return eng::formatString("Purchase \"%s\" for %d coins?", storeCheckedInfo(info)->title, info->price);
}

// Without a hub the text leaves out what depends on the player, such as how many heroes of a
// bundle are owned.
std::string StoreMenu::getPurchaseConfirmationText(const GameContract::PurchaseInfoPtr& info) {
    return getPurchaseConfirmationText(nullptr, info);
}

// Measures first, because later positions depend on sizes: r, the height of the coins row, also
// sets the height of the consumables, the lives and the page dots. The coins row is built
// leftwards from the bottom right corner, and the dots go above it.
void StoreMenu::Layout(Gwen::Skin::Base*) {
    const float s = GetScale();
    const int g = storeScaled(7, s);
    const Gwen::Rect p = UIResources::getPaddedBounds(this);
    coinsLabel->sizeToContents();
    buyButton->SizeToContents();
    inventory->layoutItems();
    categories->sizeToContents();
    const int r = std::max(buyButton->Height(), coinsLabel->Height());

    buyButton->SetPos(p.x + p.w - buyButton->Width(), p.y + p.h - buyButton->Height());
    coinsLabel->SetPos(buyButton->X() - g - coinsLabel->Width(), p.y + p.h - coinsLabel->Height());
    pagesIndicator->SetBounds(p.x, buyButton->Y() - r / 2, p.w, r / 2);
    categories->SetBounds(p.x, r + 2 * g, p.w, categories->Height());
    // The widest label sets the step for the whole row, so the consumables stand in even columns
    // whatever their texts.
    int widest = 0;
    for (ConsumableLabel* label : consumableLabels) {
        label->fitToHeight(r);
        widest = std::max(widest, label->Width());
    }
    int x = p.x;
    for (ConsumableLabel* label : consumableLabels) {
        label->SetPos(x, p.y);
        label->Show();
        x += widest + g;
    }
    livesLabel->fitToHeight(r);
    livesLabel->SetPos(p.x + p.w - livesLabel->Width(), p.y);
    const int cy = categories->Y();
    const int ch = categories->Height();
    // Centres the inventory between the categories and the dots. With a content area 600 high from
    // 0, r of 40 and categories from 54 to 90, 600 - 90 - 20 - 40 = 450 are free, so an inventory
    // of 400 starts at 90 + 25 = 115. It takes the full width here, and its height from
    // layoutItems.
    inventory->SetBounds(p.x, cy + ch + (p.y + p.h - cy - ch - r / 2 - r - inventory->Height()) / 2, p.w,
                         inventory->Height());
}

// --- popups ---

PurchasePopup::PurchasePopup(MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name)
    : PopupFrame(skin, parent, name), titleLabel(nullptr), cancelButton(nullptr), modal(nullptr) {}

PurchasePopup::~PurchasePopup() {
    // Destroyed while still modal: back to the canvas first, then the cover goes.
    if (modal) {
        // The popup is a child of the cover while it is modal. It has to leave the cover before
        // that is deleted, since a control takes its children with it.
        Gwen::ControlsInternal::Modal* cover = modal;
        modal = nullptr;
        SetParent(cover->GetCanvas());
        cover->DelayedDelete();
    }
}

// Must be called after the content panel is in place, because the button becomes its child.
StandardButton* PurchasePopup::makeCancelButton() {
    StandardButton* button = new StandardButton(skin, content, "StandardButton");
    button->SetPadding(Gwen::Padding(1, 1, 1, 1));
    button->SetIsToggle(true);
    button->SetToggleState(true);
    button->setText("CANCEL");
    button->pressEvent.AddVoid(this, &PurchasePopup::cancel);
    return button;
}

// Showing applies the UI scale, puts a cover over the canvas if the popup is modal, and takes the
// focus. Hiding undoes the cover. The part after the first test also runs when the visibility does
// not change, so a repeated call is harmless: the cover is made once and removed once.
void PurchasePopup::SetHidden(bool hidden) {
    if (hidden != IsHidden()) {
        PopupFrame::SetHidden(hidden);
        Invalidate();
        Redraw();
    }
    if (hidden) {
        if (modal) {
            Gwen::ControlsInternal::Modal* cover = modal;
            modal = nullptr;
            SetParent(cover->GetCanvas());
            cover->DelayedDelete();
        }
        // Deletion is delayed, since hiding may be triggered by a button inside this popup whose
        // event is still being handled.
        if (deleteOnHide) DelayedDelete();
        return;
    }
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
    // Without a canvas there is nothing to cover, and the popup is shown without one. Moving it
    // under the cover keeps it above the controls that the cover blocks.
    if (modalFlag && !modal && GetCanvas()) {
        modal = new Gwen::ControlsInternal::Modal(GetCanvas(), "");
        SetParent(modal);
    }
    Focus();
    BringToFront();
}

// Cancels when the key goes down, and reports the release as handled too, so that neither half of
// the press goes on to other controls. Where Escape is not to cancel, the key is left to others.
bool PurchasePopup::OnKeyEscape(bool down) {
    if (!escapeCancels) return false;
    if (down) cancel();
    return true;
}

// Reports the chosen product and leaves the popup as it is; hiding it is up to the listener. The
// same goes for cancel().
void PurchasePopup::choose(const std::string& productId) {
    Gwen::Event::Information information;
    information.String = productId;
    onChoice.CallWithInfo(this, information);
}

// The product id travels in the packet attached to the button; an event without a packet reports
// an empty id.
void PurchasePopup::OnChoicePressed(const Gwen::Event::Information& information) {
    choose(information.Packet ? information.Packet->String : std::string());
}

void PurchasePopup::cancel() { onCancel.Call(this); }

// Sets the content panel to the given size, wraps the popup around it with the panel's margin, and
// centres the popup on the canvas. A panel of 600 by 400 with margins of 20 makes a popup of 640
// by 440.
void PurchasePopup::fitAndCentre(Gwen::Controls::Base* panel, int width, int height) {
    // Resizing asks for another layout, and this is called from the layout code; acting on a real
    // change alone lets the layout settle.
    if (panel->Width() != width || panel->Height() != height) {
        panel->SetSize(width, height);
        const Gwen::Margin& m = panel->GetMargin();
        SetSize(width + m.left + m.right, height + m.top + m.bottom);
        InvalidateParent();
    }
    if (Gwen::Controls::Canvas* canvas = GetCanvas())
        SetPos((canvas->Width() - Width()) / 2, (canvas->Height() - Height()) / 2);
}

namespace {

Gwen::Controls::Label* storePopupTitle(Gwen::Controls::Base* content, const std::string& text) {
    Gwen::Controls::Label* title = new Gwen::Controls::Label(content, "TitleLabel");
    UIResources::applyStyle(title);
    title->SetAlignment(Gwen::Pos::Center);
    title->SetText(text);
    return title;
}

// Deletes the popup's present content and puts the delegate in its place. It has to run before
// titles and buttons are made, since they are created as children of content.
void storeReplacePopupContent(PopupFrame* popup, Gwen::Controls::Base* delegate, MenuSkin* skin) {
    delete popup->content;
    popup->content = delegate;
    delegate->SetMargin(skin->popupMargin);
    delegate->SetPadding(Gwen::Padding(10, 10, 20, 20));
}

} // namespace

// The coins label is a reference member and has to be bound in the initialiser list, so the new
// content panel is created there as its parent. The body fetches that panel back through GetParent
// and installs it as the popup's content.
PurchaseLivesPopup::PurchaseLivesPopup(MenuPanel* owner, Gwen::Controls::Base* parent)
    : PurchasePopup(owner->getSkin(), parent, "PurchaseLivesPopup"),
      coinsLabel(*new CoinsLabel(new ContentLayoutDelegate<PurchaseLivesPopup>(this, this), "CoinsLabel")),
      hub(owner), messageLabel(nullptr) {
    storeReplacePopupContent(this, coinsLabel.GetParent(), skin);
    titleLabel = storePopupTitle(content, "PURCHASE LIVES");
    messageLabel = new Gwen::Controls::Label(content, "MessageLabel");
    UIResources::applyStyle(messageLabel);
    messageLabel->SetAlignment(Gwen::Pos::CenterH | Gwen::Pos::Top);
    messageLabel->SetWrap(true);
    messageLabel->SetText("HOW MANY WOULD YOU LIKE?");
    Client* client = hub->getClient();
    for (int i = 1; i <= 3; ++i) {
        PurchaseLivesButton* choice = new PurchaseLivesButton(skin, content);
        // Added before the offer is looked up, so there are three choices even if an offer is
        // missing; layoutContent takes the second one by index. A choice without an offer gets no
        // handler, and pressing it reports nothing.
        choices.push_back(choice);
        // Gives "purchase.lives.onGameOver.01" to "purchase.lives.onGameOver.03", the same ids the
        // choices report.
        const std::string productId = eng::formatString(storeLivesOfferFormat, i);
        const GameContract::LivesPurchaseInfoPtr offer = GameContract::LivesPurchaseInfoPtr::dynamicCast(
            client ? client->getPurchaseInfo(productId) : GameContract::PurchaseInfoPtr());
        if (!offer) {
            ENG_LOG_ERROR(storeMenuLogger, "Failed to get purchase info for lives purchase: \"%s\"", productId);
            continue;
        }
        choice->priceLabel->setCoins(offer->price);
        choice->Invalidate();
        choice->setLives(offer->lives);
        Gwen::Event::Packet packet;
        packet.String = productId;
        choice->pressEvent.AddInfo(this, &PurchaseLivesPopup::OnChoicePressed, packet);
    }
    cancelButton = makeCancelButton();
    // The coins label was made first (it names the content panel); it stays last among the
    // content's children in drawing order.
    coinsLabel.BringToFront();
    // A starting size; fitAndCentre later sets the one the content needs.
    SetSize(800, 600);
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
    SetKeyboardInputEnabled(true);
    SetHidden(true);
}

PurchaseLivesPopup::~PurchaseLivesPopup() = default;

// Keeps the hero for whom lives are being bought, so that it is at hand when the choice has been
// made.
void PurchaseLivesPopup::setCharacter(const std::string& heroId, const eng::Handle<CharacterCGO>& hero) {
    pendingHeroId = heroId;
    pendingHero = hero;
}

void PurchaseLivesPopup::setPendingRevive(const ReviveCallbackPtr& callback) { pendingCallback = callback; }

// Stacks title, message, choices and cancel button. The labels are measured first; the message
// gets its width before its height, since wrapping decides how many lines it takes.
void PurchaseLivesPopup::layoutContent(Gwen::Controls::Base* panel) {
    const Gwen::Rect p = UIResources::getPaddedBounds(panel);
    const Gwen::Padding pad = UIResources::getScaledPadding(panel);
    const int c = storeScaled(10, panel->GetScale());
    titleLabel->SizeToContents();
    titleLabel->SetBounds(p.x, p.y, p.w, titleLabel->Height());
    messageLabel->SetWidth(p.w);
    messageLabel->SizeToContents();
    messageLabel->SetBounds(p.x, titleLabel->Bottom() + c, p.w, messageLabel->Height());
    cancelButton->SizeToContents();
    int w = cancelButton->Width();
    int hc = 0;
    for (PurchaseLivesButton* choice : choices) {
        choice->sizeToContents();
        w = std::max(w, choice->Width());
        hc = std::max(hc, choice->Height());
    }
    // The choices share the width of the widest of them and the cancel button. At 120 each and
    // gaps of 10, the row is 380 wide, and the popup's width follows from that.
    const int row = 3 * w + 2 * c;
    int x = p.x + (p.w - row) / 2;
    const int y = messageLabel->Bottom() + 3 * c + p.y;
    for (PurchaseLivesButton* choice : choices) {
        choice->SetBounds(x, y, w, hc);
        x += w + c;
    }
    // Needs at least two choices; the constructor makes three. The cancel button stands under the
    // middle one and has its width.
    PurchaseLivesButton* middle = choices[1];
    cancelButton->SetBounds(middle->X(), middle->Bottom() + 3 * c, middle->Width(), cancelButton->Height());
    coinsLabel.sizeToContents();
    coinsLabel.SetPos(p.x + p.w - coinsLabel.Width(), p.y + p.h - coinsLabel.Height());
    fitAndCentre(panel, row + pad.left + pad.right, cancelButton->Bottom() - titleLabel->Y() + pad.top + pad.bottom);
}

PurchaseCoinsPopup::PurchaseCoinsPopup(const eng::Handle<ResourceManager>& resources, MenuSkin* menuSkin,
                                       Gwen::Controls::Base* parent)
    : PurchasePopup(menuSkin, parent, "PurchaseCoinsPopup") {
    storeReplacePopupContent(this, new ContentLayoutDelegate<PurchaseCoinsPopup>(this, this), skin);
    titleLabel = storePopupTitle(content, "PURCHASE COINS");
    // The packs come from the resource manager, so the popup cannot be built without one.
    if (!resources) throw eng::NullHandleException(__FILE__, __LINE__);
    std::vector<eng::Handle<CoinsCGO> > found;
    // Ids in ascending order; ids without a coin pack definition are skipped.
    for (const std::string& id : resources->getCoinPacks())
        if (const eng::Handle<CoinsCGO> pack = resources->getCGO<CoinsCGO>(id)) found.push_back(pack);
    addPacks(found);
    cancelButton = makeCancelButton();
    SetKeyboardInputEnabled(true);
    SetHidden(true);
}

// Adds a panel for each definition to those already there. The definitions must not be null; the
// constructor filters them beforehand.
void PurchaseCoinsPopup::addPacks(const std::vector<eng::Handle<CoinsCGO> >& definitions) {
    for (const eng::Handle<CoinsCGO>& pack : definitions) {
        // The project's servers sell no coins: no price text, so no pack can be chosen.
        CoinsPanel* panel = new CoinsPanel(pack, std::string(), skin, content, "");
        panel->onSelected.AddInfoNoData(this, &PurchaseCoinsPopup::choosePack);
        packs.push_back(panel);
    }
    // Smallest pack first. This orders the list that layoutContent walks through, not the children
    // of the content panel.
    std::sort(packs.begin(), packs.end(), [](CoinsPanel* a, CoinsPanel* b) {
        return a->getCoinsLabel()->getCoins() < b->getCoinsLabel()->getCoins();
    });
    Invalidate();
    InvalidateChildren(false);
}

void PurchaseCoinsPopup::choosePack(const Gwen::Event::Information& information) { choose(information.String); }

// Keeps the purchase that led the player here, so that it can be taken up again later.
void PurchaseCoinsPopup::setPendingPurchase(const std::string& productId, const PurchaseCallbackPtr& callback) {
    pendingProductId = productId;
    pendingCallback = callback;
}

// Measures the packs first, so that the grid can give them the size of the largest, three to a
// row.
void PurchaseCoinsPopup::layoutContent(Gwen::Controls::Base* panel) {
    const Gwen::Rect p = UIResources::getPaddedBounds(panel);
    const Gwen::Padding pad = UIResources::getScaledPadding(panel);
    const int g = storeScaled(20, panel->GetScale());
    titleLabel->SizeToContents();
    const int titleWidth = titleLabel->Width();
    titleLabel->SetBounds(p.x, p.y, p.w, titleLabel->Height());
    int w = 0;
    int hp = 0;
    for (CoinsPanel* pack : packs) {
        pack->sizeToContents();
        w = std::max(w, pack->Width());
        hp = std::max(hp, pack->Height());
    }
    // Reckons with three columns even for fewer packs, so the popup does not get narrower. Packs
    // of 120 with gaps of 20 make a row of 400.
    const int row = 3 * w + 2 * g;
    const int x0 = p.x + (p.w - row) / 2;
    int x = x0;
    int y = titleLabel->Bottom() + g;
    int k = 0;
    for (CoinsPanel* pack : packs) {
        pack->SetBounds(x, y, w, hp);
        if (++k % 3 == 0) {
            x = x0;
            y += hp + g;
        } else {
            x += w + g;
        }
    }
    cancelButton->SizeToContents();
    cancelButton->SetPos(p.x + (p.w - cancelButton->Width()) / 2, y);
    fitAndCentre(panel, std::max(titleWidth, row) + pad.left + pad.right,
                 cancelButton->Bottom() - titleLabel->Y() + pad.top + pad.bottom);
}

} // namespace GameClient
