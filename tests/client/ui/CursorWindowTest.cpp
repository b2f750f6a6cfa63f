// The in-level cursors on the client's real desktop window (SDL under a display; skipped without
// one): the cursor manager hands the skin tool's images to the window's SDL mouse manager, which
// shows them as colour cursors; an image of another size and a cleared selection show the
// window's default pointer.
#include "ui/MouseCursorManager.h"

#include "client/GameWindowWin32.h"
#include "client/MouseManagerWin32.h"

#include <eng/InputWrappers>
#include <eng/MouseCursor>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>

#include "client/client/WindowFixture.h"
#include "support/MachineLacks.h"
#include "support/PngSupport.h"
#include "support/TempDir.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace CursorWindowTest {

using GameClient::MouseCursorManager;
using GameClient::MouseCursorObject;
using GameClient::MouseCursorObjectPtr;

class CursorWindowTest : public windowtest::WindowFixture {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) THQ_MACHINE_LACKS("no display");
        // Two folders are searched: a temporary one for images a test writes itself, and the
        // sample textures. Both are registered before the manager is made and taken off again in
        // TearDown.
        scratch = new eng::DirectoryResourceLocator(images.path());
        samples = new eng::DirectoryResourceLocator(THQ_TEXTURE_DIR);
        eng::ResourceLocatorTool::addLocator(0, scratch);
        eng::ResourceLocatorTool::addLocator(0, samples);
        GameClient::GameWindowServices services;
        services.configuration =
            configure("screenauto=1\ndisplaymode=WINDOWED\nscreenwidth=800\nscreenheight=600\n");
        window = new GameClient::GameWindowWin32(nullptr, services);
        window->open();
        for (int i = 0; i < 3; ++i) window->tick();
        // The cast relies on the window being a GameWindowWin32. The plain pointer does not keep
        // the mouse manager alive, so it must not be used once the window is gone.
        mice = static_cast<GameClient::MouseManagerWin32*>(window->getMouseManager().get());
        manager = new MouseCursorManager(window->getMouseManager());
    }
    void TearDown() override {
        // The selection is cleared while the window still exists, then the manager and the window
        // are let go in that order. The null checks matter because TearDown also runs when SetUp
        // left early for want of a display.
        if (manager) manager->setCursor(MouseCursorObjectPtr());
        manager = nullptr;
        window = nullptr;
        if (scratch) eng::ResourceLocatorTool::removeLocator(0, scratch);
        if (samples) eng::ResourceLocatorTool::removeLocator(0, samples);
    }

    // The object must have a cursor, as it is used unchecked; the handle itself may be null, which
    // the tests check first.
    static SDL_Cursor* native(const MouseCursorObjectPtr& object) {
        return static_cast<SDL_Cursor*>(object->getCursor()->getNativeHandle());
    }

    testsupport::TempDir images;
    eng::Handle<eng::ResourceLocator> scratch;
    eng::Handle<eng::ResourceLocator> samples;
    eng::Handle<GameClient::GameWindowWin32> window;
    GameClient::MouseManagerWin32* mice = nullptr;
    eng::Handle<MouseCursorManager> manager;
};

TEST_F(CursorWindowTest, TheSelectedCursorIsTheWindowsPointerUntilTheSelectionIsCleared) {
    SDL_Cursor* before = SDL_GetCursor();
    manager->setCursor(manager->defaultCursor);
    ASSERT_TRUE(manager->defaultCursor->getCursor());
    ASSERT_NE(nullptr, native(manager->defaultCursor)) << "a 32 x 32 image makes a colour cursor";
    EXPECT_EQ(native(manager->defaultCursor), SDL_GetCursor());
    EXPECT_EQ(manager->defaultCursor->getCursor().get(), mice->getCurrent().get());
    // The hotspot is the middle of the 32 x 32 image: 32 / 2 = 16 on both axes.
    EXPECT_EQ(16, mice->getCurrent()->getHotspotX());
    EXPECT_EQ(16, mice->getCurrent()->getHotspotY());

    // The composite follows an ability's readiness on the window.
    manager->setCursor(manager->basic);
    // No second setCursor() is made: the selected composite changes the pointer itself, to
    // actionUnavailable while not ready and to defaultTrans once ready.
    manager->basic->abilityState(false, 0.2f);
    ASSERT_NE(nullptr, native(manager->actionUnavailable));
    EXPECT_EQ(native(manager->actionUnavailable), SDL_GetCursor());
    manager->basic->setReady(true);
    EXPECT_EQ(native(manager->defaultTrans), SDL_GetCursor());

    // The pointer leaving and entering the window shows the selection again.
    SDL_SetCursor(before);
    SDL_Event enter = SDL_Event();
    enter.type = SDL_WINDOWEVENT;
    // The event carries this window's id so that it counts as the pointer entering this window.
    enter.window.windowID = SDL_GetWindowID(window->getSDLWindow());
    enter.window.event = SDL_WINDOWEVENT_ENTER;
    ASSERT_EQ(1, SDL_PushEvent(&enter));
    window->tick();
    EXPECT_EQ(native(manager->defaultTrans), SDL_GetCursor());

    // Cleared: none of the cursors is shown any more.
    manager->setCursor(MouseCursorObjectPtr());
    // Kept as the reference for an empty selection: selecting none further down has to give this
    // same pointer, with no current cursor in the mouse manager.
    SDL_Cursor* cleared = SDL_GetCursor();
    for (const MouseCursorObjectPtr& object : {manager->defaultCursor, manager->defaultTrans,
                                               manager->actionUnavailable})
        EXPECT_NE(native(object), cleared);
    // An object without an image shows the window's default pointer as well.
    manager->setCursor(manager->dialog);
    EXPECT_EQ(native(manager->dialog), SDL_GetCursor());
    manager->setCursor(manager->none);
    EXPECT_EQ(cleared, SDL_GetCursor());
    EXPECT_FALSE(mice->getCurrent());
}

TEST_F(CursorWindowTest, AnImageOfAnotherSizeShowsTheSystemPointer) {
    // The image has 64 rows of 64 pixels, twice the 32 x 32 that makes a colour cursor. It is
    // written to the temporary folder, where the first locator finds it by name.
    const std::vector<unsigned char> png = testsupport::rgbaPng(std::vector<std::string>(64, std::string(64, '.')));
    images.write("big.png", std::string(png.begin(), png.end()));
    MouseCursorObjectPtr big(new MouseCursorObject(manager.get(), "big.png"));
    EXPECT_EQ(eng::MouseCursor::systemDefault().get(), big->getCursor().get());

    // A real colour cursor is selected first, so the change to the system pointer can be seen.
    // Without it the comparison would have nothing to differ from.
    manager->setCursor(manager->objectInteract);
    SDL_Cursor* interact = SDL_GetCursor();
    ASSERT_EQ(native(manager->objectInteract), interact);
    manager->setCursor(big);
    EXPECT_NE(interact, SDL_GetCursor()) << "the system pointer replaces the previous cursor";
    EXPECT_EQ(eng::MouseCursor::systemDefault().get(), mice->getCurrent().get());
    manager->setCursor(MouseCursorObjectPtr());
    // Clearing the selection does not bring back the cursor that was shown before the oversized
    // one.
    EXPECT_NE(interact, SDL_GetCursor());
}

} // namespace CursorWindowTest
