// Peer packets between two local services over 127.0.0.1 UDP, and voice in and out.
#include "platform/PlatformFiles.h"
#include "platform/PlatformService.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace platformpeerstest {

using Platform::UserId;

// Only notes what it hears and accepts nothing by itself, so each test decides when a session is
// opened.
class Requests : public Platform::Listener {
public:
    std::vector<UserId> requests;
    std::vector<std::pair<UserId, Platform::PeerError>> failures;
    void onPeerSessionRequest(UserId remote) override { requests.push_back(remote); }
    void onPeerSessionConnectFail(UserId remote, Platform::PeerError error) override {
        failures.push_back(std::make_pair(remote, error));
    }
};

// One player: a service on a folder of its own.
struct Player {
    // The hook and the listener are attached before the start, so warnings from the start itself
    // are kept too; those of severity 0 are left out. The hook holds this, so a Player has to stay
    // where it was made.
    Player() {
        service.setWarningHook([this](int severity, const std::string& text) {
            if (severity != 0) warnings.push_back(text);
        });
        service.addListener(&listener);
        Platform::Settings settings;
        settings.folder = dir.path();
        service.start(settings);
    }

    // Pumps until the packet is there: loopback delivery is quick but not synchronous, and a
    // loaded machine may take seconds.
    bool waitForPacket(int channel, uint32_t* size) {
        // At most 6000 waits of 5 ms, about 30 seconds. The loop does not call runCallbacks, so
        // callbacks that queue up meanwhile wait for the test's own pump.
        for (int i = 0; i < 6000; ++i) {
            if (service.isPacketAvailable(size, channel)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Returns at once when a request is already noted, so a test waiting for a further one has to
    // clear the list first. Running out of time is not reported here: the caller checks the list.
    void pumpUntilRequest() {
        for (int i = 0; i < 6000 && listener.requests.empty(); ++i) {
            service.runCallbacks();
            if (listener.requests.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Declared before the service and so destroyed after it: the folder object outlives the
    // service that works in it.
    testsupport::TempDir dir;
    Platform::Service service;
    Requests listener;
    std::vector<std::string> warnings;
};

// Packets of up to 64 bytes fit. EXPECT lets the test go on after a failed read, and size starts
// at 0 so that the string is then built from a defined length.
std::string readText(Platform::Service& service, int channel, UserId* from) {
    char buffer[64];
    uint32_t size = 0;
    EXPECT_TRUE(service.readPacket(buffer, sizeof buffer, &size, from, channel));
    return std::string(buffer, size);
}

bool send(Platform::Service& service, UserId to, const std::string& text, int channel = 0) {
    return service.sendPacket(to, text.data(), static_cast<uint32_t>(text.size()),
                              Platform::SendType::UnreliableNoDelay, channel);
}

// A raw datagram to a service's port from a socket of its own (another local process).
void sendRaw(uint16_t port, const std::vector<uint8_t>& bytes) {
    // The socket is not bound, so the system picks its port at sendto: the datagram comes from a
    // port that is not the one of the service it claims to be. A failed ASSERT leaves only this
    // function, not the calling test.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()),
              ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ::close(fd);
}

TEST(PlatformPeers, TwoServicesExchangePacketsOnceTheSessionIsAccepted) {
    Player a;
    Player b;
    const UserId aId = a.service.getUserId();
    const UserId bId = b.service.getUserId();

    // Without a route there is nobody to send to: one failure is announced, not one per packet.
    EXPECT_FALSE(send(a.service, bId, "lost"));
    // The second send fails like the first but adds no second announcement, and the one there is
    // waits for runCallbacks.
    EXPECT_FALSE(send(a.service, bId, "lost"));
    a.service.runCallbacks();
    ASSERT_EQ(1u, a.listener.failures.size());
    EXPECT_EQ(bId, a.listener.failures[0].first);
    EXPECT_EQ(Platform::PeerError::NotLoggedOn, a.listener.failures[0].second);

    // Only a is told a port. b has no route to a until a's packets arrive.
    a.service.setPeerPort(bId, b.service.getPeerPort());
    ASSERT_TRUE(send(a.service, bId, "hello", 0));
    ASSERT_TRUE(send(a.service, bId, "side", 3));
    b.pumpUntilRequest();
    ASSERT_EQ(std::vector<UserId>{aId}, b.listener.requests);
    // Held until the session is accepted.
    uint32_t size = 0;
    EXPECT_FALSE(b.service.isPacketAvailable(&size, 0));
    // Accepting an id that has not asked is refused and must not release the packets held for a.
    EXPECT_FALSE(b.service.acceptSession(12345));
    ASSERT_TRUE(b.service.acceptSession(aId));
    ASSERT_TRUE(b.waitForPacket(0, &size));
    // The size is known before the read: five bytes of "hello", the waiting packet of channel 0.
    EXPECT_EQ(5u, size);
    UserId from = 0;
    EXPECT_EQ("hello", readText(b.service, 0, &from));
    EXPECT_EQ(aId, from);
    // Channels are queues of their own: the packet of channel 3 is still there after channel 0 was
    // read, and does not show up in channel 0.
    EXPECT_EQ("side", readText(b.service, 3, &from));
    EXPECT_FALSE(b.service.isPacketAvailable(&size, 0));

    // b answers at the port a's packets came from, and a's sending accepted b already.
    ASSERT_TRUE(send(b.service, aId, "hi back"));
    ASSERT_TRUE(a.waitForPacket(0, &size));
    EXPECT_EQ("hi back", readText(a.service, 0, &from));
    EXPECT_EQ(bId, from);
    EXPECT_TRUE(a.listener.requests.empty());

    // A short buffer takes what fits.
    ASSERT_TRUE(send(a.service, bId, "0123456789"));
    ASSERT_TRUE(b.waitForPacket(0, &size));
    // Room for two of the ten bytes: the read still succeeds, and size tells the bytes copied, 2,
    // not the packet's length.
    char two[2];
    ASSERT_TRUE(b.service.readPacket(two, sizeof two, &size, &from, 0));
    EXPECT_EQ(2u, size);

    // Closing drops the session: the next packet asks again.
    EXPECT_TRUE(b.service.closeSession(aId));
    ASSERT_TRUE(send(a.service, bId, "again"));
    // The first request is still in the list, and with it pumpUntilRequest would return without
    // pumping.
    b.listener.requests.clear();
    b.pumpUntilRequest();
    EXPECT_EQ(std::vector<UserId>{aId}, b.listener.requests);
    EXPECT_TRUE(a.warnings.empty());
    EXPECT_TRUE(b.warnings.empty());
}

TEST(PlatformPeers, PacketsThatDoNotComeFromTheirPeerAreDropped) {
    Player a;
    Player b;
    const UserId aId = a.service.getUserId();
    const UserId bId = b.service.getUserId();
    // Both sides know the other's true port, so a datagram that carries a's id but comes from
    // elsewhere can be told apart.
    a.service.setPeerPort(bId, b.service.getPeerPort());
    b.service.setPeerPort(aId, a.service.getPeerPort());
    // b's sending opens its side of the session: what a sends is read at once.
    ASSERT_TRUE(send(b.service, aId, "open"));

    Platform::files::Datagram forged;
    forged.to = bId;
    forged.from = aId;
    forged.payload = {'f', 'a', 'k', 'e'};
    sendRaw(b.service.getPeerPort(), Platform::files::encodeDatagram(forged)); // a's id, another port
    // No user has id 0, so nobody can have sent this one.
    forged.from = 0;
    sendRaw(b.service.getPeerPort(), Platform::files::encodeDatagram(forged));
    std::vector<uint8_t> oversized = Platform::files::encodeDatagram(forged);
    // Filled up with zeros to one byte more than the largest packet.
    oversized.resize(Platform::files::DATAGRAM_HEADER_SIZE + Platform::MAX_PACKET_SIZE + 1);
    sendRaw(b.service.getPeerPort(), oversized);
    sendRaw(b.service.getPeerPort(), {1, 2, 3});
    // Sent last, after the four bad datagrams: when it is the first packet read, the others were
    // passed over and not queued.
    ASSERT_TRUE(send(a.service, bId, "real"));

    uint32_t size = 0;
    ASSERT_TRUE(b.waitForPacket(0, &size));
    UserId from = 0;
    EXPECT_EQ("real", readText(b.service, 0, &from));
    EXPECT_FALSE(b.service.isPacketAvailable(&size, 0));
    // One warning per kind, not one per packet.
    EXPECT_EQ(2u, b.warnings.size());
    b.service.runCallbacks();
    // A dropped datagram must not ask for a session in its supposed sender's name either.
    EXPECT_TRUE(b.listener.requests.empty());

    // Nothing larger than a packet leaves either.
    const std::vector<uint8_t> big(Platform::MAX_PACKET_SIZE + 1);
    EXPECT_FALSE(a.service.sendPacket(bId, big.data(), static_cast<uint32_t>(big.size()),
                                      Platform::SendType::Reliable, 0));
    // The route and the size are fine for "x", so the switch alone makes this send fail.
    a.service.failOn(Platform::Step::SendPacket);
    EXPECT_FALSE(send(a.service, bId, "x"));
}

TEST(PlatformPeers, VoiceIsCapturedOnlyWhileRecordingAndPassesAt11000Hz) {
    Player a;
    Platform::Service& voice = a.service;
    std::vector<uint8_t> pcm(3000);
    // Byte i is i * 7 modulo 256, so byte 37 is 259 - 256 = 3. Neighbours differ, and a lost or
    // shifted byte shows in the comparison.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 7);

    // 99 shows that the size is set to 0 even when the answer is not Ok.
    uint32_t size = 99;
    // Sound fed before recording starts is thrown away, not kept: right after the start there is
    // still no data.
    voice.feedVoice(pcm.data(), pcm.size());
    EXPECT_EQ(Platform::VoiceResult::NotRecording, voice.getAvailableVoice(&size));
    EXPECT_EQ(0u, size);
    voice.startVoiceRecording();
    EXPECT_EQ(Platform::VoiceResult::NoData, voice.getAvailableVoice(&size));
    voice.feedVoice(pcm.data(), pcm.size());
    ASSERT_EQ(Platform::VoiceResult::Ok, voice.getAvailableVoice(&size));
    EXPECT_EQ(3000u, size);

    // Frames of at most 1024 bytes, in order.
    std::vector<uint8_t> captured;
    uint8_t frame[1024];
    // 3000 bytes need at least three reads of 1024, such as 1024 + 1024 + 952. The first answer
    // other than Ok ends the loop.
    while (voice.getVoice(frame, sizeof frame, &size) == Platform::VoiceResult::Ok) {
        EXPECT_LE(size, sizeof frame);
        captured.insert(captured.end(), frame, frame + size);
    }
    EXPECT_EQ(pcm, captured);

    uint8_t out[22000];
    uint32_t written = 0;
    // At 11000 Hz the bytes come out as they went in, so 1024 in gives the same 1024 out.
    ASSERT_EQ(Platform::VoiceResult::Ok, voice.decompressVoice(pcm.data(), 1024, out, sizeof out, &written, 11000));
    EXPECT_EQ(1024u, written);
    EXPECT_EQ(0, std::memcmp(out, pcm.data(), 1024));
    EXPECT_EQ(Platform::VoiceResult::UnsupportedRate,
              voice.decompressVoice(pcm.data(), 1024, out, sizeof out, &written, 22050));
    // One byte fewer than the length accepted above, and the data counts as corrupted.
    EXPECT_EQ(Platform::VoiceResult::DataCorrupted,
              voice.decompressVoice(pcm.data(), 1023, out, sizeof out, &written, 11000));
    // With room for 10 bytes the answer is BufferTooSmall, and written stands at the 1024 the
    // whole sound needs.
    EXPECT_EQ(Platform::VoiceResult::BufferTooSmall, voice.decompressVoice(pcm.data(), 1024, out, 10, &written, 11000));
    EXPECT_EQ(1024u, written);

    voice.stopVoiceRecording();
    voice.feedVoice(pcm.data(), pcm.size());
    EXPECT_EQ(Platform::VoiceResult::NotRecording, voice.getAvailableVoice(&size));
    // Recording is stopped at this point, yet the answer changes from NotRecording to
    // NotInitialized: the failure switch comes before the recording state.
    voice.failOn(Platform::Step::Voice);
    EXPECT_EQ(Platform::VoiceResult::NotInitialized, voice.getAvailableVoice(&size));
}

} // namespace platformpeerstest
