// How the menus learn the outcome of a purchase, a coin purchase or a revival: they hand one of
// these to the session with the request, and the session calls it once when the reply has run.
// The message is empty on success.
#ifndef GAMECLIENT_CLIENT_PURCHASECALLBACKS_H
#define GAMECLIENT_CLIENT_PURCHASECALLBACKS_H

#include <eng/Handle>

#include <GameContract/Session.h>

#include <string>

namespace GameClient {

class PurchaseCallback : public virtual EngObject {
public:
    // `result` is empty after a failure.
    virtual void purchaseCompleted(const GameContract::PurchaseResultPtr& result, const std::string& message) = 0;
};
typedef eng::Handle<PurchaseCallback> PurchaseCallbackPtr;

class PurchaseCoinsCallback : public virtual EngObject {
public:
    virtual void coinsPurchased(int coins, bool success, const std::string& message) = 0;
};
typedef eng::Handle<PurchaseCoinsCallback> PurchaseCoinsCallbackPtr;

class ReviveCallback : public virtual EngObject {
public:
    virtual void reviveCompleted(bool success, const std::string& message) = 0;
    // Whether the revival must still be sent to the server (a hero already alive needs none).
    virtual bool isReviveNeeded() = 0;
    // The player declined to spend a life.
    virtual void reviveCancelled() = 0;
};
typedef eng::Handle<ReviveCallback> ReviveCallbackPtr;

} // namespace GameClient

#endif
