// Player and account record files as the database folder holds them: scrambled JSON text. Each
// input is decoded as a file, and also taken as the text of a record that is scrambled first, so
// that mutations reach the JSON as well as the scrambling; the text also goes through Player::parse,
// as a document that a client or the level server sends.
// decodePlayerRecord and decodeAccountRecord document eng::ReadException only; anything else, and
// any memory fault, is a finding. So is a record that, written back as the database writes it,
// does not decode to the same document, or whose text a reader that refuses comments and other
// leniencies does not take: the server writes plain JSON only. A decoded record, once its
// unreadable members are dropped (as a login does), must answer every getter: one that still
// throws is a finding. What an account made anew keeps of a damaged file (Account::readableMembers)
// must read with every getter too, and of a text that reads whole it must keep only what the
// record holds, as the record holds it.
#include "database/Account.h"
#include "database/Document.h"
#include "database/Player.h"
#include "database/RecordFile.h"

#include "FuzzSupport.h"

#include <eng/Exception>

#include <GameContract/Session.h>

#include <json/json_features.h>
#include <json/reader.h>

#include <vector>

using namespace Database;

namespace {

void checkWritten(const std::string& text) {
    Json::Reader strict(Json::Features::strictMode());
    Json::Value value;
    if (!strict.parse(text, value)) fuzzsupport::fail("a written record is not plain JSON: " + text);
}

// Every getter a login or a session reads, after the record dropped what they cannot convert.
void readAll(Player& player) {
    player.dropUnreadableMembers();
    try {
        player.getUserId(), player.getUserName(), player.getAccountId(), player.getLastCharacterId();
        player.getLastAlternativeCharacterId(), player.getAvatar(), player.getRestoreHighestLevel();
        player.isInitialized(), player.isSuperuser(), player.isAdmin(), player.isHardcore(), player.isIos();
        player.getTutorialCoinsAwarded(), player.getChestOpened(), player.getCurrencyCurrent();
        player.getCurrencyTotal(), player.getCurrencyAwarded(), player.getUnlocks(), player.getCompletedLevels();
        player.getTutorializedPowerups(), player.getAchievements(), player.getRelics();
        player.getRestoreCompletedLevels(), player.getRestoreUnlocks(), player.getGoals(), player.getRestoreGoals();
        player.getVariables(), player.getMonsterKills(), player.getCharacterLogins(), player.getObjectsUsed();
        player.getLevelCounts(), player.getConsumables(), player.getCharacters();
    } catch (const std::exception& e) {
        fuzzsupport::fail(std::string("a player getter throws after the unreadable members were dropped: ") + e.what());
    }
}

void readAll(Account& account) {
    account.dropUnreadableMembers();
    try {
        account.getUserId(), getMemberString(account.document(), "playerId");
        account.document().get("lives", 0).asInt(), account.document().get("coins", 0).asInt();
        account.document().get("rewardedCoins", 0).asInt(), account.document().get("tutorialCompleted", false).asBool();
        account.getFriends(), account.getBlockedBy(), account.getFriendRequests(), account.getFriendInvites();
        account.getBlocked(), account.getPurchasedRelics(), account.getPurchasedCharacters();
        account.getPurchasedConsumables();
    } catch (const std::exception& e) {
        fuzzsupport::fail(std::string("an account getter throws after the unreadable members were dropped: ") + e.what());
    }
}

// What an account made anew keeps of the text: readable, and nothing the text does not say.
void checkReadable(const std::string& text) {
    const Json::Value kept = Account::readableMembers(text);
    Json::Value document = kept;
    document["id"] = "fuzz";
    Account account(styledText(document));
    if (!account.dropUnreadableMembers().empty()) fuzzsupport::fail("a kept member of a damaged account does not read");
    readAll(account);
    Json::Value whole;
    if (!parseDocument(text, whole)) return;
    for (const std::string& name : kept.getMemberNames())
        if (!whole.isMember(name) || whole[name] != kept[name])
            fuzzsupport::fail("a member kept of a damaged account is not the record's: " + name);
}

template <typename Decode>
void roundTrip(const std::vector<uint8_t>& bytes, Decode decode) {
    std::string text;
    try {
        text = decode(bytes)->toJSON();
    } catch (const eng::ReadException&) {
        return;
    }
    checkWritten(text);
    readAll(*decode(bytes));
    std::string again;
    try {
        again = decode(encodeRecord(text))->toJSON();
    } catch (const eng::ReadException&) {
        fuzzsupport::fail("a decoded record, written back, does not decode");
    }
    if (again != text) fuzzsupport::fail("a decoded record, written back, decodes to another document");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Refused records are logged.
    fuzzsupport::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    roundTrip(bytes, [](const std::vector<uint8_t>& b) { return decodePlayerRecord(b); });
    roundTrip(bytes, [](const std::vector<uint8_t>& b) { return decodeAccountRecord(b); });
    checkReadable(unscrambleText(bytes));
    checkReadable(std::string(bytes.begin(), bytes.end()));
    const std::vector<uint8_t> file = encodeRecord(std::string(bytes.begin(), bytes.end()));
    roundTrip(file, [](const std::vector<uint8_t>& b) { return decodePlayerRecord(b); });
    roundTrip(file, [](const std::vector<uint8_t>& b) { return decodeAccountRecord(b); });
    const eng::Handle<Player> sent = Player::create();
    if (sent->parse(std::string(bytes.begin(), bytes.end()))) {
        const std::string text = sent->toJSON();
        checkWritten(text);
        roundTrip(encodeRecord(text), [](const std::vector<uint8_t>& b) { return decodePlayerRecord(b); });
    }
    return 0;
}
