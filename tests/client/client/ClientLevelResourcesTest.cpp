// The resource caches across levels, with the client as the executable builds it: the start-up
// preload (the HUD's fixed resources among what it loads) ends in a snapshot of every cache, a
// level loads its models, textures, sounds and definitions on top, and leaving the level puts
// every cache back to the snapshot. A definition the level description makes for one of its
// elements (a monster's overrides) goes with the level, so that the next level's definition under
// the same element id is its own. At shutdown the UI's shared resources go too.
#include "ClientLevelFixture.h"

#include "cgo/MonsterCGO.h"
#include "client/GWENRenderer.h"
#include "client/LobbyInstance.h"
#include "client/uires/UIResources.h"
#include "panels/IntroMenu.h"
#include "panels/SubTexPanel.h"
#include "resource/QuadCache.h"
#include "resource/ResourceLoader.h"
#include "resource/ResourceManager.h"
#include "util/Utils.h"

#include <eng/ShaderManager>

#include "support/MachineLacks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ClientLevelResourcesTest {

using namespace clientlevel;

// What every cache holds, one "<cache slot> <request>" line each, and the number of quads.
struct Held {
    std::set<std::string> requests;
    size_t quads = 0;
};

class ClientLevelResources : public ClientLevel {
protected:
    void SetUp() override {
        if (!haveDisplay()) THQ_MACHINE_LACKS("no display");
        // The run tree as the client's resources, but with a level description of the test's own.
        tree = dir.path() + "/resources";
        ASSERT_NO_FATAL_FAILURE(clienttest::linkRunTree(tree));
        ASSERT_EQ(0, std::remove((tree + "/client_level").c_str()));
        std::ifstream original(std::string(THQ_RUN_TREE) + "/client_level/field.level");
        std::stringstream text;
        text << original.rdbuf();
        field = text.str();
        ASSERT_NE(std::string::npos, field.find(WOLF_SCRIPT));
        writeField("Grey Wolf");
        GameClient::setResourcesPath(tree);
        // The GUI's material and the shader sources keep the paths they were read from.
        GameClient::releaseGwenMaterialType();
        GameClient::releaseMenuMaterialType();
        eng::ShaderManager::clearCaches();
        ClientLevel::SetUp();
    }
    void TearDown() override {
        ClientLevel::TearDown();
        eng::ShaderManager::clearCaches();
    }

    // The field as the client reads it, its wolf given a definition of its own: the monster's
    // definition with the name overridden, made under the element id "wolf".
    void writeField(const std::string& wolfName) {
        std::string text = field;
        text.replace(text.find(WOLF_SCRIPT), std::string(WOLF_SCRIPT).size(),
                     "<script goId='monster.wolf'><cgoOverrides>name = \"" + wolfName +
                         "\"</cgoOverrides></script>");
        dir.write("resources/client_level/field.level", text);
    }

    Held held() const {
        Held out;
        const eng::Handle<GameClient::ResourceLoader>& loader = client->getResourceManager()->getLoader();
        const std::vector<GameClient::ResourceCachePtr>& caches = loader->getCaches();
        for (size_t slot = 0; slot < caches.size(); ++slot) {
            for (const GameClient::ResourceRequest& request : caches[slot]->getHeldRequests()) {
                std::ostringstream line;
                line << slot << " " << request;
                out.requests.insert(line.str());
            }
        }
        out.quads = loader->getQuadCache()->size();
        return out;
    }

    static std::vector<std::string> difference(const std::set<std::string>& a, const std::set<std::string>& b) {
        std::vector<std::string> out;
        for (const std::string& line : a)
            if (!b.count(line)) out.push_back(line);
        return out;
    }

    // The player opens the field alone and launches it; the level has loaded once its start menu
    // shows.
    void enterTheField(const GameClient::SessionPtr& session) {
        session->joinLevel("field", false, false, std::string());
        ASSERT_TRUE(runUntil([&] { return session->getLobby() && session->getLobbyLevel() == "field"; }, 20))
            << loginMenus.messages;
        session->getLobby()->selectCharacter("character.knight.01");
        session->getLobby()->launch();
        ASSERT_TRUE(runUntil([&] { return startMenuShown(session->getLevel()) != nullptr; }, 60))
            << "the start menu never showed";
    }

    // The player leaves the level (as QUIT LEVEL does), and with it the lobby.
    void leaveTheField(const GameClient::SessionPtr& session) {
        session->leaveLevel();
        ASSERT_TRUE(runUntil([&] { return !session->getLevel(); }, 20));
        ASSERT_TRUE(runUntil([&] { return !session->getLobby(); }, 20)) << "the lobby stayed";
    }

    eng::Handle<GameClient::MonsterCGO> wolfDefinition() const {
        return client->getResourceManager()->getCGO<GameClient::MonsterCGO>("wolf");
    }

    static constexpr const char* WOLF_SCRIPT = "<script goId='monster.wolf'/>";
    std::string tree;
    std::string field;
};

TEST_F(ClientLevelResources, LeavingALevelPutsTheCachesBackAndTheNextLevelsDefinitionsAreItsOwn) {
    GameClient::MenuPanel* hub = client->getMenu().get();
    ASSERT_TRUE(runUntil([&] { return hub->getIntroMenu() && hub->getIntroMenu()->isLoadingDone(); }, 60));
    ASSERT_TRUE(client->isPreloadDone());
    // The preload queued the HUD's fixed resources too: its low-health warning sound loads.
    EXPECT_TRUE(runUntil([&] { return bool(client->getResourceManager()->getAudioData()); }, 10));
    // The snapshot holds what the preload had located when its bucket first ran empty (a fixed
    // resource located later is not in it): what a restore leaves is the start-up's state.
    client->restoreResourceSnapshot();
    const Held startUp = held();
    ASSERT_FALSE(startUp.requests.empty());
    ASSERT_FALSE(wolfDefinition()) << "no level has defined its wolf yet";

    ASSERT_NO_FATAL_FAILURE(logInLocally());
    const GameClient::SessionPtr session = client->getSession();
    ASSERT_NO_FATAL_FAILURE(enterTheField(session));
    const Held inLevel = held();
    EXPECT_FALSE(difference(inLevel.requests, startUp.requests).empty()) << "the level loaded nothing of its own";
    ASSERT_TRUE(wolfDefinition());
    EXPECT_EQ("Grey Wolf", wolfDefinition()->getName());

    ASSERT_NO_FATAL_FAILURE(leaveTheField(session));
    const Held after = held();
    EXPECT_EQ(std::vector<std::string>(), difference(after.requests, startUp.requests))
        << "the level's resources stayed";
    EXPECT_EQ(std::vector<std::string>(), difference(startUp.requests, after.requests))
        << "resources of the start-up went";
    EXPECT_EQ(startUp.quads, after.quads);
    EXPECT_FALSE(wolfDefinition()) << "the level's own definition stayed";

    // The next level defines its wolf anew under the same element id: its own, not the first's.
    writeField("Red Wolf");
    ASSERT_NO_FATAL_FAILURE(enterTheField(session));
    ASSERT_TRUE(wolfDefinition());
    EXPECT_EQ("Red Wolf", wolfDefinition()->getName());
    ASSERT_NO_FATAL_FAILURE(leaveTheField(session));
    EXPECT_EQ(std::vector<std::string>(), difference(held().requests, startUp.requests));

    // Shut down as main does: the UI style's shared resources (the style table, the interface
    // sounds) go with the client, and with them the window's audio they held.
    ASSERT_TRUE(GameClient::UIResources::levelCompleteSound);
    client->logout();
    ASSERT_TRUE(runUntil([&] { return !client->getSession(); }, 10));
    client->shutdown();
    client = nullptr;
    EXPECT_FALSE(GameClient::UIResources::levelCompleteSound);
    EXPECT_FALSE(GameClient::UIResources::styles);
}

} // namespace ClientLevelResourcesTest
