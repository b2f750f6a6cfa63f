/*
 * Averages the frame rate over spans of at least one second, then refreshes the label and starts
 * counting anew: 61 frames in 1.01 s show as 60.40.
 */
#include "ui/FPSCounter.h"

#include "ui/UIManager.h"

#include <eng/ColorRGBA>
#include <eng/Format>
#include <eng/TextTypes>

namespace GameClient {

FPSCounter::FPSCounter(UIManager* uiManager) : eng::UILabel(""), uiManager(uiManager), frames(0), elapsed(0.0f) {
    fontStyle = eng::FontStyle("chat", 16, false, false, eng::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    updateStyle();
    setText("FPS");
}

void FPSCounter::update(float dt) {
    if (!visible) return;
    ++frames;
    elapsed += dt;
    if (elapsed < 1.0f) return;
    setText(eng::formatString("%.2f", static_cast<float>(frames) / elapsed));
    // Resize before placing: the location is worked out from the label's new outer width.
    setSize(minimumWidth, minimumHeight);
    const UIManager::Rect& viewport = uiManager->hudViewport;
    setLocation(viewport.left + viewport.width - getOuterWidth(), viewport.top);
    frames = 0;
    elapsed = 0.0f;
}

} // namespace GameClient
