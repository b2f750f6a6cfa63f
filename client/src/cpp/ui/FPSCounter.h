// The HUD's frame-rate label: frames counted over about one second, shown with two decimals in the
// bottom-right corner of the HUD viewport. The UI manager makes it hidden and updates it every
// frame; hidden, it neither counts nor shows.
#ifndef GAMECLIENT_UI_FPSCOUNTER_H
#define GAMECLIENT_UI_FPSCOUNTER_H

#include <eng/Handle>
#include <eng/UILabel>

namespace GameClient {

class UIManager;

class FPSCounter : public eng::UILabel {
public:
    // Shows "FPS" in the chat font until the first full second has been counted.
    explicit FPSCounter(UIManager* uiManager);

    // dt: seconds since the last frame.
    void update(float dt);

private:
    UIManager* uiManager;
    int frames;
    float elapsed;
};
typedef eng::Handle<FPSCounter> FPSCounterPtr;

} // namespace GameClient

#endif
