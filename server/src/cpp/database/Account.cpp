/*
 * Holds one user's account as a parsed JSON document and gives typed access to parts of it. The
 * constructor parses the text and copies out the id, and the getters and setters convert straight
 * from and to the document, so nothing else has to be kept in step with it. A table pairs member
 * names with the conversions the session applies. It drives both the removal of unreadable members
 * from a loaded account and the salvage of readable ones from damaged text. Changes stay in memory
 * until the caller writes the account.
 */
#include "database/Account.h"

#include "database/Document.h"
#include "database/RecordFile.h"
#include "util/Base64.h"
#include "util/Password.h"

#include <eng/Exception>
#include <eng/Logger>

#include <GameContract/Session.h>
#include <IceUtil/UUID.h>

namespace Database {

namespace {

eng::Logger accountLogger("com.corvane.server.database.Account", __FILE__);

// Member names of the account document (a persisted format).
using RecordMembers::ID;
using RecordMembers::TYPE;
using RecordMembers::CREATE_TIME;
using RecordMembers::USER_ID;
const char* const PASSWORD = "password";
const char* const FRIENDS = "friends";
const char* const FRIEND_REQUESTS = "friendRequests";
const char* const FRIEND_INVITES = "friendInvites";
const char* const BLOCKED = "blocked";
const char* const BLOCKED_BY = "blockedBy";
const char* const PURCHASED_RELICS = "purchasedRelics";
const char* const PURCHASED_CHARACTERS = "purchasedCharacters";
const char* const PURCHASED_CONSUMABLES = "purchasedConsumables";

// The password block.
const char* const PASSWORD_ALGORITHM = "algo";
const char* const PASSWORD_ITERATIONS = "iterations";
const char* const PASSWORD_SALT = "salt";
const char* const PASSWORD_KEY = "pbkdf2";

// A player identity element.
const char* const IDENTITY_USER_ID = "userId";
const char* const IDENTITY_USER_NAME = "userName";
const char* const IDENTITY_AVATAR = "avatar";

// Logs the size, then throws. Because it never returns, the constructor goes on only with a
// document that parsed.
[[noreturn]] void refuse(const std::string& what, const std::string& text) {
    accountLogger.log(eng::LEVEL_OUTPUT, accountLogger.sourcePath(), __LINE__,
               eng::formatString("Account: %s (%d bytes)", what, text.size()));
    throw eng::ReadException(__FILE__, __LINE__, "Account: " + what);
}

// The entries of a list of player identities; a member that is not an array, and elements that
// are not objects, give nothing.
std::vector<GameContract::PlayerIdentity> identitiesOf(const Json::Value& list) {
    std::vector<GameContract::PlayerIdentity> result;
    if (!list.isArray()) return result;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& element = list[i];
        if (!element.isObject()) continue;
        GameContract::PlayerIdentity identity;
        // An exception from one of these three reads leaves the whole function, so a single
        // element with an unconvertible name makes the entire list unreadable, whereas an element
        // that is no object costs only itself.
        identity.userId = getMemberString(element, IDENTITY_USER_ID);
        identity.userName = getMemberString(element, IDENTITY_USER_NAME);
        identity.avatar = getMemberString(element, IDENTITY_AVATAR);
        result.push_back(identity);
    }
    return result;
}

// The members the session reads, each with a reader that converts it as the session does and
// throws where the session would.
typedef void (*MemberReader)(const Json::Value& document, const char* key);
struct ReadMember {
    const char* key;
    MemberReader read;
    // "userId" and "playerId": which user and player the account is, not what the player has.
    bool identity;
};

// The readers throw their results away; only whether a conversion throws matters. They capture
// nothing, which lets them convert to the plain function pointer MemberReader.
const std::vector<ReadMember>& readMembers() {
    const MemberReader text = [](const Json::Value& d, const char* key) { getMemberString(d, key); };
    // JsonCpp's asInt takes null as 0 but throws for a string or a number outside the range of
    // int, so "lives": "3" counts as unreadable.
    const MemberReader number = [](const Json::Value& d, const char* key) { getMember(d, key).asInt(); };
    const MemberReader truth = [](const Json::Value& d, const char* key) { getMember(d, key).asBool(); };
    const MemberReader names = [](const Json::Value& d, const char* key) { decodeVectorString(getMember(d, key)); };
    // identitiesOf gives an empty list for a member that is no array, so "blocked": 5 passes as
    // readable and stays in the document.
    const MemberReader identities = [](const Json::Value& d, const char* key) { identitiesOf(getMember(d, key)); };
    const MemberReader times = [](const Json::Value& d, const char* key) { decodeMapStringTime(getMember(d, key)); };
    // Built once, on the first call. The order of the rows is the order in which
    // dropUnreadableMembers reports names, and a member without a row is neither checked nor
    // salvaged.
    static const std::vector<ReadMember> members = {
        {USER_ID, text, true},           {"playerId", text, true},
        {"lives", number, false},        {"coins", number, false},
        {"rewardedCoins", number, false}, {"tutorialCompleted", truth, false},
        {FRIENDS, names, false},         {BLOCKED_BY, names, false},
        {FRIEND_REQUESTS, identities, false}, {FRIEND_INVITES, identities, false},
        {BLOCKED, identities, false},    {PURCHASED_RELICS, names, false},
        {PURCHASED_CHARACTERS, names, false}, {PURCHASED_CONSUMABLES, times, false}};
    return members;
}

bool reads(const ReadMember& member, const Json::Value& document) {
    try {
        member.read(document, member.key);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

Account::Account(const std::string& text) : m_stamp(0) {
    if (!parseDocument(text, m_document)) refuse("bad json", text);
    try {
        // The id is copied once: a later change of "id" through document() reaches toJSON but not
        // getId.
        m_id = getMemberString(m_document, ID);
    } catch (const std::exception&) {
        refuse("bad json: \"id\" is no text", text);
    }
}

eng::Handle<Account> Account::create(const std::string& id) {
    Json::Value document(Json::objectValue);
    document[ID] = id.empty() ? IceUtil::generateUUID() : id;
    document[TYPE] = "account";
    document[CREATE_TIME] = static_cast<Json::Int64>(IceUtil::Time::now(IceUtil::Time::Realtime).toMilliSeconds());
    // Going through text and the parsing constructor puts a new account under the same checks as
    // one read from a file.
    return new Account(styledText(document));
}

std::vector<std::string> Account::dropUnreadableMembers() {
    std::vector<std::string> dropped;
    // The loop walks the table, not the document, so removing a member does not disturb it. With
    // "coins": "many", asInt throws, "coins" is removed and its name returned; the other members
    // stay.
    for (const ReadMember& member : readMembers()) {
        if (reads(member, m_document)) continue;
        m_document.removeMember(member.key);
        dropped.push_back(member.key);
    }
    return dropped;
}

Json::Value Account::readableMembers(const std::string& text) {
    const Json::Value before = readMembersBeforeDamage(text);
    Json::Value kept(Json::objectValue);
    // The isMember test keeps absent members out; without it, one whose reader accepts absence
    // would be stored as null. From "coins": 50 and "lives": "x", only "coins" is kept.
    for (const ReadMember& member : readMembers())
        if (!member.identity && before.isMember(member.key) && reads(member, before))
            kept[member.key] = before[member.key];
    return kept;
}

std::string Account::toJSON() const {
    // The document is written whole, so members this class has no accessor for survive a read and
    // a write.
    return styledText(m_document);
}

std::string Account::getFileName() const {
    // The name follows the current "userId", not the account's id, so "userId" must be set before
    // the account is written; changing it later sends the next write to another file.
    return recordFileName('a', getUserId());
}

std::string Account::getUserId() const {
    return getMemberString(m_document, USER_ID);
}

void Account::setPassword(const LevelServer::PasswordHash& hash) {
    Json::Value block(Json::objectValue);
    block[PASSWORD_ALGORITHM] = hash.algorithm;
    block[PASSWORD_ITERATIONS] = static_cast<Json::Int>(hash.iterations);
    block[PASSWORD_SALT] = LevelServer::encodeBase64(hash.salt);
    block[PASSWORD_KEY] = LevelServer::encodeBase64(hash.key);
    m_document[PASSWORD] = block;
}

StringList Account::getFriends() const { return decodeVectorString(getMember(m_document, FRIENDS)); }
StringList Account::getBlockedBy() const { return decodeVectorString(getMember(m_document, BLOCKED_BY)); }

std::vector<GameContract::PlayerIdentity> Account::getFriendRequests() const { return getIdentities(FRIEND_REQUESTS); }
std::vector<GameContract::PlayerIdentity> Account::getFriendInvites() const { return getIdentities(FRIEND_INVITES); }
std::vector<GameContract::PlayerIdentity> Account::getBlocked() const { return getIdentities(BLOCKED); }

std::vector<GameContract::PlayerIdentity> Account::getIdentities(const char* key) const {
    // Decoded anew at each call: changing the returned list leaves the document as it was.
    return identitiesOf(getMember(m_document, key));
}

StringList Account::getPurchasedRelics() const {
    return decodeVectorString(getMember(m_document, PURCHASED_RELICS));
}
void Account::setPurchasedRelics(const StringList& relics) {
    // Replaces the whole list, so adding one relic means getting the list, appending to it and
    // setting it again.
    m_document[PURCHASED_RELICS] = encodeVectorString(relics);
}
StringList Account::getPurchasedCharacters() const {
    return decodeVectorString(getMember(m_document, PURCHASED_CHARACTERS));
}
void Account::setPurchasedCharacters(const StringList& characters) {
    m_document[PURCHASED_CHARACTERS] = encodeVectorString(characters);
}
TimeMap Account::getPurchasedConsumables() const {
    return decodeMapStringTime(getMember(m_document, PURCHASED_CONSUMABLES));
}
void Account::setPurchasedConsumables(const TimeMap& consumables) {
    m_document[PURCHASED_CONSUMABLES] = encodeMapStringTime(consumables);
}

} // namespace Database
