// The relic widgets of the hero menus and the relics page, and the sheets that lay many relics
// out as a grid of equal cells:
//
// - RelicDetails: a framed box with a relic's picture, name, descriptions and collection band;
//   the hover tooltip of relic buttons and icons, an embedded box, or a modal dialog with "Ok"
//   and an optional coins button that asks for a purchase;
// - RelicButton: a relic picture inside the relic frame images (empty, hovered, pressed,
//   disabled and selected looks), with a slot text and the details as its tooltip;
// - RelicIcon: one cell of an icon sheet, in colour when unlocked, grey and with a text tooltip
//   when locked; a touch on an unlocked icon reports the relic;
// - BonusDetails: the yellow box of a collection's bonus relic, with its locked look and a size
//   that its owner computes from a width;
// - IconRelicSheet: the relics of one collection as icons in fixed columns, filled up to a
//   minimum number of rows with "Unknown Relic" placeholders;
// - ButtonRelicSheet: the relic picker, five buttons a row, the unlocked relics first (sorted by
//   name) then the locked ones; one relic is selected at a time.
//
// Relics are definitions of the resource manager (RelicCGO) looked up by id; an id without one
// is logged as a Warn and left out. Pictures are atlas sprites: "relic." and the relic's icon
// name, "unknown" for a locked one. Main thread only.
#ifndef GAMECLIENT_PANELS_RELICSHEET_H
#define GAMECLIENT_PANELS_RELICSHEET_H

#include "panels/MenuInterface.h"

#include <Gwen/Controls/Base.h>
#include <Gwen/Controls/Label.h>
#include <Gwen/Controls/Rectangle.h>
#include <Gwen/Events.h>

#include <eng/Handle>

#include <GameContract/Session.h>

#include <map>
#include <string>
#include <vector>

namespace Gwen {
namespace Controls {
class ImagePanel;
} // namespace Controls
namespace ControlsInternal {
class Modal;
} // namespace ControlsInternal
} // namespace Gwen

namespace eng {
class SubTex;
} // namespace eng

namespace GameClient {

class CoinsButton;
class FramedRelicIcon;
class MenuSkin;
class RelicCGO;
class ResourceManager;
class StandardButton;
class TexturedRect;

// The cell shape of every sheet: "button.relic.normal"'s aspect, looked up at each use.
int relicCellHeightForWidth(int width);
int relicCellWidthForHeight(int height);

class RelicDetails : public Gwen::Controls::Base {
public:
    // Draws the green popup frame over its bounds; holds every child but the collection band and
    // the coins button.
    class Content : public Gwen::Controls::Base {
    public:
        Content(MenuSkin* skin, Gwen::Controls::Base* parent);
        void RenderUnder(Gwen::Skin::Base* skin) override;

    private:
        MenuSkin* menuSkin;
    };
    // The collection name on the green collection band, straddling the content's lower edge.
    class CollectionNameLabel : public Gwen::Controls::Label {
    public:
        CollectionNameLabel(MenuSkin* skin, Gwen::Controls::Base* parent);
        void RenderUnder(Gwen::Skin::Base* skin) override;

    private:
        MenuSkin* menuSkin;
    };

    RelicDetails(MenuSkin* skin, Gwen::Controls::Base* parent);
    ~RelicDetails() override;

    // The relic's texts and picture ("relic.<icon>", else "relic.tbd"); the technical and the
    // collection name in upper case. The relic must be set (eng::NullHandleException otherwise).
    void setRelic(const eng::Handle<RelicCGO>& relic);
    // With remove, the coins button goes (delayed). Otherwise a coins button shows the price (0
    // without purchase information); one that already shows it stays, another is replaced.
    void setPurchase(const GameContract::PurchaseInfoPtr& info, bool remove);
    // Makes the box a dialog: modal while shown, an "Ok" button that hides it.
    void addOkButton();
    // Every hide fires onClosed (and leaves the modal cover); a dialog that shows moves into a
    // modal cover, takes the focus and comes to the front.
    void SetHidden(bool hidden) override;
    void Layout(Gwen::Skin::Base* skin) override;

    const eng::Handle<RelicCGO>& getRelic() const { return relic; }
    const GameContract::PurchaseInfoPtr& getPurchaseInfo() const { return purchaseInfo; }
    bool isDialog() const { return dialog; }
    Gwen::ControlsInternal::Modal* getModal() const { return modal; }
    Content* getContent() const { return content; }
    FramedRelicIcon* getIcon() const { return icon; }
    Gwen::Controls::Label* getNameLabel() const { return nameLabel; }
    Gwen::Controls::Label* getDescriptionLabel() const { return descriptionLabel; }
    Gwen::Controls::Label* getTechnicalNameLabel() const { return technicalNameLabel; }
    Gwen::Controls::Label* getTechnicalDescriptionLabel() const { return technicalDescriptionLabel; }
    CollectionNameLabel* getCollectionLabel() const { return collectionLabel; }
    CoinsButton* getCoinsButton() const { return coinsButton; }
    StandardButton* getOkButton() const { return okButton; }

    // With the details box as the control.
    Gwen::Event::HandlerList onPurchase;
    Gwen::Event::HandlerList onClosed;

private:
    void OnCoinsPressed();
    void OnOkPressed();
    void showModal();
    void hideModal();

    MenuSkin* menuSkin;
    eng::Handle<RelicCGO> relic;
    GameContract::PurchaseInfoPtr purchaseInfo;
    Gwen::ControlsInternal::Modal* modal;
    bool dialog;
    Content* content;
    FramedRelicIcon* icon;
    Gwen::Controls::Label* nameLabel;
    Gwen::Controls::Label* descriptionLabel;
    Gwen::Controls::Label* technicalNameLabel;
    Gwen::Controls::Label* technicalDescriptionLabel;
    CollectionNameLabel* collectionLabel;
    CoinsButton* coinsButton;
    StandardButton* okButton;
};

class RelicButton : public SkinnedButton {
public:
    // Square at the size of "button.relic.normal"; shows the empty look.
    RelicButton(MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name = "");

    // With a relic: its picture, full colour and the details tooltip when unlocked, grey without
    // a tooltip otherwise. Without one: no picture, no tooltip, the empty frames.
    virtual void setRelic(const eng::Handle<RelicCGO>& relic, bool unlocked);
    void setSlotText(const std::string& text);

    void OnMouseClickLeft(int x, int y, bool down) override;
    void OnTouch(unsigned int touchId, int x, int y, bool down) override;
    void SetDisabled(bool disabled) override;
    void SetToggleState(bool on) override;
    void setWidthKeepAspect(int width) override;
    void setHeightKeepAspect(int height) override;
    void playHoverSound(Gwen::Controls::Base* control) override;
    void onHoverLeave(Gwen::Controls::Base* control) override;
    void Layout(Gwen::Skin::Base* skin) override;
    // Chooses the frame image of the state and stacks the children.
    void updateLook();

    const eng::Handle<RelicCGO>& getRelic() const { return relic; }
    const std::string& getRelicId() const { return relicId; }
    RelicDetails* getDetails() const { return details; }
    TexturedRect* getPicture() const { return picture; }
    Gwen::Controls::ImagePanel* getFrameImage() const { return frameImage; }
    Gwen::Controls::ImagePanel* getSelectionOverlay() const { return selectionOverlay; }
    Gwen::Controls::Label* getSlotLabel() const { return slotLabel; }
    const eng::Handle<eng::SubTex>& getShownFrame() const { return shownFrame; }

private:
    void dropDetails();

    MenuSkin* menuSkin;
    eng::Handle<RelicCGO> relic;
    std::string relicId;
    RelicDetails* details;
    TexturedRect* picture;
    Gwen::Controls::ImagePanel* frameImage;
    Gwen::Controls::ImagePanel* selectionOverlay;
    Gwen::Controls::Label* slotLabel;
    eng::Handle<eng::SubTex> normalFrame;
    eng::Handle<eng::SubTex> hoverFrame;
    eng::Handle<eng::SubTex> downFrame;
    eng::Handle<eng::SubTex> emptyNormalFrame;
    eng::Handle<eng::SubTex> emptyHoverFrame;
    eng::Handle<eng::SubTex> emptyDownFrame;
    eng::Handle<eng::SubTex> disabledFrame;
    eng::Handle<eng::SubTex> shownFrame;
};

class RelicIcon : public Gwen::Controls::Base {
public:
    // At the pixel size of "button.relic.normal"; no relic, locked.
    RelicIcon(MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name = "");

    // The relic (may be empty: the locked look) and the tooltip text shown while it is locked.
    void setRelic(const eng::Handle<RelicCGO>& relic, const std::string& lockedText);
    void setUnlocked();
    void refresh();

    // A release on an unlocked icon with a relic fires onSelect with the relic's id (Integer 0).
    void OnTouch(unsigned int touchId, int x, int y, bool down) override;
    void Layout(Gwen::Skin::Base* skin) override;

    const eng::Handle<RelicCGO>& getRelic() const { return relic; }
    bool isUnlocked() const { return unlocked; }
    const std::string& getLockedText() const { return lockedText; }
    RelicDetails* getDetails() const { return details; }
    TexturedRect* getPicture() const { return picture; }
    Gwen::Controls::ImagePanel* getFrameImage() const { return frameImage; }

    Gwen::Event::HandlerList onSelect;

private:
    void dropToolTip();

    MenuSkin* menuSkin;
    eng::Handle<eng::SubTex> frameRegion;
    eng::Handle<RelicCGO> relic;
    bool unlocked;
    std::string lockedText;
    RelicDetails* details;
    TexturedRect* picture;
    Gwen::Controls::ImagePanel* frameImage;
};

class BonusDetails : public Gwen::Controls::Rectangle {
public:
    // The yellow popup frame over its bounds.
    class Content : public Gwen::Controls::Base {
    public:
        Content(MenuSkin* skin, Gwen::Controls::Base* parent);
        void RenderUnder(Gwen::Skin::Base* skin) override;

    private:
        MenuSkin* menuSkin;
    };
    // The collection name on the yellow collection band.
    class CollectionNameLabel : public Gwen::Controls::Label {
    public:
        CollectionNameLabel(MenuSkin* skin, Gwen::Controls::Base* parent);
        void RenderUnder(Gwen::Skin::Base* skin) override;

    private:
        MenuSkin* menuSkin;
    };

    // Without descriptions, both description labels stay hidden. Shows the "Unknown Relic" look.
    BonusDetails(MenuSkin* skin, bool withoutDescriptions, Gwen::Controls::Base* parent);

    // Keeps the relic (an empty handle clears the box), clears the earned mark and refreshes.
    void setRelic(const eng::Handle<RelicCGO>& relic);
    // Marks the bonus earned: full colour; the owner refreshes afterwards.
    void setUnlocked();
    void refresh();
    // The size the box needs at that width.
    Gwen::Point getSizeForWidth(int width);

    void OnTouch(unsigned int touchId, int x, int y, bool down) override;
    void Layout(Gwen::Skin::Base* skin) override;

    const eng::Handle<RelicCGO>& getRelic() const { return relic; }
    bool isUnlocked() const { return unlocked; }
    Content* getContent() const { return content; }
    FramedRelicIcon* getIcon() const { return icon; }
    Gwen::Controls::Label* getNameLabel() const { return nameLabel; }
    Gwen::Controls::Label* getDescriptionLabel() const { return descriptionLabel; }
    Gwen::Controls::Label* getTechnicalNameLabel() const { return technicalNameLabel; }
    Gwen::Controls::Label* getTechnicalDescriptionLabel() const { return technicalDescriptionLabel; }
    CollectionNameLabel* getCollectionLabel() const { return collectionLabel; }

    Gwen::Event::HandlerList onSelect;

private:
    void layoutContent();

    MenuSkin* menuSkin;
    eng::Handle<RelicCGO> relic;
    bool unlocked;
    Content* content;
    FramedRelicIcon* icon;
    Gwen::Controls::Label* nameLabel;
    Gwen::Controls::Label* descriptionLabel;
    Gwen::Controls::Label* technicalNameLabel;
    Gwen::Controls::Label* technicalDescriptionLabel;
    CollectionNameLabel* collectionLabel;
};

class IconRelicSheet : public Gwen::Controls::Base {
public:
    struct Entry {
        std::string id;
        std::string name;
        RelicIcon* icon;
    };

    IconRelicSheet(MenuSkin* skin, const eng::Handle<ResourceManager>& resources, Gwen::Controls::Base* parent,
                   int minimumRows, int columns, const std::string& name = "");

    // Rebuilds the icons: one locked icon per known id carrying the locked text, sorted by name,
    // then placeholders up to columns × minimum rows.
    void setRelics(const std::vector<std::string>& ids, const std::string& lockedText);
    // The first entry of the id turns to colour; nothing without one.
    void setUnlocked(const std::string& id);
    // A new icon of the relic, without locked text, at its sorted place (placeholders stay).
    virtual void addRelic(const std::string& id);
    virtual void removeRelic(const std::string& id);
    Gwen::Point getSizeForWidth(int width);
    Gwen::Point getSizeForHeight(int height);

    void Layout(Gwen::Skin::Base* skin) override;

    const std::vector<Entry>& getEntries() const { return entries; }
    int getColumns() const { return columns; }
    int getMinimumRows() const { return minimumRows; }

    // Relays the icons' onSelect with their information unchanged, the sheet as the control.
    Gwen::Event::HandlerList onSelect;

private:
    // The relic definition, or empty with the Warn.
    eng::Handle<RelicCGO> findRelic(const std::string& id);
    RelicIcon* makeIcon(const eng::Handle<RelicCGO>& relic, const std::string& lockedText, bool relay);
    void OnIconSelect(const Gwen::Event::Information& information);

    MenuSkin* menuSkin;
    eng::Handle<ResourceManager> resources;
    std::vector<Entry> entries;
    std::map<std::string, std::string> names;
    int minimumRows;
    int columns;
};

class ButtonRelicSheet : public Gwen::Controls::Base {
public:
    struct Entry {
        std::string id;
        std::string name;
        RelicButton* button;
    };

    ButtonRelicSheet(MenuSkin* skin, const eng::Handle<ResourceManager>& resources, Gwen::Controls::Base* parent,
                     int rowLimit, const std::string& name = "");

    // Rebuilds both lists: unlocked relics sorted by name, locked ones in the given order.
    void setRelics(const std::vector<std::string>& unlockedIds, const std::vector<std::string>& lockedIds);
    // Inserts an unlocked entry at its sorted place; a locked entry of the same name goes.
    virtual void unlockRelic(const std::string& id);
    virtual void removeRelic(const std::string& id);
    // Selects the relic's button (locked ones too); an empty id selects nothing.
    void selectRelic(const std::string& id);
    std::string getSelectedId() const;
    void disableRelic(const std::string& id);
    void setRelicSlotText(const std::string& id, const std::string& text);
    // Nothing selected; every button untoggled, enabled and without slot text.
    void resetButtons();
    void clear();
    // Height of the entries' rows at that width, at most maximumRows rows when it is above 0.
    Gwen::Point getSizeForWidth(int width, int maximumRows);

    void Layout(Gwen::Skin::Base* skin) override;

    const std::vector<Entry>& getUnlockedEntries() const { return unlockedEntries; }
    const std::vector<Entry>& getLockedEntries() const { return lockedEntries; }
    RelicButton* getSelectedButton() const { return selected; }
    int getRowLimit() const { return rowLimit; }

    // Information String: the selected relic's id, empty for none.
    Gwen::Event::HandlerList onSelectionChanged;
    // Information String: the pressed locked relic's id.
    Gwen::Event::HandlerList onLockedRelicPressed;

private:
    eng::Handle<RelicCGO> findRelic(const std::string& id);
    RelicButton* makeButton(const eng::Handle<RelicCGO>& relic, bool unlocked);
    // The entry whose name the index gives for the id, unlocked entries first; null without one.
    Entry* findEntry(const std::string& id, bool& inIndex);
    void select(RelicButton* button);
    void deleteButton(RelicButton* button);
    void OnUnlockedPressed(Gwen::Controls::Base* control);
    void OnLockedPressed(Gwen::Controls::Base* control);

    MenuSkin* menuSkin;
    eng::Handle<ResourceManager> resources;
    std::vector<Entry> unlockedEntries;
    std::vector<Entry> lockedEntries;
    std::map<std::string, std::string> names;
    RelicButton* selected;
    int rowLimit;
};

} // namespace GameClient

#endif
