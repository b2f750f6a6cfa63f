// The start-up check of the game's own files: each problem is an Error line naming the file and
// one sentence of the player's message box, which is told once. The whole game shows them in
// tests/game (the skin image deleted, a damaged hero, a truncated archive).
#include "client/StartupCheck.h"

#include "support/CaptureAppender.h"
#include "support/TempDir.h"
#include "support/ZipSupport.h"

#include <eng/Logger>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace startupchecktest {

using GameClient::StartupCheck;

std::vector<std::string> errorsOf(const testsupport::CaptureAppender& capture) {
    std::vector<std::string> errors;
    for (const testsupport::CapturedLine& line : capture.lines())
        if (line.level == eng::LEVEL_ERROR) errors.push_back(line.message);
    return errors;
}

TEST(StartupCheckTest, TheContentArchiveOpensOrIsNamedWithWhatIsWrong) {
    testsupport::TempDir dir;
    const std::vector<unsigned char> whole = testsupport::ZipBuilder().add("sgo/monster.wolf", "{}").bytes();
    const std::string good = testsupport::ZipBuilder().add("sgo/monster.wolf", "{}").write(dir.file("good"));
    const std::string truncated =
        dir.write("truncated", std::string(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)));
    const std::string garbage = dir.write("garbage", "no archive at all");
    const struct {
        std::string path;
        const char* sentence; // empty: the archive opens
        std::string logged;
    } cases[] = {
        {good, "", ""},
        {"", "The game's content archive resources/content/00000000 is missing: single player cannot start.",
         "resources/content/00000000: the content archive is missing"},
        {truncated, "cannot be opened: single player cannot start.", "cannot open zip file `" + truncated + "'"},
        {garbage, "cannot be opened: single player cannot start.", "cannot open zip file `" + garbage + "'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        testsupport::CaptureAppender capture;
        StartupCheck check;
        EXPECT_EQ(!*c.sentence, check.checkContentArchive("00000000", c.path));
        if (!*c.sentence) {
            EXPECT_EQ("", check.archiveProblem());
            EXPECT_TRUE(check.getProblems().empty());
            EXPECT_TRUE(errorsOf(capture).empty());
            continue;
        }
        EXPECT_NE(std::string::npos, check.archiveProblem().find(c.sentence)) << check.archiveProblem();
        if (!c.path.empty()) { EXPECT_NE(std::string::npos, check.archiveProblem().find(c.path)); }
        ASSERT_EQ(1u, errorsOf(capture).size());
        EXPECT_NE(std::string::npos, errorsOf(capture)[0].find(c.logged)) << errorsOf(capture)[0];
    }
}

TEST(StartupCheckTest, EveryProblemIsOneLineOfOneMessageToldOnce) {
    testsupport::CaptureAppender capture;
    StartupCheck check;
    check.skinImageFailed("DefaultSkin.png", "");
    // The upgrade made from the damaged knight fails with it: the knight's file is the one named.
    check.unreadableHeroes({{"character.knight.01", "resources/cgo/character.knight.01"}, {"character.knight.02", ""}});
    check.checkContentArchive("00000000", "");
    // Checked again at a later login screen: still one line.
    check.checkContentArchive("00000000", "");
    EXPECT_EQ("The menus' skin image resources/texture/DefaultSkin.png is missing.\n"
              "The hero definition resources/cgo/character.knight.01 cannot be read.\n"
              "The game's content archive resources/content/00000000 is missing: single player cannot start.",
              check.takeMessage());
    EXPECT_TRUE(check.isReported());
    EXPECT_EQ("", check.takeMessage()) << "told once";
    const std::vector<std::string> errors = errorsOf(capture);
    ASSERT_EQ(4u, errors.size());
    EXPECT_EQ("resources/texture/DefaultSkin.png: the GUI skin image is missing; the menus are drawn without it",
              errors[0]);
    EXPECT_EQ("resources/cgo/character.knight.01: the hero definition character.knight.01 cannot be read", errors[1]);

    // An image that is there but cannot be read is named as found.
    StartupCheck damaged;
    damaged.skinImageFailed("DefaultSkin.png", "elsewhere/DefaultSkin.png");
    EXPECT_EQ("The menus' skin image elsewhere/DefaultSkin.png cannot be read.", damaged.takeMessage());

    // Nothing wrong: nothing to tell.
    StartupCheck fine;
    EXPECT_EQ("", fine.takeMessage());
    EXPECT_TRUE(fine.isReported());
}

} // namespace startupchecktest
