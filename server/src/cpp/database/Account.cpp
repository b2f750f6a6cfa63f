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

[[noreturn]] void refuse(const std::string& what, const std::string& text) {
    accountLogger.log(eng::LEVEL_OUTPUT, accountLogger.sourcePath(), __LINE__,
               eng::formatString("Account: %s (%d bytes)", what, text.size()));
    throw eng::ReadException(__FILE__, __LINE__, "Account: " + what);
}

} // namespace

Account::Account(const std::string& text) : m_stamp(0) {
    if (!parseDocument(text, m_document)) refuse("bad json", text);
    try {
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
    return new Account(styledText(document));
}

std::vector<std::string> Account::dropUnreadableMembers() {
    // Each reader converts its member as the session does.
    typedef void (*Reader)(const Account&, const char*);
    const Reader text = [](const Account& a, const char* key) { getMemberString(a.m_document, key); };
    const Reader number = [](const Account& a, const char* key) { getMember(a.m_document, key).asInt(); };
    const Reader truth = [](const Account& a, const char* key) { getMember(a.m_document, key).asBool(); };
    const Reader names = [](const Account& a, const char* key) { decodeVectorString(getMember(a.m_document, key)); };
    const Reader identities = [](const Account& a, const char* key) { a.getIdentities(key); };
    const Reader times = [](const Account& a, const char* key) { decodeMapStringTime(getMember(a.m_document, key)); };
    const struct {
        const char* key;
        Reader read;
    } members[] = {{USER_ID, text},           {"playerId", text},
                   {"lives", number},         {"coins", number},
                   {"rewardedCoins", number}, {"tutorialCompleted", truth},
                   {FRIENDS, names},          {BLOCKED_BY, names},
                   {FRIEND_REQUESTS, identities}, {FRIEND_INVITES, identities},
                   {BLOCKED, identities},     {PURCHASED_RELICS, names},
                   {PURCHASED_CHARACTERS, names}, {PURCHASED_CONSUMABLES, times}};
    std::vector<std::string> dropped;
    for (const auto& member : members) {
        try {
            member.read(*this, member.key);
        } catch (const std::exception&) {
            m_document.removeMember(member.key);
            dropped.push_back(member.key);
        }
    }
    return dropped;
}

std::string Account::toJSON() const {
    return styledText(m_document);
}

std::string Account::getFileName() const {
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
    std::vector<GameContract::PlayerIdentity> result;
    Json::Value list = getMember(m_document, key);
    if (!list.isArray()) return result;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& element = list[i];
        if (!element.isObject()) continue;
        GameContract::PlayerIdentity identity;
        identity.userId = getMemberString(element, IDENTITY_USER_ID);
        identity.userName = getMemberString(element, IDENTITY_USER_NAME);
        identity.avatar = getMemberString(element, IDENTITY_AVATAR);
        result.push_back(identity);
    }
    return result;
}

StringList Account::getPurchasedRelics() const {
    return decodeVectorString(getMember(m_document, PURCHASED_RELICS));
}
void Account::setPurchasedRelics(const StringList& relics) {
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
