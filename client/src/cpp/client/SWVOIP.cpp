/*
 * Carries voice chat between players as packets over the platform service. Each update sends newly
 * captured voice to the peers and, at intervals, drains the packets that arrived, which
 * handlePacket checks, decodes and writes to the sender's channel. The peers map ties this
 * together: a player must be added before his session request is accepted or his voice is played.
 * Channels come from the pool given at construction and return to it when a peer is removed. The
 * platform service is held by reference and must outlive the object.
 */
#include "client/SWVOIP.h"

#include "audio/Channel.h"
#include "client/ClientConstants.h"
#include "client/SteamWorks.h"
#include "platform/PlatformService.h"

#include <eng/Logger>

#include <algorithm>
#include <cstring>

namespace GameClient {

namespace {

eng::Logger swvoipLogger(LoggerNames::SWVOIP, __FILE__);

const uint32_t VOICE_MESSAGE = 0;
const int VOICE_CHANNEL = 0;

// Assembled byte by byte, so neither the machine's byte order nor the packet's alignment matters:
// 2C 01 00 00 reads as 300.
uint32_t readLittleEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void writeLittleEndian32(uint8_t* bytes, uint32_t value) {
    bytes[0] = uint8_t(value);
    bytes[1] = uint8_t(value >> 8);
    bytes[2] = uint8_t(value >> 16);
    bytes[3] = uint8_t(value >> 24);
}

} // namespace

// Passes the service's callbacks on to the owner. It holds a plain reference, so it must be
// unregistered before the owner goes.
class VOIP::Listener : public Platform::Listener {
public:
    explicit Listener(VOIP& owner) : owner(owner) {}
    void onPeerSessionRequest(Platform::UserId remoteId) override { owner.OnP2PSessionRequest(remoteId); }
    void onPeerSessionConnectFail(Platform::UserId remoteId, Platform::PeerError error) override {
        owner.OnP2PSessionConnectFail(remoteId, static_cast<int>(error));
    }

private:
    VOIP& owner;
};

const uint32_t VOIP::MAX_VOICE_BYTES;
const uint32_t VOIP::HEADER_BYTES;
const uint32_t VOIP::SAMPLE_RATE;
const uint32_t VOIP::DECODE_BUFFER_BYTES;
constexpr float VOIP::READ_INTERVAL;

VOIP::VOIP(Platform::Service& service, const std::vector<eng::Handle<Channel> >& channels)
    : platform(service),
      listener(new Listener(*this)),
      localId(0),
      freeChannels(channels),
      recording(false),
      pushToTalk(false),
      clock(0.0f),
      lastLocalVoice(0.0f),
      readTimer(0.0f),
      decodeBuffer(DECODE_BUFFER_BYTES),
      readBuffer(MAX_VOICE_BYTES) {
    // Registered after the members are built, since a callback looks into peers.
    platform.addListener(listener.get());
    localId = platform.getUserId();
    ENG_LOG_DEBUG(swvoipLogger, "local user = %llu", static_cast<unsigned long long>(localId));
}

VOIP::~VOIP() {
    // Unregistered first, so that no callback reaches an object whose peers are already gone.
    platform.removeListener(listener.get());
    peers.clear();
    freeChannels.clear();
}

void VOIP::update(float dt) {
    clock += dt;
    readTimer += dt;
    // Only reading is paced by the timer; captured voice is sent on whichever update finds it.
    if (readTimer > READ_INTERVAL) {
        readPackets();
        readTimer = 0.0f;
    }

    uint32_t available = 0;
    if (platform.getAvailableVoice(&available) != Platform::VoiceResult::Ok || available == 0) return;
    uint8_t packet[HEADER_BYTES + MAX_VOICE_BYTES];
    uint32_t n = 0;
    // The voice is captured directly behind the room left for the header, so header and voice go
    // out as one block without a copy.
    if (platform.getVoice(packet + HEADER_BYTES, MAX_VOICE_BYTES, &n) != Platform::VoiceResult::Ok || n == 0) return;
    writeLittleEndian32(packet, VOICE_MESSAGE);
    writeLittleEndian32(packet + 4, n);
    sendToPeers(packet, n + HEADER_BYTES);
    // Stamped even with no peers, so getPeerState shows the local player speaking when alone.
    lastLocalVoice = clock;
}

void VOIP::sendToPeers(const uint8_t* packet, uint32_t size) {
    // Muted peers get the voice too: muting is the listener's choice, not the speaker's.
    for (const auto& peer : peers) {
        ENG_LOG_DEBUG(swvoipLogger, "%llu: send %d bytes", static_cast<unsigned long long>(peer.first), size);
        platform.sendPacket(peer.first, packet, size, Platform::SendType::UnreliableNoDelay, VOICE_CHANNEL);
    }
}

void VOIP::readPackets() {
    uint32_t size = 0;
    while (platform.isPacketAvailable(&size, VOICE_CHANNEL)) {
        ENG_LOG_DEBUG(swvoipLogger, "reading %d bytes", size);
        // Packets up to the largest voice packet need no allocation; a larger one is read whole
        // so that the next packet starts where it should.
        std::vector<uint8_t> large;
        uint8_t* buffer = readBuffer.data();
        uint32_t capacity = static_cast<uint32_t>(readBuffer.size());
        if (size > capacity) {
            large.resize(size);
            buffer = large.data();
            capacity = size;
        }
        uint32_t read = 0;
        Platform::UserId remote = 0;
        // A failed read ends the pass; looping on could meet the same packet again without end.
        if (!platform.readPacket(buffer, capacity, &read, &remote, VOICE_CHANNEL)) return;
        handlePacket(buffer, std::min(read, capacity), remote);
    }
}

VOIP::PacketKind VOIP::readVoicePacket(const uint8_t* packet, uint32_t size, const uint8_t*& voice,
                                       uint32_t& length) {
    voice = nullptr;
    length = 0;
    if (size < 4) return PacketKind::Short;
    // The message kind is checked before the full header length, so a foreign message of only four
    // bytes is Unknown, not Short.
    if (readLittleEndian32(packet) != VOICE_MESSAGE) return PacketKind::Unknown;
    if (size < HEADER_BYTES) return PacketKind::Short;
    // The length comes from another machine: the decoder must not read past what arrived.
    const uint32_t n = readLittleEndian32(packet + 4);
    // The size check above keeps the subtraction from wrapping, and adding to n instead could
    // overflow for a huge claimed length. A claim of 300 with 200 bytes behind the header is
    // Malformed; surplus bytes after the voice are ignored.
    if (n > MAX_VOICE_BYTES || n > size - HEADER_BYTES) return PacketKind::Malformed;
    voice = packet + HEADER_BYTES;
    length = n;
    return PacketKind::Voice;
}

void VOIP::handlePacket(const uint8_t* packet, uint32_t size, uint64_t remoteId) {
    const uint8_t* voice = nullptr;
    uint32_t n = 0;
    const PacketKind kind = readVoicePacket(packet, size, voice, n);
    if (kind == PacketKind::Unknown) {
        ENG_LOG_ERROR(swvoipLogger, "Received unknown message on our listen socket\n");
        return;
    }
    auto peer = peers.find(remoteId);
    // Strangers and muted peers are dropped before the cost of decoding.
    if (peer == peers.end() || peer->second.muted) return;
    if (kind != PacketKind::Voice) return;
    // Stamped before decoding, so a peer without a channel still shows as speaking.
    peer->second.lastVoice = clock;
    uint32_t written = 0;
    if (platform.decompressVoice(voice, n, decodeBuffer.data(), static_cast<uint32_t>(decodeBuffer.size()), &written,
                                 SAMPLE_RATE) != Platform::VoiceResult::Ok)
        return;
    if (written > 0 && peer->second.channel)
        peer->second.channel->write(SAMPLE_RATE, decodeBuffer.data(), written);
}

void VOIP::setRecording(bool on) {
    // Start and stop calls to the service stay paired, however often the same state is set.
    if (on == recording) return;
    recording = on;
    if (on)
        platform.startVoiceRecording();
    else
        platform.stopVoiceRecording();
    if (pushToTalk) platform.setInGameVoiceSpeaking(localId, recording);
}

void VOIP::addPeer(const std::string& accountId) {
    uint64_t id = 0;
    // The local player is never a peer, or his own voice would be sent back to him.
    if (!SteamWorks::parseAccountId(accountId, id) || id == localId) return;
    ENG_LOG_DEBUG(swvoipLogger, "add = %llu", static_cast<unsigned long long>(id));
    // Adding again would overwrite the entry, losing its mute flag and a channel that belongs to
    // the pool.
    if (peers.count(id)) return;
    PeerState state;
    // More peers than channels: the extra ones are not heard.
    if (!freeChannels.empty()) {
        state.channel = freeChannels.back();
        freeChannels.pop_back();
    }
    peers[id] = state;
}

void VOIP::removePeer(const std::string& accountId) {
    uint64_t id = 0;
    if (!SteamWorks::parseAccountId(accountId, id)) return;
    auto peer = peers.find(id);
    if (peer == peers.end()) return;
    platform.closeSession(id);
    if (peer->second.channel) {
        // Cleared before it returns to the pool, so the next peer to get the channel does not
        // start with this one's leftover sound.
        peer->second.channel->clear();
        freeChannels.push_back(peer->second.channel);
    }
    peers.erase(peer);
}

void VOIP::removeAllPeers() {
    for (auto& peer : peers) {
        if (peer.second.channel) {
            peer.second.channel->clear();
            freeChannels.push_back(peer.second.channel);
        }
        platform.closeSession(peer.first);
    }
    // Emptied only after the loop, since erasing entries inside it would invalidate the iteration.
    peers.clear();
}

void VOIP::mute(const std::string& accountId) {
    uint64_t id = 0;
    if (!SteamWorks::parseAccountId(accountId, id)) return;
    auto peer = peers.find(id);
    // The flag lives in the peer's entry: muting someone not yet added does nothing, and removing
    // a peer forgets it.
    if (peer != peers.end()) peer->second.muted = true;
}

void VOIP::unmute(const std::string& accountId) {
    uint64_t id = 0;
    if (!SteamWorks::parseAccountId(accountId, id)) return;
    auto peer = peers.find(id);
    if (peer != peers.end()) peer->second.muted = false;
}

bool VOIP::isMuted(const std::string& accountId) const {
    uint64_t id = 0;
    if (!SteamWorks::parseAccountId(accountId, id)) return false;
    auto peer = peers.find(id);
    return peer != peers.end() && peer->second.muted;
}

// lastVoice is a time on this object's own clock, the sum of the update steps. An unreadable or
// unknown id gives 0 and not muted.
void VOIP::getPeerState(const std::string& accountId, float& lastVoice, bool& muted) const {
    lastVoice = 0.0f;
    muted = false;
    uint64_t id = 0;
    if (!SteamWorks::parseAccountId(accountId, id)) return;
    if (id == localId) {
        lastVoice = lastLocalVoice;
        return;
    }
    auto peer = peers.find(id);
    if (peer == peers.end()) return;
    lastVoice = peer->second.lastVoice;
    muted = peer->second.muted;
}

void VOIP::OnP2PSessionRequest(uint64_t remoteId) {
    ENG_LOG_DEBUG(swvoipLogger, "OnP2PSessionRequest: %llu", static_cast<unsigned long long>(remoteId));
    // Only added peers are accepted; a request from anyone else is logged and left unanswered.
    if (peers.count(remoteId)) platform.acceptSession(remoteId);
}

void VOIP::OnP2PSessionConnectFail(uint64_t remoteId, int) {
    // Nothing but the log: the peer keeps its entry and channel until it is removed.
    ENG_LOG_DEBUG(swvoipLogger, "OnP2PSessionConnectFail: %llu", static_cast<unsigned long long>(remoteId));
}

} // namespace GameClient
