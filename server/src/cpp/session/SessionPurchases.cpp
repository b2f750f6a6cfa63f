// The player's economy: purchase results applied to the records, the device's copy of lives,
// coins and progress exchanged, the game reset, and a dead character revived for a life.
//
// Prices and the store belong to the client; what it reports as bought is checked against
// the catalogue before anything is granted, since any client can send any result.
#include "session/SessionI.h"
#include "session/SessionLog.h"

#include "session/PlayerBounds.h"

#include "server/SSInstance.h"
#include "util/ClientFailure.h"
#include "util/ClientInput.h"
#include "util/ExpiryTable.h"
#include "util/Utils.h"

#include <eng/Logger>

#include <Ice/Ice.h>

#include <algorithm>

// Purchases come in through processPurchase, which screens the result with isSellable and hands it
// to applyPurchase, the place where grants reach the player and account records. While a level
// session is running, purchases and revivals go to it first with an asynchronous call, and a
// callback object finishes the work when the answer or an error arrives. Both records are read and
// changed under m_mutex, and some methods take that lock again while already holding it, so it
// must allow the same thread to lock it twice. Since the session may end while an answer is on its
// way, the finishing steps check endedBefore before they touch a record.
static eng::Logger& sessionPurchasesLogger = SessionServer::sessionLogger();

namespace SessionServer {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Finishes a purchase once the level session has answered the request for its player encoding. The
// encoding is stored before the purchase is applied, so the grant lands on top of the level
// session's state. The m_session handle keeps the session object alive until the answer comes.
class PurchaseCallback : public IceUtil::Shared {
public:
    PurchaseCallback(const SessionIPtr& session, const GameContract::PurchaseResultPtr& result, bool flag)
        : m_session(session), m_result(result), m_flag(flag) {}

    void response(const std::string& encoding) {
        try {
            m_session->storePlayerEncoding(encoding);
        } catch (const std::exception& ex) {
            // A failure to store the encoding is logged and goes no further, so the purchase below
            // is still applied, to the record as it then stands.
            ENG_LOG_ERROR(sessionPurchasesLogger, "PurchaseCallback: unexpected error\n%s", ex.what());
        }
        apply();
    }

    // The purchase is applied to the record as stored.
    void exception(const Ice::Exception&) { apply(); }

private:
    // processPurchase has returned by the time this runs, so no client call is left to carry an
    // exception; the log is where a failure shows.
    void apply() {
        try {
            m_session->applyPurchase(m_result, m_flag);
        } catch (const std::exception& ex) {
            ENG_LOG_ERROR(sessionPurchasesLogger, "PurchaseCallback: unexpected error\n%s", ex.what());
        }
    }

    const SessionIPtr m_session;
    const GameContract::PurchaseResultPtr m_result;
    const bool m_flag;
};

// Answers the client's revive request once the level session has replied. A non-empty encoding
// means the character was revived there, an empty one means it was not, and an Ice exception moves
// the attempt to the stored record through reviveStoredCharacter.
class ReviveCharacterCallback : public IceUtil::Shared {
public:
    ReviveCharacterCallback(const SessionIPtr& session, const GameContract::AMD_Session_reviveCharacterPtr& cb,
                            const std::string& id)
        : m_session(session), m_cb(cb), m_id(id) {}

    void response(const std::string& encoding) {
        try {
            if (encoding.empty()) {
                // Nothing was revived, so the client gets false and no life is taken.
                m_cb->ice_response(false);
                return;
            }
            // The life is taken only after the revived state has been stored: if storing throws,
            // adjustLives is not reached and the client gets a failure instead of true.
            m_session->storePlayerEncoding(encoding);
            m_session->adjustLives(-1);
            m_cb->ice_response(true);
        } catch (const std::exception& ex) {
            LevelServer::answerFailure(m_cb, ex, GameContract::FailureException(LevelServer::UNEXPECTED_FAILURE),
                                       sessionPurchasesLogger, "ReviveCharacterCallback");
        }
    }

    void exception(const Ice::Exception&) {
        try {
            m_session->reviveStoredCharacter(m_cb, m_id);
        } catch (const std::exception& ex) {
            LevelServer::answerFailure(m_cb, ex, GameContract::FailureException(LevelServer::UNEXPECTED_FAILURE),
                                       sessionPurchasesLogger, "ReviveCharacterCallback");
        }
    }

private:
    const SessionIPtr m_session;
    const GameContract::AMD_Session_reviveCharacterPtr m_cb;
    const std::string m_id;
};

} // namespace

// Refuses every request without taking the lock or touching a record; grants are made through
// processPurchase.
void SessionI::purchase_async(const GameContract::AMD_Session_purchasePtr& cb, const GameContract::IPadVariables&,
                              const std::string&, const Ice::Current&) {
    cb->ice_exception(GameContract::FailureException("The store is not available in local play"));
}

void SessionI::purchaseCoins_async(const GameContract::AMD_Session_purchaseCoinsPtr& cb,
                                   const GameContract::CoinPurchase&, const Ice::Current&) {
    cb->ice_exception(GameContract::FailureException("Coins cannot be bought in local play"));
}

// Decides whether a reported purchase may be applied, changing nothing itself. The concrete class
// of the result selects the check, and a list is accepted or refused whole: one unknown id among
// five refuses all five.
bool SessionI::isSellable(const GameContract::PurchaseResultPtr& result) const {
    // Every id is measured before it is looked up; the catalogue answers each look-up in
    // constant time.
    const GameMetadataHandle& metadata = m_instance->getMetadata();
    if (GameContract::CharacterPurchaseResultPtr characters =
            GameContract::CharacterPurchaseResultPtr::dynamicCast(result)) {
        for (size_t i = 0; i < characters->characters.size(); ++i) {
            const std::string& id = characters->characters[i];
            if (id.size() > LevelServer::MAX_NAME_BYTES || !metadata->hasCharacter(id)) {
                ENG_LOG_WARN(sessionPurchasesLogger, "%s: refusing purchase of unknown character `%s'", who(), LevelServer::quoted(id));
                return false;
            }
        }
        return true;
    }
    if (GameContract::LivesPurchaseResultPtr lives = GameContract::LivesPurchaseResultPtr::dynamicCast(result)) {
        // Zero and negative amounts are refused, so applyPurchase can add the number without ever
        // lowering the balance.
        if (lives->lives > 0) return true;
        ENG_LOG_WARN(sessionPurchasesLogger, "%s: refusing purchase of %d lives", who(), lives->lives);
        return false;
    }
    if (GameContract::RelicPurchaseResultPtr relic = GameContract::RelicPurchaseResultPtr::dynamicCast(result)) {
        if (relic->relic.size() <= LevelServer::MAX_NAME_BYTES && metadata->hasRelic(relic->relic)) return true;
        ENG_LOG_WARN(sessionPurchasesLogger, "%s: refusing purchase of unknown relic `%s'", who(), LevelServer::quoted(relic->relic));
        return false;
    }
    if (GameContract::RestorePurchaseResultPtr restore = GameContract::RestorePurchaseResultPtr::dynamicCast(result)) {
        // A restore may bring back only what the catalogue holds.
        for (size_t i = 0; i < restore->unlocks.size(); ++i) {
            const std::string& id = restore->unlocks[i];
            if (id.size() > LevelServer::MAX_NAME_BYTES || !metadata->isUnlockable(id)) {
                ENG_LOG_WARN(sessionPurchasesLogger, "%s: refusing restore of unknown unlocks (`%s')", who(), LevelServer::quoted(id));
                return false;
            }
        }
        return true;
    }
    if (GameContract::ConsumablePurchaseResultPtr consumable =
            GameContract::ConsumablePurchaseResultPtr::dynamicCast(result)) {
        // The catalogue lists no consumables; a sound one has a storable name and lasts a while,
        // at most a year.
        if (LevelServer::isStorableName(consumable->consumable) && consumable->duration > 0 &&
            consumable->duration <= 366 * 24 * 3600)
            return true;
        ENG_LOG_WARN(sessionPurchasesLogger, "%s: refusing consumable purchase `%s'", who(), LevelServer::quoted(consumable->consumable));
        return false;
    }
    // A result of any other class passes, but applyPurchase has no branch for it either, so it
    // grants nothing and only the tutorial flag that came with it can take effect.
    return true;
}

// A null or refused result returns normally, so the client sees no error. With a level session
// running, the method also returns before the purchase is applied, because PurchaseCallback does
// that when the answer arrives.
void SessionI::processPurchase(const GameContract::PurchaseResultPtr& result, bool tutorialCompleted,
                               const Ice::Current& current) {
    Lock lock(m_mutex);
    requireLive(current);
    if (!result || !isSellable(result)) return;
    if (m_levelSession) {
        const IceUtil::Handle<PurchaseCallback> callback = new PurchaseCallback(this, result, tutorialCompleted);
        m_levelSession->begin_getPlayerEncoding(GameServer::newCallback_LevelSession_getPlayerEncoding(
            callback, &PurchaseCallback::response, &PurchaseCallback::exception));
        return;
    }
    applyPurchase(result, tutorialCompleted);
}

// Grants a result that isSellable has accepted; the checks are not repeated here. It is called
// directly from processPurchase or later from PurchaseCallback, hence its own lock and its own
// test for an ended session. The early returns in the branches leave before the tutorial flag and
// the saves at the end.
void SessionI::applyPurchase(const GameContract::PurchaseResultPtr& result, bool tutorialCompleted) {
    Lock lock(m_mutex);
    if (endedBefore("a purchase")) return;
    bool playerChanged = false;
    bool accountChanged = false;
    // This is a reference to the account's own document, so the setMember calls below change it in
    // place; saveAccount is still needed afterwards.
    Json::Value& account = m_account->document();

    if (GameContract::CharacterPurchaseResultPtr bought =
            GameContract::CharacterPurchaseResultPtr::dynamicCast(result)) {
        // The loop works on copies and the setters run after it, so returning halfway leaves both
        // records untouched. New ids join the same list that is searched: for a purchase naming
        // one new id twice, the second pass finds the entry added by the first and returns.
        std::vector<Database::PlayerCharacter> characters = m_player->getCharacters();
        Database::StringList added;
        for (size_t i = 0; i < bought->characters.size(); ++i) {
            const std::string& id = bought->characters[i];
            for (size_t j = 0; j < characters.size(); ++j) {
                // Owned already (or named twice): the whole purchase changes nothing.
                if (characters[j].sgoId == id) return;
            }
            Database::PlayerCharacter character;
            character.sgoId = id;
            characters.push_back(character);
            added.push_back(id);
        }
        m_player->setCharacters(characters);
        Database::StringList purchased = m_account->getPurchasedCharacters();
        purchased.insert(purchased.end(), added.begin(), added.end());
        m_account->setPurchasedCharacters(purchased);
        playerChanged = accountChanged = true;
    } else if (GameContract::LivesPurchaseResultPtr lives = GameContract::LivesPurchaseResultPtr::dynamicCast(result)) {
        // The sum is made in 64 bits and then capped, so a large balance cannot wrap to a negative
        // one: 2147483640 lives plus 10 gives 2147483650, which is stored as 2147483647.
        const int64_t total = static_cast<int64_t>(account.get("lives", 0).asInt()) + lives->lives;
        Database::setMemberInt(account, "lives", static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)));
        accountChanged = true;
    } else if (GameContract::RelicPurchaseResultPtr relic = GameContract::RelicPurchaseResultPtr::dynamicCast(result)) {
        Database::StringList unlocks = m_player->getUnlocks();
        if (contains(unlocks, relic->relic)) return;
        unlocks.push_back(relic->relic);
        m_player->setUnlocks(unlocks);
        Database::StringList purchased = m_account->getPurchasedRelics();
        purchased.push_back(relic->relic);
        m_account->setPurchasedRelics(purchased);
        playerChanged = accountChanged = true;
    } else if (GameContract::RestorePurchaseResultPtr restore =
                   GameContract::RestorePurchaseResultPtr::dynamicCast(result)) {
        // The unlocks were checked whole; levels and goals keep to the levels the game has.
        RecordBounds bounds(*m_instance->getMetadata());
        // These start empty and are filled from the restore alone, so the setters below replace
        // the player's levels, unlocks and goals instead of adding to them.
        Database::StringList completed, unlocks;
        Database::StringListMap goals;
        bounds.appendLevels(completed, restore->completedLevels);
        bounds.appendUnlocks(unlocks, restore->unlocks);
        bounds.mergeGoals(goals, restore->goals);
        if (bounds.dropped() != 0)
            ENG_LOG_WARN(sessionPurchasesLogger, "%s: the restore named %d entries beyond what the game holds (first: `%s'); "
                         "they were not stored", who(), bounds.dropped(), bounds.firstDropped());
        m_player->setCompletedLevels(completed);
        m_player->setUnlocks(unlocks);
        m_player->setGoals(goals);
        playerChanged = true;
    } else if (GameContract::ConsumablePurchaseResultPtr consumable =
                   GameContract::ConsumablePurchaseResultPtr::dynamicCast(result)) {
        const IceUtil::Time now = LevelServer::wallClock()->now();
        const IceUtil::Time duration = IceUtil::Time::seconds(consumable->duration);
        Database::TimeMap consumables = m_player->getConsumables();
        Database::TimeMap::iterator it = consumables.find(consumable->consumable);
        // The limit applies to new names only; one already in the map can be renewed even when the
        // map is full. Expired entries that are still in the map count towards it.
        if (it == consumables.end() && consumables.size() >= LevelServer::MAX_FREE_ENTRIES) {
            // Names the catalogue does not know cannot grow the record without end.
            ENG_LOG_WARN(sessionPurchasesLogger, "%s: refusing consumable `%s': %d are held already", who(),
                         LevelServer::quoted(consumable->consumable), consumables.size());
            return;
        }
        // A new or expired entry runs from now. With 600 seconds left, buying 3600 more takes the
        // other branch and leaves 4200; if it had run out 600 seconds ago, the result is 3600 from
        // now.
        if (it == consumables.end() || it->second <= now) {
            consumables[consumable->consumable] = now + duration;
        } else {
            // Bought again before it ran out: the new time adds to what is left.
            it->second += duration;
        }
        m_player->setConsumables(consumables);
        // The account receives the player's whole map, not just the new entry, so the two hold the
        // same expiry times after a purchase.
        m_account->setPurchasedConsumables(consumables);
        playerChanged = accountChanged = true;
    }

    // The flag only ever goes from false to true here, and the account is marked as changed only
    // the first time.
    if (tutorialCompleted && !account.get("tutorialCompleted", false).asBool()) {
        Database::setMemberBool(account, "tutorialCompleted", true);
        accountChanged = true;
    }
    if (playerChanged) savePlayer();
    if (accountChanged) saveAccount();
    // The record is sent after the grants have been made, so the level session receives them along
    // with the rest.
    if (tutorialCompleted && m_levelSession) m_levelSession->begin_setPlayerEncoding(m_player->toJSON());
}

// Builds the device's copy of the player. Clients other than iOS get only playerData filled in;
// the remaining fields keep the values they were constructed with.
GameContract::IPadVariables SessionI::getSyncVariables(const Ice::Current&) {
    Lock lock(m_mutex);
    GameContract::IPadVariables variables;
    variables.playerData = m_player->toJSON();
    if (isIos()) {
        const Json::Value& account = m_account->document();
        variables.lives = account.get("lives", 0).asInt();
        variables.restoreLevel = furthestLevel();
        // What goes out as coins is the account's rewardedCoins, not its "coins" member, which
        // updatePlayer writes from the device's figure.
        variables.coins = account.get("rewardedCoins", 0).asInt();
        // Pending means that the tutorial coins were awarded while the account does not yet show
        // the tutorial as completed.
        variables.tutorialCoinsPending =
            m_player->getTutorialCoinsAwarded() && !account.get("tutorialCompleted", false).asBool();
    }
    return variables;
}

GameContract::IPadVariables SessionI::resetGame(const Ice::Current& current) {
    Lock lock(m_mutex);
    requireLive(current);
    m_lobby.resetPending = true;
    resetProgress();
    // The reply is built after the reset and under the same lock, so it shows the record as the
    // reset left it.
    return getSyncVariables(current);
}

// Takes the device's state over the stored one, replacing balances and purchase lists instead of
// merging them. Calls from clients other than iOS are ignored without an error.
void SessionI::updatePlayer(const GameContract::IPadVariables& variables, const Ice::Current& current) {
    Lock lock(m_mutex);
    requireLive(current);
    if (!isIos()) return;
    Json::Value& account = m_account->document();
    // Negative balances are stored as zero, so -3 lives becomes 0.
    Database::setMemberInt(account, "lives", std::max(0, variables.lives));
    Database::setMemberInt(account, "coins", std::max(0, variables.coins));
    // getSyncVariables hands this amount out as coins; clearing it keeps the next sync from
    // offering the same reward again.
    Database::setMemberInt(account, "rewardedCoins", 0);
    m_account->setPurchasedRelics(variables.purchasedRelics);
    m_account->setPurchasedCharacters(variables.purchasedCharacters);
    m_account->setPurchasedConsumables(LevelServer::toExpiryMap(variables.consumables));
    // A false value from the device leaves the flag alone, so a completed tutorial is not undone.
    if (variables.tutorialCompleted) Database::setMemberBool(account, "tutorialCompleted", true);
    m_player->parse(variables.playerData);
    // This comes after parse so that the expiry times in the device's separate list stand over any
    // that the parsed document brought in.
    m_player->setConsumables(LevelServer::toExpiryMap(variables.consumables));
    // The device's document is the record, kept to the bounds like a stored one.
    const std::string trimmed = trimOversizedRecord(*m_player, *m_instance->getMetadata());
    if (!trimmed.empty()) ENG_LOG_WARN(sessionPurchasesLogger, "%s: %s", who(), trimmed);
    savePlayer();
    saveAccount();
}

// Clears the reward without a full updatePlayer, leaving the "coins" balance as it is.
void SessionI::clearRewardedCoins(const Ice::Current& current) {
    Lock lock(m_mutex);
    requireLive(current);
    Database::setMemberInt(m_account->document(), "rewardedCoins", 0);
    saveAccount();
}

// Maps a character id to its ".01" variant, the one that gets revived: "Hero.01" stays as it is,
// "Hero.03" becomes "Hero.01", and plain "Hero" becomes "Hero.01". Only an ending of ".0" plus one
// character is replaced; any other id has ".01" appended.
std::string SessionI::revivalId(const std::string& characterId) {
    const size_t size = characterId.size();
    // Shorter ids cannot carry a variant suffix: the name rule's range error reaches the caller.
    if (size < 3) throw std::out_of_range("character id too short for a variant: " + characterId);
    // The length check above must come first: size is unsigned, so size - 3 would wrap to a huge
    // position for a shorter id.
    if (characterId.compare(size - 3, 3, ".01") == 0) return characterId;
    if (characterId.compare(size - 3, 2, ".0") == 0) return characterId.substr(0, size - 3) + ".01";
    return characterId + ".01";
}

// Checks the request, then revives through the level session if there is one and on the stored
// record otherwise. No life is taken here; that is left to whichever path succeeds.
void SessionI::reviveCharacter_async(const GameContract::AMD_Session_reviveCharacterPtr& cb,
                                     const std::string& characterId, const Ice::Current& current) {
    Lock lock(m_mutex);
    requireLive(current);
    if (!isIos() && !m_localPlay) {
        cb->ice_exception(GameContract::FailureException("Not connected to IOS Server."));
        return;
    }
    // An account without a "lives" member counts as having none and is refused.
    if (m_account->document().get("lives", 0).asInt() < 1) {
        cb->ice_exception(GameContract::FailureException("No lives left."));
        return;
    }
    const std::string id = revivalId(characterId);
    if (m_levelSession) {
        const IceUtil::Handle<ReviveCharacterCallback> callback = new ReviveCharacterCallback(this, cb, id);
        m_levelSession->begin_reviveCharacter(id, GameServer::newCallback_LevelSession_reviveCharacter(
                                                      callback, &ReviveCharacterCallback::response,
                                                      &ReviveCharacterCallback::exception));
        return;
    }
    reviveStoredCharacter(cb, id);
}

// Revives the character in the stored record and answers the client. It runs when there is no
// level session, or when the call to it failed, and in the latter case the session may have ended
// meanwhile; the client is then told that the object no longer exists.
void SessionI::reviveStoredCharacter(const GameContract::AMD_Session_reviveCharacterPtr& cb, const std::string& id) {
    Lock lock(m_mutex);
    if (endedBefore("a revival")) {
        cb->ice_exception(Ice::ObjectNotExistException(__FILE__, __LINE__));
        return;
    }
    std::vector<Database::PlayerCharacter> characters = m_player->getCharacters();
    for (size_t i = 0; i < characters.size(); ++i) {
        if (characters[i].sgoId != id) continue;
        // A character that is already alive ends the search and is answered with false, just like
        // an id the player does not have; neither costs a life.
        if (!characters[i].dead) break;
        characters[i].dead = false;
        // The flag was cleared in a local copy of the list, so the list has to be set back on the
        // player before savePlayer.
        m_player->setCharacters(characters);
        adjustLives(-1);
        savePlayer();
        cb->ice_response(true);
        return;
    }
    ENG_LOG_DEBUG(sessionPurchasesLogger, "%s: Attempt to revive a live character: %s", who(), LevelServer::quoted(id));
    cb->ice_response(false);
}

} // namespace SessionServer
