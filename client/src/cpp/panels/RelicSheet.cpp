/*
 * Shows relics as buttons, icons and framed detail boxes, and arranges the buttons and icons in
 * two grids built from lists of ids. A grid resolves an id through the resource manager, logs and
 * skips it when there is no definition, and otherwise keeps an entry with id, display name and
 * control beside an index from id to display name. Later calls go from id to name through that
 * index and from name to entry, so lists and index must change together. Presses and touches
 * travel upwards as events whose String holds the relic id. The grids work out their own height
 * from the width they get and have the parent lay out again when it changes.
 */
#include "panels/RelicSheet.h"

#include "cgo/RelicCGO.h"
#include "client/uires/UIResources.h"
#include "panels/MenuSkin.h"
#include "panels/StoreMenu.h"
#include "panels/SubTexPanel.h"
#include "resource/ResourceManager.h"
#include "ui/TextureAtlas.h"
#include "util/Utils.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/ImagePanel.h>
#include <Gwen/Controls/Rectangle.h>

#include <eng/Logger>
#include <eng/SubTex>

#include <algorithm>

namespace {

// Registered before main under the name the logging configuration knows, whether or not the
// file logs yet.
eng::Logger relicSheetLogger("com.corvane.client.panels.RelicScrollControl", __FILE__);

// Logged both when the resources have no definition for an id and when a sheet's index does not
// hold the id.
const char* const NO_RELIC = "No RelicCGO found for \"%s\"";
// The title of a bonus that is still locked, and also the id and name of the filler cells in
// IconRelicSheet.
const char* const UNKNOWN_RELIC = "Unknown Relic";
const char* const UNLOCK_HINT = "To unlock this relic, you have to unlock all previous relics in the tree.";
// Label alignment: centred both ways.
const int CENTRED = Gwen::Pos::CenterH | Gwen::Pos::CenterV;

// Cuts the fraction off instead of rounding: 7 at scale 1.5 is 10.5 and becomes 10.
int relicScaled(int value, float scale) { return static_cast<int>(value * scale); }

// The definition's id (the base's name; the relic's own name is its display name).
const std::string& relicIdOf(const GameClient::RelicCGO& relic) { return relic.GameClient::CGO::name; }

// The relic's picture name.
std::string relicPicture(const GameClient::RelicCGO& relic) { return "relic." + relic.iconName; }

// Shows the image in the panel when it is not the one already shown.
void showFrame(Gwen::Controls::ImagePanel* panel, eng::Handle<eng::SubTex>& shown, const eng::Handle<eng::SubTex>& image) {
    // Compared by pointer, so the frequent calls from updateLook cost nothing while the state
    // stays the same.
    if (shown.get() == image.get()) return;
    shown = image;
    // A null image is remembered as shown, but the panel keeps the picture it had.
    if (image) GameClient::UIResources::setImageFromSubTex(panel, image, false, false);
}

// The aspect of "button.relic.normal"; 1 for a region without area.
float relicCellAspect() {
    // Without a usable region the cells become squares, which also keeps the two conversions below
    // from dividing by zero.
    const eng::Handle<eng::SubTex> region = TextureAtlas::getTexture("button.relic.normal", "");
    if (!region || region->width <= 0 || region->height <= 0) return 1.0f;
    return static_cast<float>(region->width) / static_cast<float>(region->height);
}

// Sorted by display name, comparing bytes; equal names keep their order.
template <class Entry>
void sortByName(std::vector<Entry>& entries) {
    // The sort has to be stable for equal names to stay in the order in which their ids were
    // given.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
}

// Where an entry of that name goes: before the first entry whose name is not less.
template <class Entry>
typename std::vector<Entry>::iterator sortedPlace(std::vector<Entry>& entries, const std::string& name) {
    // Among equal names the new entry comes first: putting "C" into "A", "C", "C" gives position
    // 1. The list must already be sorted for the result to be sorted.
    return std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return !(e.name < name); });
}

// Looks for the display name, not the id, and returns end() when there is none, so callers test
// the result before using it.
template <class Entry>
typename std::vector<Entry>::iterator entryNamed(std::vector<Entry>& entries, const std::string& name) {
    return std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; });
}

// A tooltip the control made from a text: a plain label that no one else holds.
void dropTextToolTip(Gwen::Controls::Base* control, Gwen::Controls::Base* keep) {
    // The keep argument is the control's details box, which has its own pointer and its own way
    // out; it is left alone here even when it is the current tooltip.
    Gwen::Controls::Base* tip = control->GetToolTip();
    if (!tip || tip == keep) return;
    // The control lets go of the label first, so that it holds no pointer to it once the delayed
    // delete has run.
    control->SetToolTip(static_cast<Gwen::Controls::Base*>(nullptr));
    tip->DelayedDelete();
}

} // namespace

namespace GameClient {

// With a region of 120 by 80 the aspect is 1.5, so a width of 90 gives a height of 60, and 100
// gives 66 because the fraction is cut off.
int relicCellHeightForWidth(int width) { return static_cast<int>(width / relicCellAspect()); }

// The inverse of the height conversion, up to the cut fractions: at aspect 1.5 a width of 100
// gives height 66, which leads back to 99.
int relicCellWidthForHeight(int height) { return static_cast<int>(height * relicCellAspect()); }

// RelicDetails

RelicDetails::Content::Content(MenuSkin* skin, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, ""), menuSkin(skin) {}

// Drawn in the pass before the control and its children, so the frame lies behind the icon and the
// labels.
void RelicDetails::Content::RenderUnder(Gwen::Skin::Base*) {
    menuSkin->drawFrame(GetRenderBounds(), FramePopupGreen, MenuSkin::white());
}

RelicDetails::CollectionNameLabel::CollectionNameLabel(MenuSkin* skin, Gwen::Controls::Base* parent)
    : Gwen::Controls::Label(parent, "CollectionNameLabel"), menuSkin(skin) {}

// The band has its own frame, because it hangs over the lower edge of the content instead of lying
// within it.
void RelicDetails::CollectionNameLabel::RenderUnder(Gwen::Skin::Base*) {
    menuSkin->drawFrame(GetRenderBounds(), FrameCollectionGreen, MenuSkin::white());
}

namespace {

// The name and the style key are separate because the relic box and the bonus box use the same
// label names with different styles. Mouse input is off so that the label does not catch presses
// meant for what lies beneath.
Gwen::Controls::Label* styledLabel(Gwen::Controls::Base* parent, const std::string& name, const std::string& key,
                                   bool wrap) {
    Gwen::Controls::Label* label = new Gwen::Controls::Label(parent, name);
    UIResources::applyStyle(label, key);
    label->SetWrap(wrap);
    label->SetMouseInputEnabled(false);
    return label;
}

} // namespace

// A new box is a plain panel that can serve as a tooltip. It becomes a dialog, with a modal behind
// it and a centred position, once addOkButton has been called.
RelicDetails::RelicDetails(MenuSkin* skin, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, "RelicDetails"),
      menuSkin(skin),
      modal(nullptr),
      dialog(false),
      coinsButton(nullptr),
      okButton(nullptr) {
    SetShouldDrawBackground(false);
    content = new Content(skin, this);
    icon = new FramedRelicIcon(content);
    icon->setFrameKind(1);
    icon->SetMouseInputEnabled(false);
    nameLabel = styledLabel(content, "NameLabel", "RelicDetails.NameLabel", false);
    descriptionLabel = styledLabel(content, "DescriptionLabel", "RelicDetails.DescriptionLabel", true);
    technicalNameLabel = styledLabel(content, "TechnicalNameLabel", "RelicDetails.TechnicalNameLabel", false);
    technicalDescriptionLabel =
        styledLabel(content, "TechnicalDescriptionLabel", "RelicDetails.TechnicalDescriptionLabel", true);
    // A child of the box and not of the content, so that it can reach beyond the content's lower
    // edge; created after the content, so that it is drawn over it.
    collectionLabel = new CollectionNameLabel(skin, this);
    UIResources::applyStyle(collectionLabel, "RelicDetails.CollectionNameLabel");
    collectionLabel->SetAlignment(CENTRED);
    collectionLabel->SetMouseInputEnabled(false);
    // Reaches only the children that exist by now. The buttons added later get the same call where
    // they are made.
    UIResources::applyScaleRecursive(this, true, UIResources::uiScale);
}

// Takes down a modal that is still open, since it belongs to the canvas and would otherwise
// outlive the box.
RelicDetails::~RelicDetails() { hideModal(); }

// The relic must not be null: it is dereferenced at once. RelicButton and RelicIcon test it before
// they call. The texts change the label sizes, hence the new layout at the end.
void RelicDetails::setRelic(const eng::Handle<RelicCGO>& newRelic) {
    relic = newRelic;
    const RelicCGO& r = *relic;
    icon->setIcon(relicPicture(r), "relic.tbd");
    nameLabel->SetText(r.name);
    descriptionLabel->SetText(r.description);
    technicalNameLabel->SetText(toUpper(r.technicalName));
    technicalDescriptionLabel->SetText(r.technicalDescription);
    collectionLabel->SetText(toUpper(r.collectionName));
    Invalidate();
}

// Has three outcomes: remove takes the button away, an unchanged price keeps the present one, and
// anything else builds a new one. Going from 300 to 300 keeps the button, from 300 to 250 replaces
// it. A null info without remove counts as price 0. The info is stored in all three cases.
void RelicDetails::setPurchase(const GameContract::PurchaseInfoPtr& info, bool remove) {
    purchaseInfo = info;
    if (remove) {
        // Deleted later and not at once, so this also works when it is called from within the
        // button's own press event.
        if (coinsButton) coinsButton->DelayedDelete();
        coinsButton = nullptr;
        Invalidate();
        return;
    }
    const int price = info ? info->price : 0;
    if (coinsButton && coinsButton->coinsLabel->getCoins() == price) return;
    if (coinsButton) coinsButton->DelayedDelete();
    coinsButton = new CoinsButton(menuSkin, this, "CoinsButton");
    coinsButton->coinsLabel->setCoins(price);
    coinsButton->pressEvent.AddVoid(this, &RelicDetails::OnCoinsPressed);
    UIResources::applyScaleRecursive(coinsButton, true, UIResources::uiScale);
    Invalidate();
}

// May be called again: the box stays a dialog and keeps its first button. The dialog flag is what
// makes SetHidden open a modal and Layout centre the box.
void RelicDetails::addOkButton() {
    dialog = true;
    if (okButton) return;
    okButton = new StandardButton(menuSkin, content, "StandardButton");
    okButton->setText("Ok");
    okButton->SetToggleState(true);
    okButton->pressEvent.AddVoid(this, &RelicDetails::OnOkPressed);
    UIResources::applyScaleRecursive(okButton, true, UIResources::uiScale);
    Invalidate();
}

// Nothing is bought here. The owner gets the box as the sender and decides what the press leads
// to.
void RelicDetails::OnCoinsPressed() { onPurchase.Call(this); }

// Hiding goes through SetHidden, which tells the owner and takes the modal down.
void RelicDetails::OnOkPressed() { Hide(); }

// Moves the box into a new modal on the canvas. It does nothing when a modal is already open,
// which would otherwise be lost, or when the box is not on a canvas yet.
void RelicDetails::showModal() {
    if (modal) return;
    Gwen::Controls::Canvas* canvas = GetCanvas();
    if (!canvas) return;
    modal = new Gwen::ControlsInternal::Modal(canvas, "");
    SetParent(modal);
}

void RelicDetails::hideModal() {
    if (!modal) return;
    // The box must leave the modal before that is deleted, because a control deletes its children
    // with it. It ends up under the modal's parent, not under the parent it had before showModal.
    SetParent(modal->GetParent());
    modal->DelayedDelete();
    modal = nullptr;
}

// Closing tells the owner first and removes the modal afterwards. Showing does more than the base
// only for a dialog; a box used as a tooltip stays where it is and takes no focus.
void RelicDetails::SetHidden(bool hidden) {
    Gwen::Controls::Base::SetHidden(hidden);
    if (hidden) {
        // Every hide, not only a change: the owner learns each time the box is closed.
        onClosed.Call(this);
        hideModal();
        return;
    }
    if (!dialog) return;
    // The modal comes first, since it changes the box's parent; focus and front position are then
    // set within the new parent.
    showModal();
    Focus();
    BringToFront();
    Invalidate();
    InvalidateChildren(true);
}

// Works from the inside out: the labels are measured, the icon and the text column follow from
// them, then the description, the button row and the content's size, and last the collection band
// and the box itself.
void RelicDetails::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Base::Layout(skin);
    const float s = GetScale();
    const int m = relicScaled(10, s);
    const int g = relicScaled(7, s);
    const int inner = content->Width() - 2 * m;

    nameLabel->SizeToContents();
    technicalNameLabel->SizeToContents();
    // Wrapping is off while measuring, so that the height is that of a single line; two such lines
    // are reserved below, however long the text is.
    technicalDescriptionLabel->SetWrap(false);
    technicalDescriptionLabel->SizeToContents();
    const int line = technicalDescriptionLabel->Height();
    technicalDescriptionLabel->SetWrap(true);

    // The icon is as tall as the text column beside it. With a name of 20, a technical name of 16,
    // lines of 14 and a gap of 7 the side is 20 + 16 + 28 + 14 = 78, and both the icon and the
    // column run from 10 to 88 at scale 1.
    const int side = nameLabel->Height() + technicalNameLabel->Height() + 2 * line + 2 * g;
    icon->SetBounds(m, m, side, side);
    const int textX = icon->Right() + g;
    nameLabel->SetPos(textX, m);
    technicalNameLabel->SetPos(textX, nameLabel->Bottom() + g);
    // The column is at least 250 scaled units wide and grows with the longer of the two names. The
    // technical description does not widen it but wraps inside.
    const int textWidth = std::max(std::max(relicScaled(250, s), nameLabel->Width()), technicalNameLabel->Width());
    technicalDescriptionLabel->SetBounds(textX, technicalNameLabel->Bottom() + g, textWidth, 2 * line);
    // The width must be set before sizing, because the height of a wrapped label follows from it.
    descriptionLabel->SetWidth(side + g + textWidth);
    descriptionLabel->SizeToContents();
    descriptionLabel->SetPos(m, icon->Bottom() + g);
    int bottom = descriptionLabel->Bottom();

    if (okButton) {
        okButton->SizeToContents();
        // Both buttons get the same size, the larger of each measure. An Ok button of 40 counts as
        // 80, so beside a coins button of 95 both become 95 wide.
        int buttonWidth = 2 * okButton->Width();
        int buttonHeight = okButton->Height();
        if (coinsButton) {
            coinsButton->SizeToContents();
            buttonWidth = std::max(buttonWidth, coinsButton->Width());
            buttonHeight = std::max(buttonHeight, coinsButton->Height());
        }
        const int row = descriptionLabel->Bottom() + g;
        // The coins button is the details box's own child: placed in the box's coordinates,
        // which are the content's (the content lies at the box's origin).
        if (coinsButton) coinsButton->SetBounds(content->X() + m, content->Y() + row, buttonWidth, buttonHeight);
        okButton->SetBounds(m + inner - buttonWidth, row, buttonWidth, buttonHeight);
        bottom = okButton->Bottom();
    }
    content->SetSize(side + g + textWidth + 2 * m, bottom + m);

    collectionLabel->SizeToContents();
    // The band straddles the content's lower edge. A label height of 20 gives a band of 24:
    // content ending at 200 is stretched to 212, the band covers 200 to 224, and the box ends at
    // 224.
    const int band = static_cast<int>(1.2f * collectionLabel->Height());
    const int oldBottom = content->Bottom();
    content->SetHeight(content->Height() + band / 2);
    collectionLabel->SetBounds(content->X() + m, oldBottom, content->Width() - 2 * m, band);
    SetSize(content->Width(), collectionLabel->Bottom() - content->Y());
    // Centred again at each layout, since new texts or buttons change the size. The position of a
    // box that is not a dialog is left to whoever shows it.
    if (dialog) {
        if (Gwen::Controls::Canvas* canvas = GetCanvas())
            SetPos((canvas->Width() - Width()) / 2, (canvas->Height() - Height()) / 2);
    }
}

// RelicButton

RelicButton::RelicButton(MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name)
    : SkinnedButton(parent, name), menuSkin(skin), details(nullptr) {
    // All frames are fetched once, so that a change of state only has to pick one of them.
    normalFrame = TextureAtlas::getTexture("button.relic.normal", "");
    hoverFrame = TextureAtlas::getTexture("button.relic.hover", "");
    downFrame = TextureAtlas::getTexture("button.relic.down", "");
    emptyNormalFrame = TextureAtlas::getTexture("button.relic.empty.normal", "");
    emptyHoverFrame = TextureAtlas::getTexture("button.relic.empty.hover", "");
    emptyDownFrame = TextureAtlas::getTexture("button.relic.empty.down", "");
    disabledFrame = TextureAtlas::getTexture("button.relic.disable", "");
    picture = new TexturedRect(this, "");
    picture->SetMouseInputEnabled(false);
    picture->minFilter = eng::MinificationFilter::BilinearNoMipMaps;
    picture->magFilter = eng::MagnificationFilter::Bilinear;
    // Hidden until setRelic provides a relic; until then the button is an empty slot.
    picture->Hide();
    frameImage = new Gwen::Controls::ImagePanel(this, "");
    frameImage->SetMouseInputEnabled(false);
    selectionOverlay = new Gwen::Controls::ImagePanel(this, "");
    selectionOverlay->SetMouseInputEnabled(false);
    UIResources::setImageFromSubTex(selectionOverlay, TextureAtlas::getTexture("button.relic.selected", ""), false,
                                    false);
    selectionOverlay->Hide();
    slotLabel = new Gwen::Controls::Label(this, "SlotLabel");
    UIResources::applyStyle(slotLabel);
    slotLabel->SetAlignment(CENTRED);
    slotLabel->SetMouseInputEnabled(false);
    slotLabel->SetText("");
    // The frame's own size is a starting value; a sheet's layout gives the button its cell
    // afterwards.
    SetSize(normalFrame->width, normalFrame->height);
    updateLook();
}

// The tooltip link is cut before the box is deleted, and the pointer is cleared so that the next
// unlocked relic gets a new box.
void RelicButton::dropDetails() {
    if (!details) return;
    if (GetToolTip() == details) SetToolTip(static_cast<Gwen::Controls::Base*>(nullptr));
    details->DelayedDelete();
    details = nullptr;
}

// Three cases: an unlocked relic shows its coloured picture with the details as tooltip, a locked
// one shows the picture in grey without a tooltip, and null makes the button an empty slot with an
// empty id.
void RelicButton::setRelic(const eng::Handle<RelicCGO>& newRelic, bool unlocked) {
    relic = newRelic;
    if (relic) {
        relicId = relicIdOf(*relic);
        picture->setTexture(TextureAtlas::getTexture(relicPicture(*relic), ""));
        picture->Show();
        if (unlocked) {
            // The box is made on first need and then refilled, so changing from one unlocked relic
            // to another reuses it.
            if (!details) details = new RelicDetails(menuSkin, this);
            details->setRelic(relic);
            SetToolTip(details);
        } else {
            dropTextToolTip(this, details);
            dropDetails();
            SetToolTip(static_cast<Gwen::Controls::Base*>(nullptr));
        }
    } else {
        // The empty id is what updateLook goes by when it picks the frames of an empty slot.
        relicId.clear();
        picture->Hide();
        dropTextToolTip(this, details);
        dropDetails();
        SetToolTip(static_cast<Gwen::Controls::Base*>(nullptr));
    }
    picture->setSaturation(unlocked ? 1.0f : 0.0f);
    updateLook();
}

void RelicButton::setSlotText(const std::string& text) {
    slotLabel->SetText(text);
    Invalidate();
}

// Picks the frame from the current state; disabled wins over pressed, and pressed over hovered.
// Whatever changes one of these states or the relic has to call this afterwards, as the overrides
// below do.
void RelicButton::updateLook() {
    const bool hasRelic = !relicId.empty();
    const eng::Handle<eng::SubTex>* frame;
    if (IsDisabled())
        frame = hasRelic ? &disabledFrame : &normalFrame;
    else if (IsDepressed())
        frame = hasRelic ? &downFrame : &emptyDownFrame;
    else if (IsHovered())
        frame = hasRelic ? &hoverFrame : &emptyHoverFrame;
    else
        frame = hasRelic ? &normalFrame : &emptyNormalFrame;
    showFrame(frameImage, shownFrame, *frame);
    selectionOverlay->SetHidden(!GetToggleState());
    // Sets the drawing order from back to front: picture, frame over its edges, selection mark,
    // slot text.
    picture->SendToBack();
    frameImage->BringToFront();
    selectionOverlay->BringToFront();
    slotLabel->BringToFront();
}

// The base goes first, because it changes the pressed state that updateLook reads.
void RelicButton::OnMouseClickLeft(int x, int y, bool down) {
    SkinnedButton::OnMouseClickLeft(x, y, down);
    updateLook();
}

void RelicButton::OnTouch(unsigned int touchId, int x, int y, bool down) {
    SkinnedButton::OnTouch(touchId, x, y, down);
    updateLook();
}

void RelicButton::SetDisabled(bool disabled) {
    SkinnedButton::SetDisabled(disabled);
    updateLook();
}

// Selection by a sheet arrives here, and updateLook shows or hides the overlay to match.
void RelicButton::SetToggleState(bool on) {
    SkinnedButton::SetToggleState(on);
    updateLook();
}

void RelicButton::setWidthKeepAspect(int width) { SetSize(width, width); }

void RelicButton::setHeightKeepAspect(int height) { SetSize(height, height); }

// The frame depends on IsHovered, so it is picked anew along with the base's reaction.
void RelicButton::playHoverSound(Gwen::Controls::Base* control) {
    SkinnedButton::playHoverSound(control);
    updateLook();
}

void RelicButton::onHoverLeave(Gwen::Controls::Base* control) {
    SkinnedButton::playHoverSound(control);
    updateLook();
}

// The frame and the selection mark fill the button. The picture is inset by 4 scaled units on each
// side, so the frame covers its border: a button of 60 leaves 52 at scale 1. The slot text sits 3
// units right of and below the centre.
void RelicButton::Layout(Gwen::Skin::Base* skin) {
    SkinnedButton::Layout(skin);
    const Gwen::Rect& r = GetRenderBounds();
    const float s = GetScale();
    frameImage->SetBounds(r);
    selectionOverlay->SetBounds(r);
    slotLabel->SizeToContents();
    const int shift = relicScaled(3, s);
    slotLabel->SetPos(r.x + (r.w - slotLabel->Width()) / 2 + shift, r.y + (r.h - slotLabel->Height()) / 2 + shift);
    const int inset = relicScaled(4, s);
    picture->SetBounds(r.x + inset, r.y + inset, r.w - 2 * inset, r.h - 2 * inset);
}

// RelicIcon

RelicIcon::RelicIcon(MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name)
    : Gwen::Controls::Base(parent, name), menuSkin(skin), unlocked(false), details(nullptr) {
    frameRegion = TextureAtlas::getTexture("button.relic.normal", "");
    picture = new TexturedRect(this, "");
    picture->SetMouseInputEnabled(false);
    picture->minFilter = eng::MinificationFilter::BilinearNoMipMaps;
    picture->magFilter = eng::MagnificationFilter::Bilinear;
    frameImage = new Gwen::Controls::ImagePanel(this, "");
    frameImage->SetMouseInputEnabled(false);
    SetSize(frameRegion->width, frameRegion->height);
}

// An icon that has been unlocked stays so with a new relic; only the relic and the text for the
// locked look are replaced.
void RelicIcon::setRelic(const eng::Handle<RelicCGO>& newRelic, const std::string& text) {
    relic = newRelic;
    lockedText = text;
    refresh();
}

// Goes one way: nothing in this class sets the icon back to locked.
void RelicIcon::setUnlocked() {
    unlocked = true;
    refresh();
}

// Removes either kind of tooltip. A text label is dropped first, told apart from the details by
// pointer; a details box is then unlinked before it is deleted.
void RelicIcon::dropToolTip() {
    dropTextToolTip(this, details);
    if (details) {
        SetToolTip(static_cast<Gwen::Controls::Base*>(nullptr));
        details->DelayedDelete();
        details = nullptr;
    }
}

// Brings picture, tooltip and colour in line with the relic and the unlocked flag. Real content
// needs both, so a filler cell without a relic keeps the "unknown" picture even if it were
// unlocked.
void RelicIcon::refresh() {
    std::string region;
    if (relic && unlocked) {
        region = relicPicture(*relic);
        // A text tooltip of the locked look goes; the details replace it.
        dropTextToolTip(this, details);
        if (!details) details = new RelicDetails(menuSkin, this);
        details->setRelic(relic);
        SetToolTip(details);
    } else {
        region = "unknown";
        dropToolTip();
        SetToolTip(static_cast<Gwen::Controls::Base*>(nullptr));
        // Setting a text makes the control create a label of its own, which the next refresh
        // removes through dropTextToolTip. With an empty text there is no tooltip at all.
        if (!lockedText.empty()) SetToolTip(lockedText);
    }
    picture->setTexture(TextureAtlas::getTexture(region, ""));
    picture->Show();
    UIResources::setImageFromSubTex(frameImage, frameRegion, false, false);
    picture->SendToBack();
    picture->setSaturation(unlocked ? 1.0f : 0.0f);
    frameImage->BringToFront();
}

void RelicIcon::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Base::Layout(skin);
    const Gwen::Rect& r = GetRenderBounds();
    frameImage->SetBounds(r);
    const int inset = relicScaled(4, GetScale());
    picture->SetBounds(r.x + inset, r.y + inset, r.w - 2 * inset, r.h - 2 * inset);
}

// Reacts to the release, not to the first contact, and stays silent for a locked or empty icon, so
// an id goes out only for a relic that is on show.
void RelicIcon::OnTouch(unsigned int, int, int, bool down) {
    if (down || !relic || !unlocked) return;
    Gwen::Event::Information information;
    information.String = relicIdOf(*relic);
    information.Integer = 0;
    onSelect.CallWithInfo(this, information);
}

// BonusDetails

BonusDetails::Content::Content(MenuSkin* skin, Gwen::Controls::Base* parent)
    : Gwen::Controls::Base(parent, ""), menuSkin(skin) {
    // Touches pass through the content to the box, whose OnTouch reports the relic.
    SetMouseInputEnabled(false);
}

void BonusDetails::Content::RenderUnder(Gwen::Skin::Base*) {
    menuSkin->drawFrame(GetRenderBounds(), FramePopupYellow, MenuSkin::white());
}

BonusDetails::CollectionNameLabel::CollectionNameLabel(MenuSkin* skin, Gwen::Controls::Base* parent)
    : Gwen::Controls::Label(parent, "CollectionNameLabel"), menuSkin(skin) {}

void BonusDetails::CollectionNameLabel::RenderUnder(Gwen::Skin::Base*) {
    menuSkin->drawFrame(GetRenderBounds(), FrameCollectionYellow, MenuSkin::white());
}

BonusDetails::BonusDetails(MenuSkin* skin, bool withoutDescriptions, Gwen::Controls::Base* parent)
    : Gwen::Controls::Rectangle(parent, "BonusDetails"), menuSkin(skin), unlocked(false) {
    // The rectangle is fully transparent; what is visible comes from the content and the
    // collection band.
    SetColor(Gwen::Color(255, 255, 255, 0));
    SetShouldDrawBackground(false);
    content = new Content(skin, this);
    icon = new FramedRelicIcon(content);
    icon->setFrameKind(2);
    icon->SetMouseInputEnabled(false);
    nameLabel = styledLabel(content, "NameLabel", "BonusDetails.NameLabel", false);
    descriptionLabel = styledLabel(content, "DescriptionLabel", "BonusDetails.DescriptionLabel", true);
    technicalNameLabel = styledLabel(content, "TechnicalNameLabel", "BonusDetails.TechnicalNameLabel", false);
    technicalDescriptionLabel =
        styledLabel(content, "TechnicalDescriptionLabel", "BonusDetails.TechnicalDescriptionLabel", true);
    // Hiding is enough to leave the descriptions out, since the layout and the size calculation
    // skip labels that are not visible.
    if (withoutDescriptions) {
        descriptionLabel->Hide();
        technicalDescriptionLabel->Hide();
    }
    collectionLabel = new CollectionNameLabel(skin, this);
    UIResources::applyStyle(collectionLabel, "BonusDetails.CollectionNameLabel");
    collectionLabel->SetAlignment(CENTRED);
    collectionLabel->SetMouseInputEnabled(false);
    // Fills in the placeholder texts, so that the box is complete before it has a relic.
    refresh();
}

void BonusDetails::setRelic(const eng::Handle<RelicCGO>& newRelic) {
    relic = newRelic;
    // A new bonus starts unearned, so that nothing of an earlier update survives.
    unlocked = false;
    refresh();
}

void BonusDetails::setUnlocked() {
    unlocked = true;
    icon->getIconLayer()->setSaturation(1.0f);
}

// The relic's texts need both a relic and the unlocked flag; otherwise the box names no relic and
// tells how to unlock it. The collection name is then empty, which makes Layout hide the band.
void BonusDetails::refresh() {
    if (relic && unlocked) {
        icon->setIcon(relicPicture(*relic), "relic.tbd");
        nameLabel->SetText(relic->name);
        descriptionLabel->SetText(relic->description);
        technicalNameLabel->SetText(toUpper(relic->technicalName));
        technicalDescriptionLabel->SetText(relic->technicalDescription);
        collectionLabel->SetText(toUpper(relic->collectionName));
    } else {
        icon->setIcon("unknown", "relic.tbd");
        nameLabel->SetText(UNKNOWN_RELIC);
        descriptionLabel->SetText(UNLOCK_HINT);
        technicalNameLabel->SetText("");
        technicalDescriptionLabel->SetText("");
        collectionLabel->SetText("");
    }
    icon->getIconLayer()->setSaturation(unlocked ? 1.0f : 0.0f);
    Invalidate();
}

// Places everything inside the content for the width the box has now, stacking downwards with
// bottom as the running lower edge. Layout adds the collection band afterwards.
void BonusDetails::layoutContent() {
    const float s = GetScale();
    const int m = relicScaled(10, s);
    const int g = relicScaled(7, s);
    const int textWidth = Width() - 2 * m;

    nameLabel->SetWrap(false);
    nameLabel->SizeToContents();
    const int nameHeight = nameLabel->Height();
    technicalNameLabel->SizeToContents();
    // Measured on an unwrapped name but with room for two lines of it. A name of 20, a technical
    // name of 16 and a gap of 7 give a side of 40 + 16 + 7 = 63.
    const int side = 2 * nameHeight + technicalNameLabel->Height() + g;
    icon->SetBounds(m, m, side, side);
    // What is left beside the icon: at a width of 300 and a side of 63 that is 300 - 20 - 63 - 7 =
    // 210. The label needs this width before it is wrapped and sized.
    nameLabel->SetWidth(Width() - 2 * m - side - g);
    nameLabel->SetWrap(true);
    nameLabel->SizeToContents();
    nameLabel->SetPos(icon->Right() + g, m);
    technicalNameLabel->SetPos(icon->Right() + g, nameLabel->Bottom() + g);
    int bottom = icon->Bottom();
    // A hidden or empty technical description takes no room, not even the gap; otherwise two lines
    // are reserved for it.
    if (technicalDescriptionLabel->IsVisible() && !technicalDescriptionLabel->GetText().empty()) {
        technicalDescriptionLabel->SetWrap(false);
        technicalDescriptionLabel->SizeToContents();
        const int line = technicalDescriptionLabel->Height();
        technicalDescriptionLabel->SetWrap(true);
        technicalDescriptionLabel->SetBounds(m, bottom + g, textWidth, 2 * line);
        bottom = technicalDescriptionLabel->Bottom();
    }
    if (descriptionLabel->IsVisible()) {
        descriptionLabel->SetWidth(textWidth);
        descriptionLabel->SizeToContents();
        descriptionLabel->SetPos(m, bottom + g);
        bottom = descriptionLabel->Bottom();
    }
    content->SetSize(textWidth + 2 * m, bottom + m);
}

void BonusDetails::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Rectangle::Layout(skin);
    const int m = relicScaled(10, GetScale());
    collectionLabel->SizeToContents();
    const int band = static_cast<int>(1.2f * collectionLabel->Height());
    // Has to run before the content's lower edge is read, since the band is placed against it.
    layoutContent();
    const int oldBottom = content->Bottom();
    content->SetHeight(content->Height() + band / 2);
    if (!collectionLabel->GetText().empty()) {
        // Shown explicitly, because an earlier layout with an empty name may have hidden it. The
        // box's own height is not set here; getSizeForWidth tells the owner how much it needs.
        collectionLabel->Show();
        collectionLabel->SetBounds(content->X() + m, oldBottom, content->Width() - 2 * m, band);
    } else {
        collectionLabel->Hide();
    }
}

// Calculates the height without placing anything, though it does resize labels until the next
// layout. With a name of 20, a technical name of 16, a technical line of 14, a description of 42
// and a collection label of 20 the sum at scale 1 is 63 + 38 + 52 + 44 = 197.
Gwen::Point BonusDetails::getSizeForWidth(int width) {
    const float s = GetScale();
    const int m = relicScaled(10, s);
    const int g = relicScaled(7, s);
    nameLabel->SetWrap(false);
    nameLabel->SizeToContents();
    const int nameHeight = nameLabel->Height();
    // The layout wraps the name again.
    nameLabel->SetWrap(true);
    technicalNameLabel->SizeToContents();
    int height = 2 * nameHeight + technicalNameLabel->Height() + g;
    if (technicalDescriptionLabel->IsVisible() && !technicalDescriptionLabel->GetText().empty()) {
        technicalDescriptionLabel->SetWrap(false);
        technicalDescriptionLabel->SizeToContents();
        height += m + 2 * technicalDescriptionLabel->Height();
        technicalDescriptionLabel->SetWrap(true);
    }
    if (descriptionLabel->IsVisible()) {
        descriptionLabel->SetWidth(width - 2 * g);
        descriptionLabel->SizeToContents();
        height += descriptionLabel->Height() + m;
    }
    collectionLabel->SizeToContents();
    height += static_cast<int>(1.2f * collectionLabel->Height()) + 2 * m;
    return Gwen::Point(width, height);
}

void BonusDetails::OnTouch(unsigned int, int, int, bool down) {
    // As with the icons, the release counts, and a bonus that is locked or not set reports
    // nothing.
    if (down || !relic || !unlocked) return;
    Gwen::Event::Information information;
    information.String = relicIdOf(*relic);
    information.Integer = 0;
    onSelect.CallWithInfo(this, information);
}

// IconRelicSheet

IconRelicSheet::IconRelicSheet(MenuSkin* skin, const eng::Handle<ResourceManager>& resources,
                               Gwen::Controls::Base* parent, int minimumRows, int columns, const std::string& name)
    : Gwen::Controls::Base(parent, name),
      menuSkin(skin),
      resources(resources),
      minimumRows(minimumRows),
      columns(columns < 1 ? 1 : columns) {}

// Returns null after logging, so callers have to test the result before they read its name.
eng::Handle<RelicCGO> IconRelicSheet::findRelic(const std::string& id) {
    eng::Handle<RelicCGO> relic = resources->getCGO<RelicCGO>(id);
    if (!relic) ENG_LOG_WARN(relicSheetLogger, NO_RELIC, id);
    return relic;
}

// The icon takes the scale the sheet has at this moment. Filler cells are made without the relay,
// so they have no path to the sheet's own event.
RelicIcon* IconRelicSheet::makeIcon(const eng::Handle<RelicCGO>& relic, const std::string& lockedText, bool relay) {
    RelicIcon* icon = new RelicIcon(menuSkin, this);
    icon->SetScale(GetScale());
    icon->setRelic(relic, lockedText);
    if (relay) icon->onSelect.AddInfoNoData(this, &IconRelicSheet::OnIconSelect);
    return icon;
}

// Passes the icon's event on with the sheet as sender, so an owner subscribes once and not per
// icon.
void IconRelicSheet::OnIconSelect(const Gwen::Event::Information& information) {
    onSelect.CallWithInfo(this, information);
}

// Replaces the whole content, fillers included. The new icons start locked; setUnlocked is to be
// called for the earned ones afterwards.
void IconRelicSheet::setRelics(const std::vector<std::string>& ids, const std::string& lockedText) {
    for (Entry& entry : entries) delete entry.icon;
    entries.clear();
    names.clear();
    Invalidate();
    for (const std::string& id : ids) {
        const eng::Handle<RelicCGO> relic = findRelic(id);
        if (!relic) continue;
        entries.push_back(Entry{id, relic->name, makeIcon(relic, lockedText, true)});
        names[id] = relic->name;
    }
    sortByName(entries);
    // Fillers come after the sort and therefore stand at the end. With 4 columns, 2 minimum rows
    // and 5 relics, 3 are added. They are not entered in the index, so removeRelic cannot reach
    // them by id.
    while (static_cast<int>(entries.size()) < columns * minimumRows)
        entries.push_back(Entry{UNKNOWN_RELIC, UNKNOWN_RELIC, makeIcon(eng::Handle<RelicCGO>(), lockedText, false)});
}

// Compares ids directly and stops at the first match; an id that is not in the sheet is ignored
// without a warning.
void IconRelicSheet::setUnlocked(const std::string& id) {
    for (Entry& entry : entries) {
        if (entry.id != id) continue;
        entry.icon->setUnlocked();
        return;
    }
}

// The icon goes straight to its sorted place, so no new sort is needed. It starts locked and
// without a tooltip text.
void IconRelicSheet::addRelic(const std::string& id) {
    const eng::Handle<RelicCGO> relic = findRelic(id);
    if (!relic) return;
    entries.insert(sortedPlace(entries, relic->name), Entry{id, relic->name, makeIcon(relic, "", true)});
    names[id] = relic->name;
    Invalidate();
}

// The index gives the display name under which the entry is then sought. It is erased last,
// because the search still reads the name from it.
void IconRelicSheet::removeRelic(const std::string& id) {
    const std::map<std::string, std::string>::iterator known = names.find(id);
    if (known == names.end()) {
        ENG_LOG_WARN(relicSheetLogger, NO_RELIC, id);
        return;
    }
    const std::vector<Entry>::iterator entry = entryNamed(entries, known->second);
    if (entry != entries.end()) {
        delete entry->icon;
        entries.erase(entry);
    }
    names.erase(known);
    Invalidate();
}

// Fills the rows from left to right. With a padded width of 430, 4 columns and a gap of 10 a cell
// is (430 - 30) / 4 = 100 wide, and entry 5 lands in row 1, column 1, both counted from 0.
void IconRelicSheet::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Base::Layout(skin);
    const Gwen::Rect area = UIResources::getPaddedBounds(this);
    const Gwen::Padding padding = UIResources::getScaledPadding(this);
    const int gap = relicScaled(10, GetScale());
    const int w = (area.w - (columns - 1) * gap) / columns;
    const int h = relicCellHeightForWidth(w);
    // Stays 0 without entries, so an empty sheet is still one row high, as getSizeForWidth also
    // reports.
    int lastRow = 0;
    for (size_t k = 0; k < entries.size(); ++k) {
        const int column = static_cast<int>(k) % columns;
        const int row = static_cast<int>(k) / columns;
        entries[k].icon->SetBounds(area.x + (w + gap) * column, area.y + (h + gap) * row, w, h);
        lastRow = row;
    }
    const int rows = lastRow + 1;
    const int height = rows * h + (rows - 1) * gap + padding.top + padding.bottom;
    // Only a real change is passed on; telling the parent each time would start a new layout from
    // within every layout.
    if (Height() != height) {
        SetHeight(height);
        InvalidateParent();
    }
}

// Repeats the arithmetic of Layout without placing anything, so the two must be changed together.
// The row count is rounded up: 5 icons in 4 columns give (5 + 3) / 4 = 2.
Gwen::Point IconRelicSheet::getSizeForWidth(int width) {
    const Gwen::Padding padding = UIResources::getScaledPadding(this);
    const int gap = relicScaled(10, GetScale());
    const int w = (width - padding.left - padding.right - (columns - 1) * gap) / columns;
    const int h = relicCellHeightForWidth(w);
    const int count = static_cast<int>(entries.size());
    const int rows = std::max(1, (count + columns - 1) / columns);
    return Gwen::Point(width, rows * h + (rows - 1) * gap + padding.top + padding.bottom);
}

// Works the other way round: minimumRows, but at least one, fixes the cell height, and the width
// follows from the number of entries. A height of 210 without padding and 2 rows gives cells 100
// high, and 7 entries then need 4 columns.
Gwen::Point IconRelicSheet::getSizeForHeight(int height) {
    const Gwen::Padding padding = UIResources::getScaledPadding(this);
    const int gap = relicScaled(10, GetScale());
    const int rowsWanted = std::max(1, minimumRows);
    const int h = (height - padding.top - padding.bottom - (rowsWanted - 1) * gap) / rowsWanted;
    const int w = relicCellWidthForHeight(h);
    const int count = static_cast<int>(entries.size());
    const int used = std::max(1, (count + rowsWanted - 1) / rowsWanted);
    return Gwen::Point(used * w + (used - 1) * gap + padding.left + padding.right, height);
}

// ButtonRelicSheet

ButtonRelicSheet::ButtonRelicSheet(MenuSkin* skin, const eng::Handle<ResourceManager>& resources,
                                   Gwen::Controls::Base* parent, int rowLimit, const std::string& name)
    : Gwen::Controls::Base(parent, name), menuSkin(skin), resources(resources), selected(nullptr), rowLimit(rowLimit) {}

eng::Handle<RelicCGO> ButtonRelicSheet::findRelic(const std::string& id) {
    eng::Handle<RelicCGO> relic = resources->getCGO<RelicCGO>(id);
    if (!relic) ENG_LOG_WARN(relicSheetLogger, NO_RELIC, id);
    return relic;
}

// The handler is chosen when the button is made, which is why unlocking a relic makes a new button
// instead of changing the old one.
RelicButton* ButtonRelicSheet::makeButton(const eng::Handle<RelicCGO>& relic, bool unlocked) {
    RelicButton* button = new RelicButton(menuSkin, this);
    button->SetScale(GetScale());
    button->setRelic(relic, unlocked);
    if (unlocked)
        button->pressEvent.AddControl(this, &ButtonRelicSheet::OnUnlockedPressed);
    else
        button->pressEvent.AddControl(this, &ButtonRelicSheet::OnLockedPressed);
    return button;
}

// Unlocked relics are sorted by name, while locked ones keep the order in which they were given. A
// previous selection is dropped by clear, with its event.
void ButtonRelicSheet::setRelics(const std::vector<std::string>& unlockedIds, const std::vector<std::string>& lockedIds) {
    clear();
    for (const std::string& id : unlockedIds) {
        const eng::Handle<RelicCGO> relic = findRelic(id);
        if (!relic) continue;
        unlockedEntries.push_back(Entry{id, relic->name, makeButton(relic, true)});
        names[id] = relic->name;
    }
    for (const std::string& id : lockedIds) {
        const eng::Handle<RelicCGO> relic = findRelic(id);
        if (!relic) continue;
        lockedEntries.push_back(Entry{id, relic->name, makeButton(relic, false)});
        names[id] = relic->name;
    }
    sortByName(unlockedEntries);
}

void ButtonRelicSheet::deleteButton(RelicButton* button) {
    // Must come before the delete, because select still switches off the toggle state of the old
    // button.
    if (button == selected) select(nullptr);
    delete button;
}

// Adds an unlocked button in its sorted place and takes away the locked one of the same name. A
// relic that was locked is already in the index; otherwise it is entered here.
void ButtonRelicSheet::unlockRelic(const std::string& id) {
    const eng::Handle<RelicCGO> relic = findRelic(id);
    if (!relic) return;
    unlockedEntries.insert(sortedPlace(unlockedEntries, relic->name), Entry{id, relic->name, makeButton(relic, true)});
    const std::vector<Entry>::iterator locked = entryNamed(lockedEntries, relic->name);
    if (locked != lockedEntries.end()) {
        // The pointer is copied because erase ends the iterator. The entry is gone before the
        // button is deleted, so a handler that deselecting calls finds no entry with a dying
        // button.
        RelicButton* button = locked->button;
        lockedEntries.erase(locked);
        deleteButton(button);
    } else {
        names[id] = relic->name;
    }
    Invalidate();
}

// Searches the unlocked list first. inIndex tells an unknown id from one that is indexed but has
// no entry, and some callers warn only about the former. The returned pointer holds only until the
// list changes.
ButtonRelicSheet::Entry* ButtonRelicSheet::findEntry(const std::string& id, bool& inIndex) {
    const std::map<std::string, std::string>::iterator known = names.find(id);
    inIndex = known != names.end();
    if (!inIndex) return nullptr;
    std::vector<Entry>::iterator entry = entryNamed(unlockedEntries, known->second);
    if (entry != unlockedEntries.end()) return &*entry;
    entry = entryNamed(lockedEntries, known->second);
    if (entry != lockedEntries.end()) return &*entry;
    return nullptr;
}

void ButtonRelicSheet::removeRelic(const std::string& id) {
    const std::map<std::string, std::string>::iterator known = names.find(id);
    if (known == names.end()) {
        ENG_LOG_WARN(relicSheetLogger, NO_RELIC, id);
        return;
    }
    for (std::vector<Entry>* list : {&unlockedEntries, &lockedEntries}) {
        const std::vector<Entry>::iterator entry = entryNamed(*list, known->second);
        if (entry == list->end()) continue;
        RelicButton* button = entry->button;
        list->erase(entry);
        deleteButton(button);
        names.erase(known);
        // The loop has to end here: known is no longer valid after the erase, and another round
        // would read the name from it.
        break;
    }
    Invalidate();
}

void ButtonRelicSheet::selectRelic(const std::string& id) {
    // Asking for the selection that already stands changes nothing and sends no event.
    if (id == getSelectedId() && (selected || id.empty())) return;
    if (id.empty()) {
        select(nullptr);
        return;
    }
    bool inIndex = false;
    Entry* entry = findEntry(id, inIndex);
    if (!entry) {
        ENG_LOG_WARN(relicSheetLogger, NO_RELIC, id);
        // An unknown id does not leave the old selection in place but clears it.
        select(nullptr);
        return;
    }
    select(entry->button);
}

std::string ButtonRelicSheet::getSelectedId() const { return selected ? selected->getRelicId() : std::string(); }

// Leaves the selection as it is, even when the disabled button is the selected one.
void ButtonRelicSheet::disableRelic(const std::string& id) {
    bool inIndex = false;
    Entry* entry = findEntry(id, inIndex);
    if (!inIndex) ENG_LOG_WARN(relicSheetLogger, NO_RELIC, id);
    if (entry) entry->button->SetDisabled(true);
}

void ButtonRelicSheet::setRelicSlotText(const std::string& id, const std::string& text) {
    bool inIndex = false;
    Entry* entry = findEntry(id, inIndex);
    if (!inIndex) ENG_LOG_WARN(relicSheetLogger, NO_RELIC, id);
    if (entry) entry->button->setSlotText(text);
}

// Brings the buttons back to their first state but keeps the relics, unlike clear. Deselecting
// comes first and goes through select, so that the owner hears of it.
void ButtonRelicSheet::resetButtons() {
    select(nullptr);
    for (std::vector<Entry>* list : {&unlockedEntries, &lockedEntries}) {
        for (Entry& entry : *list) {
            entry.button->SetToggleState(false);
            entry.button->SetDisabled(false);
            entry.button->setSlotText("");
        }
    }
}

void ButtonRelicSheet::clear() {
    // Runs while the buttons still exist, since it touches the selected one and calls the owner's
    // handler.
    select(nullptr);
    for (std::vector<Entry>* list : {&unlockedEntries, &lockedEntries})
        for (Entry& entry : *list) delete entry.button;
    unlockedEntries.clear();
    lockedEntries.clear();
    names.clear();
    Invalidate();
}

// The one place where the selection changes, which keeps at most one button selected. Going from A
// to B switches A off and B on and sends one event with B's id; deselecting sends an empty String.
// The member is set before the event, so a handler calling getSelectedId gets the new value.
void ButtonRelicSheet::select(RelicButton* button) {
    if (button == selected) return;
    if (selected) selected->SetToggleState(false);
    selected = button;
    if (selected) selected->SetToggleState(true);
    Gwen::Event::Information information;
    information.String = getSelectedId();
    onSelectionChanged.CallWithInfo(this, information);
}

// A second press on the selected button deselects it. The cast holds because makeButton binds this
// handler to RelicButtons alone.
void ButtonRelicSheet::OnUnlockedPressed(Gwen::Controls::Base* control) {
    RelicButton* button = static_cast<RelicButton*>(control);
    select(button == selected ? nullptr : button);
}

// A locked relic does not become the selection; the owner just learns which one was pressed.
void ButtonRelicSheet::OnLockedPressed(Gwen::Controls::Base* control) {
    Gwen::Event::Information information;
    information.String = static_cast<RelicButton*>(control)->getRelicId();
    onLockedRelicPressed.CallWithInfo(this, information);
}

// Places five buttons in a row, with one count running through both lists, so locked buttons
// follow directly after the unlocked ones. A width of 312 and a gap of 3 give cells of (312 - 12)
// / 5 = 60; with 7 unlocked and 4 locked relics the last one starts the third row.
void ButtonRelicSheet::Layout(Gwen::Skin::Base* skin) {
    Gwen::Controls::Base::Layout(skin);
    const Gwen::Rect& r = GetRenderBounds();
    const int gap = relicScaled(3, GetScale());
    const int w = (r.w - 4 * gap) / 5;
    const int h = relicCellHeightForWidth(w);
    int k = 0;
    int lastRow = 0;
    for (std::vector<Entry>* list : {&unlockedEntries, &lockedEntries}) {
        for (Entry& entry : *list) {
            const int column = k % 5;
            lastRow = k / 5;
            entry.button->SetBounds(r.x + (w + gap) * column, r.y + (h + gap) * lastRow, w, h);
            ++k;
        }
    }
    const int rows = lastRow + 1;
    const int height = rows * h + (rows - 1) * gap;
    // The parent is asked to lay out again only when the height really changed, so that the two do
    // not keep triggering each other.
    if (Height() != height) {
        SetHeight(height);
        InvalidateParent();
    }
}

// A maximumRows of 0 or less means no cap. 11 buttons need (11 + 4) / 5 = 3 rows; capped at 2,
// with cells 60 high and a gap of 3, the answer is 123. The cap affects this answer alone: Layout
// still places all rows. An empty sheet counts as one row, as it does there.
Gwen::Point ButtonRelicSheet::getSizeForWidth(int width, int maximumRows) {
    const int gap = relicScaled(3, GetScale());
    const int w = (width - 4 * gap) / 5;
    const int h = relicCellHeightForWidth(w);
    const int count = static_cast<int>(unlockedEntries.size() + lockedEntries.size());
    int rows = (count + 4) / 5;
    if (maximumRows > 0) rows = std::min(rows, maximumRows);
    return Gwen::Point(width, rows == 0 ? h : rows * h + (rows - 1) * gap);
}

} // namespace GameClient
