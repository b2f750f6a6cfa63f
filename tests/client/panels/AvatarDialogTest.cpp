// The avatar dialog headless on the recording renderer with the skin tool's UI atlases (twelve
// "avatar." pictures): the grid's rows, the list's three-row limit and its scrolling once a
// second atlas brings four more, Ok without a choice, Escape as Cancel, and preselection.
#include "MenuFixture.h"

#include "panels/Avatar.h"
#include "panels/SubTexPanel.h"

#include "support/TempDir.h"

#include <Gwen/Controls/Canvas.h>
#include <Gwen/Controls/ScrollBar.h>
#include <Gwen/Input.h>

#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>

#include <gtest/gtest.h>

#include <string>

namespace AvatarDialogTest {

using namespace GameClient;

struct DialogRecorder : public Gwen::Event::Handler {
    void ok(const Gwen::Event::Information& information) { oks.push_back(information.String); }
    void cancel() { ++cancels; }
    void selected(const Gwen::Event::Information& information) { selections.push_back(information.String); }
    std::vector<std::string> oks;
    std::vector<std::string> selections;
    int cancels = 0;
};

class AvatarDialogTest : public menutest::MenuTest {
protected:
    AvatarDialogTest() {
        canvas->SetSize(1280, 720);
        dialog = new AvatarDialog(menuSkin.get(), canvas);
        dialog->onOk.AddInfoNoData(&recorder, &DialogRecorder::ok);
        dialog->onCancel.AddVoid(&recorder, &DialogRecorder::cancel);
    }
    // Lays the canvas out a few times (the list and the dialog size themselves in turn).
    void settle() {
        for (int i = 0; i < 4; ++i) frame();
    }
    int rowsOf(AvatarSheet* sheet) {
        int rows = 0;
        int lastY = -1;
        for (const auto& entry : sheet->getEntries()) {
            if (entry.second->Y() != lastY) ++rows;
            lastY = entry.second->Y();
        }
        return rows;
    }

    AvatarDialog* dialog;
    DialogRecorder recorder;
};

TEST_F(AvatarDialogTest, TwelveAvatarsMakeThreeRowsSixteenMakeFourInAListThreeRowsHighThatScrolls) {
    dialog->Show();
    settle();
    AvatarSheet* sheet = dialog->getList()->getSheet();
    ASSERT_EQ(12u, sheet->getEntries().size());
    EXPECT_EQ(3, rowsOf(sheet));
    EXPECT_EQ(sheet->Height(), dialog->getList()->Height()) << "all three rows show";

    // Four more avatars in another atlas set: a new dialog lists sixteen.
    testsupport::TempDir dir;
    dir.write("test.avatars.0.xml",
              "<TextureAtlas imagePath=\"ui.atlas.panels.nocompress.0.png\">"
              "<sprite n=\"avatar.13\" x=\"0\" y=\"0\" w=\"16\" h=\"16\"/>"
              "<sprite n=\"avatar.14\" x=\"0\" y=\"0\" w=\"16\" h=\"16\"/>"
              "<sprite n=\"avatar.15\" x=\"0\" y=\"0\" w=\"16\" h=\"16\"/>"
              "<sprite n=\"avatar.16\" x=\"0\" y=\"0\" w=\"16\" h=\"16\"/></TextureAtlas>");
    eng::Handle<eng::ResourceLocator> extra(new eng::DirectoryResourceLocator(dir.path()));
    eng::ResourceLocatorTool::addLocator(0, extra);
    TextureAtlas::load(&renderer, TextureAtlas::Common, "test.avatars", "");
    eng::ResourceLocatorTool::removeLocator(0, extra);
    dialog->OnCancel();
    AvatarDialog* second = new AvatarDialog(menuSkin.get(), canvas);
    second->Show();
    settle();
    AvatarSheet* larger = second->getList()->getSheet();
    ASSERT_EQ(16u, larger->getEntries().size());
    EXPECT_EQ(4, rowsOf(larger));
    EXPECT_EQ(larger->computeSize(larger->Width(), 3).y, second->getList()->Height()) << "three rows high";
    EXPECT_LT(second->getList()->Height(), larger->Height());
    EXPECT_TRUE(second->getList()->GetVScroll()->IsVisible()) << "the fourth row is scrolled to";
    second->OnCancel();
}

TEST_F(AvatarDialogTest, OkWithoutAChoiceReportsNothingAndEscapeActsAsCancel) {
    dialog->Show();
    settle();
    EXPECT_TRUE(dialog->getModal()) << "shown in a modal cover";
    dialog->getOkButton()->OnPress();
    EXPECT_EQ(std::vector<std::string>({""}), recorder.oks);
    EXPECT_FALSE(dialog->IsVisible());
    EXPECT_FALSE(dialog->getModal());

    dialog->Show();
    settle();
    canvas->InputKey(Gwen::Key::Escape, true);
    EXPECT_EQ(1, recorder.cancels);
    EXPECT_FALSE(dialog->IsVisible());
    EXPECT_EQ(1u, recorder.oks.size());
}

TEST_F(AvatarDialogTest, PreselectingFiresTheSheetsEventOnceAndOkReportsTheChoice) {
    AvatarSheet* sheet = dialog->getList()->getSheet();
    sheet->onAvatarSelected.AddInfoNoData(&recorder, &DialogRecorder::selected);
    sheet->selectAvatar("avatar.05");
    sheet->selectAvatar("avatar.05");
    EXPECT_EQ(std::vector<std::string>({"avatar.05"}), recorder.selections);
    dialog->Show();
    settle();
    // Pressing the selected picture again changes nothing.
    for (const auto& entry : sheet->getEntries())
        if (entry.first == "avatar.05") entry.second->OnPress();
    EXPECT_EQ(1u, recorder.selections.size());
    EXPECT_TRUE(recorder.oks.empty());
    dialog->getOkButton()->OnPress();
    EXPECT_EQ(std::vector<std::string>({"avatar.05"}), recorder.oks);

    // A name no entry has selects none, with a Warn.
    sheet->selectAvatar("avatar.none");
    EXPECT_EQ("", sheet->getSelectedAvatar());
}

} // namespace AvatarDialogTest
