// The state of the local platform service, shared by its implementation files.
#ifndef PLATFORM_PLATFORMSERVICEIMPL_H
#define PLATFORM_PLATFORMSERVICEIMPL_H

#include "platform/PlatformFiles.h"
#include "platform/PlatformService.h"

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Platform {

struct Service::Impl {
    static constexpr size_t MAX_JOURNAL = 10000;
    // Packets waiting on one channel, and from one peer whose session is not accepted yet.
    static constexpr size_t MAX_CHANNEL_PACKETS = 256;
    static constexpr size_t MAX_HELD_PACKETS = 16;
    // Peers asking for a session at once; more are not heard until some are answered.
    static constexpr size_t MAX_PENDING_SESSIONS = 64;
    // About 45 s of voice.
    static constexpr size_t MAX_CAPTURE_BYTES = 1 << 20;

    // What other threads reach, under `lock`: the journal, the overlay requests, the tickets,
    // the failure switches, and the identity that verifyTicket compares.
    mutable std::mutex lock;
    std::deque<std::string> journal;
    std::vector<OverlayRequest> overlays;
    std::set<Step> failures;
    struct Ticket {
        uint32_t handle;
        bool valid;
        std::array<uint8_t, TICKET_SIZE> bytes;
        std::array<uint8_t, TICKET_SIZE> hash; // SHA-256 of bytes
    };
    std::vector<Ticket> tickets;
    bool started = false;
    UserId userId = 0;
    // The shared ticket folder, empty when there is none.
    std::string ticketFolder;

    // The rest belongs to the main thread.
    Settings settings;
    std::string platformFolder;
    std::string personaName;
    WarningHook hook;
    std::vector<Listener*> listeners;
    std::vector<std::function<void()>> events;
    std::set<std::string> warnedOnce;
    uint32_t nextTicket = 1;

    bool statsLoaded = false;
    std::set<std::string> achieved;
    std::set<std::string> stored;

    std::vector<files::FriendRecord> friends;
    files::PresenceTable friendPresence;
    std::map<std::string, std::string> ownPresence;
    std::map<UserId, int> avatars;
    std::map<int, files::RgbaImage> images;
    int nextImage = 1;

    struct Packet {
        UserId from;
        int channel;
        std::vector<uint8_t> data;
    };
    struct Session {
        bool accepted = false;
        bool requested = false;     // a session request was announced
        bool failReported = false;  // a connect failure was announced since the last good send
        uint16_t port = 0;          // where its packets came from
        std::deque<Packet> held;    // received before the session was accepted
    };
    int socket = -1;
    uint16_t port = 0;
    std::map<UserId, uint16_t> routes;
    std::map<UserId, Session> sessions;
    std::map<int, std::deque<Packet>> channels;

    bool recording = false;
    std::deque<uint8_t> capture;

    void record(const std::string& call);
    bool failing(Step step) const;
    void warn(int severity, const std::string& text);
    // Warns about a kind of problem once per start: packets arrive every frame.
    void warnOnce(const std::string& kind, const std::string& text);
    void post(const std::function<void()>& event);
    // Calls every listener that is still registered when its turn comes; a listener's
    // exception is reported and does not stop the others.
    void notify(const std::function<void(Listener&)>& call);

    // Tickets shared through the ticket folder (under `lock`).
    std::string ticketFile(UserId user) const;
    // Rewrites this user's file from the live tickets; a failure is a warning, the tickets stay.
    void publishTickets();
    bool listedInTicketFolder(UserId user, const uint8_t* bytes) const;

    const files::FriendRecord* findFriend(UserId id) const;
    // Reads friends, presence and avatars; with announce, posts what changed.
    void loadFiles(bool announce);

    // Peers (PlatformPeers.cpp).
    void openSocket();
    void closeSocket();
    // Takes every waiting datagram off the socket into the sessions and channels.
    void poll();
    void receive(const files::Datagram& datagram, uint16_t sourcePort);
    void acceptHeld(UserId remote, Session& session);
    void queuePacket(Packet&& packet);
};

} // namespace Platform

#endif
