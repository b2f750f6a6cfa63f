// The process-wide services: drag and drop, tooltips, the platform backend, the assertion, the
// debug output and the string utilities.
#include "support/CaptureAppender.h"
#include "support/GwenFixture.h"

#include <Gwen/Controls/Label.h>
#include <Gwen/Controls/Rectangle.h>
#include <Gwen/DragDrop.h>
#include <Gwen/Input.h>
#include <Gwen/Platform.h>
#include <Gwen/Tooltip.h>
#include <Gwen/Utility.h>

#include <eng/Logger>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Gwen;
using gwentest::Primitive;

namespace {

// Runs the services that need a canvas, with pointer moves as input and the journal, the recording
// renderer and skin, and the platform backend as witnesses. Drag and drop is followed from press
// to release, tooltips from hovering to drawing, and the clipboard and cursor down to the backend.
// The utility tests further down use no canvas and stand on plain TEST. Backend and assertion
// handler are shared by the process, so tests that swap them for a while put the previous one
// back.
class Services : public gwentest::GwenTest {};

// A drop target (when it accepts) and a drag source that journal what drag and drop tells them.
class DropJournal : public Controls::Rectangle {
public:
    // Source and targets write to one journal, which makes the order of calls between different
    // controls visible. The journal is held by reference and must exist as long as calls can
    // arrive.
    DropJournal(Controls::Base* parent, std::vector<std::string>& journal, bool accepts)
        : Controls::Rectangle(parent), m_journal(journal), m_accepts(accepts) {}

    // This answer decides whether the control becomes the hovered target; a refusing control gets
    // no enter, leave or drop.
    bool CanAcceptPackage(DragAndDrop::Package*) override { return m_accepts; }
    void DragHoverEnter(DragAndDrop::Package* p, int, int) override { m_journal.push_back("enter " + p->name); }
    void DragHoverLeave(DragAndDrop::Package* p) override { m_journal.push_back("leave " + p->name); }
    // Journals first and then hands over to the base, whose drop moves the source into this
    // control.
    bool HandleDrop(DragAndDrop::Package* p, int x, int y) override {
        m_journal.push_back("drop " + p->name);
        return Controls::Rectangle::HandleDrop(p, x, y);
    }
    void EndDragging(bool success, int, int) override {
        m_journal.push_back(std::string("end ") + (success ? "dropped" : "not dropped"));
    }

private:
    std::vector<std::string>& m_journal;
    bool m_accepts;
};

} // namespace

TEST_F(Services, ADragStartsOnlyAfterMoreThanFourPixels) {
    std::vector<std::string> journal;
    DropJournal* source = new DropJournal(canvas, journal, false);
    source->SetBounds(0, 0, 100, 100);
    // The package name, here "relic", is what the journal entries of a target end with.
    source->SetDragAndDropPackage(true, "relic");

    moveTo(50, 50);
    canvas->InputMouseButton(0, true);
    // The distance is the sum of both axes: 3 + 1 = 4 is not more than 4, while 3 + 2 = 5 in the
    // next move starts the drag.
    moveTo(53, 51);
    EXPECT_EQ(nullptr, DragDrop::CurrentPackage());
    moveTo(53, 52);
    ASSERT_NE(nullptr, DragDrop::CurrentPackage());
    EXPECT_EQ(source, DragDrop::SourceControl());
    // The offset comes from the point of the press, not from where the threshold was passed, so
    // the grabbed spot stays under the pointer.
    EXPECT_EQ(Point(50, 50), DragDrop::CurrentPackage()->holdoffset);
    // Over the source itself there is no target.
    EXPECT_EQ(nullptr, DragDrop::HoveredControl());
    canvas->InputMouseButton(0, false);
    // No enter, leave or drop comes before it, since no target was ever hovered.
    EXPECT_EQ((std::vector<std::string>{"end not dropped"}), journal);
    EXPECT_EQ(nullptr, DragDrop::CurrentPackage());
}

TEST_F(Services, ADropLeavesTheTargetHandsItThePackageThenEndsTheDrag) {
    std::vector<std::string> journal;
    DropJournal* source = new DropJournal(canvas, journal, false);
    source->SetBounds(0, 0, 100, 100);
    source->SetDragAndDropPackage(true, "relic");
    DropJournal* refusing = new DropJournal(canvas, journal, false);
    refusing->SetBounds(200, 0, 100, 100);
    DropJournal* target = new DropJournal(canvas, journal, true);
    target->SetBounds(400, 0, 100, 100);

    moveTo(50, 50);
    canvas->InputMouseButton(0, true);
    // Passes the threshold while still over the source, so the next move arrives with a drag under
    // way.
    moveTo(60, 60);
    moveTo(250, 50); // refuses the package: the "no" cursor
    EXPECT_EQ(CursorType::No, platform.cursors.back());

    // While dragging, the source is drawn once more under the pointer, where it was grabbed.
    frame();
    const std::vector<Primitive> rects = renderer.of(Primitive::FilledRect);
    // Three controls draw one rectangle apiece, and the dragged source adds a fourth at the end,
    // above the others. Its offset is the pointer minus the grab point: (250 − 50, 50 − 50).
    ASSERT_EQ(4u, rects.size());
    EXPECT_EQ(Point(200, 0), rects.back().offset);

    moveTo(450, 50);
    EXPECT_EQ(target, DragDrop::HoveredControl());
    EXPECT_EQ(CursorType::Normal, platform.cursors.back());
    canvas->InputMouseButton(0, false);
    // The leave comes before the drop, and the source hears of the end last. The refusing control
    // left no entry.
    EXPECT_EQ((std::vector<std::string>{"enter relic", "leave relic", "drop relic", "end dropped"}), journal);
    // The base drop makes the source a child of the target.
    EXPECT_EQ(target, source->GetParent());
}

TEST_F(Services, ASourceDeletedDuringADragEndsIt) {
    std::vector<std::string> journal;
    DropJournal* source = new DropJournal(canvas, journal, false);
    source->SetBounds(0, 0, 100, 100);
    source->SetDragAndDropPackage(true, "relic");
    moveTo(50, 50);
    canvas->InputMouseButton(0, true);
    moveTo(70, 70);
    ASSERT_NE(nullptr, DragDrop::CurrentPackage());
    // Package and source pointer must be cleared along with the control, because the release and
    // the frame below would otherwise reach a deleted object.
    delete source;
    EXPECT_EQ(nullptr, DragDrop::CurrentPackage());
    EXPECT_EQ(nullptr, DragDrop::SourceControl());
    canvas->InputMouseButton(0, false);
    frame();
}

TEST_F(Services, TooltipsShowAboveTheirOwnerInsideTheCanvas) {
    Controls::Rectangle* owner = new Controls::Rectangle(canvas);
    owner->SetBounds(0, 0, 100, 30);
    owner->SetToolTip("Tip");
    Controls::Base* tip = owner->GetToolTip();
    ASSERT_NE(nullptr, tip);
    EXPECT_TRUE(tip->IsHidden());
    // The tooltip is a hidden child of its owner, so the normal walk of the tree skips it and it
    // is drawn separately while active.
    EXPECT_EQ(owner, tip->GetParent());
    // Text 12 × 10 with padding 5 left and right, 3 top and bottom.
    EXPECT_EQ(Point(22, 16), tip->GetSize());

    moveTo(10, 10);
    EXPECT_TRUE(Tooltip::TooltipActive(owner));
    frame();
    ASSERT_EQ(1u, skin.named("DrawToolTip").size());
    EXPECT_EQ(tip, skin.named("DrawToolTip")[0].control);
    const std::vector<Primitive> texts = renderer.of(Primitive::Text);
    ASSERT_EQ(1u, texts.size());
    // At the top edge of the canvas, not above it: the label's text at (5, 3).
    EXPECT_EQ(Point(5, 3), texts[0].offset);

    moveTo(500, 500);
    EXPECT_FALSE(Tooltip::TooltipActive(nullptr));
    frame();
    // A frame starts with an empty record, so the drawing of the previous one does not count here.
    EXPECT_TRUE(skin.named("DrawToolTip").empty());
}

TEST_F(Services, ATooltipBelowTheTopSitsJustAboveItsOwner) {
    Controls::Rectangle* owner = new Controls::Rectangle(canvas);
    owner->SetBounds(300, 200, 100, 30);
    owner->SetToolTip("Tip");
    moveTo(310, 210);
    frame();
    const std::vector<Primitive> texts = renderer.of(Primitive::Text);
    ASSERT_EQ(1u, texts.size());
    // y = 200 − 16 − 2, then the text's place in the label.
    EXPECT_EQ(Point(305, 185), texts[0].offset);
}

TEST_F(Services, ALongTooltipWrapsAtThreeHundredPixelsTimesTheScale) {
    Controls::Rectangle* owner = new Controls::Rectangle(canvas);
    // The space is needed as a place to break: 60 + 1 + 20 = 81 characters at 4 pixels.
    owner->SetToolTip(std::string(60, 'x') + " " + std::string(20, 'y')); // 324 pixels in one line
    Controls::Label* tip = gwen_cast<Controls::Label>(owner->GetToolTip());
    ASSERT_NE(nullptr, tip);
    EXPECT_TRUE(tip->Wrap());
    EXPECT_EQ(300, tip->Width());
    // The arguments run top, bottom, left, right.
    EXPECT_EQ(Padding(3, 3, 5, 5), tip->GetPadding());
    EXPECT_EQ(2u, tip->GetTextControl()->NumLines());

    // At half scale the limit is 150 and the font half as big: 2 pixels a character.
    Controls::Rectangle* small = new Controls::Rectangle(canvas);
    small->SetScale(0.5f);
    // 70 × 2 = 140 pixels stay under the limit of 150, while the 80 characters below need 160 and
    // wrap.
    small->SetToolTip(std::string(70, 'x'));
    EXPECT_FALSE(gwen_cast<Controls::Label>(small->GetToolTip())->Wrap());
    small->SetToolTip(std::string(80, 'x'));
    EXPECT_TRUE(gwen_cast<Controls::Label>(small->GetToolTip())->Wrap());
}

TEST_F(Services, TheClipboardAndCursorGoThroughTheBackend) {
    EXPECT_TRUE(Platform::SetClipboardText("copied"));
    EXPECT_EQ("copied", Platform::GetClipboardText());
    EXPECT_EQ("copied", platform.clipboard);
    // Text ends at a zero byte.
    EXPECT_TRUE(Platform::SetClipboardText(std::string("a\0b", 3)));
    EXPECT_EQ("a", Platform::GetClipboardText());
    // A failed write in the backend must come back to the caller as false.
    platform.failWrites = true;
    EXPECT_FALSE(Platform::SetClipboardText("x"));
    Platform::SetCursor(0x109);
    EXPECT_EQ(CursorType::Finger, platform.cursors.back());

    // A click refreshes the hovered control's cursor.
    Controls::Base* control = new Controls::Base(canvas);
    control->SetBounds(0, 0, 50, 50);
    control->SetCursor(CursorType::Beam);
    click(10, 10);
    EXPECT_EQ(CursorType::Beam, platform.cursors.back());

    // Without a backend the clipboard is empty and cannot be written.
    Platform::Backend* previous = Platform::SetBackend(nullptr);
    EXPECT_EQ("", Platform::GetClipboardText());
    EXPECT_FALSE(Platform::SetClipboardText("x"));
    // There is nothing to check here; the call only has to return without a backend to pass the
    // cursor to.
    Platform::SetCursor(1);
    Platform::SetBackend(previous);
}

TEST(GwenUtility, AssertionsLogThenCallTheFailureHandler) {
    testsupport::CaptureAppender capture;
    std::vector<std::string> failures;
    AssertFailureHandler previous =
        SetAssertFailureHandler([&failures](const std::string& message) { failures.push_back(message); });
    AssertCheck(true, "never");
    AssertCheck(false, "broken");
    SetAssertFailureHandler(previous);
    EXPECT_EQ((std::vector<std::string>{"broken"}), failures);
    // The log line carries a prefix, while the handler receives the bare message.
    EXPECT_EQ(1u, capture.count("Assert: broken"));
    EXPECT_EQ(0u, capture.count("never"));
}

TEST(GwenUtilityDeathTest, TheDefaultFailureHandlerStopsTheProgram) {
    // An empty handler selects the default one. EXPECT_DEATH runs the assertion in a child
    // process, so only that one ends.
    SetAssertFailureHandler(AssertFailureHandler());
    EXPECT_DEATH(AssertCheck(false, "fatal"), "");
}

TEST(GwenUtility, DebugPrintFormatsAndCutsLongOutput) {
    // Debug messages have to be enabled first, or the capture would stay empty.
    testsupport::ScopedLogLevel level("com.corvane.gwen", eng::LEVEL_DEBUG);
    testsupport::CaptureAppender capture;
    DebugPrint("%s has %d", "list", 3);
    DebugPrint("%s", std::string(2000, 'z'));
    const std::vector<std::string> messages = capture.messages();
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ("list has 3", messages[0]);
    // Of the 2000 characters 1023 are kept; the rest is dropped without an error or a second
    // message.
    EXPECT_EQ(1023u, messages[1].size());
}

TEST(GwenUtility, StringUtilities) {
    std::string text = "Ctrl + Shift + a";
    StringUtil::ToUpper(text);
    EXPECT_EQ("CTRL + SHIFT + A", text);
    // The second argument is a set of characters, not a sequence: spaces and plus signs are
    // removed wherever they stand. Removing the sequence " +" would leave "CTRL SHIFT A".
    StringUtil::Strip(text, " +");
    EXPECT_EQ("CTRLSHIFTA", text);
}
