// Textures, texture keys, images and sub-textures without GL: the format
// tables, the format guess, what a key takes from its texture, copies, and
// the release of a key's GL name.
#include <eng/Exception>
#include <eng/GL>
#include <eng/Image>
#include <eng/Logger>
#include <eng/RendererUtil>
#include <eng/SubTex>
#include <eng/Texture>
#include <eng/TextureManager>
#include <eng/TextureSettings>

#include "eng/render/TextureFixtures.h"
#include "support/CaptureAppender.h"
#include "support/RecordingGL.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace texturetestcases {

using eng::Handle;
using eng::ImageDataFormat;
using eng::ImageDataType;
using eng::TextureFormat;

// Runs f and returns the text of the eng::Exception it throws. If f returns normally the result is
// a marker, so a comparison with the expected message fails and shows why. Other exception types
// pass through.
template <class F>
std::string messageOf(F f) {
    try {
        f();
    } catch (const eng::Exception& e) {
        return e.message();
    }
    return "(no exception)";
}

// The buffer is 16 bytes whatever size is asked for: enough for 2 x 2 RGBA bytes (2 * 2 * 4), far
// too little for the 64 x 64 image requested below. Use the result where layout and size are read,
// not where pixels are uploaded.
Handle<eng::Image> rawImage(ImageDataFormat format, ImageDataType type, int32_t width = 2, int32_t height = 2) {
    return new eng::RawImage(format, type, width, height, new eng::Buffer<unsigned char>(16));
}

Handle<eng::Texture> textureOf(const Handle<eng::Image>& image) {
    Handle<eng::Texture> texture(new eng::Texture2D);
    texture->setImage(image);
    return texture;
}

TEST(TextureFormats, MapToGLAndRefuseValuesWithoutAFormat) {
    // Formats are given as numbers and cast, so the table pins the enum's numeric values along
    // with their GL counterparts. An enumerator inserted in the middle shifts the later rows and
    // fails here.
    const std::vector<std::pair<int, GLenum> > known = {
        {3, GL_ALPHA4},
        {11, GL_LUMINANCE4_ALPHA4},
        {16, GL_LUMINANCE16_ALPHA16},
        {17, GL_INTENSITY4},
        {21, GL_R3_G3_B2},
        {31, GL_RGBA8},
        {38, GL_COMPRESSED_LUMINANCE_ALPHA},
        {39, GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
        {42, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
        {49, GL_DEPTH_COMPONENT},
        {53, GL_DEPTH_COMPONENT32F},
        {57, GL_RGBA32F_ARB},
        {65, GL_INTENSITY32F_ARB},
    };
    for (const auto& k : known) EXPECT_EQ(k.second, eng::glInternalFormat(static_cast<TextureFormat>(k.first))) << k.first;
    // 48 is what the guess below returns for a PVRTC4_RGBA image, so a format can be a valid guess
    // and still have no entry in this mapping. 66 is one past the last row above.
    for (int bad : {0, 1, 2, 43, 48, 66}) {
        EXPECT_EQ("Incorrect format set: " + std::to_string(bad),
                  messageOf([&] { eng::glInternalFormat(static_cast<TextureFormat>(bad)); }));
    }
    // Compressed here means that the image data arrives already packed in blocks.
    // CompressedLuminanceAlpha asks GL to compress plain samples and so answers false.
    EXPECT_FALSE(eng::isCompressedFormat(TextureFormat::CompressedLuminanceAlpha));
    EXPECT_TRUE(eng::isCompressedFormat(TextureFormat::NativeDXT1));
    EXPECT_TRUE(eng::isCompressedFormat(TextureFormat::NativePVRTC4_RGBA));
    EXPECT_FALSE(eng::isCompressedFormat(TextureFormat::Depth));

    EXPECT_EQ(static_cast<unsigned>(GL_TEXTURE_2D), eng::glTextureTarget(eng::TextureType::Texture2D));
    EXPECT_EQ(static_cast<unsigned>(GL_TEXTURE_CUBE_MAP), eng::glTextureTarget(eng::TextureType::CubeMap));
    EXPECT_EQ("invalid texture type: 3", messageOf([] { eng::glTextureTarget(static_cast<eng::TextureType>(3)); }));
    EXPECT_THROW(eng::glTextureTarget(eng::TextureType::None), eng::IllegalArgumentException);
}

// One row of the guess table: an image's layout and component type, the format requested, and the
// format number or error code that must come out.
struct GuessCase {
    ImageDataFormat format;
    ImageDataType type;
    TextureFormat requested;
    int expected; // -1: "Unsupported value for ImageDataType", -2: "... ImageDataFormat"
};

TEST(TextureFormats, TheGuessFollowsTheImagesLayoutAndComponentType) {
    const TextureFormat C = TextureFormat::GuessCompressed;
    const TextureFormat U = TextureFormat::GuessUncompressed;
    const ImageDataType B = ImageDataType::UnsignedByte;
    const ImageDataType S = ImageDataType::UnsignedShort;
    const ImageDataType S4 = ImageDataType::UnsignedShort4444;
    // Plain RGB gives 35 under C, while under U the component type decides: 24 for bytes, 27 for
    // shorts, an error for 4444. For block layouts the component type and the request make no
    // difference in these rows: DXT1 gives 39 both for bytes under C and for 4444 under U.
    const std::vector<GuessCase> cases = {
        {ImageDataFormat::RGB, B, C, 35},          {ImageDataFormat::RGB, B, U, 24},
        {ImageDataFormat::RGB, S, U, 27},          {ImageDataFormat::RGB, S4, U, -1},
        {ImageDataFormat::RGBA, S4, C, 36},        {ImageDataFormat::RGBA, B, U, 31},
        {ImageDataFormat::RGBA, S, U, 34},         {ImageDataFormat::RGBA, S4, U, 29},
        {ImageDataFormat::RGBA, static_cast<ImageDataType>(3), U, -1},
        {ImageDataFormat::Luminance, B, C, 37},    {ImageDataFormat::Luminance, B, U, 8},
        {ImageDataFormat::Luminance, S, U, 10},    {ImageDataFormat::Luminance, S4, U, -1},
        {ImageDataFormat::LuminanceAlpha, B, C, 38}, {ImageDataFormat::LuminanceAlpha, B, U, 11},
        {ImageDataFormat::LuminanceAlpha, S, U, 13}, {ImageDataFormat::LuminanceAlpha, S4, U, -1},
        {ImageDataFormat::DXT1, B, C, 39},         {ImageDataFormat::DXT1, S4, U, 39},
        {ImageDataFormat::DXT1A, B, U, 40},        {ImageDataFormat::DXT3, B, U, 41},
        {ImageDataFormat::DXT5, B, C, 42},         {ImageDataFormat::PVRTC2_RGB, B, U, 45},
        {ImageDataFormat::PVRTC4_RGBA, B, C, 48},  {static_cast<ImageDataFormat>(12), B, U, -2},
    };
    for (const GuessCase& c : cases) {
        const Handle<eng::Image> image = rawImage(c.format, c.type);
        const std::string trace = std::to_string(static_cast<int>(c.format)) + "/" +
                                  std::to_string(static_cast<int>(c.type)) + "/" +
                                  std::to_string(static_cast<int>(c.requested));
        // The sign selects the check. Negative rows compare the message, because the exception
        // type alone would not tell a bad component type from a bad layout.
        if (c.expected >= 0) {
            EXPECT_EQ(c.expected, static_cast<int>(eng::TextureManager::guessFormat(image, c.requested))) << trace;
        } else {
            EXPECT_EQ(c.expected == -1 ? "Unsupported value for ImageDataType" : "Unsupported value for ImageDataFormat",
                      messageOf([&] { eng::TextureManager::guessFormat(image, c.requested); }))
                << trace;
        }
    }
    // Any other request stands without looking at the image.
    EXPECT_EQ(TextureFormat::RGBA8, eng::TextureManager::guessFormat(Handle<eng::Image>(), TextureFormat::RGBA8));
    EXPECT_EQ("Unable to guess format type: image is null.",
              messageOf([] { eng::TextureManager::guessFormat(Handle<eng::Image>(), TextureFormat::GuessUncompressed); }));
}

TEST(Images, LevelsSizesAndGLValues) {
    Handle<eng::Buffer<unsigned char> > bytes(new eng::Buffer<unsigned char>(12));
    eng::RawImage raw(ImageDataFormat::RGB, ImageDataType::UnsignedByte, 2, 2, bytes);
    EXPECT_EQ(bytes->data(), raw.getData(0));
    EXPECT_EQ(nullptr, raw.getData(1));
    EXPECT_EQ(12u, raw.getDataSize(1)) << "the whole size whatever the level";
    EXPECT_EQ(1, raw.getDepth());
    EXPECT_FALSE(raw.isMipMapped());
    // Releasing drops the image's hold on the buffer. Reading level 0 then throws, where a level
    // that never existed merely returned null.
    raw.releaseData();
    EXPECT_THROW(raw.getData(0), eng::NullHandleException);
    EXPECT_THROW(eng::RawImage(ImageDataFormat::RGB, ImageDataType::UnsignedByte, 1, 1, nullptr),
                 eng::NullHandleException);

    // A list of one level does not count as mipmapped. A level past the end has size 0 here,
    // unlike in the raw image, which reports its full size for level 1 too.
    eng::MipMapImage one(ImageDataFormat::DXT1, ImageDataType::UnsignedByte, 4, 4, {bytes});
    EXPECT_FALSE(one.isMipMapped());
    EXPECT_EQ(1, one.getLevelCount());
    EXPECT_EQ(nullptr, one.getData(1));
    EXPECT_EQ(0u, one.getDataSize(1));
    eng::MipMapImage two(ImageDataFormat::DXT1, ImageDataType::UnsignedByte, 4, 4,
                         {bytes, new eng::Buffer<unsigned char>(8)});
    EXPECT_TRUE(two.isMipMapped());
    EXPECT_EQ(8u, two.getDataSize(1));
    two.releaseData();
    EXPECT_EQ(0, two.getLevelCount());

    EXPECT_EQ(static_cast<unsigned>(GL_LUMINANCE_ALPHA), eng::glImageFormat(ImageDataFormat::LuminanceAlpha));
    EXPECT_EQ("Incorrect format set: 4", messageOf([] { eng::glImageFormat(ImageDataFormat::DXT1); }));
    EXPECT_EQ(static_cast<unsigned>(GL_UNSIGNED_SHORT_4_4_4_4), eng::glImageDataType(ImageDataType::UnsignedShort4444));
    EXPECT_EQ("bad image data type 3", messageOf([] { eng::glImageDataType(static_cast<ImageDataType>(3)); }));
}

TEST(SubTextures, CoordinatesAreFractionsOfTheKeysSize) {
    Handle<eng::TextureKey> key = eng::TextureKey::newUniqueKey();
    key->setTexture(textureOf(rawImage(ImageDataFormat::RGBA, ImageDataType::UnsignedByte, 64, 64)));
    // U runs from 16/64 = 0.25 to (16 + 16)/64 = 0.5 and V from 32/64 = 0.5 to (32 + 16)/64 =
    // 0.75. Sides of 64 keep these quotients exact in binary, so plain float equality works.
    eng::SubTex part(key, 16, 32, 16, 16);
    EXPECT_EQ(0.25f, part.getStartU());
    EXPECT_EQ(0.5f, part.getStartV());
    EXPECT_EQ(0.5f, part.getEndU());
    EXPECT_EQ(0.75f, part.getEndV());
    eng::SubTex whole(key);
    EXPECT_EQ(64, whole.width);
    EXPECT_EQ(1.0f, whole.getEndV());

    // This constructor takes its size from the key and needs one at once. The five-argument form
    // below stores a null key and throws when a coordinate is first computed.
    EXPECT_THROW(eng::SubTex(Handle<eng::TextureKey>()), eng::NullHandleException);
    eng::SubTex unset(Handle<eng::TextureKey>(), 0, 0, 1, 1);
    EXPECT_THROW(unset.getStartU(), eng::NullHandleException);
}

TEST(TextureKeys, TakeSizeTypeAndFormatFromTheirTexture) {
    Handle<eng::ResourceSource> source(new texturetest::BytesSource("a.png", {}));
    Handle<eng::TextureKey> key(new eng::TextureKey(
        "a.png", source, true, TextureFormat::GuessUncompressed,
        textureOf(rawImage(ImageDataFormat::LuminanceAlpha, ImageDataType::UnsignedByte, 100, 64))));
    // A key built with a texture waits for its upload, and GL name 0 means that none has been
    // generated. The id is 0 because the key did not come from newUniqueKey.
    EXPECT_TRUE(key->pending);
    EXPECT_EQ(0, key->getId());
    EXPECT_EQ(0u, key->textureId);
    EXPECT_EQ(100, key->width);
    EXPECT_EQ(64, key->height);
    EXPECT_EQ(eng::TextureType::Texture2D, key->type);
    // The GuessUncompressed request was resolved at construction: a LuminanceAlpha image of bytes
    // gives 11 in the guess table, which is this enumerator.
    EXPECT_EQ(TextureFormat::Luminance4Alpha4, key->format);
    std::ostringstream printed;
    key->print(printed);
    EXPECT_EQ("[TextureKey: _source=memory:a.png]", printed.str());

    // A texture that cannot be described leaves the key as it was.
    EXPECT_THROW(key->setTexture(Handle<eng::Texture>()), eng::NullHandleException);
    // This texture exists but has no image to describe. The refusal must come before the size is
    // assigned, or the width checked next would not be 100.
    EXPECT_THROW(key->setTexture(new eng::Texture2D), eng::NullHandleException);
    EXPECT_EQ(100, key->width);

    Handle<eng::TextureKey> first = eng::TextureKey::newUniqueKey();
    Handle<eng::TextureKey> second = eng::TextureKey::newUniqueKey();
    // The ids are compared with each other, not with fixed numbers, because keys made by other
    // tests draw from the same counter.
    EXPECT_EQ(first->getId() + 1, second->getId());
    EXPECT_EQ(TextureFormat::GuessCompressed, first->requestedFormat);
    EXPECT_EQ(TextureFormat::None, first->format);
    EXPECT_EQ(eng::TextureType::None, first->type);
    std::ostringstream unsourced;
    first->print(unsourced);
    EXPECT_EQ("[TextureKey: _source=(null)]", unsourced.str());

    // The key gives its texture away once, unless told to keep it.
    first->setTexture(textureOf(rawImage(ImageDataFormat::RGB, ImageDataType::UnsignedByte)));
    EXPECT_EQ(TextureFormat::CompressedRGB, first->format);
    EXPECT_TRUE(first->takeTexture());
    EXPECT_FALSE(first->takeTexture());
    // With releaseTexture off, taking hands out the texture but leaves the key's own handle in
    // place, so the data can be uploaded again.
    second->releaseTexture = false;
    second->setTexture(textureOf(rawImage(ImageDataFormat::RGB, ImageDataType::UnsignedByte)));
    EXPECT_TRUE(second->takeTexture());
    EXPECT_TRUE(second->getTexture());

    // Over a GL texture made elsewhere: already applied, never pending, no texture.
    eng::TextureKey wrapped(7, 99, eng::MinificationFilter::BilinearNoMipMaps, eng::MagnificationFilter::Bilinear,
                            eng::WrapMode::EdgeClamp, eng::WrapMode::EdgeClamp);
    EXPECT_FALSE(wrapped.pending);
    EXPECT_EQ(7u, wrapped.textureId);
    EXPECT_EQ(eng::TextureType::Texture2D, wrapped.type);
    EXPECT_EQ(eng::WrapMode::EdgeClamp, wrapped.appliedWrapT);
    EXPECT_FALSE(wrapped.getTexture());
}

TEST(Textures, CopiesCarryTheirAttributesAndShareTheImage) {
    Handle<eng::Texture2D> original(new eng::Texture2D);
    original->setImage(rawImage(ImageDataFormat::RGB, ImageDataType::UnsignedByte));
    // The field holds out-of-range values as they are. Clamping happens while copying, so 3.5
    // becomes 1 in the copy and the later -2 becomes 0.
    original->anisotropicLevel = 3.5f;
    original->applyMode = 4;
    original->colors[2][1] = 0.5f;
    original->border = true;
    original->combineMode = 12;
    original->combineFlag = true;
    original->index = 6;

    Handle<eng::Texture> copy = original->makeCopy();
    ASSERT_TRUE(dynamic_cast<eng::Texture2D*>(copy.get()));
    EXPECT_EQ(eng::TextureType::Texture2D, copy->getType());
    // Both textures point at one image object, so releasing its data through either leaves the
    // other without pixels too.
    EXPECT_EQ(original->getImage().get(), copy->getImage().get());
    EXPECT_EQ(1.0f, copy->anisotropicLevel) << "clamped to [0, 1]";
    EXPECT_EQ(4, copy->applyMode);
    EXPECT_EQ(0.5f, copy->colors[2][1]);
    EXPECT_TRUE(copy->colorSet[0]);
    EXPECT_FALSE(copy->colorSet[2]);
    EXPECT_TRUE(copy->border);
    EXPECT_TRUE(copy->combineFlag);
    EXPECT_EQ(31, copy->combineMode) << "not copied";
    EXPECT_EQ(-1, copy->index) << "not copied";

    original->anisotropicLevel = -2.0f;
    Handle<eng::Texture> target(new eng::Texture2D);
    target->colorSet[3] = true;
    original->copyInto(target);
    EXPECT_EQ(0.0f, target->anisotropicLevel);
    EXPECT_TRUE(target->colorSet[3]) << "the target's other flags stay";
}

TEST(TextureKeys, ReleaseQueuesTheGLNameAndLeavesTheCache) {
    testsupport::RecordingGL gl;
    // Declared after gl and therefore destroyed before it, so the recorder outlives its use as the
    // GL API.
    eng::ScopedGLApi scoped(&gl);
    // The queue of expired names outlives a single test. Emptying it first keeps leftovers out of
    // the delete call checked below.
    eng::RendererUtil::flushExpired();
    testsupport::ScopedLogLevel level("com.corvane.eng.TextureManager", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;

    Handle<eng::TextureKey> key = eng::TextureKey::newUniqueKey();
    key->textureId = 9;
    // Zeroes the name at once and queues the old value; the delete call itself waits for
    // flushExpired. The cache is asked to drop the key as well, and as this key was never cached,
    // that ends in the captured warning.
    key->release();
    EXPECT_EQ(0u, key->textureId);
    EXPECT_EQ(1u, capture.count("not in cache: `(null)'"));
    gl.clearCalls();
    eng::RendererUtil::flushExpired();
    EXPECT_EQ((std::vector<std::string>{"deleteTextures(1,[9])"}), gl.calls());

    // A key that dies without release leaves its GL texture alone.
    key->textureId = 10;
    // Drops the test's handle, which kept the key alive. Nothing is queued by that, so the owner
    // of a key with a GL name has to call release before letting go.
    key = nullptr;
    EXPECT_EQ(0u, eng::RendererUtil::pendingTextures());
}

} // namespace texturetestcases
