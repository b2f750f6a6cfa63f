// Peer packets over UDP on 127.0.0.1, and voice.
#include "platform/PlatformService.h"

#include "platform/PlatformServiceImpl.h"

#include <eng/Format>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform {

namespace {

// Datagrams taken off the socket in one poll, so that a flood cannot hold the frame.
const int MAX_DATAGRAMS_PER_POLL = 256;

// Both the address to bind and the one to send to, with host and port in network byte order. Port
// 0 passes through as 0, which lets bind pick a free port.
sockaddr_in loopback(uint16_t port) {
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

} // namespace

// ---- Impl ----------------------------------------------------------------------------------

void Service::Impl::openSocket() {
    // Non-blocking, because poll() reads until the kernel says that nothing is left; a blocking
    // socket would stop the frame there. Close-on-exec keeps the descriptor out of child
    // processes.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw StartException(__FILE__, __LINE__,
                             eng::formatString("no UDP socket for peers: %s", std::strerror(errno)));
    sockaddr_in address = loopback(settings.peerPort);
    socklen_t length = sizeof address;
    // With peerPort 0 the kernel chooses the port in bind, and getsockname writes the chosen one
    // back into address, so `port` below is the real one in both cases.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Saved first, since close may overwrite errno before the message is made.
        const int error = errno;
        ::close(fd);
        throw StartException(__FILE__, __LINE__,
                             eng::formatString("cannot bind 127.0.0.1:%d for peers: %s",
                                               static_cast<int>(settings.peerPort), std::strerror(error)));
    }
    // Set only once bind and getsockname have succeeded, so a failed start leaves no descriptor
    // behind in the field.
    socket = fd;
    port = ntohs(address.sin_port);
}

// The -1 is what poll() tests before it reads, and it makes a second call do nothing more.
void Service::Impl::closeSocket() {
    if (socket >= 0) ::close(socket);
    socket = -1;
    port = 0;
}

// Moves waiting datagrams from the socket into sessions and channels. The pump and both packet
// readers call it, so a caller who only reads packets still gets new ones. An interrupted read
// uses up one of the turns too.
void Service::Impl::poll() {
    if (socket < 0) return;
    // One byte more than the largest valid datagram.
    uint8_t buffer[files::DATAGRAM_HEADER_SIZE + MAX_PACKET_SIZE + 1];
    for (int i = 0; i < MAX_DATAGRAMS_PER_POLL; ++i) {
        sockaddr_in source;
        socklen_t sourceLength = sizeof source;
        // MSG_TRUNC gives the datagram's real length, so that an oversized one is seen as such.
        const ssize_t size = ::recvfrom(socket, buffer, sizeof buffer, MSG_TRUNC,
                                        reinterpret_cast<sockaddr*>(&source), &sourceLength);
        // EAGAIN is the normal end: the socket is drained.
        if (size < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                warnOnce("receive", eng::formatString("peer packets cannot be received: %s", std::strerror(errno)));
            return;
        }
        // The size test has to come before decodeDatagram: with MSG_TRUNC the size may exceed what
        // was stored, and decoding by it would read past the buffer. A payload of MAX_PACKET_SIZE
        // passes, one byte more is dropped. An empty datagram gives size 0, not an error, and
        // fails as a short header. Sender 0 is refused because 0 is no user id.
        files::Datagram datagram;
        if (static_cast<size_t>(size) > sizeof buffer - 1 || source.sin_family != AF_INET ||
            source.sin_addr.s_addr != htonl(INADDR_LOOPBACK) ||
            !files::decodeDatagram(buffer, static_cast<size_t>(size), datagram) || datagram.from == 0) {
            warnOnce("malformed", "dropped a malformed peer packet");
            continue;
        }
        // A port may have belonged to another user's process before, so the packet names its
        // addressee and is dropped when that is someone else.
        if (datagram.to != userId) {
            warnOnce("addressee", eng::formatString("dropped a peer packet for user %llu", datagram.to));
            continue;
        }
        receive(datagram, ntohs(source.sin_port));
    }
}

// Sorts one decoded packet: to its channel when the session is accepted, otherwise into the
// session's held packets until acceptHeld releases them. The first packet of an unaccepted session
// also posts the request event.
void Service::Impl::receive(const files::Datagram& datagram, uint16_t sourcePort) {
    const UserId from = datagram.from;
    // A port given by setPeerPort outranks the one learnt from an earlier packet; 0 means that
    // neither is known, and then any source port is taken. With a route to port 5000, a packet
    // from 5001 is dropped.
    auto route = routes.find(from);
    auto existing = sessions.find(from);
    // A peer is known by the port it sends from: another local process cannot speak for it.
    const uint16_t knownPort = route != routes.end()                                 ? route->second
                               : existing != sessions.end() && existing->second.port ? existing->second.port
                                                                                      : 0;
    if (knownPort && knownPort != sourcePort) {
        warnOnce(eng::formatString("port %llu", from),
                 eng::formatString("dropped packets of user %llu from an unknown port", from));
        return;
    }
    // Only a sender without a session can be turned away here. Sessions that asked and got no
    // answer count towards the limit; those made by sendPacket have not asked and do not.
    if (existing == sessions.end()) {
        size_t pending = 0;
        for (const auto& entry : sessions)
            if (entry.second.requested && !entry.second.accepted) ++pending;
        if (pending >= MAX_PENDING_SESSIONS) {
            warnOnce("pending", "dropped peer packets: too many unanswered session requests");
            return;
        }
        existing = sessions.emplace(from, Session()).first;
    }
    Session& session = existing->second;
    // From now on this port is the known one, and sendPacket can answer without a route.
    session.port = sourcePort;
    Packet packet{from, datagram.channel, datagram.payload};
    if (session.accepted) {
        queuePacket(std::move(packet));
        return;
    }
    // Packets beyond the limit are dropped without a warning; the earliest ones are kept.
    if (session.held.size() < MAX_HELD_PACKETS) session.held.push_back(std::move(packet));
    // One request for each session, however many packets follow. After closeSession the next
    // packet makes a new session and asks again. The event takes the id and not the session, which
    // may be gone when it runs.
    if (!session.requested) {
        session.requested = true;
        post([this, from] { notify([&](Listener& l) { l.onPeerSessionRequest(from); }); });
    }
}

// Releases the held packets in the order they came. A repeated call finds none and changes
// nothing, so sendPacket can call it after each successful send.
void Service::Impl::acceptHeld(UserId remote, Session& session) {
    session.accepted = true;
    while (!session.held.empty()) {
        queuePacket(std::move(session.held.front()));
        session.held.pop_front();
    }
}

// The channel's queue is made by its first packet. When it is full the new packet is dropped, so
// what a reader gets is the oldest part without gaps.
void Service::Impl::queuePacket(Packet&& packet) {
    std::deque<Packet>& queue = channels[packet.channel];
    if (queue.size() >= MAX_CHANNEL_PACKETS) {
        warnOnce("full", "dropped peer packets: nobody reads them");
        return;
    }
    queue.push_back(std::move(packet));
}

// ---- Peers ---------------------------------------------------------------------------------

uint16_t Service::getPeerPort() const {
    return m_impl->port;
}

// Port 0 forgets the route; sending then falls back to the port learnt from the peer's own
// packets, if there is one.
void Service::setPeerPort(UserId remote, uint16_t port) {
    m_impl->record(eng::formatString("setPeerPort(%llu, %d)", remote, static_cast<int>(port)));
    if (port)
        m_impl->routes[remote] = port;
    else
        m_impl->routes.erase(remote);
}

// Sends one datagram and, by doing so, accepts the peer's session. True means that the kernel took
// the packet, not that the peer received it.
bool Service::sendPacket(UserId remote, const void* data, uint32_t size, SendType type, int channel) {
    Impl& d = *m_impl;
    d.record(eng::formatString("sendPacket(%llu, %u, %d, %d)", remote, size, static_cast<int>(type), channel));
    // Compared as a number, because a cast can put a value into the enum that names no send type.
    const int kind = static_cast<int>(type);
    if (!isStarted() || d.failing(Step::SendPacket) || remote == 0 || size > MAX_PACKET_SIZE || (!data && size) ||
        kind < 0 || kind > 3)
        return false;

    // Makes the session when there is none, even without a port, so that failReported has a place
    // to be remembered. Its port stays 0 until the peer's first packet.
    Impl::Session& session = d.sessions[remote];
    auto route = d.routes.find(remote);
    const uint16_t port = route != d.routes.end() ? route->second : session.port;
    if (!port) {
        // Announced once, not for every packet of every frame.
        if (!session.failReported) {
            session.failReported = true;
            d.post([&d, remote] {
                d.notify([&](Listener& l) { l.onPeerSessionConnectFail(remote, PeerError::NotLoggedOn); });
            });
        }
        return false;
    }
    files::Datagram datagram;
    datagram.to = remote;
    datagram.from = d.userId;
    datagram.channel = channel;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    datagram.payload.assign(bytes, bytes + size);
    const std::vector<uint8_t> wire = files::encodeDatagram(datagram);
    const sockaddr_in address = loopback(port);
    ssize_t sent;
    // A signal may interrupt the call before anything is sent, so it is repeated.
    do {
        sent = ::sendto(d.socket, wire.data(), wire.size(), 0, reinterpret_cast<const sockaddr*>(&address),
                        sizeof address);
    } while (sent < 0 && errno == EINTR);
    // On failure the held packets stay held and the session is not accepted. A success re-arms the
    // failure event for the next time the port is unknown.
    if (sent != static_cast<ssize_t>(wire.size())) return false;
    session.failReported = false;
    d.acceptHeld(remote, session);
    return true;
}

// Looks at the oldest packet without taking it. A packet without payload gives true with size 0,
// so the result and not the size tells whether one waits.
bool Service::isPacketAvailable(uint32_t* size, int channel) {
    Impl& d = *m_impl;
    d.record(eng::formatString("isPacketAvailable(%d)", channel));
    if (size) *size = 0;
    if (!isStarted()) return false;
    d.poll();
    auto it = d.channels.find(channel);
    if (it == d.channels.end() || it->second.empty()) return false;
    if (size) *size = static_cast<uint32_t>(it->second.front().data.size());
    return true;
}

// Takes the oldest packet off the channel even when it does not fit: of 100 bytes with capacity
// 40, 40 are copied and 60 are lost. Ask isPacketAvailable for the size first.
bool Service::readPacket(void* buffer, uint32_t capacity, uint32_t* size, UserId* remote, int channel) {
    Impl& d = *m_impl;
    d.record(eng::formatString("readPacket(%u, %d)", capacity, channel));
    if (size) *size = 0;
    if (remote) *remote = 0;
    if (!isStarted() || (!buffer && capacity)) return false;
    d.poll();
    auto it = d.channels.find(channel);
    if (it == d.channels.end() || it->second.empty()) return false;
    const Impl::Packet& packet = it->second.front();
    const uint32_t copied = std::min(capacity, static_cast<uint32_t>(packet.data.size()));
    if (copied) std::memcpy(buffer, packet.data.data(), copied);
    // `packet` refers into the queue, so its sender must be read before pop_front.
    if (size) *size = copied;
    if (remote) *remote = packet.from;
    it->second.pop_front();
    return true;
}

// False when the user has no session. One that sendPacket made counts too, and then its later
// packets go straight to their channels.
bool Service::acceptSession(UserId remote) {
    Impl& d = *m_impl;
    d.record(eng::formatString("acceptSession(%llu)", remote));
    if (!isStarted()) return false;
    auto it = d.sessions.find(remote);
    if (it == d.sessions.end()) return false;
    d.acceptHeld(remote, it->second);
    return true;
}

// Drops the session with its held packets and learnt port, then the user's unread packets on each
// channel, even when no session existed. A route from setPeerPort stays, so a later send still
// finds the peer.
bool Service::closeSession(UserId remote) {
    Impl& d = *m_impl;
    d.record(eng::formatString("closeSession(%llu)", remote));
    if (!isStarted()) return false;
    const bool existed = d.sessions.erase(remote) != 0;
    for (auto& channel : d.channels) {
        std::deque<Impl::Packet>& queue = channel.second;
        // remove_if keeps the order of the other senders' packets.
        queue.erase(std::remove_if(queue.begin(), queue.end(),
                                   [remote](const Impl::Packet& packet) { return packet.from == remote; }),
                    queue.end());
    }
    return existed;
}

// ---- Voice ---------------------------------------------------------------------------------
//
// The "compressed" voice is the captured PCM itself: 16-bit mono samples at VOICE_SAMPLE_RATE.

void Service::startVoiceRecording() {
    m_impl->record("startVoiceRecording()");
    // Voice left from an earlier recording is not cleared; it is read before the new one.
    if (isStarted()) m_impl->recording = true;
}

void Service::stopVoiceRecording() {
    m_impl->record("stopVoiceRecording()");
    // What was captured stays readable; getVoice says NotRecording only once it is drained.
    m_impl->recording = false;
}

void Service::feedVoice(const void* pcm, size_t size) {
    Impl& d = *m_impl;
    d.record(eng::formatString("feedVoice(%d)", size));
    if (!isStarted() || !d.recording || !pcm) return;
    const uint8_t* bytes = static_cast<const uint8_t*>(pcm);
    d.capture.insert(d.capture.end(), bytes, bytes + size);
    // The oldest voice goes first, a whole sample at a time.
    if (d.capture.size() > Impl::MAX_CAPTURE_BYTES) {
        // An odd excess is rounded up: 3 bytes too many remove 4. Removing 3 would make the buffer
        // start in the middle of a sample and garble all that follows.
        size_t excess = d.capture.size() - Impl::MAX_CAPTURE_BYTES;
        excess += excess & 1;
        d.capture.erase(d.capture.begin(), d.capture.begin() + static_cast<std::ptrdiff_t>(excess));
    }
}

VoiceResult Service::getAvailableVoice(uint32_t* compressedSize) {
    Impl& d = *m_impl;
    d.record("getAvailableVoice()");
    if (compressedSize) *compressedSize = 0;
    if (!isStarted() || d.failing(Step::Voice)) return VoiceResult::NotInitialized;
    // Only whole samples count: of 5 bytes 4 are available, and the last waits for its other half
    // from the next feedVoice.
    const size_t available = d.capture.size() & ~static_cast<size_t>(1);
    if (available == 0) return d.recording ? VoiceResult::NoData : VoiceResult::NotRecording;
    if (compressedSize) *compressedSize = static_cast<uint32_t>(available);
    return VoiceResult::Ok;
}

VoiceResult Service::getVoice(void* buffer, uint32_t capacity, uint32_t* written) {
    Impl& d = *m_impl;
    d.record(eng::formatString("getVoice(%u)", capacity));
    if (written) *written = 0;
    if (!isStarted() || d.failing(Step::Voice)) return VoiceResult::NotInitialized;
    const size_t available = d.capture.size() & ~static_cast<size_t>(1);
    if (available == 0) return d.recording ? VoiceResult::NoData : VoiceResult::NotRecording;
    // Tested after the empty case, so a caller without voice to fetch hears NoData or NotRecording
    // whatever its buffer.
    if (!buffer || capacity < 2) return VoiceResult::BufferTooSmall;
    // As much as fits; the rest waits for the next call.
    const size_t count = std::min(available, static_cast<size_t>(capacity) & ~static_cast<size_t>(1));
    std::copy(d.capture.begin(), d.capture.begin() + static_cast<std::ptrdiff_t>(count), static_cast<uint8_t*>(buffer));
    d.capture.erase(d.capture.begin(), d.capture.begin() + static_cast<std::ptrdiff_t>(count));
    if (written) *written = static_cast<uint32_t>(count);
    return VoiceResult::Ok;
}

VoiceResult Service::decompressVoice(const void* compressed, uint32_t size, void* buffer, uint32_t capacity,
                                     uint32_t* written, uint32_t sampleRate) {
    // A checked copy, since the voice is plain PCM already. That is also why no rate but
    // VOICE_SAMPLE_RATE can be served: nothing here resamples.
    Impl& d = *m_impl;
    d.record(eng::formatString("decompressVoice(%u, %u, %u)", size, capacity, sampleRate));
    if (written) *written = 0;
    if (!isStarted() || d.failing(Step::Voice)) return VoiceResult::NotInitialized;
    if (sampleRate != VOICE_SAMPLE_RATE) return VoiceResult::UnsupportedRate;
    if ((size & 1) != 0 || (!compressed && size)) return VoiceResult::DataCorrupted;
    // Reports the size needed, so the caller can come back with a larger buffer. Size 0 passes
    // with null pointers and gives Ok.
    if (capacity < size || (!buffer && size)) {
        if (written) *written = size;
        return VoiceResult::BufferTooSmall;
    }
    if (size) std::memcpy(buffer, compressed, size);
    if (written) *written = size;
    return VoiceResult::Ok;
}

} // namespace Platform
