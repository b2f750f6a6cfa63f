// The local platform service: the player's identity, login tickets, friends, rich presence,
// statistics and achievements, peer-to-peer packets and voice, answered on this machine.
//
//     Platform::Service service;
//     service.setWarningHook(hook);                 // before start, to hear start's own warnings
//     Platform::Settings settings;
//     settings.folder = userDataFolder;             // the per-user folder, made when missing
//     service.start(settings);                      // Platform::StartException when it cannot
//     service.addListener(&listener);
//     ... each frame: service.runCallbacks();       // the only place listeners are called
//     service.shutdown();
//
// Identity: "platform.userId" (a random 64-bit id, made once) and "platform.personaName" in the
// folder's "tqv.properties"; the service only adds them when absent, keeps every other line as
// it is, and writes the file through a temporary file renamed over it. A damaged or lost id is
// taken back from the player records when they are one player's, with a warning through the
// hook; otherwise start stops (files::loadIdentity).
//
// Files of the folder's "platform" sub-folder, read at start and by reloadFiles (one entry per
// line, fields separated by one tab, lines starting with '#' ignored):
//     friends.txt        <user id> <relationship 0-6> <persona state 0-6> <persona name>
//     presence.txt       <user id> <key> <value>          (the friends' rich presence)
//     achievements.txt   <achievement name>                (written by storeStats)
//     avatars/<user id>.png                                 (the medium avatars, at most 256 × 256)
// A malformed line is reported through the warning hook and skipped.
//
// Peers: packets travel as UDP datagrams on 127.0.0.1 only. A peer is reached at the port set
// with setPeerPort, or at the port its accepted packets came from; packets from a port other
// than the peer's known one are dropped. Voice: "compressed" voice is 16-bit mono PCM at 11000
// samples per second; tests feed the capture with feedVoice.
//
// Tickets across processes: with a ticket folder, the service also keeps the SHA-256 hashes of
// the tickets it issued and has not revoked in "<ticket folder>/<user id>.tickets" (one hex hash
// a line, the file owner-only, rewritten through a temporary file at every change and removed at
// shutdown), so that a server process of this machine started with the same folder verifies them.
// The folder must be the caller's own and closed to everyone else (made so when missing).
//
// Every call is recorded for tests (calls); no ticket byte is ever recorded, logged or written.
// Tests make steps fail with failOn.
//
// Threads: the main thread calls everything, except verifyTicket, calls, clearCalls,
// overlayRequests and failOn, which any thread may call.
#ifndef PLATFORM_PLATFORMSERVICE_H
#define PLATFORM_PLATFORMSERVICE_H

#include <eng/Exception>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

typedef uint64_t UserId;

// Result codes of asynchronous answers.
const int RESULT_OK = 1;
const int RESULT_FAIL = 2;

const uint32_t DEFAULT_APP_ID = 1;
// Bytes of a login ticket.
const uint32_t TICKET_SIZE = 32;
// Largest payload of one peer packet.
const uint32_t MAX_PACKET_SIZE = 1200;
// The one sample rate of voice, in and out.
const uint32_t VOICE_SAMPLE_RATE = 11000;

enum class Relationship : int {
    None = 0,
    Blocked = 1,
    RequestRecipient = 2,
    Friend = 3,
    RequestInitiator = 4,
    Ignored = 5,
    IgnoredFriend = 6
};

enum class PersonaState : int {
    Offline = 0,
    Online = 1,
    Busy = 2,
    Away = 3,
    Snooze = 4,
    LookingToTrade = 5,
    LookingToPlay = 6
};

// Which relationships a friend query counts; bits may be combined.
enum FriendFlags : int {
    FRIEND_BLOCKED = 0x01,              // Relationship::Blocked
    FRIEND_REQUESTED = 0x02,            // Relationship::RequestRecipient
    FRIEND_IMMEDIATE = 0x04,            // Relationship::Friend
    FRIEND_REQUESTING = 0x80,           // Relationship::RequestInitiator
    FRIEND_IGNORED = 0x200,             // Relationship::Ignored
    FRIEND_IGNORED_FRIEND = 0x400,      // Relationship::IgnoredFriend
    FRIEND_ALL = 0xffff
};

// Bits of a persona state change.
enum PersonaChange : uint32_t {
    CHANGE_NAME = 0x1,
    CHANGE_STATUS = 0x2,
    CHANGE_CAME_ONLINE = 0x4,
    CHANGE_WENT_OFFLINE = 0x8,
    CHANGE_RELATIONSHIP = 0x200
};

enum class VoiceResult : int {
    Ok = 0,
    NotInitialized = 1,
    NotRecording = 2,
    NoData = 3,
    BufferTooSmall = 4,
    DataCorrupted = 5,
    UnsupportedRate = 7
};

// Every kind travels as one datagram; loopback does not lose them in practice.
enum class SendType : int { Unreliable = 0, UnreliableNoDelay = 1, Reliable = 2, ReliableWithBuffering = 3 };

enum class PeerError : int { None = 0, NotRunningApp = 1, NoRights = 2, NotLoggedOn = 3, Timeout = 4 };

// Steps that tests can make fail.
enum class Step {
    Start,          // start throws StartException
    LoggedOn,       // isLoggedOn answers false
    RequestStats,   // requestCurrentStats answers false and nothing arrives
    StatsAnswer,    // the statistics arrive with RESULT_FAIL
    Achievement,    // setAchievement answers false
    StoreStats,     // storeStats answers false and stores nothing
    Ticket,         // the ticket's answer is RESULT_FAIL and the ticket never verifies
    SendPacket,     // sendPacket answers false
    Voice           // every voice operation answers NotInitialized
};

struct Settings {
    // The per-user folder: "tqv.properties" and the "platform" sub-folder live here.
    std::string folder;
    uint32_t appId = DEFAULT_APP_ID;
    // The UDP port on 127.0.0.1 for peer packets; 0 takes a free one.
    uint16_t peerPort = 0;
    // Where the hashes of live tickets are shared with other processes; empty: nowhere.
    std::string ticketFolder;
    // The in-process server's player records ("serverDB" in the per-user folder), which tell
    // whose a damaged or lost "platform.userId" was (files::loadIdentity); empty: none.
    std::string recordsFolder;
};

// The service could not start; main reports it and ends.
class StartException : public eng::Exception {
public:
    StartException(const char* sourceFile, int line, const std::string& message)
        : eng::Exception(sourceFile, line, message) {}
    std::string typeName() const override;
};

// Receives the asynchronous answers and events, only from runCallbacks. A listener removed
// while callbacks run gets none after its removal.
class Listener {
public:
    virtual ~Listener() {}
    // gameId holds the application id in its low 32 bits.
    virtual void onUserStatsReceived(uint64_t gameId, int result) {}
    virtual void onUserAchievementStored(uint64_t gameId, const std::string& name) {}
    virtual void onJoinRequested(UserId friendId, const std::string& connect) {}
    virtual void onFriendRichPresenceUpdate(UserId friendId, uint32_t appId) {}
    virtual void onPersonaStateChange(UserId id, uint32_t changeFlags) {}
    virtual void onAuthTicketResponse(uint32_t ticket, int result) {}
    virtual void onPeerSessionRequest(UserId remoteId) {}
    virtual void onPeerSessionConnectFail(UserId remoteId, PeerError error) {}
};

// severity 0: information; anything else: a warning.
typedef std::function<void(int severity, const std::string& text)> WarningHook;

struct OverlayRequest {
    std::string dialog;
    UserId user;
};

class Service {
public:
    Service();
    ~Service(); // shuts down
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Lifecycle. start throws StartException (the folder or its properties file cannot be made,
    // read or written, a stored user id is malformed, no random bytes, no UDP port, started
    // already) and leaves the service stopped. shutdown revokes every ticket, closes the port and
    // drops undelivered callbacks; the service may start again. Calls made while stopped answer
    // false, 0 or empty.
    void start(const Settings& settings);
    void shutdown();
    bool isStarted() const;
    void setWarningHook(const WarningHook& hook);
    void addListener(Listener* listener);
    void removeListener(Listener* listener);
    // Delivers what was queued before this call; what the callbacks queue waits for the next.
    void runCallbacks();

    // Identity.
    bool isLoggedOn();
    UserId getUserId();
    std::string getPersonaName();
    uint32_t getAppId();

    // Login tickets: TICKET_SIZE random bytes written to buffer (capacity at least that), the
    // answer on the next pump. Returns the ticket's handle, 0 when none was made.
    uint32_t getAuthSessionTicket(uint8_t* buffer, uint32_t capacity, uint32_t* length);
    void cancelAuthTicket(uint32_t ticket);
    // True while the bytes are a ticket of this service for this user, not cancelled, or, with a
    // ticket folder, one that another service issued to that user and lists there. Any thread.
    bool verifyTicket(UserId user, const uint8_t* bytes, size_t size);

    // Statistics and achievements. Achievements can be set once the statistics have arrived;
    // storeStats writes them and answers each newly stored one on the next pump.
    bool requestCurrentStats();
    bool setAchievement(const std::string& name);
    bool storeStats();

    // Friends (flags: FriendFlags) and rich presence.
    int getFriendCount(int flags);
    UserId getFriendByIndex(int index, int flags); // 0 out of range
    Relationship getFriendRelationship(UserId id);
    PersonaState getFriendPersonaState(UserId id);
    std::string getFriendPersonaName(UserId id);
    bool hasFriend(UserId id, int flags);
    // An image handle for getImageSize and getImageRGBA; 0 when the user has no avatar.
    int getMediumFriendAvatar(UserId id);
    // Keys of 1 to 64 bytes, values of at most 256, at most 20 keys; no control characters. An
    // empty value removes the key.
    bool setRichPresence(const std::string& key, const std::string& value);
    // The local player's own presence for the own id.
    std::string getFriendRichPresence(UserId id, const std::string& key);
    void setInGameVoiceSpeaking(UserId id, bool speaking);
    void activateOverlayToUser(const std::string& dialog, UserId id);
    // A page of the overlay that names no user ("Friends"); recorded with user 0.
    void activateOverlay(const std::string& dialog);

    // Images: RGBA, top row first.
    bool getImageSize(int image, uint32_t* width, uint32_t* height);
    bool getImageRGBA(int image, uint8_t* buffer, size_t capacity);

    // Peer packets, channel by channel. Sending to a peer accepts its session.
    bool sendPacket(UserId remote, const void* data, uint32_t size, SendType type, int channel);
    bool isPacketAvailable(uint32_t* size, int channel);
    // Copies at most capacity bytes (size says how many).
    bool readPacket(void* buffer, uint32_t capacity, uint32_t* size, UserId* remote, int channel);
    // Answers a session request: the packets held for it become readable.
    bool acceptSession(UserId remote);
    bool closeSession(UserId remote);

    // Voice.
    void startVoiceRecording();
    void stopVoiceRecording();
    VoiceResult getAvailableVoice(uint32_t* compressedSize);
    VoiceResult getVoice(void* buffer, uint32_t capacity, uint32_t* written);
    VoiceResult decompressVoice(const void* compressed, uint32_t size, void* buffer, uint32_t capacity,
                                uint32_t* written, uint32_t sampleRate);

    // Wiring and tests.
    // The bound UDP port; 0 when stopped.
    uint16_t getPeerPort() const;
    // Where a peer's packets go (127.0.0.1); 0 forgets it.
    void setPeerPort(UserId remote, uint16_t port);
    // What the microphone heard: kept only while recording.
    void feedVoice(const void* pcm, size_t size);
    // A friend asks to join the player; delivered on the next pump.
    void simulateJoinRequest(UserId friendId, const std::string& connect);
    // Reads the friends, presence and avatar files again; changes are announced on the next pump.
    void reloadFiles();
    void failOn(Step step, bool fail = true);
    // The recorded calls, oldest first, as "name(arguments)"; the most recent 10000 are kept.
    std::vector<std::string> calls() const;
    void clearCalls();
    std::vector<OverlayRequest> overlayRequests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Platform

#endif
