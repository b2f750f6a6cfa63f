/*
 * Keeps one player's state as a parsed JSON document and converts members on request. Member
 * getters reach the document through lookup and convert the value under m_mutex; setters of a
 * single member encode their value first and end in setValue, which locks, calls changed and
 * stores it. The mutex is not recursive, so code that holds it works with lookup and changed and
 * calls no accessor. Text comes in through the constructor or parse and goes out through toJSON.
 * dropUnreadableMembers tries the getters' conversions and removes what throws, so it is useful
 * before the first getter runs on a record built from a file.
 */
#include "database/Player.h"

#include "database/Document.h"
#include "database/RecordFile.h"

#include <eng/Exception>
#include <eng/Logger>
#include <eng/StringUtil>

#include <GameServer/Level.h>
#include <Ice/Communicator.h>
#include <IceUtil/UUID.h>

#include <cstring>

namespace Database {

namespace {

eng::Logger playerLogger("com.corvane.server.database.Player", __FILE__);

// Member names of the player document (a persisted format).
using RecordMembers::ID;
using RecordMembers::TYPE;
using RecordMembers::CREATE_TIME;
using RecordMembers::USER_ID;
const char* const USER_NAME = "userName";
const char* const ACCOUNT_ID = "accountId";
const char* const INITIALIZED = "initialized";
const char* const SUPERUSER = "superuser";
const char* const ADMIN = "admin";
const char* const LAST_CHARACTER_ID = "lastCharacterId";
const char* const LAST_ALTERNATIVE_CHARACTER_ID = "lastAlternativeCharacterId";
const char* const CHARACTERS = "characters";
const char* const UNLOCKS = "unlocks";
const char* const COMPLETED_LEVELS = "completedLevels";
const char* const TUTORIALIZED_POWERUPS = "tutorialziedPowerups"; // stored files spell it so
const char* const ACHIEVEMENTS = "achievements";
const char* const RELICS = "relics";
const char* const GOALS = "goals";
const char* const VARIABLES = "variables";
const char* const MONSTER_KILLS = "monsterKills";
const char* const CHARACTER_LOGINS = "characterLogins";
const char* const OBJECTS_USED = "objectsUsed";
const char* const LEVEL_COUNTS = "levelCounts";
const char* const CHEST_OPENED = "chestOpened";
const char* const CURRENCY_CURRENT = "currencyCurrent";
const char* const CURRENCY_TOTAL = "currencyTotal";
const char* const CURRENCY_AWARDED = "currencyAwarded";
const char* const TUTORIAL_COINS_AWARDED = "tutorialCoinsAwarded";
const char* const CONSUMABLES = "consumables";
const char* const AVATAR = "avatar";
// Written by setStatus and read by no accessor here, so dropUnreadableMembers has no entry for it;
// the same holds for "offlinePlay" and "inlevel".
const char* const STATUS = "status";
const char* const HARDCORE = "hardcore";
const char* const IOS = "ios";
const char* const OFFLINE_PLAY = "offlinePlay";
const char* const CURRENT_LEVEL = "currentLevel";
const char* const CURRENT_LOBBY = "currentLobby";
const char* const CURRENT_LEVEL_MANAGER = "currentLevelManager";
const char* const IN_LEVEL = "inlevel";
const char* const RESTORE_HIGHEST_LEVEL = "restoreHighestLevel";
const char* const RESTORE_COMPLETED_LEVELS = "restoreCompletedLevels";
const char* const RESTORE_UNLOCKS = "restoreUnlocks";
const char* const RESTORE_GOALS = "restoreGoals";

// Members of a character element.
const char* const CHARACTER_SGO_ID = "sgoId";
const char* const CHARACTER_SKIN = "skin";
const char* const CHARACTER_HEALTH_UPGRADE = "healthUpgrade";
const char* const CHARACTER_ATTACK_UPGRADE = "attackUpgrade";
const char* const CHARACTER_DEAD = "dead";
// The same text as VARIABLES, but inside one element of "characters"; the player's own variables
// are a separate member of the document.
const char* const CHARACTER_VARIABLES = "variables";

// Who the player is and what rights it has: a new document handed to parse
// never changes these.
const char* const PROTECTED_MEMBERS[] = {ID, USER_ID, ACCOUNT_ID, ADMIN, SUPERUSER, CREATE_TIME};

// In milliseconds, the unit ice_timeout takes.
const int LEVEL_MANAGER_TIMEOUT_MS = 5000;

} // namespace

// Compares field by field, so a field added to PlayerCharacter has to be added here as well as in
// getCharacters and setCharacters; otherwise two differing characters compare equal.
bool operator==(const PlayerCharacter& a, const PlayerCharacter& b) {
    return a.sgoId == b.sgoId && a.skin == b.skin && a.variables == b.variables &&
           a.healthUpgrade == b.healthUpgrade && a.attackUpgrade == b.attackUpgrade && a.dead == b.dead;
}

// The revision is taken before the text is parsed, so a refused text uses up a number; the
// sequence may have gaps but still only grows. The record starts clean even though reading "id"
// may add a null member.
Player::Player(const std::string& text) : m_stamp(0), m_dirty(false), m_revision(nextRevision()) {
    if (!parseDocument(text, m_document)) {
        // The text may hold a whole player's data; its size is enough to find the fault.
        playerLogger.log(eng::LEVEL_OUTPUT, playerLogger.sourcePath(), __LINE__,
                   eng::formatString("Player: bad json (%d bytes)", text.size()));
        throw eng::ReadException(__FILE__, __LINE__, "Player: bad json");
    }
    // asString turns null into an empty text and a number into its digits, so an "id" of 12 gives
    // m_id "12" while the document keeps the number. An array or object throws, and the handler
    // turns that into the same exception type as unparsable text, so a caller has one type to
    // handle.
    try {
        // Creates a null "id" when absent, which is then written back with the rest.
        m_id = m_document[ID].asString();
    } catch (const std::exception&) {
        playerLogger.log(eng::LEVEL_OUTPUT, playerLogger.sourcePath(), __LINE__,
                   eng::formatString("Player: bad json: \"id\" is no text (%d bytes)", text.size()));
        throw eng::ReadException(__FILE__, __LINE__, "Player: bad json: \"id\" is no text");
    }
}

// The new document goes through text and the constructor, so it gets the same checks and m_id as a
// stored one. The record is not dirty until a setter runs, and it has no "userId" yet: getFileName
// throws until setUserId has stored a valid one.
eng::Handle<Player> Player::create(const std::string& id) {
    Json::Value document(Json::objectValue);
    document[ID] = id.empty() ? IceUtil::generateUUID() : id;
    document[TYPE] = "player";
    // The cast names the JSON library's own 64-bit type, so that the choice of Json::Value
    // constructor does not depend on how Ice defines its 64-bit integer.
    document[CREATE_TIME] = static_cast<Json::Int64>(IceUtil::Time::now(IceUtil::Time::Realtime).toMilliSeconds());
    return new Player(styledText(document));
}

// Parses into a local value first, so refused text leaves document, dirty flag and revision as
// they were, and the mutex is not held during the parsing. m_id needs no update because "id" is
// one of the protected members.
bool Player::parse(const std::string& text) {
    Json::Value parsed;
    if (!parseDocument(text, parsed)) {
        playerLogger.log(eng::LEVEL_OUTPUT, playerLogger.sourcePath(), __LINE__,
                   eng::formatString("Player: bad json, id=`%s' (%d bytes)", m_id, text.size()));
        return false;
    }
    IceUtil::Mutex::Lock lock(m_mutex);
    // Carries the current protected values into the new document before the swap. With a current
    // "accountId" of "7" and no "admin", a text holding "accountId" "9" and "admin" true ends up
    // with "7" and without "admin". A member that is present but null counts as present and is
    // copied as null.
    for (const char* key : PROTECTED_MEMBERS) {
        const Json::Value* current = m_document.find(key, key + strlen(key));
        if (current)
            parsed[key] = *current;
        else
            parsed.removeMember(key);
    }
    // The old document ends up in the local value, which is destroyed after the lock declared
    // later than it, so freeing a large document does not extend the time the mutex is held.
    m_document.swap(parsed);
    changed();
    m_stamp = 0;
    return true;
}

std::string Player::toJSON() const {
    IceUtil::Mutex::Lock lock(m_mutex);
    return styledText(m_document);
}

// Takes no lock itself, because getUserId does and a second lock on the same mutex would deadlock.
// The name follows the current "userId", not m_id: "s:123" gives "ps123", and setUserId changes
// the result.
std::string Player::getFileName() const {
    return recordFileName('p', getUserId());
}

bool Player::isDirty() const {
    IceUtil::Mutex::Lock lock(m_mutex);
    return m_dirty;
}

// Leaves the revision alone, since the flag tells about the disk and not about the content.
void Player::setDirty(bool dirty) {
    IceUtil::Mutex::Lock lock(m_mutex);
    m_dirty = dirty;
}

// Locks separately from toJSON, so a change may fall between the two calls. Reading the number
// first guarantees that the text read afterwards is at least as new as the number.
uint64_t Player::getRevision() const {
    IceUtil::Mutex::Lock lock(m_mutex);
    return m_revision;
}

// Dirty flag and revision move together under the mutex that also guards the document change. If
// two copies of a file were built with revisions 7 and 8 and the first is then changed, it takes a
// later number such as 9 and counts as the newer one.
void Player::changed() {
    m_dirty = true;
    m_revision = nextRevision();
}

// The result points into the document, or to one shared null value that is const and so stays
// null. Any change of the document may invalidate it, hence the rule to hold the mutex until the
// conversion is done.
const Json::Value& Player::lookup(const char* key) const {
    static const Json::Value absent;
    // find does not insert, unlike operator[] on a non-const value, so reading an absent member
    // does not add it to the stored file.
    const Json::Value* member = m_document.find(key, key + strlen(key));
    return member ? *member : absent;
}

std::string Player::getString(const char* key) const {
    IceUtil::Mutex::Lock lock(m_mutex);
    return lookup(key).asString();
}

// Takes no lock, since setValue does; the same goes for setBool, setInt and setList.
void Player::setString(const char* key, const std::string& value) {
    setValue(key, Json::Value(value));
}

bool Player::getBool(const char* key) const {
    IceUtil::Mutex::Lock lock(m_mutex);
    return lookup(key).asBool();
}

// Chooses by kind because asBool throws for texts, arrays and objects, while a right must be
// readable whatever its kind. The numbers 1 and 0.5 grant it and 0 does not; an empty array does
// not, one with an element does. Null, and so an absent member, reaches the default case.
bool Player::getRight(const char* key) const {
    IceUtil::Mutex::Lock lock(m_mutex);
    const Json::Value& right = lookup(key);
    switch (right.type()) {
    case Json::booleanValue:
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
        return right.asBool();
    case Json::stringValue:
        return !right.asString().empty();
    case Json::arrayValue:
    case Json::objectValue:
        return !right.empty();
    default:
        return false;
    }
}

// Only a conversion that throws removes a member. For "currencyCurrent" holding the text "12" and
// "unlocks" holding [], the result is {"currencyCurrent"} and getCurrencyCurrent gives 0 from then
// on. A "characters" that is no array reads as empty without throwing and therefore stays. The
// removal changes the document in memory; the file follows when the dirty record is written.
std::vector<std::string> Player::dropUnreadableMembers() {
    // Each reader converts its member as the accessors do; the rights have no kind to get wrong.
    typedef void (*Reader)(const Player&, const char*);
    // The lambdas capture nothing, so they convert to the plain function pointer Reader, and being
    // written inside a member function they may call private helpers. The converted value is
    // discarded; whether the call throws is all that counts.
    const Reader text = [](const Player& p, const char* key) { p.getString(key); };
    const Reader truth = [](const Player& p, const char* key) { p.getBool(key); };
    const Reader number = [](const Player& p, const char* key) { p.getInt(key); };
    const Reader names = [](const Player& p, const char* key) { p.getList(key); };
    // Locks and decodes by key instead of calling getGoals, because one reader serves both "goals"
    // and "restoreGoals".
    const Reader goals = [](const Player& p, const char* key) {
        IceUtil::Mutex::Lock lock(p.m_mutex);
        decodeMapStringVectorString(p.lookup(key));
    };
    const Reader strings = [](const Player& p, const char* key) {
        IceUtil::Mutex::Lock lock(p.m_mutex);
        decodeMapStringString(p.lookup(key));
    };
    const Reader counts = [](const Player& p, const char* key) {
        IceUtil::Mutex::Lock lock(p.m_mutex);
        decodeMapStringInt(p.lookup(key));
    };
    const Reader times = [](const Player& p, const char* key) {
        IceUtil::Mutex::Lock lock(p.m_mutex);
        decodeMapStringTime(p.lookup(key));
    };
    // Ignores the key, since getCharacters reads "characters" itself. One element with an
    // unconvertible field, such as a text in "healthUpgrade", makes the whole member go.
    const Reader characters = [](const Player& p, const char*) { p.getCharacters(); };
    // A new getter needs a row here with the conversion it uses, or a damaged value of its member
    // will still throw at the getter's caller. The two rights are left out because getRight
    // handles each kind without throwing.
    const struct {
        const char* key;
        Reader read;
    } members[] = {{USER_ID, text},
                   {USER_NAME, text},
                   {ACCOUNT_ID, text},
                   {LAST_CHARACTER_ID, text},
                   {LAST_ALTERNATIVE_CHARACTER_ID, text},
                   {AVATAR, text},
                   {RESTORE_HIGHEST_LEVEL, text},
                   {CURRENT_LEVEL, text},
                   {CURRENT_LOBBY, text},
                   {CURRENT_LEVEL_MANAGER, text},
                   {INITIALIZED, truth},
                   {HARDCORE, truth},
                   {IOS, truth},
                   {TUTORIAL_COINS_AWARDED, truth},
                   {CHEST_OPENED, number},
                   {CURRENCY_CURRENT, number},
                   {CURRENCY_TOTAL, number},
                   {CURRENCY_AWARDED, number},
                   {UNLOCKS, names},
                   {COMPLETED_LEVELS, names},
                   {TUTORIALIZED_POWERUPS, names},
                   {ACHIEVEMENTS, names},
                   {RELICS, names},
                   {RESTORE_COMPLETED_LEVELS, names},
                   {RESTORE_UNLOCKS, names},
                   {GOALS, goals},
                   {RESTORE_GOALS, goals},
                   {VARIABLES, strings},
                   {MONSTER_KILLS, counts},
                   {CHARACTER_LOGINS, counts},
                   {OBJECTS_USED, counts},
                   {LEVEL_COUNTS, counts},
                   {CONSUMABLES, times},
                   {CHARACTERS, characters}};
    std::vector<std::string> dropped;
    for (const auto& member : members) {
        try {
            member.read(*this, member.key);
        } catch (const std::exception&) {
            // The reader's own lock was released when the exception left it, so locking again here
            // does not deadlock.
            IceUtil::Mutex::Lock lock(m_mutex);
            m_document.removeMember(member.key);
            changed();
            dropped.push_back(member.key);
        }
    }
    return dropped;
}

void Player::setBool(const char* key, bool value) {
    setValue(key, Json::Value(value));
}

// An absent or null member gives 0, true gives 1 and a fraction is cut off, so 3.7 reads as 3. A
// text, or a number outside the 32-bit range such as 3000000000, throws.
int32_t Player::getInt(const char* key) const {
    IceUtil::Mutex::Lock lock(m_mutex);
    return lookup(key).asInt();
}

void Player::setInt(const char* key, int32_t value) {
    setValue(key, Json::Value(static_cast<Json::Int>(value)));
}

// Decodes while the lock is held, because lookup returns a reference into the document; the caller
// gets a list of its own.
StringList Player::getList(const char* key) const {
    IceUtil::Mutex::Lock lock(m_mutex);
    return decodeVectorString(lookup(key));
}

void Player::setList(const char* key, const StringList& value) {
    setValue(key, encodeVectorString(value));
}

// The common end of the setters that write one member. The value arrives already encoded, so the
// mutex covers just the marking and the assignment, which replaces a present member of whatever
// kind.
void Player::setValue(const char* key, const Json::Value& value) {
    IceUtil::Mutex::Lock lock(m_mutex);
    changed();
    m_document[key] = value;
}

std::string Player::getUserId() const { return getString(USER_ID); }
// Changes the name of the file the record is written to, but not m_id, which stays as read at
// construction.
void Player::setUserId(const std::string& userId) { setString(USER_ID, userId); }
std::string Player::getUserName() const { return getString(USER_NAME); }
void Player::setUserName(const std::string& userName) { setString(USER_NAME, userName); }
std::string Player::getAccountId() const { return getString(ACCOUNT_ID); }
void Player::setAccountId(const std::string& accountId) { setString(ACCOUNT_ID, accountId); }
std::string Player::getLastCharacterId() const { return getString(LAST_CHARACTER_ID); }
void Player::setLastCharacterId(const std::string& id) { setString(LAST_CHARACTER_ID, id); }
std::string Player::getLastAlternativeCharacterId() const { return getString(LAST_ALTERNATIVE_CHARACTER_ID); }
void Player::setLastAlternativeCharacterId(const std::string& id) { setString(LAST_ALTERNATIVE_CHARACTER_ID, id); }
std::string Player::getAvatar() const { return getString(AVATAR); }
void Player::setStatus(const std::string& status) { setString(STATUS, status); }
std::string Player::getRestoreHighestLevel() const { return getString(RESTORE_HIGHEST_LEVEL); }
void Player::setRestoreHighestLevel(const std::string& level) { setString(RESTORE_HIGHEST_LEVEL, level); }

bool Player::isInitialized() const { return getBool(INITIALIZED); }
// One-way: no accessor sets the member back to false. The same holds for setOfflinePlay and
// setTutorialCoinsAwarded.
void Player::setInitialized() { setBool(INITIALIZED, true); }
// Neither right has a setter, and parse keeps the current values, so a right comes solely from the
// text the record was built from.
bool Player::isSuperuser() const { return getRight(SUPERUSER); }
bool Player::isAdmin() const { return getRight(ADMIN); }
bool Player::isHardcore() const { return getBool(HARDCORE); }
void Player::setHardcore(bool hardcore) { setBool(HARDCORE, hardcore); }
bool Player::isIos() const { return getBool(IOS); }
void Player::setIos(bool ios) { setBool(IOS, ios); }
void Player::setOfflinePlay() { setBool(OFFLINE_PLAY, true); }
bool Player::getTutorialCoinsAwarded() const { return getBool(TUTORIAL_COINS_AWARDED); }
void Player::setTutorialCoinsAwarded() { setBool(TUTORIAL_COINS_AWARDED, true); }

int32_t Player::getChestOpened() const { return getInt(CHEST_OPENED); }
void Player::setChestOpened(int32_t count) { setInt(CHEST_OPENED, count); }
int32_t Player::getCurrencyCurrent() const { return getInt(CURRENCY_CURRENT); }
// Stores the number as given, without a range check and without touching "currencyTotal" or
// "currencyAwarded"; keeping the three in step is up to the caller.
void Player::setCurrencyCurrent(int32_t coins) { setInt(CURRENCY_CURRENT, coins); }
int32_t Player::getCurrencyTotal() const { return getInt(CURRENCY_TOTAL); }
void Player::setCurrencyTotal(int32_t coins) { setInt(CURRENCY_TOTAL, coins); }
int32_t Player::getCurrencyAwarded() const { return getInt(CURRENCY_AWARDED); }
void Player::setCurrencyAwarded(int32_t coins) { setInt(CURRENCY_AWARDED, coins); }

StringList Player::getUnlocks() const { return getList(UNLOCKS); }
// Replaces the whole list. The getter returns a copy, so adding an entry takes a get, a change and
// a set; these lock separately, and a set by another thread in between is overwritten.
void Player::setUnlocks(const StringList& unlocks) { setList(UNLOCKS, unlocks); }
StringList Player::getCompletedLevels() const { return getList(COMPLETED_LEVELS); }
void Player::setCompletedLevels(const StringList& levels) { setList(COMPLETED_LEVELS, levels); }
StringList Player::getTutorializedPowerups() const { return getList(TUTORIALIZED_POWERUPS); }
void Player::setTutorializedPowerups(const StringList& powerups) { setList(TUTORIALIZED_POWERUPS, powerups); }
StringList Player::getAchievements() const { return getList(ACHIEVEMENTS); }
void Player::setAchievements(const StringList& achievements) { setList(ACHIEVEMENTS, achievements); }
StringList Player::getRelics() const { return getList(RELICS); }
void Player::setRelics(const StringList& relics) { setList(RELICS, relics); }
StringList Player::getRestoreCompletedLevels() const { return getList(RESTORE_COMPLETED_LEVELS); }
void Player::setRestoreCompletedLevels(const StringList& levels) { setList(RESTORE_COMPLETED_LEVELS, levels); }
StringList Player::getRestoreUnlocks() const { return getList(RESTORE_UNLOCKS); }
void Player::setRestoreUnlocks(const StringList& unlocks) { setList(RESTORE_UNLOCKS, unlocks); }

// An entry list such as [{"a": ["x"]}, {"b": []}] becomes a map with "a" holding one text and "b"
// an empty list.
StringListMap Player::getGoals() const {
    IceUtil::Mutex::Lock lock(m_mutex);
    return decodeMapStringVectorString(lookup(GOALS));
}
// The map is encoded as the argument of setValue, before the mutex is taken; the other map setters
// work the same way.
void Player::setGoals(const StringListMap& goals) { setValue(GOALS, encodeMapStringVectorString(goals)); }
StringListMap Player::getRestoreGoals() const {
    IceUtil::Mutex::Lock lock(m_mutex);
    return decodeMapStringVectorString(lookup(RESTORE_GOALS));
}
void Player::setRestoreGoals(const StringListMap& goals) {
    setValue(RESTORE_GOALS, encodeMapStringVectorString(goals));
}

StringMap Player::getVariables() const {
    IceUtil::Mutex::Lock lock(m_mutex);
    return decodeMapStringString(lookup(VARIABLES));
}

IntMap Player::getMonsterKills() const {
    IceUtil::Mutex::Lock lock(m_mutex);
    return decodeMapStringInt(lookup(MONSTER_KILLS));
}
void Player::setMonsterKills(const IntMap& kills) { setValue(MONSTER_KILLS, encodeMapStringInt(kills)); }
IntMap Player::getCharacterLogins() const {
    IceUtil::Mutex::Lock lock(m_mutex);
    return decodeMapStringInt(lookup(CHARACTER_LOGINS));
}
void Player::setCharacterLogins(const IntMap& logins) { setValue(CHARACTER_LOGINS, encodeMapStringInt(logins)); }
IntMap Player::getObjectsUsed() const {
    IceUtil::Mutex::Lock lock(m_mutex);
    return decodeMapStringInt(lookup(OBJECTS_USED));
}
void Player::setObjectsUsed(const IntMap& used) { setValue(OBJECTS_USED, encodeMapStringInt(used)); }
IntMap Player::getLevelCounts() const {
    IceUtil::Mutex::Lock lock(m_mutex);
    return decodeMapStringInt(lookup(LEVEL_COUNTS));
}
void Player::setLevelCounts(const IntMap& counts) { setValue(LEVEL_COUNTS, encodeMapStringInt(counts)); }

TimeMap Player::getConsumables() const {
    IceUtil::Mutex::Lock lock(m_mutex);
    return decodeMapStringTime(lookup(CONSUMABLES));
}
// Times are stored in whole milliseconds, so a time of 1234567 microseconds is stored as 1234 and
// reads back as 1234000 microseconds.
void Player::setConsumables(const TimeMap& consumables) { setValue(CONSUMABLES, encodeMapStringTime(consumables)); }

// For [null, 5, {"sgoId": "a"}] the result has two characters, a default one and "a". Positions in
// the result can therefore differ from those in the stored array.
std::vector<PlayerCharacter> Player::getCharacters() const {
    IceUtil::Mutex::Lock lock(m_mutex);
    std::vector<PlayerCharacter> result;
    const Json::Value& characters = lookup(CHARACTERS);
    if (!characters.isArray()) return result;
    for (Json::ArrayIndex i = 0; i < characters.size(); ++i) {
        const Json::Value& element = characters[i];
        // A null element reads as a character without members; any other
        // element that is not an object describes no character.
        if (!element.isNull() && !element.isObject()) continue;
        PlayerCharacter c;
        if (element.isObject()) {
            c.sgoId = getMemberString(element, CHARACTER_SGO_ID);
            c.skin = getMemberString(element, CHARACTER_SKIN);
            // getMember gives null for an absent member, which converts to 0 here and to false for
            // "dead", the same as the defaults of PlayerCharacter.
            c.healthUpgrade = getMember(element, CHARACTER_HEALTH_UPGRADE).asInt();
            c.attackUpgrade = getMember(element, CHARACTER_ATTACK_UPGRADE).asInt();
            c.dead = getMember(element, CHARACTER_DEAD).asBool();
            c.variables = decodeMapStringString(getMember(element, CHARACTER_VARIABLES));
        }
        result.push_back(c);
    }
    return result;
}

// Builds each element anew from the six fields, so other members of a stored element do not
// survive, unlike unknown members of the document itself.
void Player::setCharacters(const std::vector<PlayerCharacter>& characters) {
    Json::Value array(Json::arrayValue);
    for (const PlayerCharacter& c : characters) {
        Json::Value element(Json::objectValue);
        element[CHARACTER_SGO_ID] = c.sgoId;
        element[CHARACTER_SKIN] = c.skin;
        element[CHARACTER_HEALTH_UPGRADE] = static_cast<Json::Int>(c.healthUpgrade);
        element[CHARACTER_ATTACK_UPGRADE] = static_cast<Json::Int>(c.attackUpgrade);
        element[CHARACTER_DEAD] = c.dead;
        element[CHARACTER_VARIABLES] = encodeMapStringString(c.variables);
        array.append(element);
    }
    setValue(CHARACTERS, array);
}

void Player::setCurrentLevel(const std::string& levelName, const std::string& lobby,
                             const GameServer::LevelManagerPrx& levelManager) {
    // Made before the lock because it needs nothing from the record. A null proxy is stored as an
    // empty text, which getCurrentLevel turns back into a null proxy.
    std::string proxyText = levelManager ? levelManager->ice_toString() : std::string();
    IceUtil::Mutex::Lock lock(m_mutex);
    // The four members change under one lock, so getCurrentLevel cannot see the new level with the
    // old lobby or manager. Calling the single setters instead would lock once per member and
    // allow that.
    changed();
    m_document[CURRENT_LEVEL] = levelName;
    m_document[CURRENT_LOBBY] = lobby;
    m_document[CURRENT_LEVEL_MANAGER] = proxyText;
    m_document[IN_LEVEL] = false;
}

// Has to come after setCurrentLevel for the same level, because that call resets the member to
// false.
void Player::setInLevel() {
    setBool(IN_LEVEL, true);
}

void Player::getCurrentLevel(const Ice::CommunicatorPtr& communicator, std::string& levelName, std::string& lobby,
                             GameServer::LevelManagerPrx& levelManager) const {
    IceUtil::Mutex::Lock lock(m_mutex);
    Json::Value level = lookup(CURRENT_LEVEL);
    // After setCurrentLevel with empty texts the members are present and empty, so the caller's
    // values are overwritten with empty ones; only an absent or null member leaves them as passed
    // in.
    if (!level.isNull()) levelName = level.asString();
    Json::Value lobbyValue = lookup(CURRENT_LOBBY);
    if (!lobbyValue.isNull()) lobby = lobbyValue.asString();
    Json::Value manager = lookup(CURRENT_LEVEL_MANAGER);
    if (!manager.isNull()) {
        const std::string text = manager.asString();
        // Starts null, so text that cannot be parsed skips both adjustments below and gives the
        // caller a null proxy instead of an exception.
        GameServer::LevelManagerPrx proxy;
        try {
            // uncheckedCast makes no remote call, so the mutex is not held while waiting for
            // another server.
            proxy = GameServer::LevelManagerPrx::uncheckedCast(communicator->stringToProxy(text));
        } catch (const Ice::LocalException&) {
            // A record edited by hand or damaged: it names no level manager that can be reached.
            const Json::Value id = lookup(USER_ID);
            // Uses the value from lookup because getUserId would lock the held mutex again. The
            // isString test keeps a "userId" of another kind from throwing inside the handler.
            ENG_LOG_WARN(playerLogger, "Player %s: the stored level manager is no proxy: %s",
                         id.isString() ? eng::quoted(id.asString()) : "", eng::quoted(text));
        }
        // A level manager stored with endpoints is called like any other server. One stored without
        // any lives on an adapter without endpoints in this process and is reachable only through
        // collocation, so that one keeps it.
        if (proxy && !proxy->ice_getEndpoints().empty())
            proxy = GameServer::LevelManagerPrx::uncheckedCast(proxy->ice_collocationOptimized(false));
        // Applies to proxies with and without endpoints. The ice_ methods return a new proxy of
        // the general type and leave the old one unchanged, hence the cast and the assignment.
        if (proxy)
            proxy = GameServer::LevelManagerPrx::uncheckedCast(proxy->ice_timeout(LEVEL_MANAGER_TIMEOUT_MS));
        // Also assigns null, so a caller's earlier proxy does not outlive a stored empty or
        // unparsable text.
        levelManager = proxy;
    }
}

} // namespace Database
