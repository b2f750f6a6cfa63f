// The lobby over loopback: members' clients redeem their tokens, talk to their lobby "l" and
// hear from it on their observer "v"; the session bridge hears the lobby's news.
#include "LobbyFixture.h"

#include "../listeners/ListenersTestSupport.h"
#include "leveldata/LevelData.h"
#include "scripting/StaticGOLoader.h"
#include "util/ClientFailure.h"

#include <gmock/gmock.h>

using namespace lobbytest;
using ::testing::HasSubstr;

namespace {

// What an asynchronous request was answered, as text.
std::string failureText(const std::exception& e) {
    if (const auto* f = dynamic_cast<const GameContract::FailureException*>(&e))
        return "failure " + f->reason;
    if (const auto* f = dynamic_cast<const GameContract::InvitationFailedException*>(&e))
        return "invitation " + f->reason;
    if (dynamic_cast<const Ice::ObjectNotExistException*>(&e))
        return "not exist";
    return std::string("other ") + e.what();
}

template <class Base>
class Answer : public Base {
public:
    explicit Answer(std::string& out) : out(out) {}
    void ice_exception(const std::exception& e) override { out = failureText(e); }
    void ice_exception() override { out = "unknown"; }
    std::string& out;
};

struct SkinAnswer : Answer<GameContract::AMD_Lobby_setSkin> {
    using Answer::Answer;
    void ice_response(const std::string& id, const std::string& skin) override { out = id + " " + skin; }
};
struct UpgradeAnswer : Answer<GameContract::AMD_Lobby_upgradeStat> {
    using Answer::Answer;
    void ice_response(const std::string& id, const std::string& stat, Ice::Int level, Ice::Int coins) override {
        out = id + " " + stat + " " + std::to_string(level) + " " + std::to_string(coins);
    }
};
struct InviteAnswer : Answer<GameContract::AMD_Lobby_invite> {
    using Answer::Answer;
    void ice_response() override { out = "invited"; }
};
struct RelicsAnswer : Answer<GameContract::AMD_Lobby_setRelics> {
    using Answer::Answer;
    void ice_response(const Ice::StringSeq& relics) override { out = "relics " + std::to_string(relics.size()); }
};

// The reason of the failure that `call` raises over the wire, or "(none)".
template <class F>
std::string reasonOf(F call) {
    try {
        call();
    } catch (const GameContract::FailureException& e) {
        return "failure " + e.reason;
    } catch (const GameContract::InvitationFailedException& e) {
        return "invitation " + e.reason;
    }
    return "(none)";
}

class LobbyTest : public LobbyFixture {};

TEST_F(LobbyTest, RedeemingATokenInitialisesTheClientAndTellsTheBridgeAndTheOtherMembers) {
    Client& first = create("s:1", playerRecord("s:1"), 60, {"s:2"});
    EXPECT_TRUE(first.observer->journal.waitFor("initialize " + lobbyId + " forest [s:1]"));
    EXPECT_TRUE(bridgeJournal.waitFor("enterLobby " + lobbyId + " forest manager start=0"));

    // A second player: the first hears of it as soon as it is seated, before it connects.
    Client& second = accept("s:2", playerRecord("s:2"));
    EXPECT_TRUE(first.observer->journal.waitFor("add s:2 c.knight/c.mage skin=plain h=1 a=0 state=0 relics=0"));
    EXPECT_TRUE(second.observer->journal.waitFor("initialize " + lobbyId + " forest [s:1] [s:2]"));
    EXPECT_FALSE(second.observer->journal.has("add s:2 c.knight/c.mage skin=plain h=1 a=0 state=0 relics=0"));
    EXPECT_EQ(2, lobby().getTakenPlaces());

    EXPECT_TRUE(capture.contains(lobbyId + ": connect playerId=`s:2'"));
    // The level sessions live in the process only, and their identities, their only guard, stay
    // out of the log, as do the players' documents.
    for (const Client* c : {&first, &second}) {
        const Ice::Identity id = c->session->ice_getIdentity();
        EXPECT_TRUE(c->session->ice_getEndpoints().empty());
        EXPECT_TRUE(instance->getPrivateAdapter()->find(id));
        EXPECT_FALSE(instance->getExternalLevelAdapter()->find(id));
        EXPECT_FALSE(instance->getLevelAdapter()->find(id));
        for (const std::string& line : capture.messages()) {
            EXPECT_THAT(line, ::testing::Not(HasSubstr(id.name)));
            EXPECT_THAT(line, ::testing::Not(HasSubstr("characters")));
        }
    }
}

TEST_F(LobbyTest, AnOpenLobbyTakesPlayersWithoutAPlaceUntilItIsFullAndEnteringTwiceKeepsTheSession) {
    Client& first = create("s:1", playerRecord("s:1"));
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    std::string level;
    // A member with a fresh place gets its own session back, the place used up; nobody hears of
    // it again.
    onQueue([&] { lobby().reservePlace("s:1"); });
    const eng::Handle<LevelSessionImpl> before = member("s:1");
    const GameServer::LevelSessionPrx again =
        proxy->accept(playerRecord("s:1"), bridge, {}, 60, lobbyId, factory, token, level);
    idle();
    EXPECT_EQ(before->getProxy()->ice_getIdentity(), again->ice_getIdentity());
    EXPECT_EQ(1u, lobby().getMembers().size());
    EXPECT_FALSE(lobby().hasPlace("s:1"));
    EXPECT_TRUE(capture.contains("s:1: Attempt to enter lobby twice, ignoring"));

    // Strangers come in while there is room; the members hear of each.
    for (const char* id : {"s:2", "s:3", "s:4"}) {
        Client& c = accept(id, playerRecord(id));
        EXPECT_TRUE(c.observer->journal.waitFor("initialize " + lobbyId + " forest [s:1]" +
                                                (std::string(id) >= "s:3" ? " [s:2]" : "") +
                                                (std::string(id) >= "s:4" ? " [s:3]" : "") + " [" + id + "]"));
        EXPECT_TRUE(first.observer->journal.waitFor(std::string("add ") + id +
                                                    " c.knight/c.mage skin=plain h=1 a=0 state=0 relics=0"));
    }
    EXPECT_EQ(4, lobby().getTakenPlaces());
    EXPECT_EQ("failure The lobby is full", reasonOf([&] {
                  proxy->accept(playerRecord("s:5"), bridge, {}, 60, lobbyId, factory, token, level);
              }));
    // The lobby itself refuses a fifth player, whoever asks it.
    std::string refused;
    onQueue([&] {
        try {
            lobby().join(Ice::ByteSeq{1}, 60, new Database::Player(playerRecord("s:5")), bridge);
        } catch (const GameContract::FailureException& e) {
            refused = e.reason;
        }
    });
    EXPECT_EQ("There is no space available in this lobby", refused);
    EXPECT_EQ(4u, lobby().getMembers().size());
}

TEST_F(LobbyTest, AnOpenPublicLobbyIsListedAndFoundWhileItHasRoom) {
    const eng::Handle<eng::ManualClock> date(new eng::ManualClock(IceUtil::Time::seconds(1700000000)));
    instance->setWallClock(date);
    create("s:1", playerRecord("s:1"));
    GameContract::ActiveLevelSeq games = proxy->getActiveLevels("zzz");
    ASSERT_EQ(1u, games.size());
    EXPECT_EQ("forest", games[0].levelName);
    EXPECT_EQ(lobbyId, games[0].lobbyId);
    EXPECT_FALSE(games[0].hardcore);
    EXPECT_EQ(0, games[0].elapsedSeconds);
    ASSERT_EQ(1u, games[0].players.size());
    EXPECT_EQ("s:1", games[0].players[0].userId);
    EXPECT_EQ("name s:1", games[0].players[0].userName);
    EXPECT_EQ(Ice::StringSeq{"forest"}, proxy->getJoinableLevels(3));
    EXPECT_TRUE(proxy->getJoinableLevels(4).empty());
    EXPECT_EQ(1u, proxy->find("forest", 1, false).size());
    EXPECT_TRUE(proxy->find("forest", 1, true).empty());
    EXPECT_TRUE(proxy->find("meadow", 1, false).empty());

    // The level script has started the game and takes no more players: the game is still listed,
    // with its age, but matchmaking passes it by.
    onQueue([&] { lobby().getLevel()->setJoinable(false); });
    date->advance(IceUtil::Time::seconds(42));
    games = proxy->getActiveLevels("zzz");
    ASSERT_EQ(1u, games.size());
    EXPECT_EQ(42, games[0].elapsedSeconds);
    EXPECT_TRUE(proxy->find("forest", 1, false).empty());
    std::string level, id;
    EXPECT_FALSE(proxy->findGame({"s:9"}, "zzz", level, id));

    // A full lobby is listed no more.
    for (const char* other : {"s:2", "s:3", "s:4"})
        accept(other, playerRecord(other));
    EXPECT_TRUE(proxy->getActiveLevels("zzz").empty());

    // A game its creator kept private is offered to nobody.
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    std::string privateId;
    GameServer::LevelManagerPrx owner;
    proxy->create(playerRecord("s:6"), bridge, {}, 60, "forest", false, false, false, "", factory, token, privateId,
                  owner);
    idle();
    ASSERT_EQ(2u, manager->lobbyCount());
    EXPECT_TRUE(proxy->getActiveLevels("zzz").empty());
    EXPECT_TRUE(proxy->getJoinableLevels(1).empty());
}

TEST_F(LobbyTest, AMemberLostFromAJoinableLevelLeavesItsPlaceToNewcomers) {
    // s:1 is to ping every 60 s, s:2 every 600 s.
    Client& a = create("s:1", playerRecord("s:1"));
    Client& b = accept("s:2", playerRecord("s:2"), 600);
    onQueue([&] { lobby().maintenancePass(now() + IceUtil::Time::seconds(61)); });
    EXPECT_TRUE(a.observer->journal.waitFor("destroyed"));
    EXPECT_TRUE(b.observer->journal.waitFor("remove s:1"));
    EXPECT_FALSE(lobby().isRejoinable("s:1"));
    EXPECT_EQ(1, lobby().getTakenPlaces());
    EXPECT_EQ(1u, lobby().getInfo().players.size());
}

TEST_F(LobbyTest, ChatSkipsTheMembersWhoBlockTheSender) {
    Client& a = create("s:1", playerRecord("s:1"), 60, {"s:2", "s:3"});
    Client& b = accept("s:2", playerRecord("s:2"));
    Client& c = accept("s:3", playerRecord("s:3"));
    b.session->updateBlocked({"s:1"}, {});
    idle();

    a.lobby->message("hello");
    c.lobby->message("later");
    EXPECT_TRUE(a.observer->journal.waitFor("message s:1 hello"));
    EXPECT_TRUE(c.observer->journal.waitFor("message s:1 hello"));
    // One connection keeps its order: once "later" is in, "hello" would have been before it.
    EXPECT_TRUE(b.observer->journal.waitFor("message s:3 later"));
    EXPECT_FALSE(b.observer->journal.has("message s:1 hello"));

    // Voice goes to the one member named, whatever it blocks.
    const Ice::Byte voice[] = {1, 2, 3};
    a.lobby->voip("s:2", std::make_pair(voice, voice + 3));
    EXPECT_TRUE(b.observer->journal.waitFor("voip s:1 3"));
}

TEST_F(LobbyTest, CharacterChoicesReachEveryMember) {
    Client& a = create("s:1", playerRecord("s:1"), 60, {"s:2"});
    Client& b = accept("s:2", playerRecord("s:2"));
    a.lobby->selectCharacter("c.rogue");
    a.lobby->selectAlternateCharacter("c.knight");
    a.lobby->swapCharacters();
    for (Client* c : {&a, &b}) {
        EXPECT_TRUE(c->observer->journal.waitFor("infoChanged s:1 c.rogue/c.mage skin= h=0 a=0 state=0 relics=0"));
        EXPECT_TRUE(c->observer->journal.waitFor("infoChanged s:1 c.rogue/c.knight skin= h=0 a=0 state=0 relics=0"));
        EXPECT_TRUE(
            c->observer->journal.waitFor("infoChanged s:1 c.knight/c.rogue skin=plain h=1 a=0 state=0 relics=0"));
    }
}

TEST_F(LobbyTest, FollowingAFriendNeedsTheFriendInTheLobbyAndAFreePlace) {
    // An iOS server's lobbies hold three players.
    instance->setPlatformKind(LSInstance::PLATFORM_IOS);
    create("s:1", playerRecord("s:1"), 60, {"s:2"});
    EXPECT_EQ(3, lobby().getCapacity());
    struct Case {
        const char* friendId;
        const char* joiningId;
        const char* answer;
    };
    const Case cases[] = {
        {"s:1", "s:1", "You are already in this lobby."},
        {"s:2", "s:3", "The player has left the lobby"},
        {"s:1", "s:3", ""},
        {"s:1", "s:3", ""}, // already holds a place
        {"s:1", "s:4", "There is no space available in this lobby"},
    };
    for (const Case& c : cases) {
        std::string answer;
        onQueue([&] {
            try {
                lobby().joinPlayer(c.friendId, c.joiningId);
            } catch (const GameContract::FailureException& e) {
                answer = e.reason;
            }
        });
        EXPECT_EQ(c.answer, answer) << c.friendId << " " << c.joiningId;
    }
    EXPECT_EQ(3, lobby().getTakenPlaces());
}

TEST_F(LobbyTest, ACheckpointSendsTheMembersIntoTheNewLevel) {
    Client& a = create("s:1", playerRecord("s:1"));
    a.lobby->launch();
    idle();
    const eng::Handle<LevelI> first = lobby().getLevel();
    manager->checkpoint(lobbyId, 2, false, 0, "");
    idle();
    const eng::Handle<LevelI> second = lobby().getLevel();
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->isDestroyed());
    EXPECT_EQ(2, lobby().getLevelInfo().checkpoint);
    EXPECT_FALSE(second->isJoinable());
    EXPECT_EQ((std::vector<std::string>{"makeFacade s:1", "destroyFacade s:1", "makeFacade s:1"}),
              facadeJournal.lines());
    EXPECT_TRUE(bridgeJournal.waitFor("startLevel"));
    EXPECT_TRUE(a.observer->journal.waitForCount("launched f", 2));
}

TEST_F(LobbyTest, TheEndOfTheLevelRemovesEveryMemberAndTheLobby) {
    Client& a = create("s:1", playerRecord("s:1"), 60, {"s:2"});
    Client& b = accept("s:2", playerRecord("s:2"));
    onQueue([&] { lobby().disband(); });
    EXPECT_TRUE(a.observer->journal.waitFor("destroyed"));
    EXPECT_TRUE(b.observer->journal.waitFor("destroyed"));
    EXPECT_EQ(0u, manager->lobbyCount());
}

TEST_F(LobbyTest, TheLastMemberLostPastACheckpointKeepsItsPlaceExceptOnAPs4Server) {
    struct Case {
        int platform;
        bool kept;
    };
    for (const Case c : {Case{LSInstance::PLATFORM_STEAM, true}, Case{LSInstance::PLATFORM_PS4, false}}) {
        instance->setPlatformKind(c.platform);
        create("s:1", playerRecord("s:1"));
        const std::string id = lobbyId;
        onQueue([&] {
            // A started game that takes nobody new: the place waits for the player.
            lobby().getLevel()->setJoinable(false);
            lobby().getLevel()->setCheckpoint(1);
            lobby().maintenancePass(now() + IceUtil::Time::seconds(61));
        });
        const eng::Handle<ManagedLobby> left = manager->findLobby(id);
        EXPECT_EQ(c.kept, left != nullptr) << c.platform;
        if (left) {
            EXPECT_TRUE(left->isRejoinable("s:1"));
            EXPECT_EQ(1, left->getTakenPlaces());
        }
    }
}

TEST_F(LobbyTest, LaunchSendsTheMemberIntoTheLevelAndTheOthersSeeIt) {
    Client& a = create("s:1", playerRecord("s:1"), 60, {"s:2"});
    Client& b = accept("s:2", playerRecord("s:2"));
    a.lobby->launch();
    idle();
    EXPECT_TRUE(a.observer->journal.waitFor("launched f"));
    EXPECT_TRUE(b.observer->journal.waitFor("infoChanged s:1 c.knight/c.mage skin=plain h=1 a=0 state=1 relics=0"));
    EXPECT_TRUE(bridgeJournal.waitFor("enterLevel"));
    EXPECT_TRUE(facadeJournal.has("makeFacade s:1"));
    EXPECT_TRUE(lobby().isStarted());
    // The session service's keep-alive reaches the facade.
    a.session->ice_ping();
    idle();
    EXPECT_TRUE(facadeJournal.has("facade ping s:1"));
}

TEST_F(LobbyTest, APaidUpgradeChargesTheCataloguePriceAndTheBatchWritesIt) {
    Client& a = create("s:1", playerRecord("s:1", 100));
    std::string id, stat;
    Ice::Int level = 0, coins = 0;
    // The client claims a price of 1; levels 2 and 3 cost 25 + 50 in the catalogue.
    a.lobby->upgradeStat("c.knight", "health", 2, 1, id, stat, level, coins);
    EXPECT_EQ("c.knight health 3 25", id + " " + stat + " " + std::to_string(level) + " " + std::to_string(coins));
    EXPECT_TRUE(a.observer->journal.waitFor("infoChanged s:1 c.knight/c.mage skin=plain h=3 a=0 state=0 relics=0"));

    instance->getDatabaseBatch()->close();
    const eng::Handle<Database::Player> stored = connections->getConnection()->readPlayer("s:1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(25, stored->getCurrencyCurrent());
    EXPECT_EQ(25, stored->getCurrencyAwarded());
    EXPECT_EQ(3, stored->getCharacters()[0].healthUpgrade);
}

TEST_F(LobbyTest, UpgradeStatRefusalsAndEdges) {
    // Knight and mage start at health 1 and attack 0; the player has 100 coins; the catalogue
    // asks 10, 25, 50, 100 and 200 for levels 1 to 5. The cases run in order on one record.
    Client& a = create("s:1", playerRecord("s:1", 100));
    struct Case {
        const char* character;
        const char* stat;
        int amount;
        int price;
        const char* answer;
    };
    const Case cases[] = {
        {"c.knight", "health", 0, 10, "failure Stat is not upgradable"},
        {"c.knight", "health", 5, 10, "failure Stat is not upgradable"},
        {"c.knight", "attack", -1, 0, "failure Stat is not upgradable"},
        {"c.knight", "health", 1, -5, "failure Stat is not upgradable"},
        {"c.knight", "speed", 1, 10, "failure No such stat"},
        {"c.nobody", "health", 1, 10, "failure No such character available"},
        {"c.knight", "ATTACK", 1, 10, "c.knight attack 1 90"},
        // 25 + 50 + 100 + 200 is more than the player has: a success that changes nothing.
        {"c.mage", "Health", 4, 0, "c.mage health 1 90"},
        // A step down is free and refunds nothing.
        {"c.knight", "attack", -1, 0, "c.knight attack 0 90"},
    };
    for (const Case& c : cases) {
        std::string answer = "(none)";
        onQueue([&] {
            lobby().upgradeStat(false, member("s:1"), new UpgradeAnswer(answer), c.character, c.stat, c.amount,
                                c.price);
        });
        EXPECT_EQ(c.answer, answer) << c.character << " " << c.stat << " " << c.amount;
    }
    const eng::Handle<Database::Player> player = member("s:1")->getPlayer();
    EXPECT_EQ(90, player->getCurrencyCurrent());
    EXPECT_EQ(90, player->getCurrencyAwarded());
    // Only the changes to a selected character are broadcast; "No such stat" broadcasts nothing.
    EXPECT_TRUE(a.observer->journal.waitFor("infoChanged s:1 c.knight/c.mage skin=plain h=1 a=1 state=0 relics=0"));
}

TEST_F(LobbyTest, ARequestThatFailsUnexpectedlyIsStillAnswered) {
    Client& a = create("s:1", playerRecord("s:1"));
    // A record whose upgrade levels are no numbers cannot be read.
    member("s:1")->getPlayer()->parse(R"({"characters": [{"sgoId": "c.knight", "healthUpgrade": "high"}]})");
    std::string id, stat;
    Ice::Int level = 0, coins = 0;
    // The client is told the operation's own refusal with a plain sentence; the details go to the log.
    try {
        a.lobby->upgradeStat("c.knight", "health", 1, 10, id, stat, level, coins);
        ADD_FAILURE() << "upgradeStat succeeded";
    } catch (const GameContract::FailureException& e) {
        EXPECT_EQ(LevelServer::UNEXPECTED_FAILURE, e.reason);
    }
    EXPECT_THROW(a.session->reviveCharacter("c.knight"), Ice::UnknownException);
    EXPECT_TRUE(capture.contains(lobbyId + ": request failed unexpectedly: "));
    // The others still see the member, without its characters.
    const GameContract::LobbyInfo info = lobby().getInfo();
    ASSERT_EQ(1u, info.players.size());
    EXPECT_EQ(0, info.players[0].healthUpgrade);
}

TEST_F(LobbyTest, RelicsAndSkinsKeepToWhatThePlayerHas) {
    Client& a = create("s:1", playerRecord("s:1"));
    const Ice::StringSeq stored = [&] {
        Ice::StringSeq out;
        a.lobby->setRelics({"relic.fang", "relic.stolen", ""}, out);
        return out;
    }();
    EXPECT_EQ((Ice::StringSeq{"relic.fang", "", ""}), stored);
    EXPECT_EQ((Database::StringList{"relic.fang", "", ""}), member("s:1")->getPlayer()->getRelics());

    std::string id, skin;
    a.lobby->setSkin("c.rogue", "gold", id, skin);
    EXPECT_EQ("c.rogue gold", id + " " + skin);
    EXPECT_EQ("failure No such character available",
              reasonOf([&] { a.lobby->setSkin("c.nobody", "gold", id, skin); }));
    a.lobby->setSkin("c.knight", "silver", id, skin);
    // The rogue is neither chosen character: only the knight's skin reached the observer.
    EXPECT_TRUE(a.observer->journal.waitFor("infoChanged s:1 c.knight/c.mage skin=silver h=1 a=0 state=0 relics=3"));
    for (const std::string& line : a.observer->journal.lines())
        EXPECT_THAT(line, ::testing::Not(HasSubstr("gold")));
}

// What a hostile client sends the lobby: selections of characters it lacks, more relic slots than
// a hero has, names no record keeps, and texts of 1000 KiB. The refusals quote a few bytes only.
// A selection declares no exception: a refused one answers normally, and the member's client is
// sent the selection that stands, which its panel shows; the other members hear nothing.
TEST_F(LobbyTest, ASelectionThePlayerMayNotMakeIsRefusedAndNothingIsStored) {
    Client& a = create("s:1", playerRecord("s:1"));
    Client& b = accept("s:2", playerRecord("s:2"));
    idle();
    const std::string huge(1000 * 1024, 'c');
    for (const std::string& id : {std::string("c.nobody"), huge, std::string()}) {
        for (const bool alternative : {false, true}) {
            a.observer->journal.clear();
            if (alternative)
                ASSERT_NO_THROW(a.lobby->selectAlternateCharacter(id)) << id.substr(0, 16);
            else
                ASSERT_NO_THROW(a.lobby->selectCharacter(id)) << id.substr(0, 16);
            EXPECT_TRUE(a.observer->journal.waitFor("infoChanged s:1 c.knight/c.mage skin=plain h=1 a=0 state=0 relics=0"))
                << id.substr(0, 16);
        }
    }
    idle();
    for (const std::string& line : b.observer->journal.lines())
        EXPECT_EQ(std::string::npos, line.find("infoChanged s:1")) << line;
    const eng::Handle<Database::Player> player = member("s:1")->getPlayer();
    EXPECT_EQ("c.knight", player->getLastCharacterId());
    EXPECT_EQ("c.mage", player->getLastAlternativeCharacterId());
    EXPECT_EQ(3u, player->getCharacters().size());
    EXPECT_TRUE(capture.contains("refusing the selection of `c.nobody'"));
    for (const std::string& line : capture.messages())
        EXPECT_LT(line.size(), 400u);

    // A character the player owns, and a starting character of the catalogue, which the player
    // then owns so that the level can enter it.
    a.lobby->selectCharacter("c.rogue");
    a.lobby->selectAlternateCharacter("character.squire");
    EXPECT_TRUE(a.observer->journal.waitFor("infoChanged s:1 c.rogue/character.squire skin= h=0 a=0 state=0 relics=0"));
    EXPECT_EQ("character.squire", player->getCharacters().back().sgoId);
}

TEST_F(LobbyTest, RelicSlotsSkinsAndNamesKeepToTheBounds) {
    Client& a = create("s:1", playerRecord("s:1"));
    Ice::StringSeq stored;
    a.lobby->setRelics(Ice::StringSeq(1000, "relic.fang"), stored);
    EXPECT_EQ(Ice::StringSeq(3, "relic.fang"), stored);
    EXPECT_EQ(Database::StringList(3, "relic.fang"), member("s:1")->getPlayer()->getRelics());

    std::string id, skin;
    for (const std::string& bad : {std::string("../plain"), std::string("a/b"), std::string(1000 * 1024, 's')})
        EXPECT_EQ("failure The skin name is not valid", reasonOf([&] { a.lobby->setSkin("c.knight", bad, id, skin); }));
    EXPECT_EQ("plain", member("s:1")->getPlayer()->getCharacters().at(0).skin);
    EXPECT_EQ("failure No such character available",
              reasonOf([&] { a.lobby->setSkin(std::string(1000 * 1024, 'k'), "gold", id, skin); }));
    std::string stat;
    Ice::Int level = 0, coins = 0;
    EXPECT_EQ("failure No such stat",
              reasonOf([&] { a.lobby->upgradeStat("c.knight", std::string(1000 * 1024, 'h'), 1, 10, id, stat, level, coins); }));

    // A level name of 1000 KiB is refused before the level manager looks for its asset.
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    GameServer::LevelManagerPrx owner;
    std::string lobby;
    EXPECT_EQ("failure The level name is not valid", reasonOf([&] {
                  proxy->create(playerRecord("s:2"), bridge, {}, 60, std::string(1000 * 1024, 'f'), false, true, false,
                                "", factory, token, lobby, owner);
              }));
    for (const std::string& line : capture.messages())
        EXPECT_LT(line.size(), 400u);
}

TEST_F(LobbyTest, AMemberThatStopsPingingIsDroppedAndTheOthersSeeItDisconnected) {
    // s:1 is to ping every 60 s, s:2 every 600 s; s:3 is seated but never connects.
    Client& a = create("s:1", playerRecord("s:1"), 60, {"s:2", "s:3"});
    Client& b = accept("s:2", playerRecord("s:2"), 600);
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    std::string level;
    proxy->accept(playerRecord("s:3"), bridge, {}, 600, lobbyId, factory, token, level);
    idle();
    EXPECT_EQ(1u, manager->tokenCount());
    // A started game that takes nobody new: the places wait for the players.
    onQueue([&] { lobby().getLevel()->setJoinable(false); });

    onQueue([&] { lobby().maintenancePass(now() + IceUtil::Time::seconds(61)); });
    EXPECT_TRUE(b.observer->journal.waitFor("infoChanged s:1 c.knight/c.mage skin=plain h=1 a=0 state=2 relics=0"));
    EXPECT_TRUE(a.observer->journal.waitFor("destroyed"));
    EXPECT_TRUE(bridgeJournal.waitFor("leaveLevel " + lobbyId + " s:1"));
    EXPECT_TRUE(capture.contains("s:1: level session refresh timeout"));
    EXPECT_TRUE(capture.contains("s:3: level session not connected after 30 seconds"));
    // The token of the player who never came is withdrawn.
    EXPECT_EQ(0u, manager->tokenCount());
    ASSERT_EQ(1u, lobby().getMembers().size());
    EXPECT_TRUE(lobby().isRejoinable("s:1"));
    const GameContract::LobbyInfo info = lobby().getInfo();
    ASSERT_EQ(3u, info.players.size());
    EXPECT_EQ("s:2", info.players[0].userId);
    EXPECT_EQ(GameContract::LobbyPlayerStateDisconnected, info.players[1].state);

    // Invitations of a member, of a player waiting to rejoin, and of a stranger.
    EXPECT_EQ("invitation Player is already in lobby", reasonOf([&] { b.lobby->invite("s:2"); }));
    EXPECT_EQ("invitation player disconnected, waiting for rejoin", reasonOf([&] { b.lobby->invite("s:1"); }));
    EXPECT_EQ("(none)", reasonOf([&] { b.lobby->invite("s:9"); }));

    // The session service gives up a rejoin place; the others see the player go.
    manager->clearRejoinable("s:3", lobbyId);
    idle();
    EXPECT_TRUE(b.observer->journal.waitFor("remove s:3"));
    EXPECT_FALSE(lobby().isRejoinable("s:3"));

    // Rejoin places go after 300 s, and the lobby with its last member only when none is left.
    onQueue([&] { lobby().maintenancePass(now() + IceUtil::Time::seconds(301)); });
    EXPECT_FALSE(lobby().isRejoinable("s:1"));
    EXPECT_EQ(1u, manager->lobbyCount());
}

TEST_F(LobbyTest, AMemberWhoLeavesMayComeBackWhileThereIsRoomAndUnusedPlacesExpireAtTheirAges) {
    Client& a = create("s:1", playerRecord("s:1"), 600, {"s:3"});
    Client& b = accept("s:2", playerRecord("s:2"), 600);
    // A started game that takes nobody new: a player who leaves keeps a way back.
    onQueue([&] { lobby().getLevel()->setJoinable(false); });
    b.lobby->destroy();
    idle();
    EXPECT_TRUE(a.observer->journal.waitFor("remove s:2"));
    // The returning record takes no place: s:1 and the reservation of s:3 do.
    EXPECT_EQ(2, lobby().getTakenPlaces());
    EXPECT_TRUE(lobby().knowsPlayer("s:2"));
    EXPECT_TRUE(lobby().isRejoinable("s:2"));

    // Reservations go after 30 s, returning records only after 300 s.
    onQueue([&] { lobby().maintenancePass(now() + IceUtil::Time::seconds(31)); });
    EXPECT_TRUE(capture.contains(lobbyId + ": removing reserved pending invitation for playerId=`s:3'"));
    EXPECT_EQ(1, lobby().getTakenPlaces());
    EXPECT_TRUE(lobby().isRejoinable("s:2"));
    // A full lobby has no room for the way back.
    onQueue([&] {
        for (const char* id : {"s:4", "s:5", "s:6"})
            lobby().reservePlace(id);
    });
    EXPECT_FALSE(lobby().isRejoinable("s:2"));
    EXPECT_TRUE(lobby().knowsPlayer("s:2"));

    onQueue([&] { lobby().maintenancePass(now() + IceUtil::Time::seconds(301)); });
    EXPECT_TRUE(capture.contains(lobbyId + ": removing pending invitation for playerId=`s:2'"));
    EXPECT_FALSE(lobby().knowsPlayer("s:2"));
    EXPECT_EQ(1u, lobby().getMembers().size());
}

TEST_F(LobbyTest, TheLastMemberLeavingDestroysTheLobbyAndItsLevel) {
    testsupport::ScopedLogLevel batchLog{"com.corvane.server.database.DatabaseBatch", eng::LEVEL_DEBUG};
    Client& a = create("s:1", playerRecord("s:1"));
    const eng::Handle<LevelI> level = lobby().getLevel();
    a.lobby->destroy();
    idle();
    EXPECT_TRUE(a.observer->journal.waitFor("destroyed"));
    EXPECT_TRUE(bridgeJournal.waitFor("leaveLevel " + lobbyId + " s:1"));
    EXPECT_EQ(0u, manager->lobbyCount());
    EXPECT_TRUE(level->isDestroyed());
    EXPECT_TRUE(capture.contains(lobbyId + ": lobby destroyed"));
    // The player never entered the level, and its record leaves the batch all the same.
    EXPECT_TRUE(capture.contains("remove: id=`ps:1'"));
    // Its connection's lobby is gone with it.
    EXPECT_THROW(a.lobby->setReady(), Ice::LocalException);
}

// The creator's join fails once the lobby is filed (the record's name cannot be read): the
// lobby goes at once with its level, listed to nobody, and the creator gets the failure.
TEST_F(LobbyTest, ALobbyWhoseCreatorCannotJoinGoesAtOnce) {
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    GameServer::LevelManagerPrx owner;
    const std::string record = R"({"id": "ps:1", "userId": "s:1", "userName": {"first": "x"}})";
    EXPECT_THROW(proxy->create(record, bridge, {"s:2"}, 60, "forest", false, true, false, "", factory, token,
                               lobbyId, owner),
                 Ice::Exception);
    idle();
    EXPECT_EQ(0u, manager->lobbyCount());
    EXPECT_EQ(0u, manager->tokenCount());
    EXPECT_TRUE(proxy->getActiveLevels("zzz").empty());
    ASSERT_EQ(1u, services->levels.size());
    EXPECT_TRUE(services->levels[0]->isDestroyed());
    EXPECT_TRUE(capture.contains(": lobby destroyed"));
    EXPECT_FALSE(capture.contains("lobbyDestroyed: call for missing lobby"));
}

// The server stops while a lobby is being made (a level's end prepares the next level as the
// player quits): the lobby's queue refuses its maintenance and its countdown. The lobby is made
// all the same and its level holds it; the stop's abandon tears that level down. A refusal that
// left the lobby's construction freed the lobby under its level's handle.
TEST_F(LobbyTest, ALobbyMadeAsItsQueueStopsIsWholeAndItsAbandonTearsItsLevelDown) {
    const eng::Handle<GameTaskQueue> queue(new GameTaskQueue());
    LevelBuildContext context;
    context.instance = instance;
    context.taskQueue = queue;
    const eng::Handle<StaticGOLoader> loader(new StaticGOLoader(instance, instance->getAssetLoader()));
    context.scriptingManager = new ScriptingManager(loader, queue->clock());
    loader->setScriptingManager(context.scriptingManager);
    LevelInfo info;
    info.level = "forest";
    info.instance = "stopping";
    info.lobbyId = "stopping";
    const eng::Handle<LevelI> level =
        services->buildLevel(context, info, GameServer::LevelPrx(), true, false, eng::Handle<LevelData>()).level;
    queue->destroy();

    LobbyParameters parameters;
    parameters.instance = instance;
    parameters.manager = manager.get();
    parameters.lobbyId = info.lobbyId;
    parameters.levelName = info.level;
    parameters.open = true;
    parameters.level = level;
    parameters.taskQueue = queue;
    parameters.scriptingManager = context.scriptingManager;
    eng::Handle<ManagedLobby> made;
    ASSERT_NO_THROW(made = services->makeLobby(parameters));
    EXPECT_EQ(static_cast<Lobby*>(made.get()), level->getLobby().get());
    EXPECT_TRUE(capture.contains("stopping: the queue refuses the lobby's task"));
    made->abandon();
    EXPECT_TRUE(level->isDestroyed());
    EXPECT_FALSE(level->getLobby());
    context.scriptingManager->close();
}

TEST_F(LobbyTest, RequestsOfAGoneLobbyAreStillAnswered) {
    create("s:1", playerRecord("s:1"));
    const eng::Handle<LevelSessionImpl> session = member("s:1");
    eng::Handle<LobbyImpl> gone(&lobby());
    std::string skin, upgrade, invite, relics;
    // A cancelled task (the queue going away) and a destroyed lobby answer alike.
    onQueue([&] {
        gone->setSkin(true, session, new SkinAnswer(skin), "c.knight", "x");
        gone->upgradeStat(true, session, new UpgradeAnswer(upgrade), "c.knight", "health", 1, 10);
        gone->destroy();
        gone->invite(false, new InviteAnswer(invite), session, "s:2");
        gone->setRelics(false, session, new RelicsAnswer(relics), {"relic.fang"});
    });
    EXPECT_EQ("failure The lobby no longer exists", skin);
    EXPECT_EQ("failure The lobby no longer exists", upgrade);
    EXPECT_EQ("not exist", invite);
    EXPECT_EQ("not exist", relics);
    GameContract::LobbyFactoryPrx factory;
    Ice::ByteSeq token;
    std::string level;
    EXPECT_EQ("failure The lobby no longer exists", reasonOf([&] {
                  proxy->accept(playerRecord("s:2"), bridge, {}, 60, lobbyId, factory, token, level);
              }));
}

} // namespace

namespace {

// The level starts after the lobby's countdown, on the server's task-queue clock.
class LobbyCountdownTest : public LobbyFixture {
protected:
    LobbyCountdownTest() : LobbyFixture(false, false, true) {}

    // What the lobby tells a client that connects now: the countdown, -1 while a prepared lobby
    // waits, 0 once the level runs.
    int timer() { return lobby().getInfo().timer; }
};

TEST_F(LobbyCountdownTest, TheLevelOfANewLobbyStartsWhenItsCountdownEnds) {
    create("s:1", playerRecord("s:1"));
    const eng::Handle<LevelI> level = lobby().getLevel();
    EXPECT_TRUE(lobby().getInfo().hasTimer);
    EXPECT_EQ(60, timer());
    EXPECT_FALSE(level->isUnlocked());

    advance(IceUtil::Time::milliSeconds(20500));
    EXPECT_EQ(39, timer());
    // A player who comes into the level now is told as much.
    const eng::Handle<listenerstest::RecordingSink> sink(new listenerstest::RecordingSink(server));
    onQueue([&] { level->getTopic()->subscribe(eng::Handle<ObserverSink>(sink)); });
    ASSERT_EQ(1u, sink->snapshots.size());
    EXPECT_THAT(sink->snapshots[0], ::testing::Contains("timer 39 joinable true"));
    advance(IceUtil::Time::milliSeconds(39499));
    EXPECT_FALSE(level->isUnlocked());
    EXPECT_EQ(0, timer());

    advance(IceUtil::Time::milliSeconds(1));
    EXPECT_TRUE(level->isUnlocked());
    EXPECT_EQ(0, timer());
    // The players in the level hear of it.
    onQueue([&] { level->getTopic()->flushObservers(); });
    EXPECT_THAT(sink->updates(), ::testing::Contains(HasSubstr("SAUnlockLevel")));
    EXPECT_TRUE(capture.contains(lobbyId + ": level unlocked"));
    EXPECT_FALSE(capture.contains("unlocking the level failed"));
}

TEST_F(LobbyCountdownTest, APreparedLobbyCountsDownFromItsFirstReadyPlayerAndIsOfferedFromThen) {
    lobbyId = proxy->prepare({"s:1", "s:2"}, "forest", false, true, false, "");
    idle();
    Client& a = accept("s:1", playerRecord("s:1"));
    Client& b = accept("s:2", playerRecord("s:2"));
    EXPECT_EQ(-1, timer());
    EXPECT_TRUE(proxy->getActiveLevels("zzz").empty());
    EXPECT_FALSE(lobby().getLevel()->isUnlocked());

    b.lobby->setReady();
    for (Client* c : {&a, &b})
        EXPECT_TRUE(c->observer->journal.waitFor("initTimer 60"));
    EXPECT_EQ(60, timer());
    EXPECT_EQ(1u, proxy->getActiveLevels("zzz").size());
    // A second ready player does not start it again.
    advance(IceUtil::Time::seconds(10));
    a.lobby->setReady();
    idle();
    EXPECT_EQ(50, timer());
    const std::vector<std::string> heard = a.observer->journal.lines();
    EXPECT_EQ(1, std::count(heard.begin(), heard.end(), "initTimer 60"));

    advance(IceUtil::Time::seconds(50));
    EXPECT_TRUE(lobby().getLevel()->isUnlocked());
}

TEST_F(LobbyCountdownTest, ALobbyWithRoomWaitsForItsCountdownWithEveryMemberIn) {
    // What the member's facade reports once its character is in the level (a full lobby starts
    // at that moment: LevelFacadeOpenLobbyTest).
    create("s:1", playerRecord("s:1"));
    onQueue([&] {
        member("s:1")->setActivated();
        lobby().memberActivated(member("s:1"));
    });
    EXPECT_FALSE(lobby().getLevel()->isUnlocked());
    advance(IceUtil::Time::seconds(60));
    EXPECT_TRUE(lobby().getLevel()->isUnlocked());
}

} // namespace
