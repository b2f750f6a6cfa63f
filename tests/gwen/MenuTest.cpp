// Menus and the combo box: items and their check state, submenus opened by hovering, menus closed
// by a press elsewhere, a menu cut at the canvas's bottom that scrolls, and the combo box's list,
// selection, keys and lifetime.
#include "support/GwenFixture.h"

#include <Gwen/Controls/ComboBox.h>
#include <Gwen/Controls/Menu.h>
#include <Gwen/Controls/MenuItem.h>
#include <Gwen/Input.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Gwen;

namespace menutest {

class Journal : public Event::Handler {
public:
    std::vector<std::string> events;
    void Selected() { events.push_back("selected"); }
    void CheckChanged() { events.push_back("changed"); }
    void Checked() { events.push_back("checked"); }
    void Unchecked() { events.push_back("unchecked"); }
    // Expects to be attached to a combo box only, since the cast result is used unchecked. The
    // text is read while the event runs, so the journal also shows that the box already carries
    // the new text by then.
    void Selection(Controls::Base* control) {
        events.push_back("selection " + gwen_cast<Controls::ComboBox>(control)->GetText());
    }
    void Destroyed() { events.push_back("destroyed"); }
};

class Menus : public gwentest::GwenTest {
protected:
    // The middle of a control, in canvas coordinates.
    Point centre(Controls::Base* control) {
        // Positions and sizes are those of the last layout, so a menu just opened needs a frame
        // before its items can be aimed at.
        const Point p = control->LocalPosToCanvas();
        return Point(p.x + control->Width() / 2, p.y + control->Height() / 2);
    }
    void clickOn(Controls::Base* control) {
        const Point p = centre(control);
        click(p.x, p.y);
    }

    Journal journal;
};

class ComboBoxes : public Menus {
protected:
    // The handler is attached before the items are added because the first AddItem already selects
    // and fires. Every test on this fixture therefore starts with "selection Alpha" in the
    // journal.
    ComboBoxes() {
        combo = new Controls::ComboBox(canvas);
        combo->SetPos(100, 100);
        combo->selectionEvent.AddControl(&journal, &Journal::Selection);
        // The second argument is the name that SelectItemByName looks for; the first is the text
        // shown.
        a = combo->AddItem("Alpha", "a");
        b = combo->AddItem("Beta", "b");
        c = combo->AddItem("Gamma", "c");
        frame();
    }

    Controls::ComboBox* combo;
    // The items belong to the combo box's list; these pointers must not be used once the items
    // have been cleared and a frame has run, or the box has been deleted.
    Controls::MenuItem* a;
    Controls::MenuItem* b;
    Controls::MenuItem* c;
};

} // namespace menutest

using menutest::ComboBoxes;
using menutest::Menus;

TEST_F(Menus, AnItemIsLaidOutWithItsIconMarginAndShortcut) {
    Controls::Menu* menu = new Controls::Menu(canvas);
    EXPECT_TRUE(menu->IsHidden());
    Controls::MenuItem* item = menu->AddItem("Open", false, "", "Ctrl+O");
    menu->AddDivider();
    EXPECT_EQ(24, item->GetTextPadding().left);
    ASSERT_NE(nullptr, item->GetAcceleratorLabel());
    EXPECT_EQ(Pos::Right, item->GetAcceleratorLabel()->GetDock());
    EXPECT_EQ(16, item->GetAcceleratorLabel()->GetMargin().right);
    // Text, icon margin and paddings, and the shortcut beside them.
    EXPECT_EQ(4 * 4 + 24 + 8 + item->GetAcceleratorLabel()->Width(), item->Width());
    EXPECT_EQ(item->Width(), menu->Width());
    Controls::Base* divider = menu->GetChildren().back();
    EXPECT_STREQ("MenuDivider", divider->GetTypeName());
    EXPECT_EQ(24, divider->GetMargin().left);
    EXPECT_EQ(1, divider->Height());

    // Open places the menu at the pointer, so the pointer has to be moved first.
    moveTo(300, 200);
    menu->Open();
    frame();
    EXPECT_EQ(Point(300, 200), menu->GetPos());
    // One row for the item and 1 pixel for the divider.
    EXPECT_EQ(item->Height() + 1, menu->Height());
    EXPECT_EQ(1u, skin.named("DrawMenu").size());
    EXPECT_EQ(1u, skin.named("DrawShadow").size());
    EXPECT_EQ(1u, skin.named("DrawMenuDivider").size());
}

TEST_F(Menus, ChoosingAPlainItemTogglesItsCheckFiresAndClosesEveryMenu) {
    Controls::Menu* menu = new Controls::Menu(canvas);
    Controls::MenuItem* item = menu->AddItem("Sound");
    item->selectedEvent.AddVoid(&journal, &menutest::Journal::Selected);
    item->checkChangedEvent.AddVoid(&journal, &menutest::Journal::CheckChanged);
    item->checkedEvent.AddVoid(&journal, &menutest::Journal::Checked);
    item->uncheckedEvent.AddVoid(&journal, &menutest::Journal::Unchecked);
    moveTo(300, 200);
    menu->Open();
    frame();
    clickOn(item);
    EXPECT_TRUE(item->IsChecked()); // although not checkable
    // The order matters to handlers: the check has changed and been announced before "selected"
    // arrives.
    EXPECT_EQ((std::vector<std::string>{"changed", "checked", "selected"}), journal.events);
    EXPECT_TRUE(menu->IsHidden());

    // Checkable, the check is drawn; choosing again unchecks.
    item->SetCheckable(true);
    menu->Open();
    frame();
    ASSERT_EQ(1u, skin.named("DrawMenuItem").size());
    EXPECT_EQ(1.0f, skin.named("DrawMenuItem")[0].args[1]);
    // Drops the first round, so that only the events of the second choice are compared.
    journal.events.clear();
    clickOn(item);
    EXPECT_FALSE(item->IsChecked());
    EXPECT_EQ((std::vector<std::string>{"changed", "unchecked", "selected"}), journal.events);
}

TEST_F(Menus, HoveringAnItemOpensItsSubmenuBesideItAndAPressElsewhereClosesAll) {
    Controls::Menu* top = new Controls::Menu(canvas);
    Controls::MenuItem* more = top->AddItem("More");
    Controls::MenuItem* plain = top->AddItem("Plain");
    Controls::Menu* sub = new Controls::Menu(canvas);
    sub->AddItem("Inner");
    more->SetSubmenu(sub);
    moveTo(300, 200);
    top->Open();
    frame();
    const Point p = centre(more);
    moveTo(p.x, p.y);
    ASSERT_TRUE(more->IsMenuOpen());
    const Point corner = more->LocalPosToCanvas();
    // The submenu's left edge lies on the item's right edge, with the tops level.
    EXPECT_EQ(Point(corner.x + more->Width(), corner.y), sub->GetPos());
    frame();
    EXPECT_EQ(1u, skin.named("DrawMenuRightArrow").size());

    // Pressing the item closes its submenu again; hovering another item closes it too.
    clickOn(more);
    EXPECT_FALSE(more->IsMenuOpen());
    // Unlike choosing a plain item, pressing one that has a submenu leaves the parent menu open.
    EXPECT_FALSE(top->IsHidden());
    const Point q = centre(more);
    // After the click the pointer is still on the item. It has to leave and come back, because
    // entering the item is what opens the submenu.
    moveTo(q.x, q.y + 100);
    moveTo(q.x, q.y);
    ASSERT_TRUE(more->IsMenuOpen());
    const Point r = centre(plain);
    moveTo(r.x, r.y);
    EXPECT_FALSE(more->IsMenuOpen());

    moveTo(q.x, q.y);
    ASSERT_TRUE(more->IsMenuOpen());
    // Far from both menus, so the press lands on the empty canvas.
    click(900, 600);
    EXPECT_TRUE(top->IsHidden());
    EXPECT_TRUE(sub->IsHidden());
}

TEST_F(Menus, AMenuOpenedNearTheBottomIsCutAtTheCanvasEdgeAndScrolls) {
    Controls::Menu* menu = new Controls::Menu(canvas);
    for (int i = 0; i < 10; ++i)
        menu->AddItem("Item " + std::to_string(i));
    const int rows = 10 * menu->GetChildren().front()->Height();
    moveTo(50, 650);
    menu->Open();
    // A few frames let the height, the scroll bar and the inner panel settle before they are
    // measured.
    for (int i = 0; i < 3; ++i)
        frame();
    // From y 650 to the canvas's bottom edge at 720 only 70 pixels remain. The inner panel keeps
    // the full height of the ten rows, and the difference is what can be scrolled.
    EXPECT_EQ(70, menu->Height());
    EXPECT_FALSE(menu->GetVScroll()->IsHidden());
    EXPECT_EQ(rows, menu->GetInnerPanel()->Height());

    moveTo(60, 680);
    // A negative turn scrolls down, which moves the inner panel up to a negative y.
    EXPECT_TRUE(canvas->InputMouseWheel(-120));
    frame();
    EXPECT_LT(menu->GetInnerPanel()->Y(), 0);

    // Opened where it fits, its items fill it and no bar shows.
    menu->Close();
    moveTo(50, 50);
    menu->Open();
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(rows, menu->Height());
    EXPECT_TRUE(menu->GetVScroll()->IsHidden());
    // The scrolling from the first opening must not remain, or the upper rows would stay out of
    // view.
    EXPECT_EQ(Point(0, 0), menu->GetInnerPanel()->GetPos());
}

TEST_F(ComboBoxes, TheFirstItemIsSelectedOnceAndUnknownNamesChangeNothing) {
    EXPECT_EQ(a, combo->GetSelectedItem());
    EXPECT_EQ("Alpha", combo->GetText());
    EXPECT_EQ(std::vector<std::string>{"selection Alpha"}, journal.events);

    combo->SelectItemByName("nothing");
    EXPECT_EQ(a, combo->GetSelectedItem());
    // With false the selection and the text change but no event fires, so the journal still holds
    // its one entry.
    combo->SelectItemByName("c", false);
    EXPECT_EQ(c, combo->GetSelectedItem());
    EXPECT_EQ("Gamma", combo->GetText());
    EXPECT_EQ(1u, journal.events.size());
}

TEST_F(ComboBoxes, UpAndDownStepThroughTheItemsWithoutWrapping) {
    combo->Focus();
    canvas->InputKey(Key::Up, true);
    // Each press is followed by its release, because a key that is still held is not sent again.
    canvas->InputKey(Key::Up, false);
    EXPECT_EQ(a, combo->GetSelectedItem());
    // Three presses for two steps: the last finds no item after Gamma and fires nothing, so the
    // journal below has Gamma once.
    for (int i = 0; i < 3; ++i) {
        canvas->InputKey(Key::Down, true);
        canvas->InputKey(Key::Down, false);
    }
    EXPECT_EQ(c, combo->GetSelectedItem());
    canvas->InputKey(Key::Up, true);
    EXPECT_EQ(b, combo->GetSelectedItem());
    EXPECT_EQ((std::vector<std::string>{"selection Alpha", "selection Beta", "selection Gamma", "selection Beta"}),
              journal.events);
}

TEST_F(ComboBoxes, PressingTogglesTheListUnderTheBoxAndAPressOutsideClosesIt) {
    clickOn(combo);
    ASSERT_TRUE(combo->IsMenuOpen());
    Controls::Menu* list = combo->GetMenu();
    // Opening moves the list from the box to the canvas, where the box's own bounds cannot clip
    // it.
    EXPECT_EQ(canvas, list->GetParent());
    frame();
    // The box is 100 wide and 20 high at (100, 100), so the list begins at y 120, takes the box's
    // width and has one row for each item.
    EXPECT_EQ(Rect(100, 120, 100, 3 * a->Height()), list->GetBounds());
    EXPECT_EQ(1u, skin.named("DrawComboBox").size());
    EXPECT_EQ(1.0f, skin.named("DrawComboDownArrow")[0].args[2]); // drawn with the list open
    // The arrow ends at 96, 4 pixels before the box's right edge; vertically, half of the 5 spare
    // pixels rounds down to 2.
    EXPECT_EQ(Rect(81, 2, 15, 15), skin.named("DrawComboDownArrow")[0].control->GetBounds());

    clickOn(combo);
    // The press on the box must count as one toggle. If it closed the list as a press elsewhere
    // and then toggled it, the list would open again.
    EXPECT_FALSE(combo->IsMenuOpen());
    clickOn(combo);
    ASSERT_TRUE(combo->IsMenuOpen());
    click(900, 600);
    EXPECT_FALSE(combo->IsMenuOpen());

    // Choosing in the list selects and closes it.
    clickOn(combo);
    frame();
    clickOn(b);
    EXPECT_EQ(b, combo->GetSelectedItem());
    EXPECT_FALSE(combo->IsMenuOpen());
    EXPECT_EQ("selection Beta", journal.events.back());
    EXPECT_TRUE(combo->HasFocus());
}

TEST_F(ComboBoxes, ClearedItemsLeaveNoSelectionBehindAndTheNextItemIsSelected) {
    combo->ClearItems();
    EXPECT_EQ(nullptr, combo->GetSelectedItem());
    combo->SelectItemByName("b"); // still there until the next frame
    frame();
    // The name lookup may have found an item that was waiting for its deletion. Once the frame has
    // removed it, the selection must be null and not point to it.
    EXPECT_EQ(nullptr, combo->GetSelectedItem());
    EXPECT_TRUE(combo->GetMenu()->GetChildren().empty());
    Controls::MenuItem* d = combo->AddItem("Delta", "d");
    // With no selection left, the next item added is selected as the very first one was.
    EXPECT_EQ(d, combo->GetSelectedItem());
    EXPECT_EQ("Delta", combo->GetText());
}

TEST_F(ComboBoxes, TheListGoesWithTheBoxAfterItMovedToTheCanvas) {
    // Opening and closing once leaves the list on the canvas, so it is no longer a child that goes
    // with the box by itself.
    clickOn(combo);
    click(900, 600);
    Controls::Menu* list = combo->GetMenu();
    list->destroyedEvent.AddVoid(&journal, &menutest::Journal::Destroyed);
    combo->DelayedDelete();
    // DelayedDelete takes effect during a frame; the second frame allows for a list whose own
    // deletion is delayed in turn.
    frame();
    frame();
    EXPECT_EQ("destroyed", journal.events.back());
}

TEST_F(Menus, AnItemForgetsASubmenuThatWasDeleted) {
    Controls::Menu* top = new Controls::Menu(canvas);
    Controls::MenuItem* more = top->AddItem("More");
    Controls::Menu* sub = new Controls::Menu(canvas);
    more->SetSubmenu(sub);
    // Deleted while the item still refers to it: the item has to clear its pointer, or the hover
    // and click below would use a dead menu.
    delete sub;
    EXPECT_EQ(nullptr, more->GetSubmenu());
    moveTo(300, 200);
    top->Open();
    frame();
    clickOn(more); // a plain item now: chosen, and every menu closes
    EXPECT_TRUE(more->IsChecked());
    EXPECT_TRUE(top->IsHidden());
}

TEST_F(ComboBoxes, ABoxDeletedAtOnceTakesItsListAndItemsWithIt) {
    Controls::Menu* list = combo->GetMenu();
    list->destroyedEvent.AddVoid(&journal, &menutest::Journal::Destroyed);
    // Here the list was never opened and is still the box's child, so it is destroyed within this
    // delete, before any frame.
    delete combo; // its list never left it
    EXPECT_EQ("destroyed", journal.events.back());
    // Runs a layout and drawing pass after the deletion, which would touch any reference to the
    // box still kept by the canvas.
    frame();
}
