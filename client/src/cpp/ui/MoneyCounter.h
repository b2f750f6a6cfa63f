// The HUD's currency counter in the top right corner: an icon and the amount with thousands
// separators, flush right in the top row of the inset rectangle. The UI manager sets the player's
// coin balance when it builds the HUD; the level callback's currency update sets it afterwards.
//
// A counter made without a UI manager (a manager of no level, or a window without GUI) keeps the
// amount only: it has no icon and no label. Main thread only.
#ifndef GAMECLIENT_UI_MONEYCOUNTER_H
#define GAMECLIENT_UI_MONEYCOUNTER_H

#include <eng/Handle>
#include <eng/UIContainer>

#include <cstdint>

namespace eng {
class UILabel;
} // namespace eng

namespace GameClient {

class UIManager;

class MoneyCounter : public eng::UIContainer {
public:
    // The amount only (see above).
    MoneyCounter();
    // The HUD's counter: icon "icon.xp" and the label "0", covering the manager's inset
    // rectangle. Needs the text factory.
    explicit MoneyCounter(UIManager* uiManager);
    ~MoneyCounter() override;

    // Shows the amount as "1,500"; the same amount again changes nothing.
    virtual void setAmount(int32_t value);
    // The label flush right in the top row (as high as the taller of icon and label plus 4 × the
    // UI scale), the icon directly left of it.
    void doLayout() override;

    const eng::Handle<eng::UILabel>& getAmountLabel() const { return amountLabel; }
    const eng::Handle<eng::UIComponent>& getIcon() const { return icon; }

    int32_t amount;
    // The lives the level reports beside the currency; not shown.
    int32_t lives;

private:
    UIManager* uiManager;
    eng::Handle<eng::UIComponent> icon;
    eng::Handle<eng::UILabel> amountLabel;
};
typedef eng::Handle<MoneyCounter> MoneyCounterPtr;

} // namespace GameClient

#endif
