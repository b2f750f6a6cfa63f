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
#include <vector>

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

// A node (compact id 1) with an empty name as a new instance. Each child is the bytes of a
// reference: another node(), or the number of an instance (the root is 2, then every new instance
// in the order it is read), which may be one read later.
Bytes node(const std::vector<Bytes>& children) {
    Bytes out = {0x01, 0x03, 0x01, static_cast<unsigned char>(children.size())};
    for (const Bytes& child : children) out.insert(out.end(), child.begin(), child.end());
    out.insert(out.end(), {0x20, 0x00}); // the Spatial slice, the last, with the name
    return out;
}

// A root that names the first of a chain of count nodes, each naming the next. The chain is read
// among the root's optional members, which the root does not have and so skips, one after another:
// Ice nests no instance in another, and the root has only count + 1 places to build.
Bytes skippedChain(int count) {
    // New instance; flags: compact id, optional members; Node; one child, the first of the chain (3).
    Bytes out = {0x01, 0x07, 0x01, 0x01, 0x03};
    for (int i = 1; i <= count; ++i) {
        out.push_back(0x0f); // tag 1, an instance
        std::vector<Bytes> next;
        if (i < count) {
            next.emplace_back();
            appendLargeSize(next.back(), i + 3);
        }
        const Bytes link = node(next);
        out.insert(out.end(), link.begin(), link.end());
    }
    out.insert(out.end(), {0xff, 0x20, 0x00}); // the end of the optional members; the Spatial slice
    return out;
}

// Each of the count nodes names the next twice: once as it is read, once by its number.
Bytes doublingChain(int count, int index = 2) {
    if (count == 1) return node({});
    return node({doublingChain(count - 1, index + 1), {static_cast<unsigned char>(index + 1)}});
}

// Building follows a node's children, so the nodes must form trees. Ice itself refuses a reference
// back to an instance it is still reading, but nodes read side by side can name each other, or one
// another down a chain longer than Ice lets instances nest, and a node named twice at every link of
// a chain makes places to build that double with each link. Each decoded cleanly and then recursed
// without end, overflowed the stack or built until memory ran out; unknown values that named each
// other kept each other alive.
TEST_F(HostileAssetPayload, GraphsThatAreNoTreesAreRefusedBeforeBuilding) {
    // Decoded as unknown values, two instances of a type without a factory, read side by side in
    // the indirection table of a third, named each other in their own tables and kept each other.
    Bytes unknown = {0x01, 0x39, 0x03, ':', ':', 'Q', 0x04, 0x00, 0x00, 0x00, 0x02};
    for (unsigned char other : {0x04, 0x03})
        unknown.insert(unknown.end(), {0x01, 0x39, 0x03, ':', ':', 'Q', 0x04, 0x00, 0x00, 0x00, 0x01, other});

    const struct {
        const char* what;
        Bytes body;
        const char* reason;
    } cases[] = {
        {"siblings naming each other", node({node({{0x04}}), node({{0x03}})}), "nodes name each other"},
        {"a chain of 101 nodes", skippedChain(100), "nested more than 100 deep"},
        {"2^30 places from 30 nodes", doublingChain(30), "build more than"},
        {"unknown values naming each other", unknown, "no value factory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            testsupport::readPayload(encapsulation(c.body));
            ADD_FAILURE() << "read";
        } catch (const Ice::MarshalException& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(c.reason)) << e.what();
        }
    }

    // Below those limits they build: a chain of 100, and the deepest tree that Ice reads when it is
    // written out in full.
    EXPECT_TRUE(testsupport::readPayload(encapsulation(skippedChain(99))));
    eng::IO::NodePtr deepest = new eng::IO::Node("", IceUtil::None, {});
    for (int i = 1; i < 100; ++i) deepest = new eng::IO::Node("", IceUtil::None, {deepest});
    EXPECT_TRUE(testsupport::readPayload(eng::encodeAsset(deepest)));
    EXPECT_THROW(testsupport::readPayload(eng::encodeAsset(new eng::IO::Node("", IceUtil::None, {deepest}))),
                 Ice::MarshalException);
}

} // namespace
