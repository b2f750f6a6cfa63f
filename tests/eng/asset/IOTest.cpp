// The asset container, the payload encoding of the asset model and the asset reader.
#include <eng/Exception>
#include <eng/IO>
#include <eng/IOModel.h>
#include <eng/IOWrapper>
#include <eng/IOWriter>
#include <eng/EngineInit>
#include <eng/ResourceSource>
#include <eng/TextureManager>

#include "support/AssetSupport.h"
#include "support/TempDir.h"
#include "support/EngSupport.h"

#include <Ice/Ice.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace {

using testsupport::floats;

using testsupport::Bytes;
namespace IO = eng::IO;
namespace GIO = GameContract::IO;

Bytes pseudoRandomBytes(size_t n, unsigned seed) {
    // Compressible but not trivially so: runs of random length and value.
    std::mt19937 random(seed);
    Bytes out;
    while (out.size() < n) {
        const size_t run = 1 + random() % 7;
        const unsigned char value = static_cast<unsigned char>(random() % 13);
        for (size_t i = 0; i < run && out.size() < n; ++i) out.push_back(value);
    }
    return out;
}

// A container whose header declares `declared` bytes in front of the given compressed stream.
Bytes container(uint32_t declared, const Bytes& stream) {
    Bytes out = {'V', 'Q', 'M', '0'};
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(declared >> shift));
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

// windowBits 15: zlib wrapping; -15: raw deflate; 15 + 16: gzip wrapping.
Bytes deflateWith(const Bytes& bytes, int windowBits, int level = 6) {
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&stream, bytes.size()) + 32);
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

void appendWord(Bytes& out, int32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> shift));
}

void appendFloat(Bytes& out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    appendWord(out, static_cast<int32_t>(bits));
}

// An encapsulation in encoding 1.1 around the given instance bytes.
Bytes encapsulated(const Bytes& body) {
    Bytes out;
    appendWord(out, static_cast<int32_t>(body.size() + 6));
    out.push_back(1);
    out.push_back(1);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// ---------------------------------------------------------------------------------------------
// The container

struct Refused {
    const char* what;
    Bytes bytes;
    int line;
};

TEST(AssetContainer, MalformedContainersAreRefusedWithTheirLines) {
    const Bytes payload = pseudoRandomBytes(40000, 1);
    const Bytes stream = eng::gzipBytes(payload);
    Bytes truncated = stream;
    truncated.resize(stream.size() - 12);
    Bytes corrupt = stream;
    corrupt[corrupt.size() / 2] ^= 0x5a;
    Bytes trailing = stream;
    trailing.push_back(0);
    Bytes badMagic = container(1, {0x1f});
    badMagic[3] = '1';

    const std::vector<Refused> cases = {
        {"empty", {}, 265},
        {"header only", container(0, {}), 265},
        {"wrong magic", badMagic, 270},
        {"payload longer than declared, excess inside a chunk", container(39999, stream), 187},
        {"size 0 in front of a payload", container(0, stream), 187},
        {"payload shorter than declared", container(40001, stream), 193},
        {"zlib-wrapped stream", container(40000, deflateWith(payload, 15)), 190},
        {"raw deflate stream", container(40000, deflateWith(payload, -15)), 190},
        {"truncated stream", container(40000, truncated), 190},
        {"corrupt stream", container(40000, corrupt), 190},
        {"bytes after the stream", container(40000, trailing), 190},
        {"size too large to be real", container(0xffffffffu, stream), 275},
        {"size beyond what the input can inflate to", container(1u << 24, {0x1f, 0x8b, 0x08}), 275},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            eng::decompressAsset(c.bytes.data(), c.bytes.size());
            ADD_FAILURE() << "accepted";
        } catch (const eng::IOException& e) {
            EXPECT_EQ(c.line, e.line());
            EXPECT_EQ(-1, e.errorNumber());
        }
    }
}

// Payloads from 4 MiB on live in storage aligned for huge pages (sparing the fresh buffer a fault per
// 4 KiB page); their bytes and sizes are the same either way. What matters are the sizes around the
// boundaries, not the bulk: a large payload repeats a block of data like the small ones' (its period
// inside deflate's window) and is deflated here at the fastest level, since the project's writer
// compresses at the best level, which takes seconds for megabytes of such data.
TEST(AssetContainer, PayloadsAroundTheChunkSizeAndTheLargeSizeInflateWhole) {
    const size_t large = size_t(4) << 20;
    const size_t period = 16411;
    const Bytes block = pseudoRandomBytes(period, 5);
    for (size_t size : {size_t(0), size_t(1), size_t(16383), size_t(16384), size_t(32768), size_t(40000),
                        large - 1, large, large + (size_t(2) << 20) + 3}) {
        SCOPED_TRACE(size);
        Bytes payload, bytes;
        if (size <= 40000) {
            payload = pseudoRandomBytes(size, static_cast<unsigned>(size));
            bytes = eng::containerFromPayload(payload);
        } else {
            payload.resize(size);
            for (size_t at = 0; at < size; at += period) std::memcpy(&payload[at], block.data(), std::min(period, size - at));
            bytes = container(static_cast<uint32_t>(size), deflateWith(payload, 15 + 16, 1));
        }
        eng::Handle<eng::Buffer<unsigned char> > inflated = eng::decompressAsset(bytes.data(), bytes.size());
        ASSERT_EQ(size, inflated->limit());
        EXPECT_EQ(size, inflated->capacity());
        EXPECT_TRUE(size == 0 || std::memcmp(payload.data(), inflated->data(), size) == 0);
        const bool hugeAligned = reinterpret_cast<std::uintptr_t>(inflated->data()) % (size_t(2) << 20) == 0;
        EXPECT_TRUE(size < large || hugeAligned);
    }
}

// Storage of a freed large buffer serves the next large buffer that fits it closely (the next
// payload, the arrays copied from it) instead of going back to the system, whose fresh memory costs
// as much to touch as the read that fills it. Sanitizer builds give every block back at once.
TEST(AssetContainer, FreedLargeStorageServesTheNextLargeBufferThatFitsIt) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizer build";
#endif
    typedef eng::Buffer<unsigned char> Bytes8;
    const size_t large = (size_t(42) << 20) + 12345; // a size that no other test's buffers round to
    unsigned char* first = nullptr;
    {
        eng::Handle<Bytes8> payload(new Bytes8(large));
        first = payload->data();
        payload->data()[large - 1] = 7;
    }
    {
        // A small request leaves the large block alone; so does one that would leave most of it idle.
        eng::Handle<Bytes8> small(new Bytes8(size_t(8) << 20));
        eng::Handle<Bytes8> quarter(new Bytes8(large / 4));
        EXPECT_NE(first, small->data());
        EXPECT_NE(first, quarter->data());
    }
    eng::Handle<eng::Buffer<float> > again(new eng::Buffer<float>(large / sizeof(float) - 100));
    EXPECT_EQ(static_cast<void*>(first), static_cast<void*>(again->data()));
    EXPECT_EQ(large / sizeof(float) - 100, again->capacity());
    again->data()[again->capacity() - 1] = 1.0f; // the whole capacity is there to write
}

TEST(AssetContainer, InflateReportsStatusesAndLeavesAnEmptyInputAlone) {
    const Bytes payload = pseudoRandomBytes(100, 3);
    eng::Handle<eng::Buffer<unsigned char> > buffer(new eng::Buffer<unsigned char>(100));
    buffer->setLimit(7);
    EXPECT_EQ(Z_OK, eng::inflateAsset(payload.data(), 0, buffer));
    EXPECT_EQ(7u, buffer->limit());

    const Bytes zlibStream = deflateWith(payload, 15);
    EXPECT_EQ(Z_DATA_ERROR, eng::inflateAsset(zlibStream.data(), zlibStream.size(), buffer));

    const Bytes gzipStream = eng::gzipBytes(payload);
    EXPECT_EQ(Z_OK, eng::inflateAsset(gzipStream.data(), gzipStream.size(), buffer));
    EXPECT_EQ(100u, buffer->limit());
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), buffer->begin()));

    // A buffer without elements has no room for any byte.
    buffer->discardData();
    try {
        eng::inflateAsset(gzipStream.data(), gzipStream.size(), buffer);
        ADD_FAILURE() << "inflated into discarded elements";
    } catch (const eng::IOException& e) {
        EXPECT_EQ(187, e.line());
    }
}

// ---------------------------------------------------------------------------------------------
// Golden bytes of the payload encoding

TEST(AssetEncoding, MeshWithVerticesAndStripModeHasTagsTwoAndSeven) {
    IO::MeshPtr mesh = new IO::Mesh;
    mesh->vertices = new IO::FloatBufferData(3, floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}));
    mesh->indexMode = IO::TriangleStrip;

    Bytes body = {
        0x01,       // instance follows
        0x07, 0x02, // Mesh slice: compact type id, optional members; id 2
        0x17,       // tag 2, format Class
        0x01,       // instance follows
        0x23, 0x08, // FloatBufferData slice: compact type id, last slice; id 8
    };
    appendWord(body, 3);
    body.push_back(12);
    for (float f : {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}) appendFloat(body, f);
    const Bytes tail = {
        0x3c, 0x01, // tag 7, format Size; TriangleStrip
        0xff,       // end of optional members
        0x20, 0x00, // Spatial slice: last slice; empty name
    };
    body.insert(body.end(), tail.begin(), tail.end());

    EXPECT_EQ(encapsulated(body), eng::encodeAsset(mesh));
}

TEST(AssetEncoding, SpatialTransformIsVSizeOfFortyBytes) {
    IO::Transform t = {0, 0, 0, 1, 1, 2, 3, 1, 1, 1};
    IO::SpatialPtr spatial = new IO::Spatial("s", t);
    Bytes body = {0x01, 0x27, 0x00, 0x01, 's', 0x0d, 40}; // compact id, optional, last; tag 1 VSize; size 40
    for (float f : {0, 0, 0, 1, 1, 2, 3, 1, 1, 1}) appendFloat(body, f);
    body.push_back(0xff);
    EXPECT_EQ(encapsulated(body), eng::encodeAsset(spatial));
}

TEST(AssetEncoding, EmptyBufferIsOneZeroByteAndReadsBackEmptyNotNull) {
    testsupport::AssetReaderScope reader;
    IO::FloatBufferDataPtr data = new IO::FloatBufferData(2, floats({}));
    Bytes body = {0x01, 0x23, 0x08};
    appendWord(body, 2);
    body.push_back(0x00);
    ASSERT_EQ(encapsulated(body), eng::encodeAsset(data));

    IO::FloatBufferDataPtr back = IO::FloatBufferDataPtr::dynamicCast(testsupport::roundTrip(data));
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->values);
    EXPECT_EQ(0u, back->values->limit());
}

TEST(AssetEncoding, ChannelScalesFollowRotationsOnlyWhenSet) {
    IO::AnimationChannelPtr channel = new IO::AnimationChannel;
    channel->name = "c";
    channel->translations = floats({});
    channel->rotations = floats({});
    Bytes body = {0x01, 0x23, 0x0a, 0x01, 'c', 0x00, 0x00, 0x00};
    EXPECT_EQ(encapsulated(body), eng::encodeAsset(channel));

    channel->scales = floats({2});
    body = {0x01, 0x27, 0x0a, 0x01, 'c', 0x00, 0x00, 0x00, 0x0d, 0x01}; // tag 1 VSize, then the sequence itself
    appendFloat(body, 2);
    body.push_back(0xff);
    EXPECT_EQ(encapsulated(body), eng::encodeAsset(channel));
}

TEST(AssetEncoding, FontListsTravelInPagesKerningsCharsOrderWithStringTypeIds) {
    IO::FontPtr font = new IO::Font;
    font->name = "f";
    font->pages.push_back(new IO::FontPage(0, "f_0.png"));
    font->chars.push_back(new IO::FontChar(65, 1, 2, 3, 4, 5, 6, 7, 0, 15));
    font->chars.push_back(new IO::FontChar(66, 1, 2, 3, 4, 5, 6, 7, 0, 15));
    const Bytes encoded = eng::encodeAsset(font);
    const std::string text(encoded.begin(), encoded.end());

    // flag false, name "f", no data, null info, null common, then the page list of size 1.
    const std::string fontSlice = std::string("\x00\x01" "f" "\x00\x00\x00\x01", 7);
    EXPECT_NE(std::string::npos, text.find("::eng::IO::Font" + fontSlice)) << "font slice";
    const size_t page = text.find("::eng::IO::FontPage");
    ASSERT_NE(std::string::npos, page);
    const size_t afterPage = text.find("f_0.png", page) + 7;
    EXPECT_EQ(0, text[afterPage]) << "no kerning pairs";
    EXPECT_EQ(2, text[afterPage + 1]) << "two glyphs";
    EXPECT_NE(std::string::npos, text.find("::eng::IO::FontChar", afterPage));
}

// ---------------------------------------------------------------------------------------------
// Round trips and decoding failures

TEST(AssetEncoding, AnimationRoundTripKeepsEveryField) {
    testsupport::AssetReaderScope reader;
    const float nan = std::nanf("");

    IO::SkeletonPtr skeleton = new IO::Skeleton;
    skeleton->name = "sk";
    IO::Joint root = {"root", 0, -32768, {0, 0, 0, 1, 1, 2, 3, 1, 1, 1}};
    IO::Joint arm = {"arm", 1, 0, {0, 0.5f, 0, 0.5f, 0, 0, 0, 2, 2, 2}};
    skeleton->joints = {root, arm};

    IO::AnimationChannelPtr channel = new IO::AnimationChannel;
    channel->name = "_jnt1";
    channel->times = {0, 0.5f};
    channel->translations = floats({1, 2, 3, 4, 5, 6});
    channel->rotations = floats({1, 0, 0, 0, 0, 1, 0, 0});
    channel->scales = floats({1, 1});
    IO::AnimationClipPtr clip = new IO::AnimationClip("clip", {channel});
    IO::Keyframe hit = {0.25f, "hit"};
    IO::AnimationStatePtr state =
        new IO::AnimationState("walk.2", 0.5f, 3, clip, IO::Clamp, IO::Additive, {hit}, {1, 0.5f});

    IO::SkinnedMeshPtr mesh = new IO::SkinnedMesh;
    mesh->name = "body";
    mesh->vertices = new IO::FloatBufferData(3, floats({0, 0, 0, 1, 0, 0, 0, 1, 0}));
    mesh->normals = new IO::FloatBufferData(3, floats({0, 0, 1, 0, 0, 1, 0, 0, 1}));
    mesh->colors = new IO::FloatBufferData(4, floats({1, 1, 1, nan}));
    mesh->textureCoords = IO::FloatBufferDataSeq{new IO::FloatBufferData(2, floats({0, 0, 1, 0, 0, 1})),
                                                 new IO::FloatBufferData(2, floats({1, 1, 1, 1, 1, 1}))};
    eng::Handle<eng::Buffer<unsigned short> > shortIndices(new eng::Buffer<unsigned short>(3));
    (*shortIndices)[0] = 0;
    (*shortIndices)[1] = 65535;
    (*shortIndices)[2] = 2;
    mesh->indices = IO::IndexBufferDataPtr(new IO::ShortIndexBufferData(shortIndices));
    mesh->indexMode = IO::Points;
    mesh->weightsPerVertex = 2;
    mesh->jointIndices = eng::Handle<eng::Buffer<unsigned short> >(new eng::Buffer<unsigned short>(6));
    for (int i = 0; i < 6; ++i) (*mesh->jointIndices)[i] = static_cast<unsigned short>(i % 2);
    mesh->weights = floats({0.5f, 0.5f, 1, 0, 0.25f, 0.75f});

    GIO::AnimationPtr animation = new GIO::Animation;
    animation->leadingValue = 7;
    animation->model = mesh;
    animation->skeleton = skeleton;
    animation->states = {state};
    GIO::NamedJoint hand = {"hand", 1};
    animation->namedJoints = {hand};
    animation->trailingValue = -9;

    GIO::AnimationPtr back = GIO::AnimationPtr::dynamicCast(testsupport::roundTrip(animation));
    ASSERT_TRUE(back);
    EXPECT_EQ(7, back->leadingValue);
    EXPECT_EQ(-9, back->trailingValue);
    ASSERT_EQ(1u, back->namedJoints.size());
    EXPECT_EQ(hand, back->namedJoints[0]);

    ASSERT_TRUE(back->skeleton);
    EXPECT_EQ("sk", back->skeleton->name);
    ASSERT_EQ(2u, back->skeleton->joints.size());
    for (size_t i = 0; i < 2; ++i) {
        const IO::Joint& a = skeleton->joints[i];
        const IO::Joint& b = back->skeleton->joints[i];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.index, b.index);
        EXPECT_EQ(a.parentIndex, b.parentIndex);
        EXPECT_EQ(0, std::memcmp(&a.inverseBindPose, &b.inverseBindPose, sizeof(IO::Transform)));
    }

    ASSERT_EQ(1u, back->states.size());
    const IO::AnimationStatePtr& s = back->states[0];
    EXPECT_EQ("walk.2", s->name);
    EXPECT_EQ(0.5f, s->weight);
    EXPECT_EQ(3, s->layer);
    EXPECT_EQ(IO::Clamp, s->wrapMode);
    EXPECT_EQ(IO::Additive, s->blendMode);
    ASSERT_EQ(1u, s->keyframes.size());
    EXPECT_EQ(0.25f, s->keyframes[0].time);
    EXPECT_EQ("hit", s->keyframes[0].name);
    EXPECT_EQ(state->jointWeights, s->jointWeights);
    ASSERT_TRUE(s->clip);
    EXPECT_EQ("clip", s->clip->name);
    ASSERT_EQ(1u, s->clip->channels.size());
    const IO::AnimationChannelPtr& c = s->clip->channels[0];
    EXPECT_EQ("_jnt1", c->name);
    EXPECT_EQ(channel->times, c->times);
    EXPECT_EQ(std::vector<float>({1, 2, 3, 4, 5, 6}), std::vector<float>(c->translations->begin(), c->translations->end()));
    EXPECT_EQ(std::vector<float>({1, 0, 0, 0, 0, 1, 0, 0}), std::vector<float>(c->rotations->begin(), c->rotations->end()));
    ASSERT_TRUE(c->scales);
    EXPECT_EQ(2u, (*c->scales)->limit());

    // The model is built by the factory's skinned mesh class, which keeps the decoded data.
    IO::SkinnedMeshPtr m = IO::SkinnedMeshPtr::dynamicCast(back->model);
    ASSERT_TRUE(m);
    EXPECT_EQ("body", m->name);
    EXPECT_FALSE(m->transform);
    ASSERT_TRUE(m->vertices && m->normals && m->colors && m->textureCoords && m->indices && m->indexMode);
    EXPECT_EQ(9u, (*m->vertices)->values->limit());
    EXPECT_EQ(1.0f, (*(*m->normals)->values)[2]);
    EXPECT_EQ(4, (*m->colors)->valuesPerTuple);
    EXPECT_TRUE(std::isnan((*(*m->colors)->values)[3]));
    ASSERT_EQ(2u, m->textureCoords->size());
    EXPECT_EQ(1.0f, (*(*m->textureCoords)[1]->values)[0]);
    IO::ShortIndexBufferDataPtr indices = IO::ShortIndexBufferDataPtr::dynamicCast(*m->indices);
    ASSERT_TRUE(indices);
    EXPECT_EQ(65535, (*indices->indices)[1]);
    EXPECT_EQ(IO::Points, *m->indexMode);
    EXPECT_EQ(2, m->weightsPerVertex);
    EXPECT_EQ(1, (*m->jointIndices)[5]);
    EXPECT_EQ(0.75f, (*m->weights)[5]);
}

TEST(AssetEncoding, FontAndElevationRoundTrip) {
    testsupport::AssetReaderScope reader;
    IO::FontInfoPtr info = new IO::FontInfo("Serif", 24, true, false, "", true, 100, true, false, {1, 2, 3, 4}, {5, 6}, 1);
    IO::FontPtr font = new IO::Font;
    font->flag = true;
    font->name = "serif24";
    font->data = {9, 8, 7};
    font->info = info;
    font->common = new IO::FontCommon(30, 24, 256, 128, 1, false, 0, 4, 4, 4);
    font->kernings.push_back(new IO::FontKerning(65, 86, -2));

    IO::FontPtr f = IO::FontPtr::dynamicCast(testsupport::roundTrip(font));
    ASSERT_TRUE(f && f->info && f->common);
    EXPECT_TRUE(f->flag);
    EXPECT_EQ("serif24", f->name);
    EXPECT_EQ(font->data, f->data);
    EXPECT_EQ("Serif", f->info->face);
    EXPECT_EQ(std::vector<int>({1, 2, 3, 4}), f->info->padding);
    EXPECT_EQ(std::vector<int>({5, 6}), f->info->spacing);
    EXPECT_TRUE(f->info->bold && f->info->unicode && f->info->smooth && !f->info->aa);
    EXPECT_EQ(128, f->common->scaleH);
    ASSERT_EQ(1u, f->kernings.size());
    EXPECT_EQ(-2, f->kernings[0]->amount);

    GIO::ElevationDataPtr elevation = new GIO::ElevationData(floats({1.5f, std::nanf(""), -3}), 10, 20);
    GIO::ElevationDataPtr e = GIO::ElevationDataPtr::dynamicCast(testsupport::roundTrip(elevation));
    ASSERT_TRUE(e);
    EXPECT_EQ(10.0f, e->originX);
    EXPECT_EQ(20.0f, e->maxZ);
    ASSERT_EQ(3u, e->heights->limit());
    EXPECT_TRUE(std::isnan((*e->heights)[1]));
}

TEST(AssetEncoding, EmptyBufferHandleCannotBeWritten) {
    IO::FloatBufferDataPtr data = new IO::FloatBufferData(3, eng::Handle<eng::Buffer<float> >());
    EXPECT_THROW(eng::encodeAsset(data), eng::NullHandleException);
    IO::AnimationChannelPtr channel = new IO::AnimationChannel("c", {}, floats({}), eng::Handle<eng::Buffer<float> >(),
                                                               floats({}));
    EXPECT_THROW(eng::encodeAsset(channel), eng::NullHandleException);
}

TEST(AssetEncoding, EnumeratorsOutOfRangeAreRefusedBothWays) {
    testsupport::AssetReaderScope reader;
    IO::MeshPtr mesh = new IO::Mesh;
    mesh->indexMode = static_cast<IO::IndexMode>(7);
    EXPECT_THROW(eng::encodeAsset(mesh), Ice::MarshalException);

    // A state whose wrap mode byte is patched to 3 on the wire.
    IO::AnimationStatePtr state = new IO::AnimationState("s", 1, 0, 0, IO::Clamp, IO::Normal, {}, {});
    Bytes payload = eng::encodeAsset(state);
    // name "s", weight, layer, null clip, then the wrap mode as a size.
    const size_t wrap = 6 + 3 + 2 + 4 + 4 + 1;
    ASSERT_EQ(IO::Clamp, payload[wrap]);
    payload[wrap] = 3;
    EXPECT_THROW(testsupport::readPayload(payload), Ice::MarshalException);
}

// Writes a Node slice whose children are a mesh, a null reference and a float buffer data.
class MisfitNode : public Ice::Object {
protected:
    void _iceWriteImpl(Ice::OutputStream* out) const override {
        out->startSlice(IO::Node::ice_staticId(), 1, false);
        out->writeSize(3);
        out->write(Ice::ObjectPtr(new IO::Mesh));
        out->write(Ice::ObjectPtr());
        out->write(Ice::ObjectPtr(new IO::FloatBufferData(1, floats({}))));
        out->endSlice();
        out->startSlice(IO::Spatial::ice_staticId(), 0, true);
        out->write(std::string("n"));
        out->endSlice();
    }
};

TEST(AssetDecoding, MisfitInstancesAndBrokenPayloadsFailWithIceExceptions) {
    testsupport::AssetReaderScope reader;
    try {
        testsupport::readPayload(eng::encodeAsset(new MisfitNode));
        ADD_FAILURE() << "decoded";
    } catch (const Ice::UnexpectedObjectException& e) {
        EXPECT_EQ("::eng::IO::Spatial", e.expectedType);
    }

    IO::FontPtr font = new IO::Font;
    font->name = "font";
    Bytes payload = eng::encodeAsset(font);
    payload.resize(payload.size() - 3);
    EXPECT_THROW(testsupport::readPayload(payload), Ice::MarshalException);

    // Encoding 1.0 keeps instances in a table after the root; the reader refuses it.
    Ice::OutputStream out;
    out.startEncapsulation(Ice::Encoding_1_0, Ice::DefaultFormat);
    out.write(Ice::ObjectPtr(font));
    out.writePendingValues();
    out.endEncapsulation();
    std::vector<Ice::Byte> old;
    out.finished(old);
    EXPECT_THROW(testsupport::readPayload(Bytes(old.begin(), old.end())), Ice::MarshalException);
}

// A buffer member whose announced element count is far beyond the payload. Ice's own sequence
// check multiplies the count by the element size in 32 bits, so counts near 2^31 wrap around it;
// the buffer reader must refuse them before it allocates or copies.
TEST(AssetDecoding, HugeBufferCountsAreRefused) {
    testsupport::AssetReaderScope reader;

    IO::ShortIndexBufferDataPtr shorts = new IO::ShortIndexBufferData;
    shorts->indices = new eng::Buffer<unsigned short>(1);
    IO::IntIndexBufferDataPtr ints = new IO::IntIndexBufferData;
    ints->indices = new eng::Buffer<unsigned int>(1);
    IO::ByteIndexBufferDataPtr bytes = new IO::ByteIndexBufferData;
    bytes->indices = new eng::Buffer<unsigned char>(1);
    const Ice::ObjectPtr roots[] = {new GIO::ElevationData(floats({1}), 0, 0), shorts, ints, bytes};

    const int32_t counts[] = {0x7fffffff, 0x7ffffffe, 0x40000000, 0x40000001, 0x20000000, 0x80000001 / 2, 5000};
    for (const Ice::ObjectPtr& root : roots) {
        const Bytes valid = eng::encodeAsset(root);
        // Encapsulation header (6), instance marker, slice flags, compact id, then the buffer's count.
        ASSERT_EQ(1, valid[9]) << root->ice_id();
        for (int32_t count : counts) {
            Bytes body(valid.begin() + 6, valid.end());
            Bytes size = {0xff};
            appendWord(size, count);
            body.erase(body.begin() + 3);
            body.insert(body.begin() + 3, size.begin(), size.end());
            EXPECT_THROW(testsupport::readPayload(encapsulated(body)), Ice::MarshalException)
                << root->ice_id() << " count " << count;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The reader

TEST(AssetReader, RootsWithoutEngineCounterpartAreWrapped) {
    testsupport::AssetReaderScope reader;
    IO::FontPtr font = new IO::Font;
    font->name = "f";
    eng::Handle<EngObject> asset = testsupport::readContainer(eng::writeAssetContainer(font));
    IO::FontPtr back = IO::FontPtr::dynamicCast(testsupport::unwrap(asset));
    ASSERT_TRUE(back);
    EXPECT_EQ("f", back->name);

    // Compact id 100 resolves through the generated registration.
    GIO::ElevationDataPtr elevation = new GIO::ElevationData(floats({1}), 0, 0);
    const Bytes payload = eng::encodeAsset(elevation);
    EXPECT_EQ(100, payload[8]);
    EXPECT_TRUE(GIO::ElevationDataPtr::dynamicCast(testsupport::unwrap(testsupport::readPayload(payload))));

    EXPECT_FALSE(testsupport::unwrap(testsupport::readPayload(eng::encodeAsset(Ice::ObjectPtr()))));
}

TEST(AssetReader, RefusesMisuse) {
    IO::FontPtr font = new IO::Font;
    const Bytes payload = eng::encodeAsset(font);
    EXPECT_THROW(testsupport::readPayload(payload), eng::Exception) << "outside initAssetReader";

    testsupport::AssetReaderScope reader;
    EXPECT_THROW(eng::readAsset(eng::Handle<eng::Buffer<unsigned char> >()), eng::NullHandleException);
    EXPECT_THROW(eng::initAssetReader(Ice::CommunicatorPtr()), IceUtil::NullHandleException);

    // Initialising again on the same communicator keeps working.
    eng::initAssetReader(reader.communicator());
    EXPECT_TRUE(IO::FontPtr::dynamicCast(testsupport::unwrap(testsupport::readPayload(payload))));
}

TEST(AssetReader, ReadsOnlyUpToTheBufferLimit) {
    testsupport::AssetReaderScope reader;
    IO::FontPtr font = new IO::Font;
    font->name = "limited";
    Bytes payload = eng::encodeAsset(font);
    const size_t size = payload.size();
    payload.resize(size + 64, 0xee);
    eng::Handle<eng::Buffer<unsigned char> > buffer = testsupport::byteBuffer(payload);
    buffer->setLimit(size);
    EXPECT_TRUE(IO::FontPtr::dynamicCast(testsupport::unwrap(eng::readAsset(buffer))));
    buffer->setLimit(size - 1);
    EXPECT_THROW(eng::readAsset(buffer), Ice::MarshalException);

    // Discarded elements keep the limit but no bytes to read.
    buffer->setLimit(size);
    buffer->discardData();
    EXPECT_THROW(eng::readAsset(buffer), eng::IllegalArgumentException);
}

// An array that lies in the payload aligned for its element type is taken as it lies, as a view that
// keeps the payload alive; any other is copied once. A payload lends its bytes to one decoding only.
TEST(AssetReader, AlignedArraysShareThePayloadOnceAndKeepItAlive) {
    testsupport::AssetReaderScope reader;
    const std::vector<float> values = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f};
    const auto address = [](const eng::Buffer<float>& b) { return reinterpret_cast<std::uintptr_t>(b.data()); };
    const auto translationsOf = [](const eng::Handle<EngObject>& asset) {
        IO::AnimationChannelPtr channel = IO::AnimationChannelPtr::dynamicCast(testsupport::unwrap(asset));
        return channel ? channel->translations : eng::Handle<eng::Buffer<float> >();
    };
    int views = 0;
    // The name comes first: names of 0 to 3 characters move the array through every offset modulo 4.
    for (const char* name : {"", "a", "ab", "abc"}) {
        SCOPED_TRACE(name);
        IO::AnimationChannelPtr asset = new IO::AnimationChannel;
        asset->name = name;
        asset->translations = floats({0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f});
        asset->rotations = floats({});
        eng::Handle<eng::Buffer<unsigned char> > payload = testsupport::byteBuffer(eng::encodeAsset(asset));
        const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(payload->data());
        const std::uintptr_t end = begin + payload->limit();

        eng::Handle<eng::Buffer<float> > translations = translationsOf(eng::readAsset(payload));
        ASSERT_TRUE(translations);
        EXPECT_EQ(values, std::vector<float>(translations->begin(), translations->end()));
        EXPECT_EQ(0u, address(*translations) % alignof(float));
        const bool inPayload = address(*translations) >= begin && address(*translations) < end;
        EXPECT_EQ(inPayload, translations->isView());
        if (!translations->isView()) continue;
        ++views;

        // Decoding the same payload again copies: the two results do not share the array.
        eng::Handle<eng::Buffer<float> > second = translationsOf(eng::readAsset(payload));
        ASSERT_TRUE(second);
        EXPECT_FALSE(second->isView());
        (*translations)[0] = -1.0f;
        EXPECT_EQ(values, std::vector<float>(second->begin(), second->end()));

        // The view alone keeps the payload's bytes.
        payload = nullptr;
        (*translations)[0] = 0.5f;
        EXPECT_EQ(values, std::vector<float>(translations->begin(), translations->end()));
    }
    EXPECT_EQ(1, views);
}

// A payload of several MiB lives in storage of its own (see above); the arrays decoded as views of it
// keep that storage, through the payload, after every other handle has gone.
TEST(AssetReader, ViewsOfALargePayloadKeepItsStorage) {
    testsupport::AssetReaderScope reader;
    std::vector<float> values(size_t(5) << 18); // 5 MiB of floats
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 1009);
    int views = 0;
    for (const char* name : {"", "a", "ab", "abc"}) {
        SCOPED_TRACE(name);
        IO::AnimationChannelPtr asset = new IO::AnimationChannel;
        asset->name = name;
        asset->translations = new eng::Buffer<float>(values.data(), values.data() + values.size());
        asset->rotations = floats({});
        const Bytes container = eng::containerFromPayload(eng::encodeAsset(asset));
        asset = nullptr;

        IO::AnimationChannelPtr read = IO::AnimationChannelPtr::dynamicCast(
            testsupport::unwrap(eng::readAsset(eng::decompressAsset(container.data(), container.size()))));
        ASSERT_TRUE(read);
        eng::Handle<eng::Buffer<float> > translations = read->translations;
        read = nullptr;
        ASSERT_TRUE(translations);
        views += translations->isView() ? 1 : 0;
        EXPECT_TRUE(std::equal(values.begin(), values.end(), translations->begin(), translations->end()));
    }
    EXPECT_EQ(1, views);
}

TEST(AssetReader, ReadsSourcesAndStartsAndStopsInProgramOrderWithoutGL) {
    // In a child process: the engine's shutdown ends logging for the whole process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            testsupport::TempDir dir;
            IO::FontPtr font = new IO::Font;
            font->name = "from a file";
            const Bytes payload = eng::encodeAsset(font);
            const std::string path = dir.write("font.payload", std::string(payload.begin(), payload.end()));

            Ice::CommunicatorPtr communicator = Ice::initialize();
            eng::initAssetReader(communicator);
            if (!eng::TextureManager::defaultTexture()) std::exit(2);
            eng::Handle<EngObject> asset =
                eng::readAssetFromSource(eng::Handle<eng::ResourceSource>(new eng::FileResourceSource(path)));
            eng::IOWrapper* wrapper = dynamic_cast<eng::IOWrapper*>(asset.get());
            if (!wrapper || IO::FontPtr::dynamicCast(wrapper->object())->name != "from a file") std::exit(3);
            asset = nullptr;
            eng::shutdownEngine();
            eng::shutdownAssetReader();
            communicator->destroy();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
