// The in-level menus' tests over the HUD harness: a 1024 x 768 window at UI scale 1 (the menus'
// own sizes), the toolkit's frame (animations, layout) stepped on the harness clock, and clicks
// and keys as SDL events.
//
//     class MyTest : public menutest::MenuTest {};
//     TEST_F(MyTest, Something) {
//         makeUi();
//         click(ui->getGameMenu()->getButtons()[0]);
//         think(0.3);                        // the toolkit's frames for 0.3 s
//     }
#ifndef THQ_TESTS_CLIENT_UI_SUPPORT_MENUHARNESS_H
#define THQ_TESTS_CLIENT_UI_SUPPORT_MENUHARNESS_H

#include "client/ui/support/HudHarness.h"

#include "client/uires/UIResources.h"
#include "panels/ConfirmDialog.h"
#include "ui/GWENHud.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/Rectangle.h>

#include <gtest/gtest.h>

namespace menutest {

class MenuTest : public hudtest::HudTest {
protected:
    static const int WIDTH = 1024;
    static const int HEIGHT = 768;

    void SetUp() override {
        hudtest::HudTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        savedScale = GameClient::UIResources::uiScale;
        GameClient::UIResources::uiScale = 1.0f;
        hudWindow->setSize(WIDTH, HEIGHT);
    }
    void TearDown() override {
        if (scope) GameClient::UIResources::uiScale = savedScale;
        hudtest::HudTest::TearDown();
    }

    Gwen::Controls::Canvas* canvas() const { return ui->getGwenHud()->getCanvas(); }

    // The toolkit's frames for that long, in steps of `step` seconds on the harness clock.
    void think(double seconds, double step = 0.02) {
        for (double done = 0.0; done < seconds - 1e-9; done += step) {
            advance(step);
            canvas()->DoThink();
        }
    }
    // One toolkit frame after `seconds` on the clock.
    void thinkOnce(double seconds) {
        advance(seconds);
        canvas()->DoThink();
    }

    // A left click at the control's centre, as SDL reports it (window pixels, y down).
    void click(Gwen::Controls::Base* control) {
        canvas()->DoThink();
        const Gwen::Point at = control->LocalPosToCanvas(Gwen::Point(control->Width() / 2, control->Height() / 2));
        clickAt(at.x, at.y);
    }
    void clickAt(int x, int y) {
        motion(x, y);
        frame();
        mouseButton(SDL_BUTTON_LEFT, true, x, y);
        frame();
        mouseButton(SDL_BUTTON_LEFT, false, x, y);
        frame();
    }
    // A key pressed and released, one frame each.
    void press(SDL_Scancode code, SDL_Keycode sym) {
        key(code, true, sym);
        frame();
        key(code, false, sym);
        frame();
    }

    // The confirmation dialogs shown on the canvas (each in its modal cover).
    int confirmations() {
        int count = 0;
        for (Gwen::Controls::Base* child : canvas()->GetChildren()) {
            if (child->IsHidden()) continue;
            for (Gwen::Controls::Base* inner : child->GetChildren())
                if (dynamic_cast<GameClient::ConfirmDialog*>(inner) && !inner->IsHidden()) ++count;
        }
        return count;
    }

    float savedScale = 1.0f;
};

} // namespace menutest

#endif
