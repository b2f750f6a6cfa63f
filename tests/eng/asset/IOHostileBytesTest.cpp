// Asset payloads whose sequence counts overflow Ice 3.7.8's 32-bit size check. Some of these
// checks run inside libIce itself (float sequences, class-slice indirection tables), so they also
// prove that the corrected definition (slice/ice/ReadAndCheckSeqSize.cpp) serves the library's own
// calls. Run under a 1 GB address-space limit: a count that slipped through would allocate
// gigabytes and fail with std::bad_alloc instead.
#include <eng/IO>
#include <eng/IOModel.h>
#include <eng/IOWriter>

#include "support/AddressSpaceLimit.h"
#include "support/AssetSupport.h"

#include <Ice/LocalException.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using testsupport::Bytes;

void appendInt(Bytes& out, int32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> shift));
}

// An Ice size above 254: 0xff, then the int.
void appendLargeSize(Bytes& out, int32_t v) {
    out.push_back(0xff);
    appendInt(out, v);
}

// One encapsulation (encoding 1.1) around the body.
Bytes encapsulation(const Bytes& body) {
    Bytes out;
    appendInt(out, static_cast<int32_t>(body.size() + 6));
    out.push_back(1);
    out.push_back(1);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

class HostileAssetPayload : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::limitAddressSpace(); }

    testsupport::AssetReaderScope reader;
};

TEST_F(HostileAssetPayload, CountsThatOverflowTheSequenceCheckAreRefusedBeforeAllocating) {
    struct Case {
        const char* what;
        Bytes good;    // the same layout with a small count (or without the table), which decodes
        Bytes hostile;
    };

    // New instance, slice flags (compact id, last slice), compact id: FloatBufferData (8) with
    // valuesPerTuple 2 and no values; flag 0x08 announces an indirection table after the slice.
    Bytes floatData = {0x01, 0x23, 0x08};
    appendInt(floatData, 2);
    floatData.push_back(0x00);
    Bytes withTable = floatData;
    withTable[1] |= 0x08;
    appendLargeSize(withTable, 0x7fffffff);

    // AnimationChannel (10) "c": key times, then empty translations and rotations. A count of
    // 0x40000001 floats is 4 bytes after wrapping; the 4 bytes are there.
    Bytes channel = {0x01, 0x23, 0x0a, 0x01, 'c'};
    Bytes goodChannel = channel;
    goodChannel.insert(goodChannel.end(), {0x00, 0x00, 0x00});
    appendLargeSize(channel, 0x40000001);
    channel.insert(channel.end(), 6, 0x00);

    // Skeleton (9) "": 87652394 joints of at least 49 bytes wrap to 10 bytes.
    Bytes skeleton = {0x01, 0x23, 0x09, 0x00};
    Bytes goodSkeleton = skeleton;
    goodSkeleton.push_back(0x00);
    appendLargeSize(skeleton, 87652394);
    skeleton.insert(skeleton.end(), 10, 0x00);

    const Case cases[] = {
        {"class-slice indirection table of 2^31-1 entries", floatData, withTable},
        {"animation channel key times", goodChannel, channel},
        {"skeleton joints", goodSkeleton, skeleton},
    };
    for (const Case& c : cases) {
        EXPECT_NO_THROW(testsupport::readPayload(encapsulation(c.good))) << c.what;
        EXPECT_THROW(testsupport::readPayload(encapsulation(c.hostile)), Ice::UnmarshalOutOfBoundsException) << c.what;
    }
}

// A class slice of an unknown type is skipped whole, by the size it announces. One that announces
// optional members but no room for their end marker made Ice 3.7.8 throw std::length_error.
TEST_F(HostileAssetPayload, SkippedSliceTooShortForItsOptionalMembersIsMalformed) {
    // New instance; flags: compact id, optional members, slice size, last slice; unknown compact
    // id 112; slice size 4 (the size itself and nothing else).
    const Bytes body = {0x01, 0x37, 0x70, 0x04, 0x00, 0x00, 0x00};
    EXPECT_THROW(testsupport::readPayload(encapsulation(body)), Ice::MarshalException);
}

} // namespace
