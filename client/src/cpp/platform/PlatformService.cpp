/*
 * Runs a platform service from local files: identity, friends, presence, avatars and achievements
 * come from a user folder, and login tickets are checked in memory or through hashes in a shared
 * folder. start() loads all this and opens the peer socket; shutdown() revokes the tickets and
 * drops the run's state. Answers to callers are posted as events and reach the listeners only in
 * runCallbacks(). One non-recursive mutex covers the journal, test failures, tickets, overlay
 * requests and started flag. Events, friends, presence and images are used without it, so calls
 * that touch them belong on one thread.
 */
#include "platform/PlatformService.h"

#include "platform/PlatformServiceImpl.h"

#include <eng/File>
#include <eng/Format>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Platform {

namespace {

// Names inside the platform folder, "<user folder>/platform". loadFiles reads friends, presence
// and avatars at start and on each reload; the achievements are read once by start() and written
// by storeStats().
const char* const FRIENDS_FILE = "friends.txt";
const char* const PRESENCE_FILE = "presence.txt";
const char* const ACHIEVEMENTS_FILE = "achievements.txt";
const char* const AVATAR_FOLDER = "avatars";

// Each relationship answers to one bit of the mask, so a mask of several bits selects their union
// and a mask of 0 selects nobody. Relationship::None falls to the default and is not matched by
// any mask.
bool matchesFlags(Relationship relationship, int flags) {
    switch (relationship) {
    case Relationship::Blocked: return (flags & FRIEND_BLOCKED) != 0;
    case Relationship::RequestRecipient: return (flags & FRIEND_REQUESTED) != 0;
    case Relationship::Friend: return (flags & FRIEND_IMMEDIATE) != 0;
    case Relationship::RequestInitiator: return (flags & FRIEND_REQUESTING) != 0;
    case Relationship::Ignored: return (flags & FRIEND_IGNORED) != 0;
    case Relationship::IgnoredFriend: return (flags & FRIEND_IGNORED_FRIEND) != 0;
    default: return false;
    }
}

// What a persona change announces between two readings of one friend (either may be absent).
uint32_t personaChange(const files::FriendRecord* before, const files::FriendRecord* after) {
    // An absent record reads as None and Offline. A friend who appears online therefore gives
    // CHANGE_RELATIONSHIP, CHANGE_STATUS and CHANGE_CAME_ONLINE, and one who vanishes while online
    // gives the first two with CHANGE_WENT_OFFLINE.
    const Relationship oldRelationship = before ? before->relationship : Relationship::None;
    const Relationship newRelationship = after ? after->relationship : Relationship::None;
    const PersonaState oldState = before ? before->state : PersonaState::Offline;
    const PersonaState newState = after ? after->state : PersonaState::Offline;
    uint32_t flags = 0;
    if (oldRelationship != newRelationship) flags |= CHANGE_RELATIONSHIP;
    // Needs both records: a new friend's name is no change of name.
    if (before && after && before->name != after->name) flags |= CHANGE_NAME;
    // A move between two states other than Offline sets CHANGE_STATUS alone.
    if (oldState != newState) {
        flags |= CHANGE_STATUS;
        if (oldState == PersonaState::Offline) flags |= CHANGE_CAME_ONLINE;
        if (newState == PersonaState::Offline) flags |= CHANGE_WENT_OFFLINE;
    }
    return flags;
}

// Follows the user id in the name of a ticket file; see ticketFile().
const char* const TICKETS_SUFFIX = ".tickets";

// The hash has the size of a ticket, 32 bytes, and the length check holds TICKET_SIZE to that. On
// false the content of `hash` must not be used.
bool sha256(const uint8_t* bytes, size_t size, std::array<uint8_t, TICKET_SIZE>& hash) {
    unsigned int length = 0;
    return EVP_Digest(bytes, size, hash.data(), &length, EVP_sha256(), nullptr) == 1 && length == hash.size();
}

// The ticket folder is made owner-only when missing; one that exists must be a folder of this
// user that nobody else can read or write, or other users could read or plant hashes.
void prepareTicketFolder(const std::string& folder) {
    // Makes only the last folder of the path, so its parent must exist. An existing one is no
    // error here but has to pass the checks below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw StartException(__FILE__, __LINE__,
                             eng::formatString("cannot create the ticket folder %s: %s", folder, std::strerror(errno)));
    // lstat does not follow a symbolic link, so a link in place of the folder is refused even when
    // it leads to a suitable one. The mask 077 covers the rights of group and others: mode 0750
    // leaves 050 and is refused, 0700 leaves 0.
    struct stat info;
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0)
        throw StartException(__FILE__, __LINE__,
                             eng::formatString("the ticket folder %s is not a folder of this user closed to others",
                                               folder));
}

} // namespace

std::string StartException::typeName() const {
    return "Platform::StartException";
}

// ---- Impl ----------------------------------------------------------------------------------

void Service::Impl::record(const std::string& call) {
    // Takes the lock itself, so a method must record its call before it locks; the other order
    // would deadlock. Beyond MAX_JOURNAL entries the oldest goes.
    std::lock_guard<std::mutex> guard(lock);
    journal.push_back(call);
    if (journal.size() > MAX_JOURNAL) journal.pop_front();
}

// Locks as well, so callers ask before they take the lock themselves.
bool Service::Impl::failing(Step step) const {
    std::lock_guard<std::mutex> guard(lock);
    return failures.count(step) != 0;
}

void Service::Impl::warn(int severity, const std::string& text) {
    // Without a hook the text is dropped. publishTickets() warns while the lock is held, so a hook
    // must not call back into the service.
    if (hook) hook(severity, text);
}

void Service::Impl::warnOnce(const std::string& kind, const std::string& text) {
    // insert tells whether the kind is new. start() empties the set, so each kind is said once in
    // a run; a kind may carry a user id to be counted for each peer.
    if (warnedOnce.insert(kind).second) warn(1, text);
}

void Service::Impl::post(const std::function<void()>& event) {
    // Only queued: no listener is called from inside the method that caused the event, and the
    // caller has its return value before the answer comes.
    events.push_back(event);
}

void Service::Impl::notify(const std::function<void(Listener&)>& call) {
    // A callback may add or remove listeners, which would upset a loop over the list itself. The
    // copy keeps the loop whole, and the search skips a listener removed meanwhile, whose object
    // may no longer exist. One added meanwhile waits for the next event.
    const std::vector<Listener*> snapshot = listeners;
    for (Listener* listener : snapshot) {
        if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) continue;
        try {
            call(*listener);
        } catch (const std::exception& e) {
            // One listener's exception is logged and the others are still called.
            warn(1, eng::formatString("a platform callback failed: %s", e.what()));
        }
    }
}

// The pointer leads into `friends` and holds only until loadFiles() swaps the list or shutdown()
// clears it. Null for an id that is not listed.
const files::FriendRecord* Service::Impl::findFriend(UserId id) const {
    for (const files::FriendRecord& record : friends)
        if (record.id == id) return &record;
    return nullptr;
}

// Reads everything into new tables, compares them with the current ones when `announce` is set,
// and swaps them in at the end. start() passes false, since against empty tables each friend would
// count as a change.
void Service::Impl::loadFiles(bool announce) {
    // A file that does not exist leaves the text empty, which reads as an empty table without a
    // warning.
    auto readText = [this](const char* name) {
        const std::string path = platformFolder + "/" + name;
        std::string text;
        try {
            files::readFile(path, text);
        } catch (const eng::Exception& e) {
            warn(1, e.message());
        }
        return text;
    };
    auto report = [this](const char* name, const files::Problems& problems) {
        for (const std::string& problem : problems) warn(1, eng::formatString("%s %s, skipped", name, problem));
    };

    files::Problems problems;
    std::vector<files::FriendRecord> newFriends = files::parseFriends(readText(FRIENDS_FILE), problems);
    report(FRIENDS_FILE, problems);
    problems.clear();
    files::PresenceTable newPresence = files::parsePresence(readText(PRESENCE_FILE), problems);
    report(PRESENCE_FILE, problems);

    // Avatars of the player and the friends; handles are never reused, so an old one answers
    // nothing once its image has gone.
    std::vector<UserId> avatarUsers(1, userId);
    // Comes after the player's own id, so the player has an avatar without being in the friends
    // file.
    for (const files::FriendRecord& record : newFriends) avatarUsers.push_back(record.id);
    std::map<UserId, int> newAvatars;
    std::map<int, files::RgbaImage> newImages;
    problems.clear();
    for (UserId id : avatarUsers) {
        files::RgbaImage image;
        if (!files::readAvatar(eng::formatString("%s/%s/%llu.png", platformFolder, AVATAR_FOLDER, id), image, problems))
            continue;
        // The counter runs on over reloads: if one reading gave handles 1 and 2, the next gives 3
        // and 4. A user without a readable image uses no number and gets no entry.
        newAvatars[id] = nextImage;
        newImages[nextImage++] = std::move(image);
    }
    for (const std::string& problem : problems) warn(1, eng::formatString("avatar %s, skipped", problem));

    if (announce) {
        // The set joins the ids of both readings, so additions and removals are seen and an id in
        // both is handled once.
        std::set<UserId> ids;
        for (const files::FriendRecord& record : friends) ids.insert(record.id);
        for (const files::FriendRecord& record : newFriends) ids.insert(record.id);
        for (UserId id : ids) {
            const files::FriendRecord* after = nullptr;
            for (const files::FriendRecord& record : newFriends)
                if (record.id == id) after = &record;
            // findFriend still searches the old list here, which is why the swap has to wait until
            // the end.
            const uint32_t flags = personaChange(findFriend(id), after);
            if (flags)
                post([this, id, flags] { notify([&](Listener& l) { l.onPersonaStateChange(id, flags); }); });
        }
        ids.clear();
        for (const auto& entry : friendPresence) ids.insert(entry.first);
        for (const auto& entry : newPresence) ids.insert(entry.first);
        const uint32_t appId = settings.appId;
        for (UserId id : ids) {
            auto before = friendPresence.find(id);
            auto after = newPresence.find(id);
            // Equal only when both readings have the user with the same keys and values. A user
            // who gained or lost the whole entry counts as changed, whether or not the friends
            // file lists the id.
            const bool same = before != friendPresence.end() && after != newPresence.end() &&
                              before->second == after->second;
            if (!same)
                post([this, id, appId] { notify([&](Listener& l) { l.onFriendRichPresenceUpdate(id, appId); }); });
        }
    }
    // Events posted above run later, in runCallbacks(), so a listener that asks for details then
    // gets the new values. The old tables go with the local variables.
    friends.swap(newFriends);
    friendPresence.swap(newPresence);
    avatars.swap(newAvatars);
    images.swap(newImages);
}

// For user 42 this is "<ticket folder>/42.tickets". Services that share the folder build the same
// name, which is how one finds the hashes another has published.
std::string Service::Impl::ticketFile(UserId user) const {
    return eng::formatString("%s/%llu%s", ticketFolder, user, TICKETS_SUFFIX);
}

// Rewrites the player's ticket file from the valid tickets in memory, so it serves for issuing and
// revoking alike. The caller holds the lock. Only hashes are written: the file lets a ticket be
// checked but does not reveal one.
void Service::Impl::publishTickets() {
    if (ticketFolder.empty()) return;
    std::vector<files::TicketHash> hashes;
    for (const Ticket& ticket : tickets)
        if (ticket.valid) hashes.push_back(ticket.hash);
    const std::string text = files::formatTicketHashes(hashes);
    const std::string path = ticketFile(userId);
    // No valid ticket means no file. ENOENT is the ordinary case of a file that was not there.
    if (text.empty()) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            warn(1, eng::formatString("cannot remove %s: %s", path, std::strerror(errno)));
        return;
    }
    try {
        files::writeFileAtomically(path, text);
    } catch (const eng::Exception& e) {
        // Only a warning: tickets in memory still verify in this process.
        warn(1, e.message());
    }
}

// Checks a ticket against the hashes published for `user`. It hashes exactly TICKET_SIZE bytes, so
// the caller must have checked the length, and the caller holds the lock. A missing folder, an
// absent file or a failed read all count as not listed.
bool Service::Impl::listedInTicketFolder(UserId user, const uint8_t* bytes) const {
    if (ticketFolder.empty()) return false;
    files::TicketHash hash;
    if (!sha256(bytes, TICKET_SIZE, hash)) return false;
    std::string text;
    try {
        if (!files::readFile(ticketFile(user), text)) return false;
    } catch (const eng::Exception&) {
        return false;
    }
    // Whole lines of one hash each, or the file is not one this service wrote.
    return files::ticketHashListed(text, hash);
}

// ---- Lifecycle -----------------------------------------------------------------------------

Service::Service() : m_impl(new Impl) {}

// Wipes and revokes the tickets of a service that is still running; does nothing after an explicit
// shutdown().
Service::~Service() {
    shutdown();
}

void Service::start(const Settings& settings) {
    // The steps that throw StartException all come before `started` is set, so a refused start
    // leaves the service stopped and it can be tried again.
    Impl& d = *m_impl;
    d.record(eng::formatString("start(%s)", settings.folder));
    if (isStarted()) throw StartException(__FILE__, __LINE__, "the platform service runs already");
    if (d.failing(Step::Start)) throw StartException(__FILE__, __LINE__, "the platform service was told to fail");
    if (settings.folder.empty()) throw StartException(__FILE__, __LINE__, "the platform service needs a user folder");

    const std::string folder = eng::simplifyPath(settings.folder);
    try {
        eng::createDirectories(folder);
    } catch (const eng::Exception& e) {
        throw StartException(__FILE__, __LINE__, e.message());
    }
    // Needs the folder made above, since the properties file is written there on a first start.
    const files::Identity identity =
        files::loadIdentity(folder + "/" + files::PROPERTIES_FILE, settings.recordsFolder);
    if (!identity.recovery.empty()) d.warn(1, identity.recovery);
    const std::string ticketFolder =
        settings.ticketFolder.empty() ? std::string() : eng::simplifyPath(settings.ticketFolder);
    // Without a ticket folder, tickets are known to this process only.
    if (!ticketFolder.empty()) prepareTicketFolder(ticketFolder);

    // Set before openSocket(), which takes the peer port from these settings.
    d.settings = settings;
    d.settings.folder = folder;
    d.platformFolder = folder + "/platform";
    d.personaName = identity.personaName;
    d.warnedOnce.clear();
    d.openSocket(); // throws StartException; nothing else is held yet

    {
        // publishTickets() builds the file name from userId and ticketFolder, so both are set
        // first. No ticket exists yet, so the call removes the file of an earlier run.
        std::lock_guard<std::mutex> guard(d.lock);
        d.userId = identity.userId;
        d.ticketFolder = ticketFolder;
        d.started = true;
        // What an earlier run left behind was revoked with that run.
        d.publishTickets();
    }
    files::Problems problems;
    std::string text;
    try {
        files::readFile(d.platformFolder + "/" + ACHIEVEMENTS_FILE, text);
    } catch (const eng::Exception& e) {
        d.warn(1, e.message());
    }
    d.achieved = files::parseAchievements(text, problems);
    // Starts equal to what the file holds, so that storeStats() writes and announces only what is
    // earned after this.
    d.stored = d.achieved;
    for (const std::string& problem : problems)
        d.warn(1, eng::formatString("%s %s, skipped", ACHIEVEMENTS_FILE, problem));
    // Uses platformFolder, and userId for the player's own avatar, so it comes after both are set.
    d.loadFiles(false);
    d.warn(0, eng::formatString("local platform service started for user %llu, peers at 127.0.0.1:%d", d.userId,
                                static_cast<int>(d.port)));
}

void Service::shutdown() {
    Impl& d = *m_impl;
    d.record("shutdown()");
    // Ends a second call, and the destructor's call after an explicit one.
    if (!isStarted()) return;
    {
        std::lock_guard<std::mutex> guard(d.lock);
        // Wiped before clear(), which frees the memory but does not erase it.
        for (Impl::Ticket& ticket : d.tickets) OPENSSL_cleanse(ticket.bytes.data(), ticket.bytes.size());
        d.tickets.clear();
        // With the list empty this deletes the ticket file, which revokes the tickets for other
        // processes too. It still needs ticketFolder and userId, so they are reset only
        // afterwards.
        d.publishTickets();
        d.ticketFolder.clear();
        d.started = false;
        d.userId = 0;
    }
    d.closeSocket();
    // Undelivered events are dropped. A callback may call shutdown(): the event being run belongs
    // to the list that runCallbacks() took out, so it is not destroyed here. Listeners, the hook,
    // the journal, test failures and overlay requests stay.
    d.events.clear();
    d.routes.clear();
    d.sessions.clear();
    d.channels.clear();
    d.recording = false;
    d.capture.clear();
    d.statsLoaded = false;
    d.achieved.clear();
    d.stored.clear();
    d.friends.clear();
    d.friendPresence.clear();
    d.ownPresence.clear();
    d.avatars.clear();
    d.images.clear();
    d.personaName.clear();
}

bool Service::isStarted() const {
    // Locks, so code that holds the lock reads `started` directly, as verifyTicket() does.
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->started;
}

void Service::setWarningHook(const WarningHook& hook) {
    m_impl->record("setWarningHook()");
    // Set it before start() to hear of problems found while starting.
    m_impl->hook = hook;
}

void Service::addListener(Listener* listener) {
    m_impl->record("addListener()");
    // Null and a listener already in the list are ignored, so nobody is called twice for one
    // event. The service keeps the bare pointer: remove the listener before it is destroyed.
    if (listener && std::find(m_impl->listeners.begin(), m_impl->listeners.end(), listener) == m_impl->listeners.end())
        m_impl->listeners.push_back(listener);
}

void Service::removeListener(Listener* listener) {
    m_impl->record("removeListener()");
    // May be called from a callback; notify() then skips the removed listener for the rest of that
    // event.
    m_impl->listeners.erase(std::remove(m_impl->listeners.begin(), m_impl->listeners.end(), listener),
                            m_impl->listeners.end());
}

void Service::runCallbacks() {
    Impl& d = *m_impl;
    d.record("runCallbacks()");
    if (!isStarted()) return;
    // First, so that a session request from a packet just received is delivered in this same pump.
    d.poll();
    // What these events post waits for the next pump.
    std::vector<std::function<void()>> due;
    // Taking the whole list out lets callbacks post into an empty one. Otherwise the loop would
    // run over a growing vector, and a callback that posts each time would keep it from ending.
    due.swap(d.events);
    for (const std::function<void()>& event : due) {
        if (!isStarted()) break; // a callback shut the service down
        event();
    }
}

// ---- Identity and tickets ------------------------------------------------------------------

bool Service::isLoggedOn() {
    m_impl->record("isLoggedOn()");
    // Started means logged on, unless a test has set Step::LoggedOn to fail.
    return isStarted() && !m_impl->failing(Step::LoggedOn);
}

UserId Service::getUserId() {
    m_impl->record("getUserId()");
    // 0 while the service is stopped, as shutdown() resets it.
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->userId;
}

std::string Service::getPersonaName() {
    m_impl->record("getPersonaName()");
    return m_impl->personaName;
}

uint32_t Service::getAppId() {
    m_impl->record("getAppId()");
    // The settings outlive shutdown(), so the state has to be checked here.
    return isStarted() ? m_impl->settings.appId : 0;
}

// Issues a random ticket, copies it to the buffer and returns its handle, or 0 when none was made.
// The listeners hear the result for that handle in a later pump.
uint32_t Service::getAuthSessionTicket(uint8_t* buffer, uint32_t capacity, uint32_t* length) {
    Impl& d = *m_impl;
    d.record(eng::formatString("getAuthSessionTicket(%u)", capacity));
    if (length) *length = 0;
    // All or nothing: a buffer that is too small gets no part of a ticket.
    if (!isStarted() || !buffer || capacity < TICKET_SIZE) return 0;

    Impl::Ticket ticket;
    if (RAND_bytes(ticket.bytes.data(), static_cast<int>(ticket.bytes.size())) != 1) {
        d.warn(1, "no login ticket: the random generator failed");
        return 0;
    }
    // The hash is what publishTickets() writes, so a ticket without one could not be checked by
    // another process and is not issued.
    if (!sha256(ticket.bytes.data(), ticket.bytes.size(), ticket.hash)) {
        OPENSSL_cleanse(ticket.bytes.data(), ticket.bytes.size());
        d.warn(1, "no login ticket: it could not be hashed");
        return 0;
    }
    ticket.handle = d.nextTicket++;
    // After the counter wraps it goes on at 1, since 0 is the answer for failure.
    if (d.nextTicket == 0) d.nextTicket = 1;
    // With Step::Ticket set to fail, the caller still gets bytes and a handle, but the ticket does
    // not verify, is not published and is answered with RESULT_FAIL.
    ticket.valid = !d.failing(Step::Ticket);
    std::memcpy(buffer, ticket.bytes.data(), ticket.bytes.size());
    if (length) *length = TICKET_SIZE;
    {
        // Stored and published in one step under the lock and before the return, so the ticket can
        // be checked as soon as the caller hands it on.
        std::lock_guard<std::mutex> guard(d.lock);
        d.tickets.push_back(ticket);
        d.publishTickets();
    }
    // The copies in d.tickets and in the caller's buffer remain; this local one must not linger on
    // the stack.
    OPENSSL_cleanse(ticket.bytes.data(), ticket.bytes.size());

    const uint32_t handle = ticket.handle;
    const int result = ticket.valid ? RESULT_OK : RESULT_FAIL;
    d.post([&d, handle, result] { d.notify([&](Listener& l) { l.onAuthTicketResponse(handle, result); }); });
    return handle;
}

void Service::cancelAuthTicket(uint32_t ticket) {
    Impl& d = *m_impl;
    d.record(eng::formatString("cancelAuthTicket(%u)", ticket));
    std::lock_guard<std::mutex> guard(d.lock);
    // An unknown handle removes nothing. The loop goes through the whole list, so each ticket with
    // the handle goes, and its bytes are wiped before the entry is erased.
    for (auto it = d.tickets.begin(); it != d.tickets.end();) {
        if (it->handle == ticket) {
            OPENSSL_cleanse(it->bytes.data(), it->bytes.size());
            it = d.tickets.erase(it);
        } else {
            ++it;
        }
    }
    // Rewrites the file without the revoked hash, so other processes stop accepting the ticket as
    // well.
    if (d.started) d.publishTickets();
}

bool Service::verifyTicket(UserId user, const uint8_t* bytes, size_t size) {
    Impl& d = *m_impl;
    // The bytes are a secret: only the user is recorded.
    d.record(eng::formatString("verifyTicket(%llu)", user));
    std::lock_guard<std::mutex> guard(d.lock);
    // Reads `started` itself because isStarted() would lock again. The exact size matters: both
    // comparisons below read TICKET_SIZE bytes.
    if (!d.started || !bytes || size != TICKET_SIZE) return false;
    bool verified = false;
    // Every ticket is compared in constant time, whatever matched before.
    if (user == d.userId) {
        // Only the running player's tickets are in memory. Those of another user can be found in
        // the ticket folder alone.
        for (const Impl::Ticket& ticket : d.tickets)
            if (ticket.valid && CRYPTO_memcmp(ticket.bytes.data(), bytes, TICKET_SIZE) == 0) verified = true;
    }
    // The folder is asked only when memory had no match, for instance for a ticket issued by
    // another process.
    return verified || d.listedInTicketFolder(user, bytes);
}

// ---- Statistics and achievements -----------------------------------------------------------

bool Service::requestCurrentStats() {
    Impl& d = *m_impl;
    d.record("requestCurrentStats()");
    if (!isStarted() || d.failing(Step::RequestStats)) return false;
    // Two ways to fail: Step::RequestStats refuses the call itself, Step::StatsAnswer lets it
    // succeed and answers RESULT_FAIL later.
    const int result = d.failing(Step::StatsAnswer) ? RESULT_FAIL : RESULT_OK;
    const uint64_t gameId = d.settings.appId;
    d.post([&d, gameId, result] {
        // Set when the event runs, so setAchievement() and storeStats() refuse until the pump
        // after this request. Once loaded, a later failed answer does not undo it.
        d.statsLoaded = d.statsLoaded || result == RESULT_OK;
        d.notify([&](Listener& l) { l.onUserStatsReceived(gameId, result); });
    });
    return true;
}

bool Service::setAchievement(const std::string& name) {
    Impl& d = *m_impl;
    d.record(eng::formatString("setAchievement(%s)", name));
    if (!isStarted() || !d.statsLoaded || d.failing(Step::Achievement) || !files::isValidAchievementName(name))
        return false;
    // Kept in memory until storeStats(). A name already in the set changes nothing and still gives
    // true.
    d.achieved.insert(name);
    return true;
}

bool Service::storeStats() {
    Impl& d = *m_impl;
    d.record("storeStats()");
    if (!isStarted() || !d.statsLoaded || d.failing(Step::StoreStats)) return false;
    // Without news the file is left alone and the call still succeeds.
    if (d.achieved != d.stored) {
        try {
            // start() makes the user folder but not the platform folder inside it.
            eng::createDirectories(d.platformFolder);
            files::writeFileAtomically(d.platformFolder + "/" + ACHIEVEMENTS_FILE, files::formatAchievements(d.achieved));
        } catch (const eng::Exception& e) {
            // `stored` is unchanged, so the next call tries the same names again.
            d.warn(1, e.message());
            return false;
        }
    }
    const uint64_t gameId = d.settings.appId;
    // One event for each new name: with A stored and A and B achieved, only B is announced.
    // `stored` is updated after the loop because the loop compares against it.
    for (const std::string& name : d.achieved) {
        if (d.stored.count(name)) continue;
        d.post([&d, gameId, name] { d.notify([&](Listener& l) { l.onUserAchievementStored(gameId, name); }); });
    }
    d.stored = d.achieved;
    return true;
}

// ---- Friends, presence, overlay, images ----------------------------------------------------

int Service::getFriendCount(int flags) {
    m_impl->record(eng::formatString("getFriendCount(%d)", flags));
    // Uses the filter of getFriendByIndex(), so with the same flags the valid indexes run from 0
    // to this count less one, until the files are reloaded.
    int count = 0;
    for (const files::FriendRecord& record : m_impl->friends)
        if (matchesFlags(record.relationship, flags)) ++count;
    return count;
}

UserId Service::getFriendByIndex(int index, int flags) {
    m_impl->record(eng::formatString("getFriendByIndex(%d, %d)", index, flags));
    for (const files::FriendRecord& record : m_impl->friends) {
        if (!matchesFlags(record.relationship, flags)) continue;
        // Counts down over the matching friends only. With Friend, Blocked, Friend and
        // FRIEND_IMMEDIATE, index 1 gives the third record. An index past the end or below 0 ends
        // in 0, which is no user id.
        if (index-- == 0) return record.id;
    }
    return 0;
}

Relationship Service::getFriendRelationship(UserId id) {
    m_impl->record(eng::formatString("getFriendRelationship(%llu)", id));
    const files::FriendRecord* record = m_impl->findFriend(id);
    return record ? record->relationship : Relationship::None;
}

PersonaState Service::getFriendPersonaState(UserId id) {
    m_impl->record(eng::formatString("getFriendPersonaState(%llu)", id));
    // The player is answered for without the friends file, and counts as online while the service
    // runs.
    if (isStarted() && id == m_impl->userId) return PersonaState::Online;
    const files::FriendRecord* record = m_impl->findFriend(id);
    return record ? record->state : PersonaState::Offline;
}

std::string Service::getFriendPersonaName(UserId id) {
    m_impl->record(eng::formatString("getFriendPersonaName(%llu)", id));
    // The player's own name comes from the properties file. A user who is not listed gives an
    // empty name.
    if (isStarted() && id == m_impl->userId) return m_impl->personaName;
    const files::FriendRecord* record = m_impl->findFriend(id);
    return record ? record->name : std::string();
}

bool Service::hasFriend(UserId id, int flags) {
    m_impl->record(eng::formatString("hasFriend(%llu, %d)", id, flags));
    const files::FriendRecord* record = m_impl->findFriend(id);
    // False for an unknown id whatever the flags.
    return record && matchesFlags(record->relationship, flags);
}

int Service::getMediumFriendAvatar(UserId id) {
    m_impl->record(eng::formatString("getMediumFriendAvatar(%llu)", id));
    // The handle is for getImageSize() and getImageRGBA(); 0 means no avatar. A reload gives new
    // handles, so ask again after one.
    auto it = m_impl->avatars.find(id);
    return it == m_impl->avatars.end() ? 0 : it->second;
}

bool Service::setRichPresence(const std::string& key, const std::string& value) {
    Impl& d = *m_impl;
    d.record(eng::formatString("setRichPresence(%s, %s)", key, value));
    if (!isStarted() || !files::isValidPresenceKey(key) || !files::isValidPresenceValue(value)) return false;
    // Setting an empty value removes the key, and removing an absent key succeeds too.
    if (value.empty()) {
        d.ownPresence.erase(key);
        return true;
    }
    // At the limit a known key can still change its value; only a new one is refused.
    if (d.ownPresence.size() >= files::MAX_PRESENCE_KEYS && !d.ownPresence.count(key)) return false;
    d.ownPresence[key] = value;
    return true;
}

std::string Service::getFriendRichPresence(UserId id, const std::string& key) {
    Impl& d = *m_impl;
    d.record(eng::formatString("getFriendRichPresence(%llu, %s)", id, key));
    const std::map<std::string, std::string>* keys = nullptr;
    // The player's own keys are those set by setRichPresence(); anyone else's come from the
    // presence file. An unknown user, an unknown key and a stopped service all read as empty.
    if (isStarted() && id == d.userId) {
        keys = &d.ownPresence;
    } else {
        auto it = d.friendPresence.find(id);
        if (it != d.friendPresence.end()) keys = &it->second;
    }
    if (!keys) return std::string();
    auto entry = keys->find(key);
    return entry == keys->end() ? std::string() : entry->second;
}

void Service::setInGameVoiceSpeaking(UserId id, bool speaking) {
    m_impl->record(eng::formatString("setInGameVoiceSpeaking(%llu, %d)", id, speaking ? 1 : 0));
}

void Service::activateOverlayToUser(const std::string& dialog, UserId id) {
    Impl& d = *m_impl;
    d.record(eng::formatString("activateOverlayToUser(%s, %llu)", dialog, id));
    if (!isStarted()) return;
    // Taken only after record() and isStarted(), which lock for themselves. The request is kept
    // for overlayRequests().
    std::lock_guard<std::mutex> guard(d.lock);
    d.overlays.push_back(OverlayRequest{dialog, id});
}

void Service::activateOverlay(const std::string& dialog) {
    Impl& d = *m_impl;
    d.record(eng::formatString("activateOverlay(%s)", dialog));
    if (!isStarted()) return;
    std::lock_guard<std::mutex> guard(d.lock);
    // User 0 marks a request that concerns no particular user.
    d.overlays.push_back(OverlayRequest{dialog, 0});
}

bool Service::getImageSize(int image, uint32_t* width, uint32_t* height) {
    m_impl->record(eng::formatString("getImageSize(%d)", image));
    auto it = m_impl->images.find(image);
    // On false the outputs are untouched. A handle from before a reload is no longer found.
    if (it == m_impl->images.end() || !width || !height) return false;
    *width = it->second.width;
    *height = it->second.height;
    return true;
}

bool Service::getImageRGBA(int image, uint8_t* buffer, size_t capacity) {
    m_impl->record(eng::formatString("getImageRGBA(%d, %d)", image, capacity));
    auto it = m_impl->images.find(image);
    // The buffer must hold width × height × 4 bytes, 16384 for an image of 64 × 64; a smaller one
    // gets nothing.
    if (it == m_impl->images.end() || !buffer || capacity < it->second.pixels.size()) return false;
    std::memcpy(buffer, it->second.pixels.data(), it->second.pixels.size());
    return true;
}

// ---- Tests ---------------------------------------------------------------------------------

void Service::simulateJoinRequest(UserId friendId, const std::string& connect) {
    Impl& d = *m_impl;
    d.record(eng::formatString("simulateJoinRequest(%llu, %s)", friendId, connect));
    if (!isStarted()) return;
    // Goes the way of real events, so the listeners hear it in the next runCallbacks().
    d.post([&d, friendId, connect] { d.notify([&](Listener& l) { l.onJoinRequested(friendId, connect); }); });
}

void Service::reloadFiles() {
    m_impl->record("reloadFiles()");
    // Changes against the previous reading are posted and reach the listeners with the next pump.
    if (isStarted()) m_impl->loadFiles(true);
}

void Service::failOn(Step step, bool fail) {
    // Holds until it is taken back, over shutdown() too, and can be set before start() to make
    // that fail. Not recorded in the journal.
    std::lock_guard<std::mutex> guard(m_impl->lock);
    if (fail)
        m_impl->failures.insert(step);
    else
        m_impl->failures.erase(step);
}

std::vector<std::string> Service::calls() const {
    // A copy, oldest call first. Reading the journal adds no entry to it.
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return std::vector<std::string>(m_impl->journal.begin(), m_impl->journal.end());
}

void Service::clearCalls() {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    m_impl->journal.clear();
}

std::vector<OverlayRequest> Service::overlayRequests() const {
    // A copy of the requests in the order they were made; shutdown() does not clear them.
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return m_impl->overlays;
}

} // namespace Platform
