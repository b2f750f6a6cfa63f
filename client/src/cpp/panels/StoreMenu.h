// The store as the menu hub uses it: the coin-pack and lives popups that the hub opens when the
// balance is too low, the coin label and the store's reaction to a finished purchase. The popups
// show no offers yet; each keeps what is to go on once its purchase has completed.
#ifndef GAMECLIENT_PANELS_STOREMENU_H
#define GAMECLIENT_PANELS_STOREMENU_H

#include "client/PurchaseCallbacks.h"

#include <Gwen/Controls/Base.h>
#include <Gwen/Events.h>

#include <eng/Handle>

#include <GameContract/Session.h>

#include <string>
#include <vector>

namespace Gwen {
namespace Controls {
class Canvas;
}
} // namespace Gwen

namespace GameClient {

class MenuPanel;
class MenuSkin;
class ResourceManager;

// Shows a coin amount; an amount of 0 or less shows the alternative text.
class CoinsLabel {
public:
    explicit CoinsLabel(const std::string& alternative = std::string()) : alternative(alternative) {}
    void setCoins(int amount) { coins = amount; }
    int getCoins() const { return coins; }
    // What the label shows.
    std::string getText() const { return coins > 0 ? std::to_string(coins) : alternative; }

private:
    int coins = 0;
    std::string alternative;
};

// A popup the hub opens over its canvas. The player's choice fires onChoice with the chosen
// product's id as the event text; cancelling (Escape as well) fires onCancel. Hidden with
// deleteOnHide set, it deletes itself (delayed).
class PurchasePopup : public Gwen::Controls::Base {
public:
    PurchasePopup(Gwen::Controls::Canvas* canvas, const std::string& name);

    void SetHidden(bool hidden) override;
    bool OnKeyEscape(bool down) override;
    // The player chose the product (empty: none).
    void choose(const std::string& productId);
    void cancel();

    Gwen::Event::HandlerList onChoice;
    Gwen::Event::HandlerList onCancel;
    bool deleteOnHide = false;
    bool escapeCancels = false;
};

class PurchaseCoinsPopup : public PurchasePopup {
public:
    PurchaseCoinsPopup(const eng::Handle<ResourceManager>& resources, MenuSkin* skin, Gwen::Controls::Canvas* canvas);
    // The purchase to go on with once coins have been bought; an empty handle drops the held one.
    void setPendingPurchase(const std::string& productId, const PurchaseCallbackPtr& callback);

    std::string pendingProductId;
    PurchaseCallbackPtr pendingCallback;
};

class PurchaseLivesPopup : public PurchasePopup {
public:
    PurchaseLivesPopup(MenuPanel* hub, Gwen::Controls::Canvas* canvas);
    // The revival to go on with once lives have been bought.
    void setPendingRevive(const std::string& heroId, const ReviveCallbackPtr& callback);

    std::string pendingHeroId;
    ReviveCallbackPtr pendingCallback;
    CoinsLabel coinsLabel;
};

class StoreMenu {
public:
    virtual ~StoreMenu() {}
    // Fills the store from the client's purchase data.
    virtual void init(const std::vector<GameContract::PurchaseInfoPtr>& infos) {}
    // A purchase went through: owned items and the announcement.
    virtual void onPurchaseComplete(const GameContract::PurchaseResultPtr& result) {}
    // The owned state of the store's hero, relic and level-restore items.
    virtual void refreshHeroItems() {}
    virtual void refreshRelicItems() {}
    virtual void refreshRestoreItems() {}
    // "Purchase \"<title>\" for <price> coins?"
    static std::string getPurchaseConfirmationText(const GameContract::PurchaseInfoPtr& info);
};

} // namespace GameClient

#endif
