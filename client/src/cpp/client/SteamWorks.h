// The client's one object over the platform service: the player's identity and account id, the
// login ticket, statistics and achievements, the rich presence friends see, the platform friends
// mirrored into the friends menu, the overlay dialogs on a player, the platform's join requests
// turned into pending joins, and the voice chat of the current login.
//
// Account ids: a player is named in the game protocol and the menus by "s:" and the 64-bit
// platform id in decimal ("s:%llu"). Every operation that takes an account id does nothing (or
// answers false, null or empty) when the text does not parse.
//
// The client makes it after the platform service has started and deletes it before the service
// shuts down. While it lives it is the process-wide instance (instance()), through which menus
// read avatars and the frame tick reaches the voice chat. Main thread only; no locks.
#ifndef GAMECLIENT_CLIENT_STEAMWORKS_H
#define GAMECLIENT_CLIENT_STEAMWORKS_H

#include "audio/Channel.h"

#include <eng/Handle>
#include <eng/Texture>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Platform {
class Service;
}

namespace GameClient {

class FriendsList;
class Session;
class VOIP;

// One platform friend as the friends menu shows it.
struct FriendEntry {
    // Friend states written here.
    enum Status { OFFLINE = 0, ONLINE = 1, IN_GAME = 2, IN_LOBBY = 3, NOT_IN_GAME = 5 };

    std::string accountId;
    std::string personaName;
    // The friends menu's own two texts; the platform services leave them empty.
    std::string menuText;
    std::string detail;
    int status = OFFLINE;
    // The friend's level while in a lobby or a game.
    std::string level;
    // The avatar sprite name; the platform services leave it empty.
    std::string avatar;
};

// What the platform services use of the client that owns them (and, through it, of the menus).
// The client is the one implementation; tests hand in a recording one.
class SteamWorksHost {
public:
    virtual ~SteamWorksHost() {}
    // The player chose to connect to a server rather than play locally.
    virtual bool isOnline() const = 0;
    // Logs in with the account id and the login text (Client::connect).
    virtual void connect(const std::string& userName, const std::string& password) = 0;
    // Shows the login dialog again, with the message when it is not empty.
    virtual void showLoginError(const std::string& message) = 0;
    // The audio manager's voice channels; empty without an audio manager.
    virtual std::vector<eng::Handle<Channel> > getVoiceChannels() = 0;
    // A friend asked to join the player through the platform: the menu hub acts on the pending
    // join when it can (MenuPanel::onJoinRequested).
    virtual void onJoinRequested() = 0;
    // Hands the whole list of platform friends to the friends menu (FriendsFrame::setFriends),
    // when there is one.
    virtual void setFriends(const std::vector<FriendEntry>& friends) = 0;
    // The current session and the friends menu's list; null while there is none.
    virtual Session* getPlatformSession() = 0;
    virtual FriendsList* getFriendsList() = 0;
};

class SteamWorks {
public:
    // statsState values.
    enum StatsState { STATS_FAILED = 0, STATS_LOADED = 1, STATS_PENDING = 2 };
    // loginState values.
    enum LoginState { LOGIN_IDLE = 0, LOGIN_TICKET_REQUESTED = 1, LOGIN_TICKET_RECEIVED = 2 };
    // pendingJoinKind values.
    enum JoinKind { JOIN_LOBBY = 0, JOIN_GROUP = 1, JOIN_PLAYER = 2 };

    // Registers for the platform's callbacks, becomes the instance, reads the identity, asks for
    // the statistics, loads the player's avatar and takes a "-join=<platform id>" argument (1 to
    // 20 digits; anything else is ignored) as a pending join of a player when the user is logged
    // on to the platform. Both host and platform outlive the object.
    SteamWorks(SteamWorksHost& host, Platform::Service& platform, int argc, const char* const* argv);
    // Unregisters, releases the voice chat and stops being the instance.
    ~SteamWorks();

    // The living platform services; null before the client made them and after they are gone.
    static SteamWorks* instance();

    static std::string formatAccountId(uint64_t platformId);
    // True when the text is longer than "s:" and starts with it; platformId is then the decimal
    // number that follows, read up to the first non-digit (0 when there is none). A number that
    // does not fit in 64 bits is no account id: false, and platformId 0.
    static bool parseAccountId(const std::string& text, uint64_t& platformId);

    const std::string& getAccountId() const { return accountId; }
    uint64_t getPlatformId() const { return platformId; }
    int getStatsState() const { return statsState; }
    int getLoginState() const { return loginState; }

    // Login, online only: asks for a ticket and makes a new voice chat. When the ticket arrives
    // for this login while the client is still online, the client connects with the account id
    // and the ticket in lower-case hexadecimal; otherwise the ticket is cancelled and dropped.
    void beginLogin();
    // Back to the login dialog (no message).
    void loginFailed();
    // On logout, loss of the session and failed connections: clears the presence, cancels the
    // ticket and releases the voice chat.
    void clearPresence();
    // The voice chat of the current login; null outside a login.
    VOIP* getVoice() const { return voice.get(); }

    // Rich presence.
    void setMenuPresence();
    void setLobbyPresence();
    void setPlayingPresence();
    void setPartyMembers(const std::vector<std::string>& accountIds);
    const std::set<std::string>& getPartyMembers() const { return partyMembers; }
    // The client session's word on the current lobby's level: its display name for the presence
    // texts, and the level text friends see under "level".
    void setLobbyLevel(const std::string& levelName, const std::string& level);
    const std::string& getLevelName() const { return levelName; }

    // Friends, avatars and the overlay.
    void updateFriendList();
    eng::Handle<eng::TextureKey> getAvatar(const std::string& accountId) const;
    bool isFriend(const std::string& accountId);
    bool isJoinable(const std::string& accountId);
    void openRemoveFriendDialog(const std::string& accountId);
    void openAddFriendDialog(const std::string& accountId);
    void openChatDialog(const std::string& accountId);
    void openProfileDialog(const std::string& accountId);
    // The overlay's "Friends" page, where the player adds friends.
    void openFriendsOverlay();

    // Joins: written by the menus' invitations when the player accepts one, and by the
    // platform's join requests; acted on by processPendingJoin.
    void setPendingJoin(int kind, const std::string& id);
    int getPendingJoinKind() const { return pendingJoinKind; }
    // Whether the user is logged on to the platform's network (online play needs it).
    bool isLoggedOn();
    const std::string& getPendingJoin() const { return pendingJoin; }
    // With a session, sends the join its kind names; the pending join is then gone either way.
    void processPendingJoin();

    void unlockAchievement(const std::string& name);

    // The platform's callbacks, delivered by the frame tick's callback step.
    void OnUserStatsReceived(uint64_t gameId, int result);
    void OnUserAchievementStored(uint64_t gameId, const std::string& name);
    void OnGameRichPresenceJoinRequested(uint64_t friendId, const std::string& connect);
    void OnFriendRichPresenceUpdate(uint64_t friendId, uint32_t appId);
    void OnPersonaStateChange(uint64_t id, uint32_t changeFlags);
    void OnGetAuthSessionTicketResponse(uint32_t ticketHandle, int result);

    // Fills one friend's entry from the platform (name, persona state, presence, avatar).
    void fillFriendEntry(FriendEntry& entry, uint64_t friendId);
    // The friend's state from their rich presence "location" (and "level").
    void applyRichStatus(FriendEntry& entry, uint64_t friendId);

private:
    SteamWorks(const SteamWorks&) = delete;
    SteamWorks& operator=(const SteamWorks&) = delete;

    class Listener;

    void requestStats();
    void loadAvatar(uint64_t id);
    void openOverlay(const char* dialog, const std::string& accountId);
    void setPresence(const char* key, const std::string& value);

    SteamWorksHost& host;
    Platform::Service& platform;
    std::unique_ptr<Listener> listener;
    int statsState;
    uint64_t gameId;
    uint64_t platformId;
    std::string accountId;
    uint32_t ticketHandle;
    std::vector<uint8_t> ticket;
    uint32_t ticketLength;
    int loginState;
    eng::Handle<VOIP> voice;
    std::map<std::string, eng::Handle<eng::TextureKey> > avatars;
    std::string levelName;
    int pendingJoinKind;
    std::string pendingJoin;
    std::set<std::string> partyMembers;
    std::string joinConnect;
};

} // namespace GameClient

#endif
