/*
 * Keeps a currency amount and, when built with a UI manager, shows it as a label with an icon to
 * its left. A new amount changes the text and runs the layout again, because the label's width
 * decides where both parts sit. The layout takes its frame and scale from the UI manager on each
 * run.
 */
#include "ui/MoneyCounter.h"

#include "ui/TextureAtlas.h"
#include "ui/UIManager.h"
#include "util/Utils.h"

#include <eng/ColorRGBA>
#include <eng/Exception>
#include <eng/SceneHints>
#include <eng/SubTex>
#include <eng/TextTypes>
#include <eng/UIBackdrop>
#include <eng/UILabel>

#include <algorithm>
#include <cmath>

namespace GameClient {

namespace {

const char* const MONEY_ICON = "icon.xp";
const char* const MONEY_FONT = "opensans-semibold-dropshadow";

} // namespace

MoneyCounter::MoneyCounter() : amount(0), lives(0), uiManager(nullptr) {
    layout = nullptr;
    m_sceneHints.pickType = eng::PickType::NotPickable;
}

MoneyCounter::MoneyCounter(UIManager* manager) : amount(0), lives(0), uiManager(manager) {
    if (!uiManager) throw eng::NullHandleException(__FILE__, __LINE__);
    // The counter places its two parts itself.
    layout = nullptr;
    minimumWidth = minimumHeight = 0;
    const float s = uiManager->getScreenFrame().scale;

    icon = new eng::UIComponent("MoneyCounter.icon");
    const eng::Handle<eng::SubTex> texture = TextureAtlas::getTexture(MONEY_ICON);
    icon->backdrop = new eng::ImageBackdrop(MONEY_ICON, texture, eng::ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
    icon->minimumWidth = icon->minimumHeight = 0;
    // Without a texture the icon is given no size here.
    if (texture)
        icon->setSize(static_cast<int32_t>(texture->width * s), static_cast<int32_t>(texture->height * s));
    add(icon);

    amountLabel = new eng::UILabel("0");
    amountLabel->setName("MoneyCounter.amount");
    amountLabel->fontStyle = eng::FontStyle(MONEY_FONT, static_cast<int32_t>(24.0f * s), false, false,
                                            eng::ColorRGBA(167.0f / 255.0f, 84.0f / 255.0f, 208.0f / 255.0f, 1.0f));
    amountLabel->updateStyle();
    add(amountLabel);

    // Only the counter's own frame is set here; the places of icon and label come from doLayout.
    const UIManager::ScreenFrame::Rect& inset = uiManager->getScreenFrame().inset;
    setLocation(inset.x, inset.y);
    setOuterWidth(inset.width);
    setOuterHeight(inset.height);
    m_sceneHints.pickType = eng::PickType::NotPickable;
}

MoneyCounter::~MoneyCounter() {}

void MoneyCounter::setAmount(int32_t value) {
    // The label starts as "0" to match the initial amount, so skipping an equal value leaves no
    // stale text.
    if (value == amount) return;
    amount = value;
    // The amount is stored first, so a counter without a label still answers the current value.
    if (!amountLabel) return;
    amountLabel->setText(formatNumber(value));
    amountLabel->setSize(amountLabel->minimumWidth, amountLabel->minimumHeight);
    doLayout();
}

void MoneyCounter::doLayout() {
    if (!uiManager || !amountLabel) return;
    const UIManager::ScreenFrame& frame = uiManager->getScreenFrame();
    const float s = frame.scale;
    setLocation(frame.inset.x, frame.inset.y);
    setOuterWidth(frame.inset.width);
    setOuterHeight(frame.inset.height);

    // The measured height is replaced by 24 times the scale, so the row depends on the scale and
    // not on the glyphs; the width stays as measured unless clampSize changes it.
    amountLabel->updateMinimumSize();
    amountLabel->minimumHeight = static_cast<int32_t>(24.0f * s);
    amountLabel->clampSize();
    amountLabel->setSize(amountLabel->minimumWidth, amountLabel->minimumHeight);

    const int32_t h = getOuterHeight();
    const int32_t lh = amountLabel->getOuterHeight();
    const int32_t ih = icon->getOuterHeight();
    // The top row: as high as the taller part with 4 × scale to spare.
    const int32_t row = static_cast<int32_t>(std::max(static_cast<float>(ih), lh + 4.0f * s));
    // y counts upward, so h - row is the bottom of the top row. With scale 1, h 720, label 24 and
    // icon 32 high, the row is 32, the label sits at 692 and the icon at 688.
    amountLabel->setLocation(getOuterWidth() - amountLabel->getOuterWidth(), (row - lh) / 2 + h - row);
    // Reads the label's new x, so the label must be placed first. A label at 1220 puts a 32 wide
    // icon at 1188.
    icon->setLocation(static_cast<int32_t>(std::floor(amountLabel->getX() + 0.5)) - icon->getOuterWidth(),
                      (row - ih) / 2 + h - row);
}

} // namespace GameClient
