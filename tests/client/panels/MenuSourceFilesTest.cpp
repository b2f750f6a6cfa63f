// The menu files' loggers: every one registered before main under its own name.
#include <eng/Logger>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace MenuSourceFilesTest {

// The order is free, but the count at the end of the test is tied to this table: adding or
// removing a name means changing that number too. One entry sits under "client.ui" instead of
// "client.panels".
const char* const menuLoggerNames[] = {
    "com.corvane.client.panels.Avatar", "com.corvane.client.panels.CharacterConfigurator",
    "com.corvane.client.panels.CharactersPage", "com.corvane.client.panels.ConfirmDialog",
    "com.corvane.client.panels.ControllerCanvas", "com.corvane.client.panels.EndGamePanel",
    "com.corvane.client.panels.FriendsFrame", "com.corvane.client.panels.IntroMenu",
    "com.corvane.client.panels.InviteMenu", "com.corvane.client.panels.LobbyMenu",
    "com.corvane.client.panels.MenuInterface", "com.corvane.client.panels.MenuSkin",
    "com.corvane.client.panels.MessageDialog", "com.corvane.client.panels.LoadingPanel",
    "com.corvane.client.panels.LoginDialog", "com.corvane.client.panels.MenuPanel",
    "com.corvane.client.panels.MainMenu", "com.corvane.client.panels.NarrativePanel",
    "com.corvane.client.panels.Notification", "com.corvane.client.panels.OnlineMenu",
    "com.corvane.client.panels.OptionsDialog", "com.corvane.client.panels.PlayMenu",
    "com.corvane.client.panels.ps.MenuBase", "com.corvane.client.panels.ps.PSCharacterSelectMenu",
    "com.corvane.client.panels.ps.PSEndGameMenu", "com.corvane.client.panels.ps.PSFoyerMenu",
    "com.corvane.client.panels.ps.PSLevelInfoPane", "com.corvane.client.panels.ps.PSLevelListMenu",
    "com.corvane.client.panels.ps.PSLobbyMenu", "com.corvane.client.panels.ps.PSLoginMenu",
    "com.corvane.client.panels.ps.PSMenuBar", "com.corvane.client.panels.ps.PSMenuManager",
    "com.corvane.client.panels.ps.PSOptionsMenu", "com.corvane.client.panels.ps.PSRelicSelectMenu",
    "com.corvane.client.panels.ps.PSUpgradeMenu", "com.corvane.client.panels.RelicScrollControl",
    "com.corvane.client.panels.RelicsPage", "com.corvane.client.ui.ScrollingImages",
    "com.corvane.client.panels.SocialMenu", "com.corvane.client.panels.StoreMenu",
    "com.corvane.client.panels.SubTexPanel"};

// A registered logger is the nearest registered ancestor of a name one level below it.
TEST(MenuSourceFiles, EveryMenuFileRegistersItsOwnLoggerBeforeMain) {
    std::set<std::string> distinct;
    for (const char* name : menuLoggerNames) {
        // The made-up child ".probe" turns the parent lookup into a test of registration. For
        // "MenuSkin.probe" the answer is the MenuSkin logger if it exists; otherwise the lookup
        // would give some other name and the comparison would fail. The test itself touches no
        // menu code, so the registration must already have happened during static initialisation.
        EXPECT_EQ(name, eng::parentLoggerName(std::string(name) + ".probe")) << name;
        distinct.insert(name);
    }
    // A name pasted twice would pass the loop both times, but the set keeps it once and the count
    // would come out at 40.
    EXPECT_EQ(41u, distinct.size());
}

} // namespace MenuSourceFilesTest
