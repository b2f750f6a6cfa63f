// The session server's record of one user: who the user is, which player record
// is the user's, the (empty) password block, coins, lives, purchases and the
// friend and block lists. Kept in the record file "a" + user id.
//
// The document is part of the interface: the session code reads and sets single
// members ("lives", "coins", "rewardedCoins", "tutorialCompleted", "userId",
// "playerId", "enabled") with the JSON helpers.
//
// Not thread-safe: the account has no lock, and its users keep other threads
// away from it. Accounts are never dirty; only an explicit write through the
// connection stores them.
#ifndef SERVER_DATABASE_ACCOUNT_H
#define SERVER_DATABASE_ACCOUNT_H

#include "database/JSONUtil.h"
#include "database/Object.h"

#include <eng/Handle>

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace GameContract {
struct PlayerIdentity;
}
namespace LevelServer {
struct PasswordHash;
}

namespace Database {

class Account : public Object {
public:
    // Builds a record from document text (comments are read and dropped). Text that is not a
    // JSON object, or whose "id" is no text, is refused with eng::ReadException
    // ("Account: bad json"); only its size is logged.
    explicit Account(const std::string& text);

    // A new account whose document holds only "id" (`id`, or a new UUID when it is empty),
    // "type" ("account") and "createTime" (wall-clock milliseconds).
    static eng::Handle<Account> create(const std::string& id = std::string());

    // Removes the members that the session reads ("userId", "playerId", "lives", "coins",
    // "rewardedCoins", "tutorialCompleted", the friend, block and purchase lists) and that hold
    // a kind their readers cannot convert, so that every later read succeeds: a damaged or
    // hand-edited file must not fail every login. The names of the removed members, in that
    // order; empty when all read.
    std::vector<std::string> dropUnreadableMembers();

    // What an account made anew keeps of a damaged one: of the members above, those that are not
    // "userId" or "playerId" (the account made anew names its user and player itself), stand whole
    // in `text` before the first damage (Document.h, readMembersBeforeDamage) and read as their
    // readers convert them. An object, empty when nothing reads.
    static Json::Value readableMembers(const std::string& text);

    // Object
    int64_t getStamp() const override { return m_stamp; }
    void setStamp(int64_t stamp) override { m_stamp = stamp; }
    std::string getId() const override { return m_id; }
    std::string toJSON() const override;
    std::string getFileName() const override;
    bool isDirty() const override { return false; }
    void setDirty(bool) override {}
    // An account has one copy in use, its session's, which writes it at each change.
    uint64_t getRevision() const override { return 0; }

    Json::Value& document() { return m_document; }
    const Json::Value& document() const { return m_document; }

    std::string getUserId() const;

    // Replaces "password" by {"algo", "iterations", "salt", "pbkdf2"}, salt and
    // key in base64 (76-character lines). Accounts of this program store the
    // empty record.
    void setPassword(const LevelServer::PasswordHash& hash);

    StringList getFriends() const;
    StringList getBlockedBy() const;
    // Entries of a list member; a member that is not an array, and elements that
    // are not objects, give nothing.
    std::vector<GameContract::PlayerIdentity> getFriendRequests() const;
    std::vector<GameContract::PlayerIdentity> getFriendInvites() const;
    std::vector<GameContract::PlayerIdentity> getBlocked() const;

    StringList getPurchasedRelics() const;
    void setPurchasedRelics(const StringList& relics);
    StringList getPurchasedCharacters() const;
    void setPurchasedCharacters(const StringList& characters);
    TimeMap getPurchasedConsumables() const;
    void setPurchasedConsumables(const TimeMap& consumables);

private:
    Account(const Account&) = delete;
    Account& operator=(const Account&) = delete;

    std::vector<GameContract::PlayerIdentity> getIdentities(const char* key) const;

    std::string m_id;
    Json::Value m_document;
    int64_t m_stamp;
};

typedef eng::Handle<Account> AccountHandle;

} // namespace Database

#endif
