// A client's offline player document merged into a stored player, as initialize does. Each input
// is taken as the client's document text (and, so that mutations reach the JSON of a record as
// well as its scrambling, the seeds include record files, which are refused whole).
// mergePlayerDocument documents no exception at all: anything thrown, any memory fault, a
// refused document that changed the stored record, or a merged record that does not read back
// is a finding.
#include "session/PlayerMerge.h"

#include "FuzzSupport.h"

#include <string>

namespace {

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

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Refused documents are logged.
    fuzzsupport::silenceStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string document(reinterpret_cast<const char*>(data), size);
    const Database::PlayerHandle mine = storedPlayer();
    const std::string before = mine->toJSON();
    bool merged = false;
    try {
        merged = SessionServer::mergePlayerDocument(*mine, document, true);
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
    if (merged && mine->getCurrencyTotal() < 10) fuzzsupport::fail("the merge lowered a total");
    return 0;
}
