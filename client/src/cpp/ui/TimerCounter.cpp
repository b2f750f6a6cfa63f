#include "ui/TimerCounter.h"

#include "ui/UIManager.h"

#include <eng/ColorRGBA>
#include <eng/Exception>
#include <eng/Format>
#include <eng/SceneHints>
#include <eng/SubTex>
#include <eng/TextTypes>
#include <eng/UILabel>

#include <cmath>

namespace GameClient {

const float TimerCounter::FADE_SECONDS = 3.0f;

namespace {

const char* const TIMER_FONT = "opensans-semibold-dropshadow";

} // namespace

TimerCounter::TimerCounter(UIManager* manager)
    : lastShown(20.0f), remaining(20.0f), duration(20.0f), uiManager(manager), expired(false), running(false),
      enabled(true) {
    if (!uiManager) throw eng::NullHandleException(__FILE__, __LINE__);
    layout = nullptr;
    minimumWidth = minimumHeight = 0;
    const UIManager::ScreenFrame::Rect& view = uiManager->getScreenFrame().viewport;
    setLocation(view.x, view.y);
    setOuterWidth(view.width);
    setOuterHeight(view.height);

    timeLabel = new eng::UILabel("");
    timeLabel->setName("TimerCounter.time");
    // Its texts carry colour tags.
    timeLabel->setMarkup(true);
    timeLabel->fontStyle = eng::FontStyle(TIMER_FONT, 32, false, false, eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    timeLabel->updateStyle();
    // Placed by the size of the word alone.
    timeLabel->setText("Time");
    timeLabel->setSize(timeLabel->minimumWidth, timeLabel->minimumHeight);
    placeLabel();
    timeLabel->setText("");
    add(timeLabel);
    m_sceneHints.pickType = eng::PickType::NotPickable;
}

TimerCounter::~TimerCounter() {}

void TimerCounter::placeLabel() {
    timeLabel->setLocation(getOuterWidth() - timeLabel->getOuterWidth() - 200,
                           getOuterHeight() - timeLabel->getOuterHeight() - 5);
}

void TimerCounter::doLayout() {
    if (!uiManager) return;
    const UIManager::ScreenFrame::Rect& view = uiManager->getScreenFrame().viewport;
    setLocation(view.x, view.y);
    setOuterWidth(view.width);
    setOuterHeight(view.height);
    placeLabel();
}

void TimerCounter::setEnabled(bool on) {
    if (on) {
        if (enabled) return;
        if (uiManager) uiManager->addUpdater(this);
        setVisible(true);
        enabled = true;
        return;
    }
    setVisible(false);
    running = false;
    enabled = false;
}

void TimerCounter::start(float seconds) {
    remaining = duration = seconds;
    // A second above the time left: the first update writes the text.
    lastShown = seconds + 1.0f;
    expired = false;
    running = true;
    timeLabel->setOpacity(1.0f);
    setEnabled(true);
}

void TimerCounter::teardown() {
    // A counter that is on is one of the manager's updaters.
    if (enabled && uiManager) uiManager->removeUpdater(this);
    remaining = -1.0f;
    uiManager = nullptr;
}

bool TimerCounter::update(float dt) {
    if (running)
        remaining -= dt;
    else if (!enabled)
        return true;
    if (expired) {
        timeLabel->setOpacity(remaining / FADE_SECONDS);
    } else if (std::ceil(remaining) < std::ceil(lastShown)) {
        // The whole seconds left, rounded up, written when they change: a 125 s countdown reads
        // 2:05 for its first second and 0:01 for its last (rounded down, and written a second
        // after the last write, it read one or two seconds short).
        const int left = static_cast<int>(std::ceil(remaining));
        timeLabel->setText(eng::formatString("[c=#FFC90D]Time %d:%02d", left / 60, left % 60));
        lastShown = remaining;
    }
    if (running && remaining <= 0.0f) {
        if (expired) {
            setEnabled(false);
            return true;
        }
        timeLabel->setText("[c=#FF0000]Time 0:00");
        expired = true;
        remaining = FADE_SECONDS;
    }
    return false;
}

} // namespace GameClient
