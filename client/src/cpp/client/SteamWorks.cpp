/*
 * Connects the game to the platform: statistics, login tickets, rich presence, friends, avatars
 * and joins asked for from outside. Platform events arrive through the nested Listener and are
 * passed to the On... handlers, which update the state here and call the host. A login needs
 * loaded statistics, then a ticket, and only the ticket's answer makes the host connect. Presence
 * is written with the same keys that are read back from friends, and a join is held as pending
 * until processPendingJoin hands it to the session.
 */
#include "client/SteamWorks.h"

#include "client/ClientConstants.h"
#include "client/PersonaRegistry.h"
#include "client/SWVOIP.h"
#include "client/SessionInstance.h"
#include "panels/FriendsList.h"
#include "platform/PlatformService.h"

#include <eng/Buffer>
#include <eng/Image>
#include <eng/Logger>
#include <eng/Texture>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace GameClient {

namespace {

eng::Logger steamWorksLogger(LoggerNames::SteamWorks, __FILE__);

// Not an owner: the constructor sets it and the destructor clears it. With two objects alive, the
// one constructed last is the one returned by instance.
SteamWorks* theInstance = nullptr;

// Used both to size the ticket buffer and to tell the platform its capacity; the two must agree or
// the platform could write past the end.
const uint32_t TICKET_BUFFER_BYTES = 1024;
// A party with fewer members than this has room for a friend to join through the platform.
const size_t PARTY_ROOM = 4;
// The platform ids are 64-bit: at most 20 decimal digits.
const size_t MAX_ID_DIGITS = 20;

// Each client writes these keys for itself, and applyRichStatus and isJoinable read level,
// location and connect from friends, so a changed key must change for both directions.
const char* const KEY_STATUS = "status";
const char* const KEY_LOCATION = "location";
const char* const KEY_CONNECT = "connect";
const char* const KEY_LEVEL = "level";

// The values of the location key. applyRichStatus compares friends' values with them, and a value
// it does not know leaves the friend's entry as it was.
const char* const LOCATION_ONLINE = "online";
const char* const LOCATION_SINGLE_PLAYER = "singlePlayer";
const char* const LOCATION_LOBBY = "lobby";
const char* const LOCATION_GAME = "game";

// The number of a "-join=" argument: 1 to 20 digits and nothing else, or not a join at all.
bool isJoinNumber(const char* text) {
    const size_t length = std::strlen(text);
    if (length == 0 || length > MAX_ID_DIGITS) return false;
    for (size_t i = 0; i < length; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

std::string toHex(const uint8_t* bytes, size_t size) {
    // The high half of a byte comes first, so 0x3f becomes "3f". The bytes are unsigned, which
    // keeps both indexes within 0 to 15.
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xf];
    }
    return text;
}

} // namespace

// Passes each platform event on to the owner's handler of the matching kind. It holds a plain
// reference, so it must be unregistered before the owner goes, which the destructor of SteamWorks
// does first.
class SteamWorks::Listener : public Platform::Listener {
public:
    explicit Listener(SteamWorks& owner) : owner(owner) {}
    void onUserStatsReceived(uint64_t gameId, int result) override { owner.OnUserStatsReceived(gameId, result); }
    void onUserAchievementStored(uint64_t gameId, const std::string& name) override {
        owner.OnUserAchievementStored(gameId, name);
    }
    void onJoinRequested(Platform::UserId friendId, const std::string& connect) override {
        owner.OnGameRichPresenceJoinRequested(friendId, connect);
    }
    void onFriendRichPresenceUpdate(Platform::UserId friendId, uint32_t appId) override {
        owner.OnFriendRichPresenceUpdate(friendId, appId);
    }
    void onPersonaStateChange(Platform::UserId id, uint32_t changeFlags) override {
        owner.OnPersonaStateChange(id, changeFlags);
    }
    void onAuthTicketResponse(uint32_t ticket, int result) override {
        owner.OnGetAuthSessionTicketResponse(ticket, result);
    }

private:
    SteamWorks& owner;
};

SteamWorks::SteamWorks(SteamWorksHost& owner, Platform::Service& service, int argc, const char* const* argv)
    : host(owner),
      platform(service),
      listener(new Listener(*this)),
      statsState(STATS_PENDING),
      gameId(0),
      platformId(0),
      ticketHandle(0),
      ticketLength(0),
      loginState(LOGIN_IDLE),
      pendingJoinKind(JOIN_LOBBY) {
    // Registered before requestStats is called below, so that the answer finds a listener.
    platform.addListener(listener.get());
    theInstance = this;

    platformId = platform.getUserId();
    // What friends receive to join this player, in the form the loop below reads from the command
    // line: for the id 42, the prefix followed by 42.
    joinConnect = JOIN_OPTION_PREFIX + std::to_string(platformId);
    accountId = formatAccountId(platformId);
    gameId = platform.getAppId();

    requestStats();
    loadAvatar(platformId);

    const size_t prefixLength = std::strlen(JOIN_OPTION_PREFIX);
    // Starts at 1 because argv[0] is the program. With several valid join options the last one
    // wins.
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!argument || std::strncmp(argument, JOIN_OPTION_PREFIX, prefixLength) != 0) continue;
        const char* number = argument + prefixLength;
        // The bare prefix without a number is skipped without a warning.
        if (*number == '\0') continue;
        // The argument names whom the player joins, so it must be an id and nothing more.
        if (!isJoinNumber(number)) {
            ENG_LOG_WARN(steamWorksLogger, "ignored the launch option %s: not a platform id", JOIN_OPTION_PREFIX);
            continue;
        }
        // Builds the account form that formatAccountId gives, so 42 becomes "s:42".
        pendingJoin = std::string("s:") + number;
        pendingJoinKind = JOIN_PLAYER;
    }
    // A join from the command line is dropped when the player is not logged on to the platform.
    if (!platform.isLoggedOn()) pendingJoin.clear();
}

SteamWorks::~SteamWorks() {
    // First, so that no event reaches a handler while the members are being taken down.
    platform.removeListener(listener.get());
    if (ticketHandle != 0) platform.cancelAuthTicket(ticketHandle);
    voice = nullptr;
    avatars.clear();
    partyMembers.clear();
    // Another object may have taken the place since; its pointer must not be cleared.
    if (theInstance == this) theInstance = nullptr;
}

SteamWorks* SteamWorks::instance() {
    return theInstance;
}

std::string SteamWorks::formatAccountId(uint64_t id) {
    return "s:" + std::to_string(id);
}

bool SteamWorks::parseAccountId(const std::string& text, uint64_t& id) {
    // Reset before any test, so a caller that gets false never sees an old id.
    id = 0;
    if (text.size() <= 2 || text.compare(0, 2, "s:") != 0) return false;
    uint64_t value = 0;
    for (size_t i = 2; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        // A number beyond 64 bits is no player's id: wrapped round, it would name another one.
        if (value > (UINT64_MAX - digit) / 10) return false;
        // Cannot overflow after the test above: with value 1844674407370955161 a 5 gives exactly
        // UINT64_MAX, while a 6 has been refused.
        value = value * 10 + digit;
    }
    id = value;
    return true;
}

void SteamWorks::requestStats() {
    // Nothing is asked then and statsState stays pending, which makes beginLogin refuse.
    if (!platform.isStarted()) return;
    if (!platform.requestCurrentStats()) ENG_LOG_ERROR(steamWorksLogger, "Requesting the user's statistics failed");
}

void SteamWorks::OnUserStatsReceived(uint64_t id, int result) {
    // Statistics of another game must not decide whether a login may start.
    if (id != gameId) return;
    if (result == Platform::RESULT_OK) {
        statsState = STATS_LOADED;
        ENG_LOG_DEBUG(steamWorksLogger, "Steam user stats initialized");
    } else {
        statsState = STATS_FAILED;
        ENG_LOG_ERROR(steamWorksLogger, "RequestCurrentStats() failed. ret = %d", result);
    }
}

void SteamWorks::unlockAchievement(const std::string& name) {
    // Setting and storing are two steps, as in Steam's own interface, where the unlocked state
    // goes to the server with the store.
    platform.setAchievement(name);
    if (!platform.storeStats()) ENG_LOG_ERROR(steamWorksLogger, "SetAchievement|StoreStats error.");
}

void SteamWorks::OnUserAchievementStored(uint64_t id, const std::string&) {
    if (id == gameId) ENG_LOG_DEBUG(steamWorksLogger, "Stored achievement");
}

// Only starts the login and returns; the connection follows in OnGetAuthSessionTicketResponse.
// Without loaded statistics it fails at once, before a ticket is requested.
void SteamWorks::beginLogin() {
    if (statsState != STATS_LOADED) {
        ENG_LOG_ERROR(steamWorksLogger, "Steam user stats (including achievements) have not loaded. Aborting login.");
        loginFailed();
        return;
    }
    // A ticket of an earlier login that never arrived or was never used must not stay valid.
    if (ticketHandle != 0) platform.cancelAuthTicket(ticketHandle);
    // The answer to an earlier login may have shrunk the buffer to its ticket's length, so it is
    // brought back to full size.
    ticket.assign(TICKET_BUFFER_BYTES, 0);
    ticketLength = 0;
    // The handle is kept to match the answer to this request. The bytes and their length are not
    // used until that answer says the ticket is good.
    ticketHandle = platform.getAuthSessionTicket(ticket.data(), TICKET_BUFFER_BYTES, &ticketLength);
    loginState = LOGIN_TICKET_REQUESTED;
    voice = new VOIP(platform, host.getVoiceChannels());
}

void SteamWorks::OnGetAuthSessionTicketResponse(uint32_t handle, int result) {
    // An answer for a ticket other than the one this login waits for, or one that comes after
    // the player went back to local play, must not log anyone in: the ticket is withdrawn.
    if (handle == 0 || handle != ticketHandle || loginState != LOGIN_TICKET_REQUESTED) {
        ENG_LOG_DEBUG(steamWorksLogger, "dropped the ticket answer of an earlier login");
        if (handle != 0) platform.cancelAuthTicket(handle);
        return;
    }
    if (result != Platform::RESULT_OK) {
        // The handle stays set after this failure, so the next beginLogin or clearPresence cancels
        // the ticket.
        ENG_LOG_ERROR(steamWorksLogger, "Error getting session auth ticket. ret = %d", result);
        loginFailed();
        return;
    }
    if (!host.isOnline()) {
        ENG_LOG_DEBUG(steamWorksLogger, "dropped the ticket answer: the client is no longer online");
        platform.cancelAuthTicket(ticketHandle);
        ticketHandle = 0;
        loginState = LOGIN_IDLE;
        return;
    }
    // Cuts off the unused rest of the buffer before encoding; the minimum keeps a reported length
    // above the capacity from growing it. A ticket of 200 bytes is sent as 400 hex digits.
    ticket.resize(std::min<size_t>(ticketLength, ticket.size()));
    // From here on a second answer for the same handle fails the state test at the top and cannot
    // connect again.
    loginState = LOGIN_TICKET_RECEIVED;
    // The ticket is not cancelled here, since the server still has to check it. clearPresence, the
    // next login or the destructor withdraws it.
    host.connect(accountId, toHex(ticket.data(), ticket.size()));
}

void SteamWorks::loginFailed() {
    // Back to idle, so that a ticket answer still to come is dropped.
    loginState = LOGIN_IDLE;
    host.showLoginError(std::string());
}

void SteamWorks::setPresence(const char* key, const std::string& value) {
    platform.setRichPresence(key, value);
}

// Does more than empty the presence: it also withdraws the ticket, ends a login under way and lets
// go of the voice object.
void SteamWorks::clearPresence() {
    setPresence(KEY_STATUS, std::string());
    setPresence(KEY_CONNECT, std::string());
    setPresence(KEY_LOCATION, std::string());
    setPresence(KEY_LEVEL, std::string());
    levelName.clear();
    if (ticketHandle != 0) {
        platform.cancelAuthTicket(ticketHandle);
        ticketHandle = 0;
    }
    // With this state an answer still on its way for the withdrawn ticket is dropped and does not
    // connect.
    loginState = LOGIN_IDLE;
    voice = nullptr;
}

void SteamWorks::setMenuPresence() {
    if (host.isOnline()) {
        setPresence(KEY_STATUS, "Looking for a game");
        setPresence(KEY_CONNECT, std::string());
        setPresence(KEY_LOCATION, LOCATION_ONLINE);
    } else {
        setPresence(KEY_LOCATION, LOCATION_SINGLE_PLAYER);
    }
    setPresence(KEY_LEVEL, std::string());
    // The lobby and playing texts are built from this name, so setLobbyLevel must be called again
    // before either is shown.
    levelName.clear();
}

void SteamWorks::setLobbyPresence() {
    if (!host.isOnline()) return;
    // Uses the name given by the last setLobbyLevel call; a later change of level needs this call
    // repeated to renew the text.
    setPresence(KEY_STATUS, "In lobby for " + levelName);
    setPresence(KEY_LOCATION, LOCATION_LOBBY);
}

void SteamWorks::setPlayingPresence() {
    if (!host.isOnline()) return;
    setPresence(KEY_STATUS, "Playing " + levelName);
    setPresence(KEY_LOCATION, LOCATION_GAME);
}

void SteamWorks::setPartyMembers(const std::vector<std::string>& ids) {
    partyMembers.clear();
    // A set, so an id given twice counts once.
    partyMembers.insert(ids.begin(), ids.end());
    // Three members publish the join text, four publish an empty one. Friends' clients test this
    // same key in isJoinable.
    setPresence(KEY_CONNECT, partyMembers.size() < PARTY_ROOM ? joinConnect : std::string());
}

void SteamWorks::setLobbyLevel(const std::string& name, const std::string& level) {
    // The name is for the readable status text, the level for the key that friends' clients read;
    // the status itself is not renewed here.
    levelName = name;
    setPresence(KEY_LEVEL, level);
}

void SteamWorks::applyRichStatus(FriendEntry& entry, uint64_t friendId) {
    const std::string level = platform.getFriendRichPresence(friendId, KEY_LEVEL);
    const std::string location = platform.getFriendRichPresence(friendId, KEY_LOCATION);
    ENG_LOG_DEBUG(steamWorksLogger, "%llu: applyRichStatus: level=%s location=%s", static_cast<unsigned long long>(friendId),
                  level, location);
    // No location at all is treated like single player: the friend is on the platform but not in
    // this game online. A level is kept only for a lobby or a running game.
    if (location.empty() || location == LOCATION_SINGLE_PLAYER) {
        entry.status = FriendEntry::NOT_IN_GAME;
        entry.level.clear();
    } else if (location == LOCATION_ONLINE) {
        entry.status = FriendEntry::ONLINE;
        entry.level.clear();
    } else if (location == LOCATION_LOBBY) {
        entry.status = FriendEntry::IN_LOBBY;
        entry.level = level;
    } else if (location == LOCATION_GAME) {
        entry.status = FriendEntry::IN_GAME;
        entry.level = level;
    }
}

void SteamWorks::fillFriendEntry(FriendEntry& entry, uint64_t friendId) {
    entry.accountId = formatAccountId(friendId);
    entry.personaName = platform.getFriendPersonaName(friendId);
    if (PersonaRegistry* registry = PersonaRegistry::instance()) registry->setName(entry.accountId, entry.personaName);
    entry.detail.clear();
    entry.level.clear();
    if (platform.getFriendPersonaState(friendId) == Platform::PersonaState::Offline) {
        entry.status = FriendEntry::OFFLINE;
    } else {
        // Set before the call because applyRichStatus leaves the status alone when it meets an
        // unknown location.
        entry.status = FriendEntry::NOT_IN_GAME;
        applyRichStatus(entry, friendId);
    }
    loadAvatar(friendId);
}

void SteamWorks::updateFriendList() {
    // Built completely before the host gets it, so the host receives one whole list; without
    // friends it is an empty one.
    std::vector<FriendEntry> friends;
    const int count = platform.getFriendCount(Platform::FRIEND_IMMEDIATE);
    for (int i = 0; i < count; ++i) {
        FriendEntry entry;
        fillFriendEntry(entry, platform.getFriendByIndex(i, Platform::FRIEND_IMMEDIATE));
        friends.push_back(entry);
    }
    host.setFriends(friends);
}

void SteamWorks::OnPersonaStateChange(uint64_t id, uint32_t flags) {
    const std::string account = formatAccountId(id);
    ENG_LOG_DEBUG(steamWorksLogger, "OnPersonaStateChange id=%s, change=0x%x", account, flags);
    FriendsList* list = host.getFriendsList();
    if (flags & Platform::CHANGE_RELATIONSHIP) {
        // The flag only says that the relationship changed, so the present state decides between
        // adding and removing.
        if (platform.getFriendRelationship(id) != Platform::Relationship::Friend) {
            ENG_LOG_DEBUG(steamWorksLogger, "remove friend");
            if (list) list->removeFriend(account);
            return;
        }
        FriendEntry added;
        fillFriendEntry(added, id);
        ENG_LOG_DEBUG(steamWorksLogger, "add friend");
        if (list) list->addFriend(added);
    }
    // A copy to work on: the changes below show in the list only through updateFriend. A friend
    // just added above is read back here too, and the remaining flags are applied to it.
    FriendEntry entry;
    if (!list || !list->getFriendInfo(account, entry)) {
        ENG_LOG_DEBUG(steamWorksLogger, "not in friends list");
        return;
    }
    bool changed = false;
    if (flags & Platform::CHANGE_NAME) {
        entry.personaName = platform.getFriendPersonaName(id);
        // The registry is told as well as the list, since it holds the name under the same account
        // id.
        if (PersonaRegistry* registry = PersonaRegistry::instance()) registry->rename(account, entry.personaName);
        changed = true;
    }
    // The order of these tests matters: coming online gives a plain status first, and a status
    // change in the same event can then refine it to a lobby or game.
    if (flags & Platform::CHANGE_CAME_ONLINE) {
        entry.status = FriendEntry::NOT_IN_GAME;
        changed = true;
    }
    if (flags & Platform::CHANGE_WENT_OFFLINE) {
        entry.status = FriendEntry::OFFLINE;
        changed = true;
    }
    if (flags & Platform::CHANGE_STATUS) {
        if (platform.getFriendPersonaState(id) != Platform::PersonaState::Offline)
            applyRichStatus(entry, id);
        else
            entry.status = FriendEntry::OFFLINE;
        changed = true;
    }
    if (changed) list->updateFriend(entry);
}

void SteamWorks::OnFriendRichPresenceUpdate(uint64_t friendId, uint32_t) {
    FriendsList* list = host.getFriendsList();
    FriendEntry entry;
    // Presence of someone who is not in the list, or with no list at all, is ignored.
    if (!list || !list->getFriendInfo(formatAccountId(friendId), entry)) return;
    applyRichStatus(entry, friendId);
    list->updateFriend(entry);
}

void SteamWorks::loadAvatar(uint64_t id) {
    // The first avatar of a player stays: menus may hold its texture.
    const std::string account = formatAccountId(id);
    if (avatars.count(account)) return;
    const int image = platform.getMediumFriendAvatar(id);
    // No picture is available yet. Nothing is stored, so a later call for the same player tries
    // again.
    if (image == 0) return;
    uint32_t width = 0;
    uint32_t height = 0;
    platform.getImageSize(image, &width, &height);
    if (width == 0 || height == 0) return;
    // Four bytes per pixel for RGBA, so 64 by 64 takes 16384. The cast comes first so that the
    // product is not computed in 32 bits.
    const size_t bytes = size_t(width) * height * 4;
    eng::ByteBufferHandle buffer = new eng::Buffer<unsigned char>(bytes);
    if (!platform.getImageRGBA(image, buffer->data(), bytes)) return;
    eng::Handle<eng::Image> raw = new eng::RawImage(eng::ImageDataFormat::RGBA, eng::ImageDataType::UnsignedByte,
                                                    static_cast<int32_t>(width), static_cast<int32_t>(height), buffer);
    eng::Handle<eng::Texture2D> texture = new eng::Texture2D();
    texture->setImage(raw);
    eng::Handle<eng::TextureKey> key = eng::TextureKey::newUniqueKey();
    key->setTexture(texture);
    // Stored only after every step has succeeded, so a failed read does not block a later try.
    avatars[account] = key;
}

eng::Handle<eng::TextureKey> SteamWorks::getAvatar(const std::string& account) const {
    auto found = avatars.find(account);
    // An unknown account gives an empty handle; nothing is loaded from here.
    return found != avatars.end() ? found->second : eng::Handle<eng::TextureKey>();
}

bool SteamWorks::isFriend(const std::string& account) {
    uint64_t id = 0;
    // The platform is asked only when the text could be parsed; otherwise the answer is false.
    return parseAccountId(account, id) && platform.hasFriend(id, Platform::FRIEND_IMMEDIATE);
}

bool SteamWorks::isJoinable(const std::string& account) {
    uint64_t id = 0;
    // A friend counts as joinable while their connect key holds a text, which setPartyMembers
    // empties for a full party.
    return parseAccountId(account, id) && !platform.getFriendRichPresence(id, KEY_CONNECT).empty();
}

void SteamWorks::openOverlay(const char* dialog, const std::string& account) {
    uint64_t id = 0;
    // A text that is not an account id opens nothing.
    if (parseAccountId(account, id)) platform.activateOverlayToUser(dialog, id);
}

void SteamWorks::openRemoveFriendDialog(const std::string& account) {
    openOverlay("friendremove", account);
}

void SteamWorks::openAddFriendDialog(const std::string& account) {
    openOverlay("friendadd", account);
}

void SteamWorks::openChatDialog(const std::string& account) {
    openOverlay("chat", account);
}

void SteamWorks::openProfileDialog(const std::string& account) {
    // "steamid" is Steam's name for the overlay's profile page.
    openOverlay("steamid", account);
}

void SteamWorks::openFriendsOverlay() { platform.activateOverlay("Friends"); }

bool SteamWorks::isLoggedOn() { return platform.isLoggedOn(); }

void SteamWorks::setPendingJoin(int kind, const std::string& id) {
    // There is room for one pending join; a new one replaces the earlier, whatever its kind.
    pendingJoinKind = kind;
    pendingJoin = id;
}

void SteamWorks::OnGameRichPresenceJoinRequested(uint64_t friendId, const std::string&) {
    pendingJoin = formatAccountId(friendId);
    pendingJoinKind = JOIN_PLAYER;
    // Told last, so that the host finds the join already stored if it calls processPendingJoin at
    // once.
    host.onJoinRequested();
}

// Hands the stored join to the session by its kind. A join by lobby or group id is requested
// directly, while one by player first asks the server where that player is.
void SteamWorks::processPendingJoin() {
    if (pendingJoin.empty()) return;
    if (Session* session = host.getPlatformSession()) {
        switch (pendingJoinKind) {
        case JOIN_LOBBY:
            session->joinLobby(pendingJoin, true);
            break;
        case JOIN_GROUP:
            session->groupJoin(pendingJoin);
            break;
        case JOIN_PLAYER:
            session->joinPlayer(pendingJoin);
            break;
        default:
            break;
        }
    }
    // Cleared even when there was no session to take it, so a join is tried once and the caller
    // should wait until a session exists.
    pendingJoin.clear();
}

} // namespace GameClient
