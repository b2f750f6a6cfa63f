// The stored state of one player: a JSON document read and changed through
// typed accessors, and kept in the record file "p" + user id.
//
// Members no accessor knows stay in the document and are written back
// unchanged. A getter of an absent (or null) member gives the empty value of
// its type; a present member of a kind the JSON library cannot convert makes
// the getter throw the library's exception. Every setter and parse mark the
// record dirty, even when the value does not change; only the batch clears the
// flag, once the record is on disk.
//
// Thread-safe: every accessor holds the record's mutex (not recursive) for its
// whole run and calls no other accessor meanwhile.
#ifndef SERVER_DATABASE_PLAYER_H
#define SERVER_DATABASE_PLAYER_H

#include "database/JSONUtil.h"
#include "database/Object.h"

#include <eng/Handle>

#include <Ice/CommunicatorF.h>
#include <Ice/ProxyHandle.h>
#include <IceUtil/Mutex.h>
#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

// The level manager's proxy type, declared as the generated contract declares it,
// so that users of the record need not include the whole contract.
namespace IceProxy {
namespace GameServer {
class LevelManager;
}
} // namespace IceProxy
namespace GameServer {
typedef ::IceInternal::ProxyHandle< ::IceProxy::GameServer::LevelManager> LevelManagerPrx;
}

namespace Database {

// One element of "characters".
struct PlayerCharacter {
    std::string sgoId; // the character's game-object id, as "lastCharacterId" names it
    std::string skin;
    StringMap variables;
    int32_t healthUpgrade = 0;
    int32_t attackUpgrade = 0;
    bool dead = false;
};

bool operator==(const PlayerCharacter& a, const PlayerCharacter& b);

class Player : public Object {
public:
    // Builds a clean record from document text (comments are read and dropped). Text that is
    // not a JSON object is logged ("Player: bad json", with its size only) and
    // refused with eng::ReadException. A document without "id" gets an empty
    // id and, from then on, a null "id" member.
    explicit Player(const std::string& text);

    // A new, clean record holding only "id" (`id`, or a new UUID when it is
    // empty), "type" ("player") and "createTime" (wall-clock milliseconds).
    static eng::Handle<Player> create(const std::string& id = std::string());

    // Replaces the document by the one in `text`, except for the members that
    // decide who the player is and what rights it has ("id", "userId",
    // "accountId", "admin", "superuser", "createTime"), which keep their current
    // values (or stay absent), whatever the text says: the text comes from
    // another server or a client. Text that is not a JSON object changes
    // nothing and is logged with the record id and its size; the result is then
    // false. On success the record is dirty and its stamp 0.
    bool parse(const std::string& text);

    // Removes every member that an accessor reads and that holds a kind the accessor cannot
    // convert (a text where a number belongs, an object where a list does), so that every
    // getter reads the record: a damaged or hand-edited file must not fail every request of the
    // player. The names of the removed members, in document order of the accessors; empty when
    // all read. Marks the record dirty when it removed any.
    std::vector<std::string> dropUnreadableMembers();

    // Object
    int64_t getStamp() const override { return m_stamp; }
    void setStamp(int64_t stamp) override { m_stamp = stamp; }
    std::string getId() const override { return m_id; }
    std::string toJSON() const override;
    std::string getFileName() const override;
    bool isDirty() const override;
    void setDirty(bool dirty) override;
    uint64_t getRevision() const override;

    std::string getUserId() const;
    void setUserId(const std::string& userId);
    std::string getUserName() const;
    void setUserName(const std::string& userName);
    std::string getAccountId() const;
    void setAccountId(const std::string& accountId);
    std::string getLastCharacterId() const;
    void setLastCharacterId(const std::string& id);
    std::string getLastAlternativeCharacterId() const;
    void setLastAlternativeCharacterId(const std::string& id);
    std::string getAvatar() const;
    void setStatus(const std::string& status);
    std::string getRestoreHighestLevel() const;
    void setRestoreHighestLevel(const std::string& level);

    bool isInitialized() const;
    void setInitialized();
    // The two rights read by the JSON truth rule, as they may have been set by hand: true, a
    // number other than 0, or a non-empty text, array or object grant one; absent, null, false,
    // 0 and empty values do not. A right stored as text is neither missed nor an error.
    bool isSuperuser() const;
    bool isAdmin() const;
    bool isHardcore() const;
    void setHardcore(bool hardcore);
    bool isIos() const;
    void setIos(bool ios);
    void setOfflinePlay();
    bool getTutorialCoinsAwarded() const;
    void setTutorialCoinsAwarded();

    int32_t getChestOpened() const;
    void setChestOpened(int32_t count);
    int32_t getCurrencyCurrent() const;
    void setCurrencyCurrent(int32_t coins);
    int32_t getCurrencyTotal() const;
    void setCurrencyTotal(int32_t coins);
    int32_t getCurrencyAwarded() const;
    void setCurrencyAwarded(int32_t coins);

    StringList getUnlocks() const;
    void setUnlocks(const StringList& unlocks);
    StringList getCompletedLevels() const;
    void setCompletedLevels(const StringList& levels);
    StringList getTutorializedPowerups() const;
    void setTutorializedPowerups(const StringList& powerups);
    StringList getAchievements() const;
    void setAchievements(const StringList& achievements);
    StringList getRelics() const;
    void setRelics(const StringList& relics);
    StringList getRestoreCompletedLevels() const;
    void setRestoreCompletedLevels(const StringList& levels);
    StringList getRestoreUnlocks() const;
    void setRestoreUnlocks(const StringList& unlocks);

    StringListMap getGoals() const;
    void setGoals(const StringListMap& goals);
    StringListMap getRestoreGoals() const;
    void setRestoreGoals(const StringListMap& goals);
    StringMap getVariables() const;
    IntMap getMonsterKills() const;
    void setMonsterKills(const IntMap& kills);
    IntMap getCharacterLogins() const;
    void setCharacterLogins(const IntMap& logins);
    IntMap getObjectsUsed() const;
    void setObjectsUsed(const IntMap& used);
    IntMap getLevelCounts() const;
    void setLevelCounts(const IntMap& counts);
    // Consumable id -> wall-clock time at which it runs out.
    TimeMap getConsumables() const;
    void setConsumables(const TimeMap& consumables);

    std::vector<PlayerCharacter> getCharacters() const;
    void setCharacters(const std::vector<PlayerCharacter>& characters);

    // Where the player was sent; clear it with two empty texts and a null proxy.
    // Also sets "inlevel" to false.
    void setCurrentLevel(const std::string& levelName, const std::string& lobby,
                         const GameServer::LevelManagerPrx& levelManager);
    void setInLevel();
    // Outputs whose member is absent or null keep the values passed in. The
    // proxy is made without collocation and with a 5 s timeout; an empty text
    // gives a null proxy. Malformed proxy text raises Ice's exception.
    void getCurrentLevel(const Ice::CommunicatorPtr& communicator, std::string& levelName, std::string& lobby,
                         GameServer::LevelManagerPrx& levelManager) const;

private:
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    std::string getString(const char* key) const;
    void setString(const char* key, const std::string& value);
    bool getBool(const char* key) const;
    bool getRight(const char* key) const;
    void setBool(const char* key, bool value);
    int32_t getInt(const char* key) const;
    void setInt(const char* key, int32_t value);
    StringList getList(const char* key) const;
    void setList(const char* key, const StringList& value);
    void setValue(const char* key, const Json::Value& value);
    // The member, or a null value when absent; valid while the caller holds the mutex. No copy:
    // a record's lists may hold tens of thousands of entries.
    const Json::Value& lookup(const char* key) const;
    // Marks a change of the document; the caller holds the mutex.
    void changed();

    std::string m_id;
    mutable IceUtil::Mutex m_mutex;
    Json::Value m_document;
    int64_t m_stamp;
    bool m_dirty;
    uint64_t m_revision;
};

typedef eng::Handle<Player> PlayerHandle;

} // namespace Database

#endif
