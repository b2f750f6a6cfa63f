// The store as the player reaches it: logged in to the in-process server over loopback with a
// fixture catalogue as the client's purchase list, the store page of the main menu, clicks as SDL
// events, purchases that the server refuses, and purchase results as a scripted session server
// replies them; one screen of the store read back from the window.
#include "panels/MenuInterface.h"
#include "panels/Notification.h"
#include "panels/StoreMenu.h"
#include "panels/SubTexPanel.h"
#include "util/GameTask.h"

#include "MenuClientFixture.h"

#include <Gwen/Controls/ImagePanel.h>

#include <IceUtil/Time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace clientstoretest {

template <class T>
IceInternal::Handle<T> item(const std::string& id, const std::string& title, int price, int featured = 0) {
    IceInternal::Handle<T> info = new T();
    info->id = id;
    info->title = title;
    info->description = "A sample " + title;
    info->price = price;
    info->featured = featured;
    info->listed = true;
    info->iconName = "store.hero";
    return info;
}

// One of each kind, one unlisted, one of the base class and a null entry; the game-over lives
// offers are unlisted, found by id only.
std::vector<GameContract::PurchaseInfoPtr> catalogue() {
    std::vector<GameContract::PurchaseInfoPtr> list;
    GameContract::LivesPurchaseInfoPtr lives = item<GameContract::LivesPurchaseInfo>("purchase.lives.02", "Two Lives", 30, 3);
    lives->lives = 2;
    lives->iconName = "store.lives";
    list.push_back(lives);
    for (int i = 1; i <= 3; ++i) {
        GameContract::LivesPurchaseInfoPtr offer = item<GameContract::LivesPurchaseInfo>(
            "purchase.lives.onGameOver.0" + std::to_string(i), "Lives", 10 * i);
        offer->lives = i;
        offer->listed = false;
        list.push_back(offer);
    }
    GameContract::ConsumablePurchaseInfoPtr booster = item<GameContract::ConsumablePurchaseInfo>("purchase.speed", "Speed", 20);
    booster->consumable = "consumable.speed";
    booster->iconName = "store.booster";
    list.push_back(booster);
    GameContract::CharacterPurchaseInfoPtr hero = item<GameContract::CharacterPurchaseInfo>("purchase.hero", "Ranger", 100, 5);
    hero->characters = {"character.ranger.01"};
    list.push_back(hero);
    GameContract::RelicPurchaseInfoPtr relic = item<GameContract::RelicPurchaseInfo>("purchase.relic", "Charm", 70);
    relic->relic = "relic.sample";
    relic->iconName = "store.relic";
    list.push_back(relic);
    GameContract::RestorePurchaseInfoPtr restore = item<GameContract::RestorePurchaseInfo>("purchase.restore", "Restore", 40);
    restore->iconName = "store.restore";
    list.push_back(restore);
    GameContract::PurchaseInfoPtr unlisted = item<GameContract::ConsumablePurchaseInfo>("purchase.hidden", "Hidden", 1);
    unlisted->listed = false;
    list.push_back(unlisted);
    list.push_back(item<GameContract::PurchaseInfo>("purchase.base", "Base", 1));
    list.push_back(GameContract::PurchaseInfoPtr());
    return list;
}

// Runs a function as a task of the main queue, as the session's replies arrive.
class CallTask : public GameClient::GameTask {
public:
    explicit CallTask(const std::function<void()>& call) : call(call) {}
    void run(bool cancelled) override {
        if (!cancelled) call();
    }

private:
    std::function<void()> call;
};

class ClientStore : public clienttest::MenuClientFixture {
protected:
    ClientStore() : clienttest::MenuClientFixture(2, true) {}
    // The servers send no catalogue: the fixture's is the client's purchase list at login.
    void beforeLogin() override { client->setPurchaseInfos(catalogue()); }
    bool loggedIn() const override { return client->getSession() && hub->isInitialized(); }
    void SetUp() override {
        MenuClientFixture::SetUp();
        if (setUpStopped()) return;
        ASSERT_TRUE(runUntil([this] { return client->isPreloadDone(); }, 30));
        GameClient::MainMenu* menu = hub->getMainMenu();
        ASSERT_TRUE(menu);
        store = hub->getStoreMenu();
        ASSERT_TRUE(store);
        // The STORE tab stays hidden; selecting it is the main menu's own way to the page.
        menu->getTabBar()->selectTab(menu->getTabBar()->storeTab);
        ticks(3);
        ASSERT_TRUE(store->IsVisible());
    }
    void TearDown() override {
        store = nullptr;
        GameClient::setStoreClock(std::function<int64_t()>());
        MenuClientFixture::TearDown();
    }

    // On the main queue, as a reply is handed over, then a frame.
    void onMainQueue(const std::function<void()>& call) {
        client->getWindow()->getMainQueue()->enqueue(new CallTask(call));
        ticks(2);
    }
    std::vector<std::string> shownIds() {
        std::vector<std::string> ids;
        for (GameClient::StoreItemsPage* page : store->getInventory()->getPages())
            for (Gwen::Controls::Base* child : page->GetChildren())
                ids.push_back(static_cast<GameClient::StoreItem*>(child)->getInfo()->id);
        return ids;
    }
    std::vector<std::string> boosterTimes() {
        std::vector<std::string> times;
        for (GameClient::ConsumableLabel* label : store->getConsumableLabels())
            times.push_back(label->getDetails()->GetText());
        return times;
    }

    GameClient::StoreMenu* store = nullptr;
};

TEST_F(ClientStore, TheMainMenusStorePagesTheCatalogueByCategoryAsThePlayerClicks) {
    GameClient::StoreInventory* inventory = store->getInventory();
    // Five purchases: the unlisted ones, the base class and the null entry stayed out.
    EXPECT_EQ(5u, inventory->getItems().size());
    EXPECT_EQ((std::vector<std::string>{"purchase.hero", "purchase.lives.02"}), shownIds()) << "featured, rank 5 first";

    click(store->getCategories()->getButtons()[1]); // ALL
    // No level to restore: its item takes no slot.
    EXPECT_EQ((std::vector<std::string>{"purchase.lives.02", "purchase.speed", "purchase.hero", "purchase.relic"}),
              shownIds());
    EXPECT_TRUE(store->getCategories()->getButtons()[1]->GetToggleState());
    EXPECT_FALSE(store->getCategories()->getButtons()[0]->GetToggleState());

    // A restore level the player has lost: the item is offered, looked up with "level." in front
    // and compared without it.
    client->setRestoreLevel("mall.3");
    GameClient::StoreItem* restore = inventory->findItem("purchase.restore");
    ASSERT_TRUE(restore);
    EXPECT_EQ("Purchase restore to level \"level.mall.3\" for 40 coins?",
              restore->getHelper()->getConfirmationText(hub.get()));
    GameContract::UnlockedLevels levels;
    levels.levels = {"field"};
    onMainQueue([&] { hub->setLevels(levels); });
    EXPECT_TRUE(restore->getPurchasedMark()->IsHidden());
    levels.levels = {"field", "mall.3"};
    onMainQueue([&] { hub->setLevels(levels); });
    EXPECT_FALSE(restore->getPurchasedMark()->IsHidden()) << "the level is the player's again";
    click(store->getCategories()->getButtons()[1]);
    EXPECT_EQ(5u, shownIds().size()) << "re-paged, the restore takes a slot";

    click(store->getCategories()->getButtons()[2]); // LIVES
    EXPECT_EQ(std::vector<std::string>{"purchase.lives.02"}, shownIds());
    EXPECT_EQ(1u, store->getPagesIndicator()->getDots().size());
}

// The store built with the first main menu after start-up registers its two tutorial steps, as
// the stores of later main menus do; nothing starts them.
TEST_F(ClientStore, TheFirstMainMenusStoreRegistersItsTutorialSteps) {
    const eng::Handle<GameClient::TutorialManager>& tutorial = hub->getTutorialManager();
    ASSERT_TRUE(tutorial);
    ASSERT_EQ(2u, tutorial->getSteps().size());
    EXPECT_EQ("Tap the \"LIVES\" store category.", tutorial->getSteps()[0]->getText());
    EXPECT_EQ(static_cast<Gwen::Controls::Base*>(store->getCategories()->getButtons()[2]),
              tutorial->getSteps()[0]->getTarget());
    EXPECT_EQ("Tap the store item to buy.", tutorial->getSteps()[1]->getText());
    EXPECT_EQ(static_cast<Gwen::Controls::Base*>(store->getInventory()->findItem("purchase.lives.02")),
              tutorial->getSteps()[1]->getTarget());
    EXPECT_FALSE(tutorial->isActive());
    // Its shading lies over the main menu, as it must once a step runs.
    const Gwen::Controls::Base::List& layers = client->getWindow()->getCanvas()->GetChildren();
    const auto menuAt = std::find(layers.begin(), layers.end(), hub->getMainMenu());
    ASSERT_NE(layers.end(), menuAt);
    EXPECT_NE(layers.end(), std::find(std::next(menuAt), layers.end(), tutorial->getShade(0)));
}

TEST_F(ClientStore, AHeroBoughtFromTheStoreIsAskedSentAndRefusedByTheServer) {
    client->setCoinBalance(150);
    GameClient::StoreItem* hero = store->getInventory()->findItem("purchase.hero");
    ASSERT_TRUE(hero);
    ASSERT_TRUE(hero->IsVisible());
    click(hero->getPictureButton());
    GameClient::ConfirmDialog* ask = question();
    ASSERT_TRUE(ask);
    EXPECT_EQ("PURCHASE ITEM?", ask->titleLabel->GetText());
    EXPECT_EQ("Purchase \"Ranger\" for 100 coins? You currently have 150 coins available.", ask->messageLabel->GetText());
    click(ask->okButton);
    ASSERT_TRUE(runUntil([&] { return !message().empty(); }, 10));
    EXPECT_EQ("PURCHASE ERROR|Purchase Failed", message());
    EXPECT_EQ(150, client->getCoinBalance());
}

TEST_F(ClientStore, TheLivesPopupsSecondChoiceBuysItsOfferWithoutAQuestion) {
    client->setLives(0);
    client->setCoinBalance(500);
    hub->revive("character.knight.01", nullptr);
    GameClient::PurchaseLivesPopup* popup = hub->getLivesPopup();
    ASSERT_TRUE(popup);
    ticks(3);
    ASSERT_TRUE(popup->getModal()) << "shown over its cover";
    ASSERT_EQ(3u, popup->getChoices().size());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ("+" + std::to_string(i + 1), popup->getChoices()[i]->getLivesLabel()->GetText());
        EXPECT_EQ(10 * (i + 1), popup->getChoices()[i]->priceLabel->getCoins());
    }
    EXPECT_EQ(500, popup->coinsLabel.getCoins());
    // The choices are 10 pixels apart at scale 1, CANCEL under the middle one.
    EXPECT_EQ(popup->getChoices()[0]->Right() + static_cast<int>(10 * popup->GetScale()), popup->getChoices()[1]->X());
    EXPECT_EQ(popup->getChoices()[1]->X(), popup->getCancelButton()->X());

    std::vector<std::string> chosen;
    struct Listener : Gwen::Event::Handler {
        std::vector<std::string>* out;
        void on(const Gwen::Event::Information& i) { out->push_back(i.String); }
    } listener;
    listener.out = &chosen;
    popup->onChoice.AddInfoNoData(&listener, &Listener::on);
    click(popup->getChoices()[1]);
    EXPECT_EQ(std::vector<std::string>{"purchase.lives.onGameOver.02"}, chosen);
    EXPECT_FALSE(hub->getLivesPopup());
    EXPECT_FALSE(question()) << "the choice is the answer";
    ASSERT_TRUE(runUntil([&] { return !message().empty(); }, 10));
    EXPECT_EQ("PURCHASE ERROR|Purchase Failed", message());
}

// The same store, logged in to a scripted session server whose purchase replies the test writes.
class ClientStoreScripted : public ClientStore {
protected:
    void prepareClient() override {
        testsupport::InitialState state;
        state.profile.userName = "Tester";
        GameContract::CharacterDesc knight;
        knight.sgoId = "character.knight.01";
        state.heroes.push_back(knight);
        state.coins = 1000;
        state.levels.levels = {"field"};
        scriptedServer.reset(new testsupport::ScriptedSession(state));
    }
    // The session's next purchase replies with the result.
    void replyWith(const GameContract::PurchaseResultPtr& result) {
        scripted().session->script("purchase", testsupport::answer([result](Ice::OutputStream& out) { out.write(result); }));
    }
    // The player buys the item of the ALL page: its picture, then OK on the question; true once
    // the session has had that many purchase requests and no request is busy any more.
    bool buy(const std::string& itemId, int purchases) {
        GameClient::StoreItem* item = store->getInventory()->findItem(itemId);
        if (!item || !item->IsVisible()) return false;
        click(item->getPictureButton());
        GameClient::ConfirmDialog* ask = question();
        if (!ask) return false;
        click(ask->okButton);
        return runUntil(
            [&] {
                GameClient::BusyDialog* busy = hub->getBusyDialog();
                return scripted().session->count("purchase") == purchases && !(busy && busy->IsVisible());
            },
            10);
    }
};

TEST_F(ClientStoreScripted, ResultsReachTheStoreThroughTheHubAsTheSessionsRepliesDo) {
    if (HasFatalFailure()) return;
    // Boosters in the order of their ids, none active yet.
    ASSERT_EQ(6u, store->getConsumableLabels().size());
    EXPECT_EQ("consumable.armor", store->getConsumableLabels()[0]->consumableId);
    EXPECT_EQ("LUCK", store->getConsumableLabels()[3]->getLabel()->GetText());
    EXPECT_EQ(std::vector<std::string>(6, "EXPIRED"), boosterTimes());
    click(store->getCategories()->getButtons()[1]); // ALL
    int purchases = 0;

    // A booster bought, running out at 12:00:30 on 1 January 2030. Its duration counts from the
    // reply's arrival in whole seconds of the wall clock, so the test asks for what is left until
    // then and finds the expiry later by the seconds the purchase took to cross: none in most
    // runs, one or more in a slow one (a sanitizer's). The labels below hold for any delay under
    // half a minute.
    const int64_t noon = 1893499200;
    const int64_t asked = IceUtil::Time::now(IceUtil::Time::Realtime).toSeconds();
    GameContract::ConsumablePurchaseResultPtr speed = new GameContract::ConsumablePurchaseResult();
    speed->consumable = "consumable.speed";
    speed->coins = 980;
    speed->duration = noon + 30 - asked;
    replyWith(speed);
    ASSERT_TRUE(buy("purchase.speed", ++purchases));
    const int64_t replied = IceUtil::Time::now(IceUtil::Time::Realtime).toSeconds();
    GameContract::IPadVariables variables;
    std::string bought;
    ASSERT_TRUE(scripted().session->read("purchase", variables, bought));
    EXPECT_EQ("purchase.speed", bought);
    ASSERT_EQ(1u, client->getExpiries().count("consumable.speed"));
    const int64_t expiry = client->getExpiries().at("consumable.speed");
    ASSERT_GE(expiry, noon + 30);
    ASSERT_LE(expiry, noon + 30 + (replied - asked));
    GameClient::ConsumableLabel* label = store->getConsumableLabels()[4];
    EXPECT_NE("EXPIRED", label->getDetails()->GetText());
    // The labels follow the wall clock's minute: at 11:59:30 one minute is left, still so at
    // 11:59:59, and less than one at 12:00:00.
    int64_t now = noon - 30;
    GameClient::setStoreClock([&now] { return now; });
    ticks(2);
    EXPECT_EQ("1M", label->getDetails()->GetText());
    now = noon - 1;
    ticks(2);
    EXPECT_EQ("1M", label->getDetails()->GetText()) << "the same minute";
    now = noon;
    ticks(2);
    EXPECT_EQ("< 1M", label->getDetails()->GetText());
    now = noon + 60;
    ticks(2);
    EXPECT_EQ("EXPIRED", label->getDetails()->GetText());
    GameClient::setStoreClock(std::function<int64_t()>());

    // Lives in local play: the count grows by those added.
    client->setLives(2);
    GameContract::LivesPurchaseResultPtr lives = new GameContract::LivesPurchaseResult();
    lives->lives = 3;
    lives->totalLives = 9;
    lives->coins = 950;
    replyWith(lives);
    ASSERT_TRUE(buy("purchase.lives.02", ++purchases));
    EXPECT_EQ(5, client->getLives());
    EXPECT_EQ("5", store->getLivesLabel()->getLabel()->GetText()) << "the label follows the client";

    // A hero bought: a notice, and the session is asked for the heroes again.
    const eng::Handle<GameClient::NotificationManager>& notices = hub->getNotificationManager();
    ASSERT_TRUE(notices);
    const int queued = notices->getCount();
    const int heroLists = scripted().session->count("getCharacterList");
    GameContract::CharacterPurchaseResultPtr hero = new GameContract::CharacterPurchaseResult();
    hero->characters = {"character.x.02"};
    hero->coins = 850;
    replyWith(hero);
    ASSERT_TRUE(buy("purchase.hero", ++purchases));
    EXPECT_EQ(queued + 1, notices->getCount());
    bool announced = false;
    for (GameClient::NotificationPopup* popup : notices->getQueue())
        announced = announced || popup->getTextLabel()->GetText() == "NEW HERO PURCHASE COMPLETE!";
    EXPECT_TRUE(announced);
    EXPECT_TRUE(runUntil([&] { return scripted().session->count("getCharacterList") > heroLists; }, 5))
        << "the heroes asked for again";
}

} // namespace clientstoretest
