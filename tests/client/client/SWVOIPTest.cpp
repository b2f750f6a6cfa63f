// The voice chat between two local platform services over loopback UDP: what one player says is
// played on the other's channel at 11000 Hz; peers, channels, muting, the read interval and
// packets that are not voice or lie about their length.
#include "audio/Channel.h"
#include "client/SWVOIP.h"
#include "client/SteamWorks.h"
#include "platform/PlatformService.h"

#include "support/CaptureAppender.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace voicechattest {

using GameClient::VOIP;

// Keeps what the voice chat writes and how often it was cleared.
class RecordingChannel : public GameClient::Channel {
public:
    void clear() override { ++clears; }
    void write(int sampleRate, const unsigned char* bytes, std::size_t byteCount) override {
        rates.push_back(sampleRate);
        chunks.emplace_back(bytes, bytes + byteCount);
    }
    int clears = 0;
    std::vector<int> rates;
    std::vector<std::vector<unsigned char> > chunks;
};

// One player: a started platform service on a folder of its own, and its voice chat over the
// given number of recording channels.
struct Talker {
    explicit Talker(int channelCount = 1) {
        Platform::Settings settings;
        settings.folder = dir.path();
        service.start(settings);
        std::vector<eng::Handle<GameClient::Channel> > handles;
        for (int i = 0; i < channelCount; ++i) {
            channels.push_back(new RecordingChannel());
            handles.push_back(channels.back());
        }
        voice = new VOIP(service, handles);
    }
    ~Talker() { voice = nullptr; }

    std::string id() { return GameClient::SteamWorks::formatAccountId(service.getUserId()); }

    void send(Talker& to, const std::vector<uint8_t>& payload) {
        service.sendPacket(to.service.getUserId(), payload.data(), static_cast<uint32_t>(payload.size()),
                           Platform::SendType::UnreliableNoDelay, 0);
    }

    // Frames of 0.2 s (each reads) until the channel has `count` chunks or half a minute has
    // passed (loopback delivery is quick, but not on a loaded machine).
    void hear(RecordingChannel& channel, size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (channel.chunks.size() < count && std::chrono::steady_clock::now() < deadline) {
            service.runCallbacks();
            voice->update(0.2f);
            if (channel.chunks.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Runs the callbacks (where the voice chat accepts a peer's session) until a packet waits to
    // be read, without reading it; false after half a minute.
    bool awaitPacket() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            service.runCallbacks();
            if (service.isPacketAvailable(nullptr, 0)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    testsupport::TempDir dir;
    Platform::Service service;
    std::vector<eng::Handle<RecordingChannel> > channels;
    eng::Handle<VOIP> voice;
};

// Two players who know each other's port and each other as voice peers.
struct Pair {
    Pair() {
        a.service.setPeerPort(b.service.getUserId(), b.service.getPeerPort());
        b.service.setPeerPort(a.service.getUserId(), a.service.getPeerPort());
        a.voice->addPeer(b.id());
        b.voice->addPeer(a.id());
    }
    Talker a;
    Talker b;
};

std::vector<uint8_t> voicePacket(uint32_t type, uint32_t length, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> packet(8);
    for (int i = 0; i < 4; ++i) {
        packet[i] = uint8_t(type >> (8 * i));
        packet[4 + i] = uint8_t(length >> (8 * i));
    }
    packet.insert(packet.end(), data.begin(), data.end());
    return packet;
}

std::vector<uint8_t> tone(size_t bytes, uint8_t seed) {
    std::vector<uint8_t> pcm(bytes);
    for (size_t i = 0; i < bytes; ++i) pcm[i] = uint8_t(seed + i * 7);
    return pcm;
}

TEST(VoiceChat, WhatOnePlayerSaysIsPlayedOnThePeersChannelAt11000Hz) {
    Pair pair;
    const std::vector<uint8_t> pcm = tone(640, 3);
    pair.a.voice->setRecording(true);
    pair.a.service.feedVoice(pcm.data(), pcm.size());
    pair.a.voice->update(0.016f);

    float spoke = 0.0f;
    bool muted = true;
    pair.a.voice->getPeerState(pair.a.id(), spoke, muted);
    EXPECT_FLOAT_EQ(0.016f, spoke) << "the local player's own voice time";
    EXPECT_FALSE(muted);

    RecordingChannel& heard = *pair.b.channels[0];
    pair.b.hear(heard, 1);
    ASSERT_EQ(1u, heard.chunks.size());
    EXPECT_EQ(11000, heard.rates[0]);
    EXPECT_EQ(pcm, std::vector<uint8_t>(heard.chunks[0].begin(), heard.chunks[0].end()));
    pair.b.voice->getPeerState(pair.a.id(), spoke, muted);
    EXPECT_GT(spoke, 0.0f);
}

// Each bad packet is followed by a good one, which must still be played: a packet is dropped,
// never the reading.
TEST(VoiceChat, PacketsThatAreNotVoiceOrLieAboutTheirLengthAreDropped) {
    struct Case {
        const char* what;
        uint32_t type;
        uint32_t length;
        size_t dataBytes;
        size_t errors;
    };
    const Case cases[] = {
        {"another message type", 1, 4, 4, 1},
        {"a length beyond the packet", 0, 200, 100, 0},
        {"a length above 1024", 0, 1026, 1026, 0},
        {"a length that wraps the header", 0, 0xfffffffcu, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pair pair;
        testsupport::CaptureAppender capture;
        const std::vector<uint8_t> good = tone(64, 9);
        pair.a.send(pair.b, voicePacket(c.type, c.length, tone(c.dataBytes, 1)));
        pair.a.send(pair.b, voicePacket(0, static_cast<uint32_t>(good.size()), good));
        RecordingChannel& heard = *pair.b.channels[0];
        pair.b.hear(heard, 1);
        ASSERT_EQ(1u, heard.chunks.size());
        EXPECT_EQ(good, std::vector<uint8_t>(heard.chunks[0].begin(), heard.chunks[0].end()));
        EXPECT_EQ(c.errors, capture.count("Received unknown message on our listen socket"));
    }
}

TEST(VoiceChat, AMutedPeerIsNotPlayedAndKeepsItsLastVoiceTime) {
    Pair pair;
    const std::vector<uint8_t> pcm = tone(32, 5);
    RecordingChannel& heard = *pair.b.channels[0];
    pair.a.send(pair.b, voicePacket(0, 32, pcm));
    pair.b.hear(heard, 1);
    ASSERT_EQ(1u, heard.chunks.size());
    float before = 0.0f;
    bool muted = false;
    pair.b.voice->getPeerState(pair.a.id(), before, muted);

    pair.b.voice->mute(pair.a.id());
    EXPECT_TRUE(pair.b.voice->isMuted(pair.a.id()));
    pair.a.send(pair.b, voicePacket(0, 32, pcm));
    // The packet arrives and is read, and nothing is played.
    ASSERT_TRUE(pair.b.awaitPacket());
    pair.b.voice->update(0.2f);
    EXPECT_FALSE(pair.b.service.isPacketAvailable(nullptr, 0)) << "the muted peer's packet was not read";
    EXPECT_EQ(1u, heard.chunks.size());
    float after = 0.0f;
    pair.b.voice->getPeerState(pair.a.id(), after, muted);
    EXPECT_FLOAT_EQ(before, after);
    EXPECT_TRUE(muted);
}

TEST(VoiceChat, PacketsAreReadOnlyOnceMoreThanATenthOfASecondHasPassed) {
    Pair pair;
    RecordingChannel& heard = *pair.b.channels[0];
    pair.a.send(pair.b, voicePacket(0, 16, tone(16, 2)));
    // It arrives and is accepted as the peer's session.
    ASSERT_TRUE(pair.b.awaitPacket());
    pair.b.voice->update(0.1f);
    EXPECT_TRUE(heard.chunks.empty()) << "exactly 0.1 s reads nothing yet";
    pair.b.voice->update(0.001f);
    EXPECT_EQ(1u, heard.chunks.size());

    pair.a.send(pair.b, voicePacket(0, 16, tone(16, 4)));
    ASSERT_TRUE(pair.b.awaitPacket());
    pair.b.voice->update(0.06f);
    EXPECT_EQ(1u, heard.chunks.size()) << "0.06 s after a read";
    pair.b.voice->update(0.06f);
    EXPECT_EQ(2u, heard.chunks.size()) << "the second frame of 0.06 s reads";
}

TEST(VoiceChat, PeersTakeChannelsFromThePoolAndGiveThemBack) {
    Talker me(2);
    Talker x, y, z, w;
    me.voice->addPeer(me.id());
    EXPECT_TRUE(me.voice->getPeers().empty()) << "the player is no peer of their own";
    me.voice->addPeer("x:1");
    EXPECT_TRUE(me.voice->getPeers().empty());

    me.voice->addPeer(x.id());
    me.voice->addPeer(x.id());
    EXPECT_EQ(1u, me.voice->getPeers().size());
    EXPECT_EQ(1u, me.voice->getFreeChannelCount()) << "a second add takes no second channel";
    me.voice->addPeer(y.id());
    me.voice->addPeer(z.id());
    EXPECT_FALSE(me.voice->getPeers().at(z.service.getUserId()).channel) << "three peers, two channels";

    const eng::Handle<GameClient::Channel> xs = me.voice->getPeers().at(x.service.getUserId()).channel;
    me.voice->removePeer(x.id());
    EXPECT_EQ(1, static_cast<RecordingChannel&>(*xs).clears);
    me.voice->addPeer(w.id());
    EXPECT_EQ(xs, me.voice->getPeers().at(w.service.getUserId()).channel) << "the freed channel goes to the next peer";

    me.voice->removeAllPeers();
    EXPECT_TRUE(me.voice->getPeers().empty());
    EXPECT_EQ(2u, me.voice->getFreeChannelCount());
}

TEST(VoiceChat, RecordingStartsOnceAndShowsTheSpeakerOnlyInPushToTalk) {
    Talker me;
    auto count = [&me](const std::string& prefix) {
        const std::vector<std::string> calls = me.service.calls();
        return std::count_if(calls.begin(), calls.end(),
                             [&prefix](const std::string& call) { return call.compare(0, prefix.size(), prefix) == 0; });
    };
    me.voice->setRecording(true);
    me.voice->setRecording(true);
    EXPECT_EQ(1, count("startVoiceRecording"));
    EXPECT_EQ(0, count("setInGameVoiceSpeaking"));
    me.voice->setPushToTalk(true);
    me.voice->setRecording(false);
    EXPECT_EQ(1, count("stopVoiceRecording"));
    EXPECT_EQ(1, count("setInGameVoiceSpeaking"));
}

} // namespace voicechattest
