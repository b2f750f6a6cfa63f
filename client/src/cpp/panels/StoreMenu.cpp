#include <eng/Logger>

namespace {

eng::Logger storeMenuLogger("com.corvane.client.panels.StoreMenu", "..\\src\\cpp\\panels\\StoreMenu.cpp");

// The offer of lives made when a game is over; %02d is the number of lives.
const char* const storeLivesOfferFormat = "purchase.lives.onGameOver.%02d";

} // namespace

#include "panels/StoreMenu.h"

#include <Gwen/Controls/Canvas.h>

#include <eng/Format>

namespace GameClient {

PurchasePopup::PurchasePopup(Gwen::Controls::Canvas* canvas, const std::string& name)
    : Gwen::Controls::Base(canvas, name) {
    SetHidden(true);
}

void PurchasePopup::SetHidden(bool hidden) {
    const bool wasHidden = IsHidden();
    Gwen::Controls::Base::SetHidden(hidden);
    if (hidden && !wasHidden && deleteOnHide) DelayedDelete();
}

bool PurchasePopup::OnKeyEscape(bool down) {
    if (!escapeCancels) return false;
    if (down) cancel();
    return true;
}

void PurchasePopup::choose(const std::string& productId) {
    Gwen::Event::Information information;
    information.String = productId;
    onChoice.CallWithInfo(this, information);
}

void PurchasePopup::cancel() { onCancel.Call(this); }

PurchaseCoinsPopup::PurchaseCoinsPopup(const eng::Handle<ResourceManager>&, MenuSkin*, Gwen::Controls::Canvas* canvas)
    : PurchasePopup(canvas, "PurchaseCoinsPopup") {}

void PurchaseCoinsPopup::setPendingPurchase(const std::string& productId, const PurchaseCallbackPtr& callback) {
    pendingProductId = productId;
    if (pendingCallback != callback) pendingCallback = callback;
}

PurchaseLivesPopup::PurchaseLivesPopup(MenuPanel*, Gwen::Controls::Canvas* canvas)
    : PurchasePopup(canvas, "PurchaseLivesPopup") {}

void PurchaseLivesPopup::setPendingRevive(const std::string& heroId, const ReviveCallbackPtr& callback) {
    pendingHeroId = heroId;
    pendingCallback = callback;
}

std::string StoreMenu::getPurchaseConfirmationText(const GameContract::PurchaseInfoPtr& info) {
    if (!info) return std::string();
    return eng::formatString("Purchase \"%s\" for %d coins?", info->title, info->price);
}

} // namespace GameClient
