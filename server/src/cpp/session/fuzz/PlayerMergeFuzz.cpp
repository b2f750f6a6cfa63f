// A client's offline player document merged into a stored player, as initialize does, and the same
// text taken as a stored record that login keeps to the bounds. Each input is taken as the
// client's document text (and, so that mutations reach the JSON of a record as well as its
// scrambling, the seeds include record files, which are refused whole).
// mergePlayerDocument documents no exception at all: anything thrown, any memory fault, a
// refused document that changed the stored record, a merged record that does not read back, or
// an entry the merge took beyond the bounds is a finding. So is a record that keepToBounds leaves
// outside them, that it would change a second time, or a selection repairSelection leaves
// unselectable.
#include "session/PlayerMerge.h"

#include "util/ClientInput.h"

#include "FuzzSupport.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

namespace {

using LevelServer::MAX_FREE_ENTRIES;
using LevelServer::RELIC_SLOTS;

const SessionServer::GameMetadata& catalogue() {
    static const eng::Handle<SessionServer::GameMetadata> metadata = [] {
        eng::Handle<SessionServer::GameMetadata> m(new SessionServer::GameMetadata());
        m->addLevel("meadow", "Meadow", true, true);
        m->addLevel("castle", "Castle", false, true);
        for (const char* id : {"character.mage", "character.knight", "character.rogue"}) {
            SessionServer::CharacterEntry entry;
            entry.id = id;
            entry.available = true;
            entry.starting = std::string(id) != "character.rogue";
            m->addCharacter(entry);
        }
        m->addRelic("relic.fang");
        return m;
    }();
    return *metadata;
}

Database::PlayerHandle storedPlayer() {
    const Database::PlayerHandle player = Database::Player::create();
    player->setUserId("s:1");
    Database::PlayerCharacter mage;
    mage.sgoId = "character.mage";
    mage.healthUpgrade = 2;
    player->setCharacters({mage});
    player->setUnlocks({"character.mage", "relic.fang"});
    player->setGoals({{"level.meadow", {"g1"}}});
    player->setMonsterKills({{"wolf", 3}});
    player->setCurrencyTotal(10);
    return player;
}

std::set<std::string> asSet(const Database::StringList& list) { return std::set<std::string>(list.begin(), list.end()); }

// What a list gained must pass `allowed`, and it may grow to `cap` entries only (or keep the size
// it had).
template <class Allowed>
void checkGrowth(const Database::StringList& before, const Database::StringList& after, size_t cap,
                 const Allowed& allowed, const char* what) {
    const std::set<std::string> held = asSet(before);
    for (const std::string& entry : after)
        if (held.count(entry) == 0 && !allowed(entry)) fuzzsupport::fail(what);
    if (after.size() > std::max(before.size(), cap)) fuzzsupport::fail(what);
}

void checkRelics(const Database::Player& player) {
    const Database::StringList relics = player.getRelics();
    const std::set<std::string> unlocks = asSet(player.getUnlocks());
    if (relics.size() > RELIC_SLOTS) fuzzsupport::fail("more relic slots than a hero has");
    for (const std::string& relic : relics)
        if (!relic.empty() && unlocks.count(relic) == 0) fuzzsupport::fail("a relic slot names no unlock");
}

void checkMerge(const std::string& document) {
    const SessionServer::GameMetadata& game = catalogue();
    const Database::PlayerHandle mine = storedPlayer();
    const std::string before = mine->toJSON();
    bool merged = false;
    SessionServer::RecordBounds bounds(game);
    try {
        merged = SessionServer::mergePlayerDocument(*mine, document, true, bounds);
    } catch (...) {
        fuzzsupport::fail("the merge threw");
    }
    const std::string after = mine->toJSON();
    if (!merged && after != before) fuzzsupport::fail("a refused document changed the stored record");
    try {
        if (Database::Player(after).toJSON() != after) fuzzsupport::fail("the merged record reads back differently");
    } catch (...) {
        fuzzsupport::fail("the merged record does not read back");
    }
    if (!merged) return;
    if (mine->getCurrencyTotal() < 10) fuzzsupport::fail("the merge lowered a total");

    const Database::PlayerHandle old = storedPlayer();
    const auto unlockable = [&](const std::string& id) { return game.isUnlockable(id); };
    const auto level = [&](const std::string& id) { return game.hasLevel(id); };
    const auto storable = [](const std::string& name) { return LevelServer::isStorableName(name); };
    checkGrowth(old->getUnlocks(), mine->getUnlocks(), SIZE_MAX, unlockable, "an unlock beyond the catalogue");
    checkGrowth(old->getCompletedLevels(), mine->getCompletedLevels(), SIZE_MAX, level, "a level beyond the catalogue");
    checkGrowth(old->getAchievements(), mine->getAchievements(), MAX_FREE_ENTRIES, storable, "an achievement beyond the bounds");
    for (const Database::PlayerCharacter& character : mine->getCharacters()) {
        if (character.sgoId != "character.mage" && !game.hasCharacter(character.sgoId))
            fuzzsupport::fail("a character beyond the catalogue");
        if (!character.skin.empty() && !LevelServer::isStorableName(character.skin))
            fuzzsupport::fail("a skin no record keeps");
        if (character.variables.size() > MAX_FREE_ENTRIES) fuzzsupport::fail("too many character variables");
    }
    const Database::StringListMap oldGoals = old->getGoals();
    for (const auto& goals : mine->getGoals()) {
        const auto held = oldGoals.find(goals.first);
        if (held == oldGoals.end() && !game.hasLevel(goals.first)) fuzzsupport::fail("goals of a level beyond the catalogue");
        checkGrowth(held == oldGoals.end() ? Database::StringList() : held->second, goals.second, MAX_FREE_ENTRIES,
                    storable, "a goal beyond the bounds");
    }
    if (mine->getMonsterKills().size() > MAX_FREE_ENTRIES || mine->getObjectsUsed().size() > MAX_FREE_ENTRIES ||
        mine->getCharacterLogins().size() > MAX_FREE_ENTRIES || mine->getLevelCounts().size() > MAX_FREE_ENTRIES)
        fuzzsupport::fail("a statistics map beyond the bounds");
    checkRelics(*mine);
}

// The same text as a stored record loaded at login.
void checkStored(const std::string& text) {
    const SessionServer::GameMetadata& game = catalogue();
    Database::PlayerHandle player;
    try {
        player = new Database::Player(text);
    } catch (...) {
        return; // refused whole, as the database refuses it
    }
    // Whether the record as stored reads back as written is the record file's concern (its own
    // target): what is asked here is that the trimming keeps it so.
    bool readsBack = false;
    try {
        const std::string stored = player->toJSON();
        readsBack = Database::Player(stored).toJSON() == stored;
    } catch (...) {
    }
    try {
        SessionServer::RecordBounds bounds(game);
        SessionServer::keepToBounds(*player, bounds);
        SessionServer::repairSelection(*player, game);
    } catch (const std::exception&) {
        return; // a member of a kind the record cannot read: login keeps the record as it is
    }
    const std::string kept = player->toJSON();
    try {
        if (Database::Player(kept).toJSON() != kept && readsBack)
            fuzzsupport::fail("the trimmed record reads back differently");
    } catch (...) {
        fuzzsupport::fail("the trimmed record does not read back");
    }
    for (const std::string& id : player->getUnlocks())
        if (!game.isUnlockable(id)) fuzzsupport::fail("a kept unlock beyond the catalogue");
    for (const std::string& id : player->getCompletedLevels())
        if (!game.hasLevel(id)) fuzzsupport::fail("a kept level beyond the catalogue");
    if (player->getAchievements().size() > MAX_FREE_ENTRIES) fuzzsupport::fail("too many kept achievements");
    if (player->getUserName().size() > LevelServer::MAX_NAME_BYTES) fuzzsupport::fail("a user name beyond the bounds");
    checkRelics(*player);
    for (const std::string& id : {player->getLastCharacterId(), player->getLastAlternativeCharacterId()})
        if (!SessionServer::isSelectable(*player, game, id)) fuzzsupport::fail("a selection left unselectable");

    SessionServer::RecordBounds again(game);
    SessionServer::keepToBounds(*player, again);
    if (again.dropped() != 0 || player->toJSON() != kept) fuzzsupport::fail("a kept record was trimmed again");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Refused documents are logged.
    fuzzsupport::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string document(reinterpret_cast<const char*>(data), size);
    checkMerge(document);
    checkStored(document);
    return 0;
}
