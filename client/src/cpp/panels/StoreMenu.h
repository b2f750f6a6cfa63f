// The store and what sells inside the menus:
//   labels:    StoreLabel (an icon with a number or text beside it) and its coins, XP, lives and
//              consumable kinds;
//   buttons:   CoinsButton (a price, "BUY" without one), SpendLivesButton and PurchaseLivesButton;
//   helpers:   PurchaseHelper and its five kinds, which say whether a purchase is shown, what its
//              question reads and whether it can still be bought;
//   catalogue: StoreCategories, StoreInventory (items paged in grids of 2 × 5), StoreItemsPage,
//              StorePagesIndicator and StoreItem;
//   the store tab itself, StoreMenu, and the two popups the hub opens, PurchaseLivesPopup and
//   PurchaseCoinsPopup with their coin packs (CoinsPanel).
// Main thread only. Sizes are given at scale 1 and multiplied by each control's scale.
#ifndef GAMECLIENT_PANELS_STOREMENU_H
#define GAMECLIENT_PANELS_STOREMENU_H

#include "client/PurchaseCallbacks.h"
#include "panels/MenuInterface.h"
#include "panels/Notification.h"
#include "panels/TouchScrollControl.h"

#include <Gwen/Controls/Base.h>
#include <Gwen/Events.h>

#include <eng/Handle>

#include <GameContract/Session.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Gwen {
namespace Controls {
class Canvas;
class ImagePanel;
class Label;
} // namespace Controls
namespace ControlsInternal {
class Modal;
}
} // namespace Gwen

namespace GameClient {

class Client;
class ConsumableCGO;
class CharacterCGO;
class CoinsCGO;
class DescriptionLabel;
class IconButton;
class MenuPanel;
class MenuSkin;
class PictureButton;
class ResourceManager;

typedef std::vector<GameContract::PurchaseInfoPtr> PurchaseInfoList;

// The wall clock the store's minute and the consumable labels' "now" read, in whole seconds since
// the epoch: the real one unless a test installed another (an empty function restores it).
void setStoreClock(const std::function<int64_t()>& clock);
int64_t storeNowSeconds();

// Labels

// An icon at the left, a main text line and an optional second line ("Details") beside it. Takes
// no mouse or keyboard input.
class StoreLabel : public Gwen::Controls::Base {
public:
    StoreLabel(const std::string& iconId, Gwen::Controls::Base* parent, const std::string& name);

    void setText(const std::string& text);
    void setDetails(const std::string& text);
    // The icon at its region's size and the text beside it.
    virtual void sizeToContents();
    // The height given, the icon scaled to it, the width to fit.
    void fitToHeight(int height);
    // The number grouped by thousands as the main text.
    void setValue(int value);
    int getValue() const { return value; }
    void Layout(Gwen::Skin::Base* skin) override;

    Gwen::Controls::ImagePanel* getImage() const { return image; }
    Gwen::Controls::Label* getLabel() const { return label; }
    Gwen::Controls::Label* getDetails() const { return details; }

protected:
    // The text block: the main line, and the details line under it when shown.
    void sizeText(int& width, int& height);

    Gwen::Controls::ImagePanel* image;
    Gwen::Controls::Label* label;
    Gwen::Controls::Label* details;
    int value;
};

// A coin amount; an amount of 0 or less shows the alternative text when there is one.
class CoinsLabel : public StoreLabel {
public:
    CoinsLabel(Gwen::Controls::Base* parent, const std::string& name);
    void setCoins(int amount);
    int getCoins() const { return value; }

    std::string alternative;
};

class XPLabel : public StoreLabel {
public:
    XPLabel(Gwen::Controls::Base* parent, const std::string& name);
};

class LivesLabel : public StoreLabel {
public:
    LivesLabel(Gwen::Controls::Base* parent, const std::string& name);
};

// A timed booster: its kind word and, under it, the time it has left.
class ConsumableLabel : public StoreLabel {
public:
    // An empty handle throws eng::NullHandleException.
    ConsumableLabel(const eng::Handle<ConsumableCGO>& consumable, Gwen::Controls::Base* parent, const std::string& name);
    // The details line from the expiry and the store clock: "EXPIRED" in red when nothing is
    // left, "< 1M" under a minute, then "<M>M", "<H>H <M>M" or "<D>D <H>H".
    void updateRemainingTime();
    // The main text of a consumable type ("LUCK" for the power-up type); empty for another.
    static std::string kindText(int type);

    std::string consumableId;
    // Whole seconds since the epoch; 0 when none is known.
    int64_t expiry;
};

// Buttons

// A price in coins on the black selected frames; "BUY" while no positive price is set.
class CoinsButton : public SkinnedButton {
public:
    CoinsButton(MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name);
    void sizeToContents();
    void SizeToContents() { sizeToContents(); }
    void setWidthKeepAspect(int width) override;
    void setHeightKeepAspect(int height) override;
    void Layout(Gwen::Skin::Base* skin) override;
    void Render(Gwen::Skin::Base* skin) override;

    MenuSkin* skin;
    // Its owners set the price here.
    CoinsLabel* coinsLabel;
};

// A title with a heart at its left carrying the lives it costs ("-1"); the heart may overhang.
class SpendLivesButton : public SkinnedButton {
public:
    SpendLivesButton(MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name);
    void setText(const std::string& text);
    void setLives(int count);
    int getLives() const { return lives; }
    void sizeToContents();
    void setWidthKeepAspect(int width) override;
    void setHeightKeepAspect(int height) override;
    bool ShouldClip() override { return false; }
    void Layout(Gwen::Skin::Base* skin) override;
    void Render(Gwen::Skin::Base* skin) override;

    Gwen::Controls::ImagePanel* getHeart() const { return heart; }
    Gwen::Controls::Label* getLivesLabel() const { return livesLabel; }
    Gwen::Controls::Label* getTitleLabel() const { return titleLabel; }

private:
    MenuSkin* skin;
    Gwen::Controls::ImagePanel* heart;
    Gwen::Controls::Label* livesLabel;
    Gwen::Controls::Label* titleLabel;
    int lives;
};

// One choice of the lives popup: a heart with "+<lives>" and the price beside it.
class PurchaseLivesButton : public SkinnedButton {
public:
    PurchaseLivesButton(MenuSkin* skin, Gwen::Controls::Base* parent);
    void setLives(int count);
    int getLives() const { return lives; }
    void sizeToContents();
    void setWidthKeepAspect(int width) override;
    void setHeightKeepAspect(int height) override;
    bool ShouldClip() override { return false; }
    void Layout(Gwen::Skin::Base* skin) override;
    void Render(Gwen::Skin::Base* skin) override;

    Gwen::Controls::ImagePanel* getHeart() const { return heart; }
    Gwen::Controls::Label* getLivesLabel() const { return livesLabel; }
    Gwen::Point getHeartBox() const { return Gwen::Point(heartBoxWidth, heartBoxHeight); }

    // The price is set here.
    CoinsLabel* priceLabel;

private:
    MenuSkin* skin;
    Gwen::Controls::ImagePanel* heart;
    Gwen::Controls::Label* livesLabel;
    int heartBoxWidth;
    int heartBoxHeight;
    int lives;
};

// Purchase helpers

// What the menus ask of one purchase: left off the store's pages, the question before buying,
// still for sale. Every answer reads the hub's and the client's current data.
class PurchaseHelper : public virtual EngObject {
public:
    enum Kind { LIVES = 0, CONSUMABLE = 1, CHARACTER = 2, RELIC = 3, RESTORE = 4 };

    PurchaseHelper(int kind, const GameContract::PurchaseInfoPtr& info) : kind(kind), info(info) {}
    virtual bool isHidden(MenuPanel* hub) { return false; }
    virtual std::string getConfirmationText(MenuPanel* hub) = 0;
    virtual bool canPurchase(MenuPanel* hub) = 0;

    const int kind;
    const GameContract::PurchaseInfoPtr info;
};
typedef eng::Handle<PurchaseHelper> PurchaseHelperPtr;

class LivesPurchaseHelper : public PurchaseHelper {
public:
    explicit LivesPurchaseHelper(const GameContract::LivesPurchaseInfoPtr& info) : PurchaseHelper(LIVES, info) {}
    std::string getConfirmationText(MenuPanel* hub) override;
    bool canPurchase(MenuPanel*) override { return true; }
    int getLivesCount() const;
};

class ConsumablePurchaseHelper : public PurchaseHelper {
public:
    explicit ConsumablePurchaseHelper(const GameContract::ConsumablePurchaseInfoPtr& info)
        : PurchaseHelper(CONSUMABLE, info) {}
    std::string getConfirmationText(MenuPanel* hub) override;
    bool canPurchase(MenuPanel*) override { return true; }
};

class CharacterPurchaseHelper : public PurchaseHelper {
public:
    explicit CharacterPurchaseHelper(const GameContract::CharacterPurchaseInfoPtr& info)
        : PurchaseHelper(CHARACTER, info) {}
    std::string getConfirmationText(MenuPanel* hub) override;
    bool canPurchase(MenuPanel* hub) override { return countMissingHeroes(hub) > 0; }
    // The bundle's entries the player does not own (a hero listed twice counts twice).
    int countMissingHeroes(MenuPanel* hub);
};

class RelicPurchaseHelper : public PurchaseHelper {
public:
    explicit RelicPurchaseHelper(const GameContract::RelicPurchaseInfoPtr& info) : PurchaseHelper(RELIC, info) {}
    std::string getConfirmationText(MenuPanel* hub) override;
    bool canPurchase(MenuPanel* hub) override;
};

// Buys back the client's restore level: hidden while there is none.
class RestorePurchaseHelper : public PurchaseHelper {
public:
    explicit RestorePurchaseHelper(const GameContract::RestorePurchaseInfoPtr& info) : PurchaseHelper(RESTORE, info) {}
    std::string getConfirmationText(MenuPanel* hub) override;
    bool canPurchase(MenuPanel* hub) override;
    bool isHidden(MenuPanel* hub) override;
    // "<name>, <sub-name>" of the level's definition, else its "level." id; "" without one.
    std::string getLevelLabel(MenuPanel* hub);
};

// The helper of the information's kind, or an empty handle (null or unknown kind).
PurchaseHelperPtr createPurchaseHelper(const GameContract::PurchaseInfoPtr& info);

// The tutorial step of the store's lives item "purchase.lives.02".
class StoreInventory;

// Coin packs

// One coin pack of the coins popup: its coins above a button with its price; the button reports
// the pack's store id. An empty price text shows "N/A" on a disabled button.
class CoinsPanel : public Gwen::Controls::Base {
public:
    CoinsPanel(const eng::Handle<CoinsCGO>& pack, const std::string& priceText, MenuSkin* skin,
               Gwen::Controls::Base* parent, const std::string& name);
    void sizeToContents();
    void Layout(Gwen::Skin::Base* skin) override;
    void Render(Gwen::Skin::Base* skin) override;
    void OnBuyPressed();

    CoinsLabel* getCoinsLabel() const { return coinsLabel; }
    StandardButton* getPriceButton() const { return priceButton; }
    const std::string& getStoreId() const { return storeId; }

    Gwen::Event::HandlerList onSelected;

private:
    std::string storeId;
    MenuSkin* skin;
    CoinsLabel* coinsLabel;
    StandardButton* priceButton;
};

// Catalogue

namespace StoreCategory {
enum { ALL = 0, FEATURED = 1, LIVES = 2, BOOSTERS = 3, HEROES = 4, RELICS = 5 };
}

// One purchase: its title, picture button, description and details, price, and the purchased
// mark of an owned one. Pressing the picture asks for the purchase.
class StoreItem : public Gwen::Controls::Base {
public:
    // A null information throws eng::NullHandleException.
    StoreItem(const GameContract::PurchaseInfoPtr& info, MenuPanel* hub, Gwen::Controls::Base* parent,
              const std::string& name);
    // Owned: the mark shows, the price hides and the picture is disabled.
    void updateOwned();
    bool isOwned() const;
    bool isFeatured() const { return info->featured > 0; }
    void setItemWidth(int width);
    void sizeToContents();
    bool featuredBefore(const StoreItem& other) const;
    bool categoryBefore(const StoreItem& other) const;
    void Layout(Gwen::Skin::Base* skin) override;
    void Render(Gwen::Skin::Base* skin) override;
    // A touch released on the item presses its picture, when that is enabled.
    void OnTouch(unsigned int touchId, int x, int y, bool down) override;
    void OnBuyPressed();

    const GameContract::PurchaseInfoPtr& getInfo() const { return info; }
    const PurchaseHelperPtr& getHelper() const { return helper; }
    DescriptionLabel* getTitle() const { return title; }
    DescriptionLabel* getDescription() const { return description; }
    DescriptionLabel* getDetails() const { return details; }
    Gwen::Controls::ImagePanel* getPurchasedMark() const { return purchasedMark; }
    CoinsLabel* getPriceLabel() const { return priceLabel; }
    PictureButton* getPictureButton() const { return pictureButton; }
    int getOverhang() const { return overhang; }

    Gwen::Event::HandlerList onPurchaseRequested;

private:
    void wrapTexts(int width);

    GameContract::PurchaseInfoPtr info;
    PurchaseHelperPtr helper;
    MenuPanel* hub;
    MenuSkin* skin;
    DescriptionLabel* title;
    DescriptionLabel* description;
    DescriptionLabel* details;
    Gwen::Controls::ImagePanel* purchasedMark;
    CoinsLabel* priceLabel;
    PictureButton* pictureButton;
    int overhang;
};

// One page of the inventory: its items in a grid of rows × columns, always of the full size.
class StoreItemsPage : public Gwen::Controls::Base {
public:
    StoreItemsPage(int rows, int columns, Gwen::Controls::Base* parent);
    void sizeToContents();
    void Layout(Gwen::Skin::Base* skin) override;

    const int rows;
    const int columns;
    int itemWidth;
    int itemHeight;
    int columnGap;
    int rowGap;
};

// The bar of category buttons, FEATURED first and selected.
class StoreCategories : public Gwen::Controls::Base {
public:
    // Adds the LIVES button's tutorial step to the hub's tutorial.
    StoreCategories(MenuPanel* hub, Gwen::Controls::Base* parent, const std::string& name);
    StandardButton* addCategory(MenuSkin* skin, const std::string& label, int number);
    bool accepts(const StoreItem& item) const;
    void OnCategoryPressed(const Gwen::Event::Information& information);
    void sizeToContents();
    void Layout(Gwen::Skin::Base* skin) override;

    int getCurrentCategory() const { return currentCategory; }
    const std::vector<StandardButton*>& getButtons() const { return buttons; }

    Gwen::Event::HandlerList onCategoryChanged;

private:
    std::vector<StandardButton*> buttons;
    int currentCategory;
};

// The purchase list as store items, paged horizontally for the current category; a touch scroll
// comes to rest on a page.
class StoreInventory : public TouchScrollControl {
public:
    class StoreItemTutorialStep : public TutorialStep {
    public:
        explicit StoreItemTutorialStep(StoreInventory* inventory) : inventory(inventory) {}
        void attach(const eng::Handle<TutorialManager>& manager) override;
        void detach(const eng::Handle<TutorialManager>& manager) override;
        Gwen::Controls::Base* getTarget() override;
        std::string getText() override { return "Tap the store item to buy."; }
        static const int STEP_VALUE = 30;

    private:
        StoreInventory* inventory;
    };

    // Adds the store item's tutorial step after the categories' one.
    StoreInventory(StoreCategories* categories, MenuPanel* hub, Gwen::Controls::Base* parent);
    // Builds the items anew (listed ones only; a null entry, or one of no known kind, is skipped
    // with a Warn) and pages them.
    void setPurchases(const PurchaseInfoList& purchases);
    void rebuildPages();
    void layoutItems();
    void positionPages();
    StoreItem* findItem(const std::string& purchaseId) const;
    void refreshHeroItems() { refreshItems(PurchaseHelper::CHARACTER); }
    void refreshRelicItems() { refreshItems(PurchaseHelper::RELIC); }
    void refreshRestoreItems() { refreshItems(PurchaseHelper::RESTORE); }
    void OnCategoryChanged();
    void OnItemPurchaseRequested(const Gwen::Event::Information& information);
    void Layout(Gwen::Skin::Base* skin) override;
    void OnChildBoundsChanged(Gwen::Rect oldChildBounds, Gwen::Controls::Base* child) override;
    // Scrolls to the page (the bar's step is one page).
    void scrollToPage(int page);

    int getCurrentPage() const { return currentPage; }
    void setCurrentPage(int page) { currentPage = page; }
    const std::vector<StoreItem*>& getItems() const { return items; }
    const std::vector<StoreItemsPage*>& getPages() const { return pages; }
    // How many times the item list has been sorted (an ordering family change or new items).
    int getSortCount() const { return sortCount; }

    Gwen::Event::HandlerList onPurchaseRequested;
    Gwen::Event::HandlerList onPagesChanged;
    Gwen::Event::HandlerList onPageChanged;

    static const int ROWS = 2;
    static const int COLUMNS = 5;

private:
    void refreshItems(int kind);

    StoreCategories* categories;
    MenuPanel* hub;
    MenuSkin* skin;
    std::map<std::string, StoreItem*> itemIndex;
    std::vector<StoreItem*> items;
    std::vector<StoreItemsPage*> pages;
    int currentPage;
    bool inFeaturedOrder;
    bool itemsChanged;
    int sortCount;
};

// A row of page dots; pressing one selects its page.
class StorePagesIndicator : public Gwen::Controls::Base {
public:
    StorePagesIndicator(Gwen::Controls::Base* parent, const std::string& name);
    void setPageCount(int count);
    // Clamped to the dots (the first for a negative page).
    void setCurrentPage(int page);
    void OnPagesChanged(const Gwen::Event::Information& information);
    void OnPageChanged(const Gwen::Event::Information& information);
    void OnDotPressed(const Gwen::Event::Information& information);
    void Layout(Gwen::Skin::Base* skin) override;

    int getCurrentPage() const { return currentPage; }
    const std::vector<IconButton*>& getDots() const { return dots; }

    Gwen::Event::HandlerList onPageSelected;

private:
    std::vector<IconButton*> dots;
    int currentPage;
};

// The store tab: active boosters and lives along the top, the categories, the paged inventory
// with its dots, the coin balance and "BUY COINS" at the bottom right.
class StoreMenu : public Gwen::Controls::Base {
public:
    StoreMenu(MenuPanel* hub, Client* client, Gwen::Controls::Base* parent);
    ~StoreMenu() override;

    // Fills the store from the purchase list; the first call also makes one label per consumable.
    void init(const PurchaseInfoList& purchases);
    void refreshConsumables();
    // A purchase made through the hub went through: notices, boosters, lives, heroes, relics.
    void onPurchaseComplete(const GameContract::PurchaseResultPtr& result);
    // Every frame once filled: the coins and lives labels follow the client's; when the wall
    // clock's minute changed since the last call, the consumables are refreshed.
    void think();
    void OnPageSelected(const Gwen::Event::Information& information);
    void OnPurchaseRequested(const Gwen::Event::Information& information);
    void OnBuyCoins();
    void Layout(Gwen::Skin::Base* skin) override;

    // The question of a purchase (with the hub's data: owned heroes, relics, levels); of an
    // unknown kind "Purchase \"<title>\" for <price> coins?".
    static std::string getPurchaseConfirmationText(MenuPanel* hub, const GameContract::PurchaseInfoPtr& info);
    // The same without a hub: a hero bundle's owned count is not known.
    static std::string getPurchaseConfirmationText(const GameContract::PurchaseInfoPtr& info);
    // The notice picture of a hero purchase: "<hero>.crop.02" of a single hero, else the bundle's.
    static std::string heroNoticeImage(const Ice::StringSeq& heroes);

    StoreCategories* getCategories() const { return categories; }
    StoreInventory* getInventory() const { return inventory; }
    StorePagesIndicator* getPagesIndicator() const { return pagesIndicator; }
    const std::vector<ConsumableLabel*>& getConsumableLabels() const { return consumableLabels; }
    CoinsLabel* getCoinsLabel() const { return coinsLabel; }
    StandardButton* getBuyButton() const { return buyButton; }
    LivesLabel* getLivesLabel() const { return livesLabel; }

private:
    MenuPanel* hub;
    MenuSkin* skin;
    Client* client;
    StoreCategories* categories;
    StoreInventory* inventory;
    StorePagesIndicator* pagesIndicator;
    std::vector<ConsumableLabel*> consumableLabels;
    CoinsLabel* coinsLabel;
    StandardButton* buyButton;
    LivesLabel* livesLabel;
    bool thinking;
    int64_t lastMinute;
};

// Popups

// A plain control whose layout is its popup's content layout.
template <class T>
class ContentLayoutDelegate : public Gwen::Controls::Base {
public:
    ContentLayoutDelegate(T* popup, Gwen::Controls::Base* parent) : Gwen::Controls::Base(parent, ""), popup(popup) {}
    void Layout(Gwen::Skin::Base*) override { popup->layoutContent(this); }

private:
    T* popup;
};

// The base of the two popups the hub opens over its canvas: the player's choice fires onChoice
// with the product as the event text; "CANCEL" and Escape fire onCancel. Shown, it is modal when
// asked; hidden with deleteOnHide set, it deletes itself (delayed).
class PurchasePopup : public PopupFrame {
public:
    PurchasePopup(MenuSkin* skin, Gwen::Controls::Base* parent, const std::string& name);
    ~PurchasePopup() override;

    void SetHidden(bool hidden) override;
    bool OnKeyEscape(bool down) override;
    // The player chose the product.
    void choose(const std::string& productId);
    void cancel();
    // Sizes the popup around its content and centres it on the canvas.
    void fitAndCentre(Gwen::Controls::Base* content, int width, int height);

    Gwen::ControlsInternal::Modal* getModal() const { return modal; }
    StandardButton* getCancelButton() const { return cancelButton; }
    Gwen::Controls::Label* getTitleLabel() const { return titleLabel; }

    Gwen::Event::HandlerList onChoice;
    Gwen::Event::HandlerList onCancel;
    bool modalFlag = false;
    bool deleteOnHide = false;
    bool escapeCancels = true;

protected:
    void OnChoicePressed(const Gwen::Event::Information& information);
    StandardButton* makeCancelButton();

    Gwen::Controls::Label* titleLabel;
    StandardButton* cancelButton;
    Gwen::ControlsInternal::Modal* modal;
};

// "PURCHASE LIVES": the three lives offers "purchase.lives.onGameOver.01" to ".03" from the
// client's purchase list, the coin balance at the bottom right.
class PurchaseLivesPopup : public PurchasePopup {
public:
    PurchaseLivesPopup(MenuPanel* hub, Gwen::Controls::Base* parent);
    ~PurchaseLivesPopup() override;
    // The hero the lives are bought for (its definition may be missing); the hub reads both
    // back when a choice is made.
    void setCharacter(const std::string& heroId, const eng::Handle<CharacterCGO>& hero);
    // The revival to go on with once lives have been bought.
    void setPendingRevive(const ReviveCallbackPtr& callback);
    void layoutContent(Gwen::Controls::Base* content);

    const std::vector<PurchaseLivesButton*>& getChoices() const { return choices; }
    Gwen::Controls::Label* getMessageLabel() const { return messageLabel; }

    std::string pendingHeroId;
    eng::Handle<CharacterCGO> pendingHero;
    ReviveCallbackPtr pendingCallback;
    // The player's coins, set by the hub.
    CoinsLabel& coinsLabel;

private:
    MenuPanel* hub;
    Gwen::Controls::Label* messageLabel;
    std::vector<PurchaseLivesButton*> choices;
};

// "PURCHASE COINS": the coin packs in rows of three by their coins. The project's servers sell no
// coins: a pack shows "N/A" and cannot be chosen.
class PurchaseCoinsPopup : public PurchasePopup {
public:
    PurchaseCoinsPopup(const eng::Handle<ResourceManager>& resources, MenuSkin* skin, Gwen::Controls::Base* parent);
    // The purchase to go on with once coins have been bought.
    void setPendingPurchase(const std::string& productId, const PurchaseCallbackPtr& callback);
    // One panel per pack definition, sorted by their coins.
    void addPacks(const std::vector<eng::Handle<CoinsCGO> >& definitions);
    void choosePack(const Gwen::Event::Information& information);
    void layoutContent(Gwen::Controls::Base* content);

    const std::vector<CoinsPanel*>& getPacks() const { return packs; }

    std::string pendingProductId;
    PurchaseCallbackPtr pendingCallback;

private:
    std::vector<CoinsPanel*> packs;
};

} // namespace GameClient

#endif
