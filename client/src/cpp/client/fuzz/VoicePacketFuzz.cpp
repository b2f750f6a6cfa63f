// Voice packets as peers send them over the platform's peer-to-peer packets, through
// VOIP::readVoicePacket. Besides memory faults, a finding is voice data accepted outside the
// packet, longer than 1024 bytes, of another message type, or a whole voice packet refused.
#include "FuzzSupport.h"

#include "client/SWVOIP.h"

#include <cstring>

using GameClient::VOIP;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The bytes are copied so that a read past them is a heap overflow the sanitizer sees.
    std::vector<uint8_t> packet(data, data + size);
    const uint32_t length32 = static_cast<uint32_t>(packet.size());
    const uint8_t* voice = nullptr;
    uint32_t length = 0;
    const VOIP::PacketKind kind = VOIP::readVoicePacket(packet.data(), length32, voice, length);
    if (kind != VOIP::PacketKind::Voice) {
        if (voice || length) fuzzsupport::fail("a refused packet names voice data");
        // A voice packet whose length field fits what arrived must be accepted.
        if (size >= VOIP::HEADER_BYTES && packet[0] == 0 && packet[1] == 0 && packet[2] == 0 && packet[3] == 0) {
            uint32_t n = 0;
            std::memcpy(&n, packet.data() + 4, 4);  // little-endian hosts only, as the tests run
            if (n <= VOIP::MAX_VOICE_BYTES && n <= length32 - VOIP::HEADER_BYTES)
                fuzzsupport::fail("a whole voice packet was refused");
        }
        return 0;
    }
    if (packet.size() < VOIP::HEADER_BYTES || packet[0] || packet[1] || packet[2] || packet[3])
        fuzzsupport::fail("voice accepted from a packet of another type");
    if (length > VOIP::MAX_VOICE_BYTES) fuzzsupport::fail("voice longer than 1024 bytes accepted");
    if (voice != packet.data() + VOIP::HEADER_BYTES || length > packet.size() - VOIP::HEADER_BYTES)
        fuzzsupport::fail("voice data outside the packet");
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) sum = sum + voice[i];
    return 0;
}
