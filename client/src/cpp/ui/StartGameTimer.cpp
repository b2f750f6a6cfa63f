#include "ui/StartGameTimer.h"

#include "client/LevelInstance.h"
#include "client/SessionInstance.h"
#include "client/uires/UIResources.h"
#include "ui/TextureAtlas.h"
#include "ui/UIManager.h"

#include <eng/ColorRGBA>
#include <eng/Format>
#include <eng/RenderedText>
#include <eng/SceneHints>
#include <eng/SubTex>
#include <eng/TextTypes>
#include <eng/UIBackdrop>
#include <eng/UILabel>

#include <algorithm>
#include <cmath>

namespace GameClient {

const char* const StartGameTimer::TIMER_ICON = "fx.ui.timerIcon";

namespace {

const char* const FONT = "opensans-semibold-dropshadow";

// The line of digits is centred on this share of the viewport height.
const double DIGITS_LINE = 0.84;

eng::FontStyle titleStyle(float scale) {
    return eng::FontStyle(FONT, static_cast<int32_t>(24.0f * scale), false, false,
                          eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
}

eng::FontStyle goldStyle(float scale) {
    return eng::FontStyle(FONT, static_cast<int32_t>(32.0f * scale), false, false,
                          eng::ColorRGBA(1.0f, 0.847f, 0.0f, 1.0f));
}

// The advance of a space in the style; 0 without the text factory.
int32_t spaceAdvance(const eng::FontStyle& style) {
    if (!eng::TextFactory::sharedInstance) return 0;
    int32_t apart = 0, together = 0, height = 0;
    eng::TextFactory::sharedInstance->measureText("8 8", false, style, apart, height);
    eng::TextFactory::sharedInstance->measureText("88", false, style, together, height);
    return std::max(0, apart - together);
}

eng::Handle<eng::UILabel> makeLabel(const std::string& text, const eng::FontStyle& style) {
    eng::Handle<eng::UILabel> label(new eng::UILabel(text));
    label->fontStyle = style;
    // Lays the text out again in the style: the label grows to fit it.
    label->updateStyle();
    return label;
}

} // namespace

StartGameTimer::StartGameTimer() : finished(false), uiManager(nullptr), shownSeconds(0), secondsGap(0) {
    layout = nullptr;
    m_sceneHints.pickType = eng::PickType::NotPickable;
    setVisible(false);
}

StartGameTimer::StartGameTimer(UIManager* manager)
    : finished(false), uiManager(manager), shownSeconds(0), secondsGap(0) {
    if (!uiManager) throw eng::NullHandleException(__FILE__, __LINE__);
    // The timer places its parts itself.
    layout = nullptr;
    const UIManager::ScreenFrame& frame = uiManager->getScreenFrame();
    minimumWidth = minimumHeight = 0;
    setLocation(frame.inset.x, frame.inset.y);
    setOuterWidth(frame.inset.width);
    setOuterHeight(frame.inset.height);

    digitsLabel = makeLabel("88", goldStyle(frame.scale));
    digitsLabel->setName("StartGameTimer.digits");
    add(digitsLabel);
    titleLabel = makeLabel("GAME STARTS IN", titleStyle(frame.scale));
    titleLabel->setName("StartGameTimer.title");
    add(titleLabel);
    secondsLabel = makeLabel("SECONDS", goldStyle(frame.scale));
    secondsLabel->setName("StartGameTimer.seconds");
    add(secondsLabel);
    secondsGap = spaceAdvance(goldStyle(frame.scale));

    // A square half as high as the line of digits (with "88", the widest they get).
    const int32_t side = digitsLabel->getOuterHeight() / 2;
    icon = new eng::UIComponent("StartGameTimer.icon");
    icon->backdrop = new eng::ImageBackdrop("timerIcon", TextureAtlas::getTexture(TIMER_ICON),
                                            eng::ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
    icon->minimumWidth = icon->minimumHeight = 0;
    icon->setSize(side, side);
    add(icon);

    m_sceneHints.pickType = eng::PickType::NotPickable;
    setVisible(false);
}

StartGameTimer::~StartGameTimer() {}

int StartGameTimer::countdownSeconds() const {
    const Level* level = uiManager ? uiManager->getLevel() : nullptr;
    if (!level || !level->session) return 0;
    return static_cast<int>(std::ceil(level->session->getLobbyTimer()));
}

void StartGameTimer::showSeconds(int seconds) {
    shownSeconds = seconds;
    if (digitsLabel) digitsLabel->setText(eng::formatString("%2d", seconds));
}

void StartGameTimer::start() {
    if (finished) return;
    showSeconds(countdownSeconds());
    if (uiManager) uiManager->addUpdater(this);
    setVisible(true);
}

bool StartGameTimer::update(float) {
    // The session counts the countdown down itself; the digits only follow it.
    const int seconds = countdownSeconds();
    if (seconds != shownSeconds) showSeconds(seconds);
    return false;
}

void StartGameTimer::stop() {
    if (UIResources::levelStartSound) UIResources::levelStartSound->play();
    if (isShowing() && uiManager) uiManager->removeUpdater(this);
    setVisible(false);
    finished = true;
}

void StartGameTimer::teardown() {
    if (isShowing() && uiManager) uiManager->removeUpdater(this);
}

void StartGameTimer::doLayout() {
    if (!uiManager || !digitsLabel) return;
    const UIManager::ScreenFrame& frame = uiManager->getScreenFrame();
    const UIManager::ScreenFrame::Rect& view = frame.viewport;
    setLocation(frame.inset.x, frame.inset.y);
    setOuterWidth(frame.inset.width);
    setOuterHeight(frame.inset.height);

    const int32_t b = digitsLabel->getOuterWidth();
    const int32_t c = digitsLabel->getOuterHeight();
    const double h = c * 0.5;
    const double d = view.width - titleLabel->getOuterWidth();
    const double line = view.height * DIGITS_LINE;

    // The title's right edge lies 90 % of the way to where it would touch the viewport's width;
    // the digits start 50 pixels right of its left edge, "SECONDS" after 5 % of their width, but
    // at least a space of its font after them: a label's width ends at its last glyph's bitmap,
    // and with a font whose glyphs leave little beside them 5 % ran the two into "33SECONDS".
    digitsLabel->setLocation(static_cast<int32_t>(d * 0.9 + 50.0), static_cast<int32_t>(line - h));
    const double gap = std::max(b * 0.05, static_cast<double>(secondsGap));
    secondsLabel->setLocation(static_cast<int32_t>(digitsLabel->getX() + b + gap), digitsLabel->getY());
    titleLabel->setLocation(static_cast<int32_t>(d * 0.9), static_cast<int32_t>(line + h));
    icon->setSize(static_cast<int32_t>(h), static_cast<int32_t>(h));
    icon->setLocation(static_cast<int32_t>(d * 0.9), static_cast<int32_t>(line - c * 0.25));
}

} // namespace GameClient
