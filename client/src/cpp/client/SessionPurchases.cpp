// Purchases, coin purchases and revivals: session requests that carry a callback of the menus and
// allow one request of each kind in flight. A held callback means one is in flight; its reply
// calls it once, whatever the outcome, and releases it.
#include "client/SessionInstance.h"

#include "client/ClientConstants.h"
#include "network/NetworkReply.h"

#include <eng/Logger>

#include <algorithm>

namespace GameClient {

void Session::purchase(const std::string& productId, const PurchaseCallbackPtr& callback) {
    if (purchaseCallback) {
        ENG_LOG_ERROR(Session::logger(), "Cannot purchase %s. Transaction in progress.", productId);
        return;
    }
    purchaseCallback = callback;
    try {
        // The server keeps the player's variables; the request carries them at their defaults.
        GameContract::IPadVariables variables;
        sessionProxy->begin_purchase(variables, productId, replyTo(&Session::purchaseReply));
    } catch (const IceUtil::Exception& ex) {
        networkError(ex);
    }
}

void Session::purchaseReply(const Ice::AsyncResultPtr& result) {
    std::string message;
    GameContract::PurchaseResultPtr purchased;
    try {
        purchased = sessionProxy->end_purchase(result);
        const int coins = std::max(0, static_cast<int>(purchased->coins));
        if (coins != client->getCoinBalance()) client->setCoinBalance(coins);
    } catch (const GameContract::UnknownPurchaseException& ex) {
        ENG_LOG_ERROR(Session::logger(), "Failed to purchase\n%s", ex);
        message = "Purchase Failed: Unknown Purchase";
    } catch (const GameContract::InsufficientFundsException& ex) {
        ENG_LOG_ERROR(Session::logger(), "Failed to purchase\n%s", ex);
        message = "Purchase Failed: Insufficient Coins";
    } catch (const GameContract::AlreadyPurchasedException& ex) {
        ENG_LOG_ERROR(Session::logger(), "Failed to purchase\n%s", ex);
        message = "Purchase Failed: Already Purchased";
    } catch (const GameContract::FailureException& ex) {
        ENG_LOG_ERROR(Session::logger(), "Failed to purchase\n%s", ex);
        message = "Purchase Failed";
    } catch (const IceUtil::Exception& ex) {
        // The connection is in doubt: end the session, but still tell the menu.
        networkError(ex);
        ENG_LOG_ERROR(Session::logger(), "Failed to purchase\n%s", ex);
        message = "Purchase Failed";
    }
    if (!message.empty()) purchased = 0;
    if (purchaseCallback) {
        const PurchaseCallbackPtr callback = purchaseCallback;
        purchaseCallback = nullptr;
        callback->purchaseCompleted(purchased, message);
    }
}

void Session::purchaseCoins(const GameContract::CoinPurchase& pack, const PurchaseCoinsCallbackPtr& callback) {
    if (coinsCallback) {
        ENG_LOG_ERROR(Session::logger(), "Cannot purchase %s. Transaction in progress.", pack.note2);
        return;
    }
    coinsCallback = callback;
    try {
        sessionProxy->begin_purchaseCoins(pack, replyTo(&Session::purchaseCoinsReply));
    } catch (const IceUtil::Exception& ex) {
        networkError(ex);
    }
}

void Session::purchaseCoinsReply(const Ice::AsyncResultPtr& result) {
    bool success = false;
    std::string message;
    try {
        const int coins = std::max(0, static_cast<int>(sessionProxy->end_purchaseCoins(result)));
        if (coins != client->getCoinBalance()) client->setCoinBalance(coins);
        success = true;
    } catch (const IceUtil::Exception& ex) {
        // Every failure, an Ice error included, is only reported to the menu: the session goes on.
        ENG_LOG_ERROR(Session::logger(), "Failed to purchase coins\n%s", ex);
        message = "Coin Purchase Failed";
    }
    if (coinsCallback) {
        const PurchaseCoinsCallbackPtr callback = coinsCallback;
        coinsCallback = nullptr;
        callback->coinsPurchased(client->getCoinBalance(), success, message);
    }
}

void Session::reviveCharacter(const std::string& heroId, const ReviveCallbackPtr& callback) {
    if (reviveCallback) return;
    reviveCallback = callback;
    try {
        sessionProxy->begin_reviveCharacter(heroId, replyTo(&Session::reviveCharacterReply));
    } catch (const IceUtil::Exception& ex) {
        networkError(ex);
    }
}

void Session::reviveCharacterReply(const Ice::AsyncResultPtr& result) {
    bool success = false;
    std::string message;
    try {
        // True when the revival used one of the player's lives.
        if (sessionProxy->end_reviveCharacter(result)) {
            const int lives = std::max(0, client->getLives() - 1);
            if (lives != client->getLives()) client->setLives(lives);
        }
        success = true;
    } catch (const GameContract::FailureException& ex) {
        ENG_LOG_ERROR(Session::logger(), "Failed to revive character\n%s", ex);
        message = ex.reason;
    } catch (const IceUtil::Exception& ex) {
        networkError(ex);
        ENG_LOG_ERROR(Session::logger(), "Failed to revive character\n%s", ex);
    }
    if (reviveCallback) {
        const ReviveCallbackPtr callback = reviveCallback;
        reviveCallback = nullptr;
        callback->reviveCompleted(success, message);
    }
}

} // namespace GameClient
