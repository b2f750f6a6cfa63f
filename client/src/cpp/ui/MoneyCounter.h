// The HUD's currency counter (top right). So far the amount shown and the lives count beside it;
// the icon and the label join with the HUD. Main thread only.
#ifndef GAMECLIENT_UI_MONEYCOUNTER_H
#define GAMECLIENT_UI_MONEYCOUNTER_H

#include <eng/Handle>

#include <cstdint>

namespace GameClient {

class MoneyCounter : public virtual EngObject {
public:
    // Shows the amount; the same amount again changes nothing.
    virtual void setAmount(int32_t value) {
        if (value == amount) return;
        amount = value;
        ++changes;
    }

    int32_t amount = 0;
    // How many times the shown amount changed.
    int32_t changes = 0;
    int32_t lives = 0;
};
typedef eng::Handle<MoneyCounter> MoneyCounterPtr;

} // namespace GameClient

#endif
