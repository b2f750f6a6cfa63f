// Purchases and revival through the menu hub of the program, logged in to the in-process server
// over loopback: the player's answers are SDL clicks on the hub's questions; the server refuses
// purchases and coin packs, and the hub shows its refusal.
#include "panels/LoginMenus.h"
#include "panels/Notification.h"
#include "panels/StoreMenu.h"
#include "server/SSInstance.h"
#include "session/SessionI.h"

#include "MenuClientFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace clientpurchasetest {

// What the hub reports back to the screen that asked.
struct Outcomes : GameClient::PurchaseCallback, GameClient::ReviveCallback {
    // Each report is flattened to "kind result|message", so comparing the whole vector checks the
    // outcome, the text and that exactly one report arrived. A null result with an empty message
    // gives "purchase none|".
    void purchaseCompleted(const GameContract::PurchaseResultPtr& result, const std::string& message) override {
        calls.push_back(std::string("purchase ") + (result ? "bought" : "none") + "|" + message);
    }
    void reviveCompleted(bool success, const std::string& message) override {
        calls.push_back(std::string("revive ") + (success ? "1" : "0") + "|" + message);
    }
    bool isReviveNeeded() override { return reviveNeeded; }
    void reviveCancelled() override { calls.push_back("revive cancelled"); }
    // What the hub is told when it asks whether the hero still needs reviving. The default leads
    // an accepted question on to the server; the last part of the revival test sets it to false.
    bool reviveNeeded = true;
    std::vector<std::string> calls;
};

GameContract::PurchaseInfoPtr item(const std::string& id, const std::string& title, int price) {
    GameContract::PurchaseInfoPtr info = new GameContract::PurchaseInfo();
    info->id = id;
    info->title = title;
    info->price = price;
    return info;
}

class ClientPurchase : public clienttest::MenuClientFixture {
protected:
    ClientPurchase() : clienttest::MenuClientFixture(2, true) {}
    // A session alone does not count as logged in: the tests drive the hub straight away, so it
    // has to be initialized as well.
    bool loggedIn() const override { return client->getSession() && hub->isInitialized(); }
    void SetUp() override {
        MenuClientFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so this one has to ask
        // before it touches the client.
        if (setUpStopped()) return;
        ASSERT_TRUE(runUntil([this] { return client->isPreloadDone(); }, 30));
        // The balances in the tests are picked against these prices: 100 coins just reach the
        // sword, 99 do not, and 1000 easily cover the lives.
        client->setPurchaseInfos({item("purchase.sword", "Sword", 100), item("purchase.lives.03", "Three Lives", 40)});
    }

    // Needs the dialog to be visible as well as to carry the text: a hidden dialog still holding
    // its last text gives false.
    bool busyShows(const std::string& text) {
        GameClient::BusyDialog* busy = hub->getBusyDialog();
        return busy && busy->IsVisible() && busy->messageLabel->GetText() == text;
    }
    // Reads the label whether or not the dialog is visible, so the wait text can still be checked
    // after a quick reply has hidden it. Gives an empty string when there is no dialog.
    std::string busyText() {
        GameClient::BusyDialog* busy = hub->getBusyDialog();
        return busy ? busy->messageLabel->GetText() : std::string();
    }
    // The hero as the in-process server keeps it for the logged-in player.
    Database::PlayerCharacter storedHero(const std::string& heroId) {
        // Searches every session and returns a copy of the first hero with this id, so changing
        // the result does not change the server; killOnServer writes back for that.
        for (const SessionServer::SessionIPtr& session : LevelServer::collocatedSessionServer()->getSessions())
            for (const Database::PlayerCharacter& hero : session->getPlayer()->getCharacters())
                if (hero.sgoId == heroId) return hero;
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // and the test carries on with a default hero.
        ADD_FAILURE() << "no " << heroId << " on the server";
        return Database::PlayerCharacter();
    }
    // The hero falls, as a level would record it.
    void killOnServer(const std::string& heroId) {
        for (const SessionServer::SessionIPtr& session : LevelServer::collocatedSessionServer()->getSessions()) {
            std::vector<Database::PlayerCharacter> heroes = session->getPlayer()->getCharacters();
            for (Database::PlayerCharacter& hero : heroes)
                if (hero.sgoId == heroId) hero.dead = true;
            // The loop above changed a local copy of the list; without this call the server would
            // keep the hero alive. Heroes with other ids go back unchanged.
            session->getPlayer()->setCharacters(heroes);
        }
        ASSERT_TRUE(storedHero(heroId).dead);
    }
};

TEST_F(ClientPurchase, APriceEqualToTheCoinsIsAskedSentAndTheServersRefusalShown) {
    // The boundary case: a balance of 100 against a price of 100 is enough. The test with 99 coins
    // covers the other side.
    client->setCoinBalance(100);
    eng::Handle<Outcomes> outcomes = new Outcomes();
    hub->purchase("purchase.sword", outcomes, true);
    GameClient::ConfirmDialog* ask = question();
    ASSERT_TRUE(ask);
    EXPECT_EQ("PURCHASE ITEM?", ask->titleLabel->GetText());
    EXPECT_EQ("Purchase \"Sword\" for 100 coins? You currently have 100 coins available.", ask->messageLabel->GetText());
    EXPECT_EQ("purchase.sword", hub->getPendingPurchaseId());

    click(ask->okButton);
    EXPECT_FALSE(question()) << "answered";
    // The refusal may already have closed it during the click's frames.
    EXPECT_EQ("PURCHASING ITEM - PLEASE WAIT", busyText());
    // The pending id lasts only as long as the question: set while it is open, empty once it is
    // answered, even if the server's reply is still to come.
    EXPECT_EQ("", hub->getPendingPurchaseId());
    ASSERT_TRUE(runUntil([&] { return !outcomes->calls.empty(); }, 10));
    // The caller gets no text with the refusal; the player reads it in the hub's own message.
    EXPECT_EQ(std::vector<std::string>{"purchase none|"}, outcomes->calls);
    EXPECT_FALSE(hub->getBusyDialog()->IsVisible());
    EXPECT_EQ("PURCHASE ERROR|Purchase Failed", message());
    EXPECT_EQ(100, client->getCoinBalance()) << "nothing was spent";
}

// A running tutorial step walks the player through a purchase: no question in between.
TEST_F(ClientPurchase, DuringATutorialStepAPurchaseIsSentWithoutAQuestion) {
    // The login handed the roster over to the hero model.
    EXPECT_TRUE(hub->getCharacterConfigModel()->hasCharacter("character.knight.01"));
    const eng::Handle<GameClient::TutorialManager>& tutorial = hub->getTutorialManager();
    ASSERT_TRUE(tutorial);
    tutorial->addStep(new GameClient::ButtonTutorialStep(nullptr, "BUY IT"));
    tutorial->OnAdvance(nullptr);
    // Without an active step the same 100 coins would bring up the question, as in the test above,
    // so the step has to be running before the purchase.
    ASSERT_TRUE(tutorial->isActive());
    client->setCoinBalance(100);
    hub->purchase("purchase.sword", nullptr, true);
    EXPECT_FALSE(question());
    EXPECT_TRUE(busyShows("PURCHASING ITEM - PLEASE WAIT"));
    // No callback was passed, so the error message is the only sign that the reply has come.
    ASSERT_TRUE(runUntil([&] { return !message().empty(); }, 10));
    EXPECT_EQ("PURCHASE ERROR|Purchase Failed", message());
    tutorial->reset();
}

TEST_F(ClientPurchase, ShortOfCoinsTheCoinPacksOpenAndTheirRefusalLeavesTheItemUnbought) {
    client->setCoinBalance(99);
    eng::Handle<Outcomes> outcomes = new Outcomes();
    hub->purchase("purchase.sword", outcomes, true);
    EXPECT_FALSE(question()) << "no question while the coins do not reach the price";
    GameClient::PurchaseCoinsPopup* coins = hub->getCoinsPopup();
    ASSERT_TRUE(coins);
    EXPECT_TRUE(coins->IsVisible());
    // The popup takes over the item's id and the caller's callback; nothing is reported to the
    // caller at this point.
    EXPECT_EQ("purchase.sword", coins->pendingProductId);
    EXPECT_EQ(outcomes.get(), coins->pendingCallback.get());

    hub->showPurchaseCoins();
    EXPECT_EQ(coins, hub->getCoinsPopup()) << "a second coin popup is only warned about";

    coins->choose("coins.pack.small");
    EXPECT_TRUE(busyShows("PURCHASING COINS - PLEASE WAIT"));
    EXPECT_EQ(coins, hub->getCoinsPopup()) << "open until the reply";
    // Waits for the popup to close, not for a callback: a refused coin pack reports nothing to the
    // caller, so waiting on the outcomes would run out of time.
    ASSERT_TRUE(runUntil([&] { return !hub->getCoinsPopup(); }, 10));
    EXPECT_FALSE(hub->getBusyDialog()->IsVisible());
    EXPECT_EQ("PURCHASE ERROR|Coin Purchase Failed", message());
    EXPECT_FALSE(question()) << "the item is not bought";
    EXPECT_TRUE(outcomes->calls.empty());
}

TEST_F(ClientPurchase, TheLoginScreenClosesPopupsAndDeclinesAnOpenQuestion) {
    // Enough for the sword, so its question opens and stays unanswered while both popups open too.
    // Zero lives then make the revival open the lives popup and not a second question.
    client->setCoinBalance(500);
    hub->purchase("purchase.sword", nullptr, true);
    ASSERT_TRUE(question());
    hub->showPurchaseCoins();
    client->setLives(0);
    eng::Handle<Outcomes> outcomes = new Outcomes();
    hub->revive("character.knight.01", outcomes);
    ASSERT_TRUE(hub->getCoinsPopup());
    ASSERT_TRUE(hub->getLivesPopup());
    EXPECT_EQ(500, hub->getLivesPopup()->coinsLabel.getCoins());

    hub->showLogin();
    ticks(2);
    EXPECT_FALSE(hub->getCoinsPopup());
    EXPECT_FALSE(hub->getLivesPopup());
    EXPECT_FALSE(question());
    EXPECT_EQ("", hub->getPendingPurchaseId()) << "the question's cancel ran";
}

TEST_F(ClientPurchase, RevivalAsksWithTheLivesLeftAndReachesTheServer) {
    // One life and three lives cover the singular and the plural wording. The cost in the same
    // message stays "1 life" in both.
    struct Case {
        int lives;
        const char* text;
    } cases[] = {
        {1, "You currently have 1 life available."},
        {3, "You currently have 3 lives available."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lives);
        client->setLives(c.lives);
        eng::Handle<Outcomes> outcomes = new Outcomes();
        // Checked before the revival is asked for, so a hero definition that is not loaded stops
        // the test here and not at a missing question.
        ASSERT_TRUE(client->getResourceManager()->getCGO("character.knight.01"));
        hub->revive("character.knight.01", outcomes);
        GameClient::ConfirmDialog* ask = question();
        ASSERT_TRUE(ask);
        EXPECT_EQ("REVIVE HERO?", ask->titleLabel->GetText());
        const std::string text = ask->messageLabel->GetText();
        // Only the start of the message and the part about the lives left are compared; the words
        // between them are left open.
        EXPECT_EQ(0u, text.find("Spend 1 life to revive ")) << text;
        EXPECT_NE(std::string::npos, text.find(c.text)) << text;
        click(ask->cancelButton);
        // Cancelling reports through reviveCancelled alone, with no reviveCompleted. The question
        // must be gone too, since the next round expects a fresh one.
        EXPECT_EQ(std::vector<std::string>{"revive cancelled"}, outcomes->calls);
        EXPECT_FALSE(question());
    }

    // Accepted: the in-process server revives the fallen hero and takes one of the lives.
    killOnServer("character.knight.01");
    // The last case left the client with 3 lives, which is why 2 are expected after this revival.
    eng::Handle<Outcomes> outcomes = new Outcomes();
    hub->revive("character.knight.01", outcomes);
    ASSERT_TRUE(question());
    click(question()->okButton);
    EXPECT_EQ("REVIVING HERO - PLEASE WAIT", busyText());
    ASSERT_TRUE(runUntil([&] { return !outcomes->calls.empty(); }, 10));
    EXPECT_FALSE(hub->getBusyDialog()->IsVisible());
    EXPECT_EQ(std::vector<std::string>{"revive 1|"}, outcomes->calls) << message();
    EXPECT_EQ(2, client->getLives()) << "one life spent";
    // Read from the server's own record, so the revival is proven there and not just by the
    // client's callback.
    EXPECT_FALSE(storedHero("character.knight.01").dead);

    // A hero that needs no revival completes at once, without a request.
    outcomes = new Outcomes();
    outcomes->reviveNeeded = false;
    client->setLives(3);
    hub->revive("character.knight.01", outcomes);
    click(question()->okButton);
    // Compared right after the click, with no wait for a reply. The question is still asked in
    // this case; only the request is left out.
    EXPECT_EQ(std::vector<std::string>{"revive 1|"}, outcomes->calls);
    EXPECT_FALSE(busyShows("REVIVING HERO - PLEASE WAIT"));
}

TEST_F(ClientPurchase, NoLivesOpensTheLivesOffersWhoseChoiceBuysWithoutAQuestion) {
    client->setLives(0);
    // Far above the 40 coins of the offer, so the purchase cannot turn into a coin popup and the
    // refusal has to come from the server.
    client->setCoinBalance(1000);
    eng::Handle<Outcomes> outcomes = new Outcomes();
    hub->revive("character.knight.01", outcomes);
    EXPECT_FALSE(question());
    GameClient::PurchaseLivesPopup* lives = hub->getLivesPopup();
    ASSERT_TRUE(lives);
    EXPECT_EQ("character.knight.01", lives->pendingHeroId);
    ASSERT_TRUE(lives->pendingHero) << "the hero's definition travels with its id";
    EXPECT_EQ("character.knight.01", lives->pendingHero->name);
    EXPECT_EQ(outcomes.get(), lives->pendingCallback.get()) << "the revival goes on after the purchase";

    lives->choose("purchase.lives.03");
    // This popup closes as soon as a choice is made, unlike the coin popup, which stays open until
    // the reply.
    EXPECT_FALSE(hub->getLivesPopup());
    EXPECT_FALSE(question()) << "the popup's choice is the answer";
    EXPECT_TRUE(busyShows("PURCHASING ITEM - PLEASE WAIT"));
    // Refused by the server: the revival ends unsuccessful, the refusal is shown.
    ASSERT_TRUE(runUntil([&] { return !outcomes->calls.empty(); }, 10));
    // The caller asked for a revival, so it hears of the failed purchase as a failed revival.
    // Outcomes also records purchase reports, so a stray one would show up here.
    EXPECT_EQ(std::vector<std::string>{"revive 0|"}, outcomes->calls);
    EXPECT_EQ("PURCHASE ERROR|Purchase Failed", message());
}

} // namespace clientpurchasetest
