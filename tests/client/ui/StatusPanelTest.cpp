// The status panel on the level's HUD (GL window under a display, skipped without one): the local
// player's card and the team cards follow real character nodes of the level scene; voice comes
// from the platform services of a local login (the player's own capture, and a peer's service on
// loopback that sends voice packets), menus are opened and chosen with real SDL clicks through the
// HUD's input chain, and the platform records the dialogs it was asked to open. One test runs
// without platform services.
#include "client/ui/support/HudHarness.h"

#include "cgo/CharacterCGO.h"
#include "client/PersonaRegistry.h"
#include "client/SWVOIP.h"
#include "client/SteamWorks.h"
#include "panels/FriendsList.h"
#include "panels/SubTexPanel.h"
#include "platform/PlatformService.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/MainCharacterNode.h"
#include "ui/ClientHud.h"
#include "ui/GWENHud.h"
#include "ui/StatusPanel.h"

#include "support/CaptureAppender.h"
#include "support/TempDir.h"

#include <eng/BMFont>
#include <eng/FontProvider>
#include <eng/SubTex>
#include <eng/UIBackdrop>
#include <eng/UILabel>

#include <Gwen/Controls/Menu.h>
#include <Gwen/Controls/MenuItem.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace statuspaneltest {

using GameClient::CharacterNode;
using GameClient::MainPlayerStatus;
using GameClient::StatusPanel;
using GameClient::TeamPlayerStatus;

// The client as the platform services see it: online, no voice channels, no menus.
class OnlineHost : public GameClient::SteamWorksHost {
public:
    bool isOnline() const override { return true; }
    void connect(const std::string&, const std::string&) override {}
    void showLoginError(const std::string&) override {}
    std::vector<eng::Handle<GameClient::Channel> > getVoiceChannels() override { return {}; }
    void onJoinRequested() override {}
    void setFriends(const std::vector<GameClient::FriendEntry>&) override {}
    GameClient::Session* getPlatformSession() override { return nullptr; }
    GameClient::FriendsList* getFriendsList() override { return nullptr; }
};

class StatusPanelTest : public hudtest::HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The name labels' and the bars' fonts at scale 1 as "fonts.xml" names them, and the
        // menus' own.
        eng::Handle<eng::BMFontProvider> provider(new eng::BMFontProvider());
        provider->addFont(eng::FontStyle("opensans-semibold-dropshadow", 12, false, false), "dejavusans-dropshadow-12");
        provider->addFont(eng::FontStyle("opensans-semibold-dropshadow-stroke", 14, false, false),
                          "dejavusans-dropshadow-stroke-14");
        provider->addFont(eng::FontStyle("opensans-semibold", 16, false, false), "dejavusans-16");
        savedFactory = eng::TextFactory::sharedInstance;
        eng::TextFactory::sharedInstance = new eng::TextFactory(provider);
        hero = kit->mainCharacter;
        hero->maxHealth = 100.0f;
        hero->setHealth(100.0f, false);
    }

    void TearDown() override {
        hero = nullptr;
        HudTest::TearDown();
        steam.reset();
        if (scope && eng::TextFactory::sharedInstance != savedFactory) {
            delete eng::TextFactory::sharedInstance;
            eng::TextFactory::sharedInstance = savedFactory;
        }
    }

    // The platform services of an online login, with its voice chat; the hero is this player.
    void login() {
        Platform::Settings settings;
        settings.folder = platformDir.path();
        service.start(settings);
        const char* argv[] = {"thornquill"};
        steam.reset(new GameClient::SteamWorks(host, service, 1, argv));
        service.runCallbacks();
        steam->beginLogin();
        ASSERT_TRUE(steam->getVoice());
        // The microphone is open (push-to-talk off).
        steam->getVoice()->setRecording(true);
        hero->playerId = steam->getAccountId();
    }

    // A second player's platform service on loopback, a voice peer of the login.
    void startPeer() {
        Platform::Settings settings;
        settings.folder = peerDir.path();
        peer.start(settings);
        service.setPeerPort(peer.getUserId(), peer.getPeerPort());
        peer.setPeerPort(service.getUserId(), service.getPeerPort());
        steam->getVoice()->addPeer(peerId());
    }
    std::string peerId() { return GameClient::SteamWorks::formatAccountId(peer.getUserId()); }

    // The peer says something: one voice packet to the login.
    void peerTalks() {
        std::vector<uint8_t> packet(8 + 64, 7);
        for (int i = 0; i < 8; ++i) packet[i] = 0;
        packet[4] = 64;
        peer.sendPacket(service.getUserId(), packet.data(), static_cast<uint32_t>(packet.size()),
                        Platform::SendType::UnreliableNoDelay, 0);
    }

    // One frame of the client: the platform's callbacks and the voice chat (as the frame tick
    // runs them), then the HUD. `ownVoice` feeds the microphone first.
    void tick(float dt, bool ownVoice = false) {
        if (steam) {
            if (ownVoice) {
                const std::vector<uint8_t> pcm(220, 9);
                service.feedVoice(pcm.data(), pcm.size());
            }
            service.runCallbacks();
            steam->getVoice()->update(dt);
        }
        frame(dt);
    }

    // Frames until the peer's voice arrived (the voice chat reads every 0.1 s).
    void hearPeer(const eng::Handle<TeamPlayerStatus>& card) {
        const int before = card->getVoiceIcon()->visible;
        peerTalks();
        // Loopback delivery is quick, but may take seconds on a loaded machine.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            tick(0.05f);
            float spoke = 0.0f;
            bool muted = false;
            steam->getVoice()->getPeerState(peerId(), spoke, muted);
            if (spoke > lastHeard) {
                lastHeard = spoke;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ADD_FAILURE() << "the peer's voice never arrived (shown before: " << before << ")";
    }

    eng::Handle<CharacterNode> addMate(const std::string& id, const std::string& playerId, int32_t team = 1,
                                       float health = 80.0f) {
        eng::Handle<GameClient::CharacterCGO> definition(new GameClient::CharacterCGO());
        definition->name = "character.knight.01";
        eng::Handle<CharacterNode> node(
            new CharacterNode(kit->scene, eng::Handle<eng::Spatial>(new eng::Node(id)), id, id, definition));
        node->playerIndex = team;
        node->playerId = playerId;
        node->maxHealth = 100.0f;
        node->setHealth(health, false);
        kit->scene->addCharacter(node);
        return node;
    }

    eng::Handle<StatusPanel> panel() const { return ui->getStatusPanel(); }
    eng::Handle<TeamPlayerStatus> card(size_t i) const { return panel()->getTeamCards().at(i); }

    // A real click at the centre of a toolkit control (window coordinates, y down).
    void click(Gwen::Controls::Base* control) {
        const Gwen::Point at = control->LocalPosToCanvas(Gwen::Point(control->Width() / 2, control->Height() / 2));
        motion(at.x, at.y);
        frame();
        mouseButton(SDL_BUTTON_LEFT, true, at.x, at.y);
        frame();
        mouseButton(SDL_BUTTON_LEFT, false, at.x, at.y);
        frame();
    }

    static void collectItems(Gwen::Controls::Base* control, std::vector<Gwen::Controls::MenuItem*>& items) {
        for (Gwen::Controls::Base* child : control->GetChildren()) {
            if (Gwen::Controls::MenuItem* item = Gwen::gwen_cast<Gwen::Controls::MenuItem>(child)) items.push_back(item);
            collectItems(child, items);
        }
    }
    // The open player menu's items by text, laid out as the canvas lays them out for its frame.
    std::vector<Gwen::Controls::MenuItem*> menuItems(Gwen::Controls::Menu* menu) {
        Gwen::Controls::Canvas* canvas = ui->getGwenHud()->getCanvas();
        canvas->RecurseLayout(canvas->GetSkin());
        std::vector<Gwen::Controls::MenuItem*> items;
        collectItems(menu, items);
        return items;
    }
    static std::vector<std::string> texts(const std::vector<Gwen::Controls::MenuItem*>& items) {
        std::vector<std::string> out;
        for (Gwen::Controls::MenuItem* item : items) out.push_back(item->GetText());
        return out;
    }
    Gwen::Controls::MenuItem* item(Gwen::Controls::Menu* menu, const std::string& text) {
        for (Gwen::Controls::MenuItem* entry : menuItems(menu))
            if (entry->GetText() == text) return entry;
        return nullptr;
    }

    // The HUD drawn on black with the card's frame left out (the sample frames are opaque
    // plates): the largest spread between the channels of a lit pixel of the portrait (0 = grey).
    int drawnSpread(const eng::Handle<eng::UIComponent>& component, const eng::Handle<eng::UIComponent>& frame) {
        frame->setVisible(false);
        scope->camera->apply(ownRenderer);
        eng::gl().clearColor(0, 0, 0, 1);
        eng::gl().clear(GL_COLOR_BUFFER_BIT);
        ui->getHud()->updateGeometricState(0.0f, true);
        ui->getHud()->onDraw(ownRenderer);
        frame->setVisible(true);
        const eng::EngTransform& world = component->getWorldTransform();
        int spread = 0;
        int lit = 0;
        for (int y = static_cast<int>(world.translation.y) + 2; y < world.translation.y + component->height - 2; ++y)
            for (int x = static_cast<int>(world.translation.x) + 2; x < world.translation.x + component->width - 2; ++x) {
                const std::vector<int> p = target->pixel(x, y);
                if (p[0] + p[1] + p[2] < 60) continue;
                ++lit;
                spread = std::max(spread, *std::max_element(p.begin(), p.begin() + 3) -
                                              *std::min_element(p.begin(), p.begin() + 3));
            }
        EXPECT_GT(lit, 20) << "the portrait drew";
        return spread;
    }

    eng::TextFactory* savedFactory = nullptr;
    eng::Handle<GameClient::MainCharacterNode> hero;
    GameClient::PersonaRegistry registry;
    testsupport::TempDir platformDir;
    testsupport::TempDir peerDir;
    Platform::Service service;
    Platform::Service peer;
    OnlineHost host;
    std::unique_ptr<GameClient::SteamWorks> steam;
    float lastHeard = 0.0f;
};

TEST_F(StatusPanelTest, CardsHaveTheirSizesAndStackBelowTheMainCardInOrderOfArrival) {
    hudWindow->setSize(256, 1020);
    makeUi();
    hidePlayerHud();
    ui->onViewportChanged(256, 1020);
    ASSERT_TRUE(panel());
    EXPECT_EQ(1000, panel()->getOuterHeight()) << "the inset rectangle";

    const eng::Handle<MainPlayerStatus>& main = panel()->getMainCard();
    EXPECT_TRUE(main->visible) << "the local player's hero was in the scene already";
    EXPECT_EQ(hero.get(), main->getCharacter().get());
    EXPECT_EQ(glm::ivec2(70, 73), glm::ivec2(main->getOuterWidth(), main->getOuterHeight()));
    EXPECT_EQ(glm::ivec2(64, 66), glm::ivec2(main->getPortrait()->width, main->getPortrait()->height));
    EXPECT_EQ(glm::ivec2(3, 3), glm::ivec2(main->getPortrait()->getX(), main->getPortrait()->getY()));
    EXPECT_EQ(1000 - 73, main->getY());

    addMate("mate.a", "s:11");
    addMate("mate.b", "s:12");
    addMate("mate.c", "s:13");
    ASSERT_EQ(3u, panel()->getTeamCards().size());
    const eng::Handle<TeamPlayerStatus> first = card(0);
    EXPECT_EQ(glm::ivec2(55, 57), glm::ivec2(first->getFrame()->width, first->getFrame()->height));
    EXPECT_EQ(glm::ivec2(51, 53), glm::ivec2(first->getPortrait()->width, first->getPortrait()->height));
    EXPECT_EQ(glm::ivec2(2, 2), glm::ivec2(first->getPortrait()->getX(), first->getPortrait()->getY()));
    EXPECT_EQ(57, first->getNameLabel()->getY()) << "the name sits on the frame";
    EXPECT_EQ("mate.a", first->getNameLabel()->getText());
    // The frame and the name line above it (with these fonts a 14-pixel line: 71 high).
    const int h = first->getOuterHeight();
    EXPECT_EQ(57 + first->getNameLabel()->getOuterHeight(), h);
    EXPECT_EQ(71, h);
    EXPECT_EQ(1000 - 73 - (h + 3), card(0)->getY());
    EXPECT_EQ(1000 - 73 - 2 * (h + 3), card(1)->getY());
    EXPECT_EQ(1000 - 73 - 3 * (h + 3), card(2)->getY());

    {
        testsupport::CaptureAppender capture;
        addMate("mate.d", "s:14");
        EXPECT_EQ(1u, capture.count("Team member limit exceeded!"));
        EXPECT_EQ(3u, panel()->getTeamCards().size());
    }

    // The first leaves: the others move up by a card and the gap.
    const int secondY = card(1)->getY();
    kit->scene->removeCharacter(kit->scene->findCharacter("mate.a"));
    ASSERT_EQ(2u, panel()->getTeamCards().size());
    EXPECT_EQ(secondY + h + 3, card(0)->getY());
    EXPECT_EQ("mate.b", card(0)->getNameLabel()->getText());
    EXPECT_FALSE(panel()->getTeamCardsById().count("s:11"));
    EXPECT_EQ(nullptr, first->getParent());
    EXPECT_EQ(0u, ui->updaters.count(GameClient::RemovableUpdaterPtr(first.get())));
}

TEST_F(StatusPanelTest, HealthZeroGreysThePortraitAndHealthAboveZeroColoursItAgain) {
    // The HUD root drawn from the start, as when the level skips its spawn menu.
    session->setReloading(true);
    makeUi();
    hidePlayerHud();
    addMate("mate", "s:21");
    const eng::Handle<MainPlayerStatus>& main = panel()->getMainCard();
    const eng::Handle<TeamPlayerStatus> mate = card(0);
    EXPECT_GT(drawnSpread(main->getPortrait(), main->getFrame()), 100) << "in colour";

    hero->setHealth(0.0f, false);
    EXPECT_FALSE(main->isAlive());
    EXPECT_LT(drawnSpread(main->getPortrait(), main->getFrame()), 8) << "grey";
    hero->setHealth(30.0f, false);
    EXPECT_TRUE(main->isAlive());
    EXPECT_GT(drawnSpread(main->getPortrait(), main->getFrame()), 100) << "in colour again, the same character bound";
    EXPECT_EQ(hero.get(), main->getCharacter().get());

    // The team card reads its bar, which also shows the numbers it was given.
    eng::Handle<CharacterNode> node(kit->scene->findCharacter("mate"));
    node->setHealth(0.0f, false);
    EXPECT_LT(drawnSpread(mate->getPortrait(), mate->getFrame()), 8);
    EXPECT_FLOAT_EQ(0.0f, mate->getHealthBar()->current);
    EXPECT_FLOAT_EQ(100.0f, mate->getHealthBar()->maximum);
    node->setHealth(50.0f, false);
    // In colour again: the sample portrait's flat colour, far from the grey's spread below 8.
    EXPECT_GT(drawnSpread(mate->getPortrait(), mate->getFrame()), 40);
}

TEST_F(StatusPanelTest, OwnVoiceCyclesTheIndicatorThenItHoldsFadesAndHides) {
    login();
    makeUi();
    hidePlayerHud();
    const eng::Handle<MainPlayerStatus>& main = panel()->getMainCard();
    const eng::Handle<eng::UIComponent>& icon = main->getVoiceIcon();
    EXPECT_FALSE(icon->visible);

    std::set<int> frames;
    std::vector<int> order;
    for (int i = 0; i < 20; ++i) {
        tick(0.05f, true);
        EXPECT_TRUE(icon->visible) << i;
        if (order.empty() || order.back() != main->getVoiceFrame()) order.push_back(main->getVoiceFrame());
        EXPECT_EQ(main->getVoiceBackdrop(main->getVoiceFrame()).get(), icon->backdrop.get());
    }
    EXPECT_EQ(std::vector<int>({0, 1, 2, 3, 0}), order) << "four frames a second";
    EXPECT_FLOAT_EQ(1.0f, icon->opacity) << "faded in within 0.5 s";

    // Silence: held for 1.5 s, then faded out over 0.5 s and hidden.
    for (int i = 0; i < 28; ++i) tick(0.05f);
    EXPECT_TRUE(icon->visible);
    EXPECT_FLOAT_EQ(1.0f, icon->opacity) << "held";
    for (int i = 0; i < 6; ++i) tick(0.05f);
    EXPECT_TRUE(icon->visible);
    EXPECT_GT(icon->opacity, 0.2f);
    EXPECT_LT(icon->opacity, 0.8f);
    for (int i = 0; i < 8 && icon->visible; ++i) tick(0.05f);
    EXPECT_FALSE(icon->visible) << "hidden once faded out, about 2 s after the last voice";
}

TEST_F(StatusPanelTest, APeersVoiceAnimatesItsCardAndAMutedCardShowsTheMarkerAndStaysStill) {
    login();
    startPeer();
    makeUi();
    hidePlayerHud();
    eng::Handle<CharacterNode> node = addMate("mate", peerId());
    eng::Handle<TeamPlayerStatus> mate = card(0);
    EXPECT_FALSE(mate->isMuted());
    EXPECT_FALSE(mate->getMuteIcon()->visible);
    hearPeer(mate);
    EXPECT_TRUE(mate->getVoiceIcon()->visible);
    for (int i = 0; i < 6; ++i) tick(0.05f);
    EXPECT_GT(mate->getVoiceIcon()->opacity, 0.0f);
    EXPECT_NE(0, mate->getVoiceFrame()) << "animating";

    // Muted from the player menu: the voice chat stops playing the peer; the card follows when
    // it is bound again.
    click(mate->getMenuButton());
    click(item(mate->getPlayerMenu(), "MUTE PLAYER"));
    EXPECT_TRUE(steam->getVoice()->isMuted(peerId()));
    EXPECT_FALSE(mate->isMuted());
    EXPECT_FALSE(mate->getMuteIcon()->visible);

    // The player leaves and comes back: the new card shows the marker.
    kit->scene->removeCharacter(node);
    EXPECT_TRUE(panel()->getTeamCards().empty());
    node = addMate("mate", peerId());
    mate = card(0);
    EXPECT_TRUE(mate->isMuted());
    EXPECT_TRUE(mate->getMuteIcon()->visible);

    // Unmuted in the voice chat only and heard again: the muted card keeps still.
    click(mate->getMenuButton());
    click(item(mate->getPlayerMenu(), "UNMUTE PLAYER"));
    EXPECT_FALSE(steam->getVoice()->isMuted(peerId()));
    hearPeer(mate);
    for (int i = 0; i < 10; ++i) tick(0.05f);
    EXPECT_FLOAT_EQ(0.0f, mate->getVoiceIcon()->opacity);
    EXPECT_EQ(0, mate->getVoiceFrame());
    EXPECT_TRUE(mate->getMuteIcon()->visible);
}

TEST_F(StatusPanelTest, ThePlayerMenuMutesAndOpensThePlatformsDialogs) {
    login();
    startPeer();
    makeUi();
    hidePlayerHud();
    addMate("mate", peerId());
    const eng::Handle<TeamPlayerStatus> mate = card(0);
    GameClient::IconButton* button = mate->getMenuButton();
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->IsVisible());
    EXPECT_EQ(mate->getNameLabel()->height, button->Height());
    // Beside the name, where the card was placed (not where it was made).
    frame();
    const glm::vec3 name = mate->getNameLabel()->getWorldTransform().translation;
    EXPECT_EQ(static_cast<int>(name.x) + mate->getNameLabel()->width, button->X());
    EXPECT_EQ(static_cast<int>(ui->getScreenFrame().inset.height - name.y), button->Y());

    click(button);
    Gwen::Controls::Menu* menu = mate->getPlayerMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(std::vector<std::string>({"MUTE PLAYER", "ADD FRIEND", "PROFILE"}), texts(menuItems(menu)));
    EXPECT_GE(menu->Y(), 0);
    EXPECT_LE(menu->X() + menu->Width(), ui->getGwenHud()->getCanvas()->Width());
    click(item(menu, "MUTE PLAYER"));
    EXPECT_TRUE(steam->getVoice()->isMuted(peerId()));
    EXPECT_FALSE(mate->isMuted()) << "the card follows at its next binding";

    click(button);
    menu = mate->getPlayerMenu();
    EXPECT_EQ(std::vector<std::string>({"UNMUTE PLAYER", "ADD FRIEND", "PROFILE"}), texts(menuItems(menu)));
    click(item(menu, "PROFILE"));
    click(button);
    click(item(mate->getPlayerMenu(), "ADD FRIEND"));
    const std::vector<Platform::OverlayRequest> requests = service.overlayRequests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(peer.getUserId(), requests[0].user);
    EXPECT_EQ(peer.getUserId(), requests[1].user);
    EXPECT_NE(requests[0].dialog, requests[1].dialog);
}

TEST_F(StatusPanelTest, ARenameOfTheCardsPlayerShowsTheNewShortName) {
    makeUi();
    hidePlayerHud();
    addMate("mate", "s:31");
    addMate("other", "s:32");
    registry.setName("s:31", "Old Name");
    registry.setName("s:32", "Someone");
    registry.rename("s:31", "A Much Longer Name");
    EXPECT_EQ("A Much Longe", card(0)->getNameLabel()->getText()) << "the short name: 12 characters";
    EXPECT_EQ("other", card(1)->getNameLabel()->getText()) << "another player's card keeps its name";
}

TEST_F(StatusPanelTest, WithoutPlatformServicesThereIsNoVoiceAndNoMenu) {
    makeUi();
    hidePlayerHud();
    addMate("mate", "s:41");
    const eng::Handle<TeamPlayerStatus> mate = card(0);
    for (int i = 0; i < 5; ++i) tick(0.05f);
    EXPECT_FALSE(mate->getVoiceIcon()->visible);
    EXPECT_FALSE(panel()->getMainCard()->getVoiceIcon()->visible);
    ASSERT_TRUE(mate->getMenuButton());
    click(mate->getMenuButton());
    EXPECT_EQ(nullptr, mate->getPlayerMenu());
}

TEST_F(StatusPanelTest, DetachLeavesTheSceneTheCharactersAndTheUpdaters) {
    makeUi();
    hidePlayerHud();
    const eng::Handle<CharacterNode> mate = addMate("mate", "s:51");
    const eng::Handle<StatusPanel> kept = panel();
    const eng::Handle<TeamPlayerStatus> teamCard = card(0);
    testsupport::ScopedLogLevel warnings("com.corvane.client.ui.UIManager", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    destroyUi();
    EXPECT_FALSE(capture.contains("leaked an updater"));
    EXPECT_TRUE(kept->getTeamCards().empty());
    // The scene and its characters outlive the HUD: nothing reaches the dropped panel.
    addMate("late", "s:52");
    EXPECT_TRUE(kept->getTeamCards().empty());
    const float before = teamCard->getHealthBar()->current;
    mate->setHealth(10.0f, false);
    EXPECT_FLOAT_EQ(before, teamCard->getHealthBar()->current);
}

} // namespace statuspaneltest
