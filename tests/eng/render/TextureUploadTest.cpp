// Texture units against the recording GL stand-in: what the first bind
// creates and uploads, when mipmaps are made, which sampling calls repeat,
// compressed and 16-bit uploads, createGLTexture, and the filter and wrap
// names and values.
#include <eng/EnumNames>
#include <eng/Exception>
#include <eng/GL>
#include <eng/ImageUtils>
#include <eng/Logger>
#include <eng/RenderContext>
#include <eng/Texture>
#include <eng/TextureSettings>

#include "eng/render/DdsFixtures.h"
#include "eng/render/TextureFixtures.h"
#include "support/CaptureAppender.h"
#include "support/RecordingGL.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace textureuploadtest {

using eng::Handle;
using eng::ImageDataFormat;
using eng::ImageDataType;
using eng::MinificationFilter;
using eng::TextureKey;
using testsupport::glCall;
// Recorded GL calls as text, in order, so a comparison also fails on an extra, missing or
// reordered call.
typedef std::vector<std::string> Calls;

// A pending key over an uncompressed image of the given size, as the cache makes them.
Handle<TextureKey> keyOver(int32_t width, int32_t height, ImageDataFormat format = ImageDataFormat::RGBA,
                           ImageDataType type = ImageDataType::UnsignedByte) {
    Handle<eng::Texture> texture(new eng::Texture2D);
    // Eight bytes a pixel hold four 16-bit components; a 4 x 4 RGBA byte image uses 64 of its 128.
    // The cast makes the product a size_t, so large sizes do not overflow int32_t.
    texture->setImage(new eng::RawImage(format, type, width, height,
                                        new eng::Buffer<unsigned char>(static_cast<size_t>(width) * height * 8)));
    return new TextureKey("", nullptr, false, eng::TextureFormat::GuessUncompressed, texture);
}

// Members are built in declaration order: the recorder is installed through scoped before the
// context is made, and is still installed when settings and context are destroyed. Keep that
// order.
class TextureUploadTest : public ::testing::Test {
protected:
    TextureUploadTest()
        : scoped(&gl), context(new eng::RenderContext(Handle<eng::ContextCapabilities>())), level("com.corvane.eng", eng::LEVEL_DEBUG) {}

    // The calls so far, with pixel pointers written as "data", and forgotten.
    Calls take() {
        Calls calls;
        // Pointer values differ from run to run. The other arguments are printed in decimal and do
        // not match the 0x pattern.
        static const std::regex pointer("0x[0-9a-f]+");
        for (const std::string& call : gl.calls()) calls.push_back(std::regex_replace(call, pointer, "data"));
        // Each take() covers the steps since the last one, so a test also calls it just to drop
        // calls it has no interest in.
        gl.clearCalls();
        return calls;
    }

    testsupport::RecordingGL gl;
    eng::ScopedGLApi scoped;
    Handle<eng::RenderContext> context;
    testsupport::ScopedLogLevel level;
    eng::TextureSettings settings;
};

TEST_F(TextureUploadTest, TheFirstBindCreatesUploadsAndSetsTheSamplingOnce) {
    Handle<TextureKey> key = keyOver(4, 4);
    settings.units[0].setTexture(key);
    testsupport::CaptureAppender capture;
    settings.apply(*context);
    // In the upload, 3553 is GL_TEXTURE_2D, 32856 GL_RGBA8, 6408 GL_RGBA and 5121
    // GL_UNSIGNED_BYTE. The name must be generated and bound before it, and alignment 1 matches
    // rows stored without padding.
    EXPECT_EQ((Calls{glCall("activeTexture", GL_TEXTURE0), "genTextures(1)", glCall("bindTexture", GL_TEXTURE_2D, 1),
                     glCall("pixelStorei", GL_UNPACK_ALIGNMENT, 1),
                     "texImage2D(3553,0,32856,4,4,0,6408,5121,data)",
                     glCall("generateMipmapEXT", GL_TEXTURE_2D),
                     glCall("texParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR),
                     glCall("texParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR),
                     glCall("texParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT),
                     glCall("texParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT)}),
              take());
    EXPECT_EQ((std::vector<std::string>{"[TextureKey: _source=(null)]: setTextureId: 1",
                                        "update texture [TextureKey: _source=(null)]"}),
              capture.messages());
    EXPECT_FALSE(key->pending);
    EXPECT_EQ(1u, key->textureId);
    // The context remembers the name bound to a unit and the key its applied sampling. Together
    // they let the next apply issue no calls.
    EXPECT_EQ(1u, context->boundTextures[0]);
    EXPECT_TRUE(key->mipmapsGenerated);
    EXPECT_FALSE(key->getTexture()) << "the image data goes with the upload";

    settings.apply(*context);
    EXPECT_EQ(Calls{}, take());

    // The same key on unit 2 with other sampling (unit 0 of those settings is empty,
    // so it is unbound): the parameters change, and change back at the next apply
    // of the first settings, which bind the key on unit 0 again and empty unit 2.
    eng::TextureSettings other;
    other.units[2].setTexture(key);
    other.units[2].minificationFilter = MinificationFilter::BilinearNoMipMaps;
    other.units[2].wrapT = eng::WrapMode::EdgeClamp;
    other.apply(*context);
    // Binding 0 comes first, without activeTexture, because unit 0 is still active. Magnification
    // and wrap S equal what the key already has applied and are not sent again.
    EXPECT_EQ((Calls{glCall("bindTexture", GL_TEXTURE_2D, 0), glCall("activeTexture", GL_TEXTURE2),
                     glCall("bindTexture", GL_TEXTURE_2D, 1),
                     glCall("texParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR),
                     glCall("texParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE)}),
              take());
    settings.apply(*context);
    // Going back to a mipmap filter needs no new generateMipmapEXT call, since the mipmaps made at
    // the upload still exist.
    EXPECT_EQ((Calls{glCall("activeTexture", GL_TEXTURE0), glCall("bindTexture", GL_TEXTURE_2D, 1),
                     glCall("texParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR),
                     glCall("texParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT),
                     glCall("activeTexture", GL_TEXTURE2), glCall("bindTexture", GL_TEXTURE_2D, 0)}),
              take());
}

TEST_F(TextureUploadTest, MipmapsOnlyForPowerOfTwoSidesAndAgainAfterEachUpload) {
    // 64 is a power of two and 100 is not. One such side rules mipmaps out, even under a filter
    // that uses them.
    Handle<TextureKey> wide = keyOver(100, 64);
    settings.units[0].setTexture(wide);
    settings.units[0].minificationFilter = MinificationFilter::Trilinear;
    settings.apply(*context);
    const Calls calls = take();
    EXPECT_EQ(0, std::count(calls.begin(), calls.end(), glCall("generateMipmapEXT", GL_TEXTURE_2D)));
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(),
                            glCall("texParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR)));
    EXPECT_FALSE(wide->mipmapsGenerated);

    // A pending key is uploaded again into its name and gets new mipmaps.
    Handle<TextureKey> square = keyOver(8, 8);
    // The first upload would otherwise take the image out of the key and leave nothing to send the
    // second time.
    square->releaseTexture = false;
    settings.units[0].setTexture(square);
    settings.apply(*context);
    take();
    square->pending = true;
    settings.apply(*context);
    // The name is 2 because the wide key holds 1. The name, the active unit and the sampling carry
    // over, so there is no genTextures, activeTexture or texParameteri.
    EXPECT_EQ((Calls{glCall("bindTexture", GL_TEXTURE_2D, 2), glCall("pixelStorei", GL_UNPACK_ALIGNMENT, 1),
                     "texImage2D(3553,0,32856,8,8,0,6408,5121,data)", glCall("generateMipmapEXT", GL_TEXTURE_2D)}),
              take());
}

TEST_F(TextureUploadTest, CompressedImagesUploadLevelZeroOnly) {
    ddsfixture::DdsHeader header;
    header.width = 8;
    header.height = 8;
    header.mipMapCount = 4;
    Handle<eng::MipMapImage> image =
        eng::ImageUtils::readDDS(texturetest::stream(ddsfixture::ddsFile(header)), false);
    ASSERT_TRUE(image);
    Handle<eng::Texture> texture(new eng::Texture2D);
    texture->setImage(image);
    Handle<TextureKey> key(new TextureKey("", nullptr, false, eng::TextureFormat::GuessUncompressed, texture));
    // The request was for an uncompressed format, but the image already holds DXT1 blocks, so its
    // layout overrides the request.
    EXPECT_EQ(eng::TextureFormat::NativeDXT1, key->format);
    settings.units[0].setTexture(key);
    settings.units[0].minificationFilter = MinificationFilter::BilinearNoMipMaps;
    settings.apply(*context);
    const Calls calls = take();
    ASSERT_LE(5u, calls.size());
    // 8 x 8 pixels are four blocks of 4 x 4 at 8 bytes each in DXT1, hence the size argument of
    // 32. A max level of 0 tells GL not to expect the smaller levels; under a mipmap filter their
    // absence would make the texture incomplete.
    EXPECT_EQ((Calls{glCall("bindTexture", GL_TEXTURE_2D, 1), glCall("pixelStorei", GL_UNPACK_ALIGNMENT, 1),
                     glCall("texParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0),
                     "compressedTexImage2D(3553,0,33776,8,8,0,32,data)"}),
              Calls(calls.begin() + 2, calls.begin() + 6));
    EXPECT_EQ(1, std::count_if(calls.begin(), calls.end(),
                               [](const std::string& c) { return c.rfind("compressedTexImage2D", 0) == 0; }));
}

TEST_F(TextureUploadTest, SixteenBitSamplesAndBordersReachGLAsStored) {
    Handle<TextureKey> key = keyOver(2, 2, ImageDataFormat::RGB, ImageDataType::UnsignedShort);
    key->getTexture()->border = true;
    // Called directly, outside a unit, this makes no activeTexture, mipmap or sampling calls. Byte
    // swapping is GL state that outlasts the upload, so it must be switched off again or later
    // uploads would be swapped too.
    key->createGLTexture();
    // The file's most significant byte comes first; GL reads shorts in the machine's order.
    EXPECT_EQ((Calls{"genTextures(1)", glCall("bindTexture", GL_TEXTURE_2D, 1),
                     glCall("pixelStorei", GL_UNPACK_ALIGNMENT, 1), glCall("pixelStorei", GL_UNPACK_SWAP_BYTES, 1),
                     "texImage2D(3553,0,32852,2,2,1,6407,5123,data)", glCall("pixelStorei", GL_UNPACK_SWAP_BYTES, 0)}),
              take());
    key->createGLTexture();
    EXPECT_EQ(Calls{}, take()) << "no longer pending";
}

TEST_F(TextureUploadTest, AKeyWithoutDataWarnsOnceAndKeepsItsEmptyName) {
    Handle<TextureKey> key = keyOver(4, 4);
    // The key loses its image data before the first bind, so apply generates name 1 and then has
    // nothing to upload.
    key->takeTexture();
    settings.units[1].setTexture(key);
    settings.units[1].minificationFilter = MinificationFilter::BilinearNoMipMaps;
    testsupport::CaptureAppender capture;
    settings.apply(*context);
    settings.apply(*context);
    context->boundTextures[1] = 0; // as if another texture had been bound there
    settings.apply(*context);
    EXPECT_EQ(1u, capture.count("Texture data for key is NULL!"));
    EXPECT_EQ(1u, key->textureId);
    // The last call of the three applies is the plain bind of name 1: no upload or sampling
    // follows the rebind.
    EXPECT_EQ(glCall("bindTexture", GL_TEXTURE_2D, 1), take().back());
}

TEST_F(TextureUploadTest, SamplingValuesOutsideTheirTablesAndNames) {
    Handle<TextureKey> first = keyOver(4, 4);
    Handle<TextureKey> second = keyOver(4, 4);
    settings.units[0].setTexture(first);
    settings.units[0].magnificationFilter = static_cast<eng::MagnificationFilter>(7);
    settings.units[1].setTexture(second);
    settings.units[1].minificationFilter = static_cast<MinificationFilter>(9);
    // Units are applied in ascending order, so unit 0 is complete when unit 1 throws. An unknown
    // magnification filter falls back to nearest, while an unknown minification filter is an
    // error.
    try {
        settings.apply(*context);
        ADD_FAILURE() << "no exception";
    } catch (const eng::IllegalArgumentException& e) {
        EXPECT_EQ("invalid MinificationFilter type: 9", e.message());
    }
    const Calls calls = take();
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(),
                            glCall("texParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST)))
        << "an unknown magnification filter is nearest";
    EXPECT_EQ(1u, context->boundTextures[0]) << "unit 0 was done";
    EXPECT_THROW(eng::glWrapMode(static_cast<eng::WrapMode>(0)), eng::IllegalArgumentException);

    EXPECT_EQ(MinificationFilter::Trilinear, eng::enumFromName<MinificationFilter>("Trilinear"));
    EXPECT_EQ(eng::WrapMode::MirroredRepeat, eng::enumFromName<eng::WrapMode>("MirroredRepeat"));
    // Names are matched by case and within one enum: "Bilinear" names a magnification filter,
    // while the minification enum has BilinearNoMipMaps.
    for (const char* name : {"trilinear", "Bilinear"}) {
        try {
            eng::enumFromName<MinificationFilter>(name);
            ADD_FAILURE() << name;
        } catch (const eng::IllegalArgumentException& e) {
            EXPECT_EQ(std::string("unknown enumeration value ") + name, e.message());
        }
    }
    EXPECT_EQ(eng::MagnificationFilter::Bilinear, eng::enumFromName<eng::MagnificationFilter>("Bilinear"));
}

} // namespace textureuploadtest
