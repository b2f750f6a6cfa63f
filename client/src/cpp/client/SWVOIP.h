// The voice chat of one login: the local player's captured voice goes to every peer in a small
// packet over the platform's peer-to-peer packets; the peers' packets are decoded and played,
// each peer on an audio channel of its own. The game protocol's party and lobby notifications
// decide who is a peer; muting is a local choice and only stops playback.
//
// Voice packet (integers little-endian), sent unreliably without delay on channel 0:
//     offset 0  4 bytes  message type: 0, voice (no other type is sent)
//     offset 4  4 bytes  n, the length of the voice data, at most 1024
//     offset 8  n bytes  the compressed voice as the platform's capture returned it
// A packet whose type is not 0 is dropped with an Error line; one whose n is above 1024 or
// beyond the bytes received is dropped. Decoded voice is 16-bit mono PCM at 11000 Hz.
//
// Main thread only: update from the frame tick, callbacks from its callback step, the rest from
// menus and contract servants. Writing to a channel takes that channel's own lock.
#ifndef GAMECLIENT_CLIENT_SWVOIP_H
#define GAMECLIENT_CLIENT_SWVOIP_H

#include "audio/Channel.h"

#include <eng/Handle>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Platform {
class Service;
}

namespace GameClient {

class VOIP : public virtual EngObject {
public:
    static const uint32_t MAX_VOICE_BYTES = 1024;
    static const uint32_t HEADER_BYTES = 8;
    static const uint32_t SAMPLE_RATE = 11000;
    static const uint32_t DECODE_BUFFER_BYTES = 22000;
    // Incoming packets are read once more than this much frame time has passed.
    static constexpr float READ_INTERVAL = 0.1f;

    struct PeerState {
        float lastVoice = 0.0f;
        eng::Handle<Channel> channel;
        bool muted = false;
    };

    // Registers for the platform's peer callbacks; the channels are the pool handed to peers,
    // the last one first. The platform service outlives the voice chat.
    VOIP(Platform::Service& platform, const std::vector<eng::Handle<Channel> >& channels);
    // Unregisters. The peers' platform sessions stay open (removeAllPeers closes them).
    ~VOIP() override;

    // Once a frame with the frame time in seconds: reads what arrived (at most every 0.1 s),
    // then sends what was captured to every peer.
    void update(float dt);

    void setRecording(bool on);
    bool isRecording() const { return recording; }
    // Recording follows the talk key, and the platform's speaking indicator follows recording.
    void setPushToTalk(bool on) { pushToTalk = on; }
    bool isPushToTalk() const { return pushToTalk; }

    void addPeer(const std::string& accountId);
    void removePeer(const std::string& accountId);
    void removeAllPeers();
    void mute(const std::string& accountId);
    void unmute(const std::string& accountId);
    bool isMuted(const std::string& accountId) const;
    // For the local player: (lastLocalVoice, false); for a peer: its lastVoice and muted;
    // otherwise (0, false). A speaker is shown while the value keeps growing.
    void getPeerState(const std::string& accountId, float& lastVoice, bool& muted) const;

    // Platform callbacks.
    void OnP2PSessionRequest(uint64_t remoteId);
    void OnP2PSessionConnectFail(uint64_t remoteId, int error);

    // What a received packet is: too short to say, of another type, voice (`voice` and `length`
    // then name its voice data, inside the packet), or voice whose length field is above 1024 or
    // beyond the bytes received.
    enum class PacketKind { Short, Unknown, Voice, Malformed };
    static PacketKind readVoicePacket(const uint8_t* packet, uint32_t size, const uint8_t*& voice, uint32_t& length);

    // For the menus and tests.
    size_t getFreeChannelCount() const { return freeChannels.size(); }
    const std::map<uint64_t, PeerState>& getPeers() const { return peers; }

private:
    VOIP(const VOIP&) = delete;
    VOIP& operator=(const VOIP&) = delete;

    class Listener;

    void readPackets();
    void handlePacket(const uint8_t* packet, uint32_t size, uint64_t remoteId);
    void sendToPeers(const uint8_t* packet, uint32_t size);

    Platform::Service& platform;
    std::unique_ptr<Listener> listener;
    uint64_t localId;
    std::vector<eng::Handle<Channel> > freeChannels;
    std::map<uint64_t, PeerState> peers;
    bool recording;
    bool pushToTalk;
    float clock;
    float lastLocalVoice;
    float readTimer;
    std::vector<uint8_t> decodeBuffer;
    std::vector<uint8_t> readBuffer;
};
typedef eng::Handle<VOIP> VOIPPtr;

} // namespace GameClient

#endif
