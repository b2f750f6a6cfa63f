// The in-level cursors against a recording mouse manager: the skin tool's 32 x 32 images with
// their hot spot at the centre, other sizes and missing images, selection and its listeners, and
// the composite cursor that follows an ability's readiness.
#include "ui/MouseCursorManager.h"

#include <eng/Image>
#include <eng/MouseCursor>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>

#include "support/PngSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace MouseCursorTest {

using GameClient::MouseCursorManager;
using GameClient::MouseCursorObject;
using GameClient::MouseCursorObjectPtr;

// Every cursor the window was asked to show, in order.
class RecordingMouseManager : public eng::MouseManager {
public:
    // Every call is kept, even one with an empty handle, so a test can check both how many times
    // the window was told and what it was told last.
    void setCursor(const eng::Handle<eng::MouseCursor>& cursor) override { shown.push_back(cursor); }
    void setCursorPosition(int32_t, int32_t) override {}
    void setGrabbed(bool) override {}
    eng::Handle<EngObject> getGrabbed() override { return eng::Handle<EngObject>(); }
    bool isSetPositionSupported() override { return false; }
    bool isSetGrabbedSupported() override { return false; }

    std::vector<eng::Handle<eng::MouseCursor> > shown;
};

class MouseCursorTest : public ::testing::Test {
protected:
    // The initialisers run in the order the members are declared: dir has to exist before scratch
    // asks for its path, and mouse before the manager is given it.
    MouseCursorTest()
        : scratch(new eng::DirectoryResourceLocator(dir.path())),
          samples(new eng::DirectoryResourceLocator(THQ_TEXTURE_DIR)),
          mouse(new RecordingMouseManager()),
          manager(new MouseCursorManager(mouse)) {
        // The locators go into a static registry under the same type, 0, which outlives this
        // fixture. The destructor therefore has to remove exactly these two, or later tests would
        // search them as well.
        eng::ResourceLocatorTool::addLocator(0, scratch);
        eng::ResourceLocatorTool::addLocator(0, samples);
    }
    // The selection is cleared while the manager still exists, and the manager is released before
    // the directories its images are found in are unregistered.
    ~MouseCursorTest() override {
        manager->setCursor(MouseCursorObjectPtr());
        manager = nullptr;
        eng::ResourceLocatorTool::removeLocator(0, scratch);
        eng::ResourceLocatorTool::removeLocator(0, samples);
    }

    // Writes a side by side PNG into the scratch directory by building side rows of side dots: 64
    // gives 64 strings of 64 characters.
    void square(const std::string& name, int side) {
        const std::vector<std::string> rows(side, std::string(side, '.'));
        const std::vector<unsigned char> png = testsupport::rgbaPng(rows);
        dir.write(name, std::string(png.begin(), png.end()));
    }

    testsupport::TempDir dir;
    eng::Handle<eng::ResourceLocator> scratch;
    eng::Handle<eng::ResourceLocator> samples;
    eng::Handle<RecordingMouseManager> mouse;
    eng::Handle<MouseCursorManager> manager;
};

TEST_F(MouseCursorTest, TheSkinToolsCursorsAre32SquareWithTheHotSpotAtTheCentre) {
    const MouseCursorObjectPtr objects[] = {manager->defaultCursor,     manager->defaultTrans,
                                            manager->dialog,            manager->actionUnavailable,
                                            manager->objectInteract,    manager->friendlyTarget};
    for (const MouseCursorObjectPtr& object : objects) {
        const eng::Handle<eng::MouseCursor> cursor = object->getCursor();
        ASSERT_TRUE(cursor) << object->getImageName();
        ASSERT_TRUE(cursor->getImage()) << object->getImageName();
        EXPECT_EQ(32, cursor->getImage()->getWidth());
        // The hot spot is half the side, 32 / 2 = 16, on both axes.
        EXPECT_EQ(16, cursor->getHotspotX());
        EXPECT_EQ(16, cursor->getHotspotY());
        // Asking again gives the same pointer, so comparing raw cursor pointers is a valid
        // identity check in the tests below.
        EXPECT_EQ(cursor.get(), object->getCursor().get()) << "built once";
    }
    // The composite and the empty object have no image of their own.
    EXPECT_FALSE(manager->none->getCursor());
    // Before any ability state is reported, the composite passes on the cursor of defaultCursor.
    EXPECT_EQ(manager->defaultCursor->getCursor().get(), manager->basic->getCursor().get());
}

TEST_F(MouseCursorTest, OtherSizesShowTheSystemCursorAndMissingImagesAreLookedForAgain) {
    // One size above 32 and one just below it, so that neither larger nor smaller images are
    // accepted.
    square("big.png", 64);
    square("small.png", 31);
    EXPECT_EQ(eng::MouseCursor::systemDefault().get(), MouseCursorObject(manager.get(), "big.png").getCursor().get());
    EXPECT_EQ(eng::MouseCursor::systemDefault().get(), MouseCursorObject(manager.get(), "small.png").getCursor().get());
    // A file that exists but cannot be decoded gives an empty cursor, unlike a readable image of
    // the wrong size, which gives the system cursor.
    dir.write("broken.png", "not a picture");
    EXPECT_FALSE(MouseCursorObject(manager.get(), "broken.png").getCursor());

    // The same object is asked before and after its file appears: a failed lookup is not
    // remembered, while a successful one is.
    MouseCursorObjectPtr later(new MouseCursorObject(manager.get(), "later.png"));
    EXPECT_FALSE(later->getCursor());
    square("later.png", 32);
    ASSERT_TRUE(later->getCursor());
    EXPECT_EQ(16, later->getCursor()->getHotspotX());
}

TEST_F(MouseCursorTest, TheSelectionIsShownAndFollowedUntilItIsCleared) {
    manager->setCursor(manager->defaultCursor);
    // The count of exactly 1 also shows that building the manager sent nothing to the window.
    ASSERT_EQ(1u, mouse->shown.size());
    EXPECT_EQ(manager->defaultCursor->getCursor().get(), mouse->shown.back().get());
    manager->setCursor(manager->defaultCursor);
    EXPECT_EQ(1u, mouse->shown.size()) << "the same selection touches nothing";

    // The composite selected: its changes reach the window; an empty change does not.
    manager->setCursor(manager->basic);
    // Not ready with 0.5 selects actionUnavailable, and the change travels from the composite
    // through the manager to the window.
    manager->basic->abilityState(false, 0.5f);
    EXPECT_EQ(manager->actionUnavailable->getCursor().get(), mouse->shown.back().get());
    EXPECT_EQ(manager->actionUnavailable.get(), manager->basic->getCurrent().get());
    const size_t before = mouse->shown.size();
    // Only the number differs from the call before, so the sub-cursor stays actionUnavailable and
    // nothing is sent.
    manager->basic->abilityState(false, 1.0f);
    EXPECT_EQ(before, mouse->shown.size()) << "same sub-cursor, no news";
    manager->basic->abilityState(true, 0.0f);
    EXPECT_EQ(manager->defaultCursor->getCursor().get(), mouse->shown.back().get());
    // setReady shows defaultTrans for either value and reports each time, unlike abilityState,
    // which keeps quiet when the sub-cursor stays the same. The second true covers the repeated
    // call.
    for (bool ready : {false, true, true}) {
        const size_t count = mouse->shown.size();
        manager->basic->setReady(ready);
        EXPECT_EQ(count + 1, mouse->shown.size()) << "told even when unchanged";
        EXPECT_EQ(manager->defaultTrans->getCursor().get(), mouse->shown.back().get());
    }
    // An empty cursor reported as a change is dropped, so the last one shown is still
    // defaultTrans.
    manager->cursorChanged(eng::Handle<eng::MouseCursor>());
    EXPECT_EQ(manager->defaultTrans->getCursor().get(), mouse->shown.back().get());

    // Cleared: the system default shows, and the composite no longer reaches the window.
    manager->setCursor(MouseCursorObjectPtr());
    EXPECT_EQ(eng::MouseCursor::systemDefault().get(), mouse->shown.back().get());
    const size_t cleared = mouse->shown.size();
    // setReady reported on every call above, so an unchanged count here can only mean that the
    // manager no longer follows the composite.
    manager->basic->setReady(true);
    EXPECT_EQ(cleared, mouse->shown.size());

    // An object without a cursor is shown as the empty handle: the window's own pointer.
    manager->setCursor(manager->none);
    EXPECT_FALSE(mouse->shown.back());
}

} // namespace MouseCursorTest
