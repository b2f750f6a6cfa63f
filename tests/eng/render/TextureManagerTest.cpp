// The texture cache over an in-memory locator for type 0: one key per source
// (also to many threads at once), what is logged when an image is missing,
// removal, and the shutdown's clear.
#include <eng/GL>
#include <eng/Logger>
#include <eng/RendererUtil>
#include <eng/Texture>
#include <eng/TextureManager>

#include "eng/render/DdsFixtures.h"
#include "eng/render/TextureFixtures.h"
#include "support/CaptureAppender.h"
#include "support/PngSupport.h"
#include "support/RecordingGL.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace texturemanagertest {

using eng::Handle;
using eng::TextureKey;
using eng::TextureManager;
using texturetest::Bytes;

// A 4×2 image whose top row is red and bottom row blue.
Bytes twoRowPng() { return testsupport::rgbaPng({"RRRR", "BBBB"}); }

// An empty cache and queue before and after each test, and the cache's lines at Debug.
class TextureManagerTest : public ::testing::Test {
protected:
    TextureManagerTest() : level("com.corvane.eng.TextureManager", eng::LEVEL_DEBUG) {
        // Clearing puts GL names in the expiry queue and flushing then deletes them, so the two
        // must run in this order. Reversed, names queued here would turn up in the flush of a
        // later test.
        TextureManager::clear();
        eng::RendererUtil::flushExpired();
    }
    ~TextureManagerTest() override {
        // The body runs before the members are destroyed, so the deletions still go to the
        // recorder and the locator is still registered.
        TextureManager::clear();
        eng::RendererUtil::flushExpired();
    }

    // Declared ahead of the scope that installs it, so that it exists first and is destroyed last.
    testsupport::RecordingGL gl;
    eng::ScopedGLApi scoped{&gl};
    testsupport::ScopedLogLevel level;
    texturetest::ScopedTextureLocator textures;
};

TEST_F(TextureManagerTest, OneKeyPerSourceWhoseFirstRequestWins) {
    // The locator hands back the concrete source, which lets the test count how often its stream
    // was opened.
    Handle<texturetest::BytesSource> source = textures.locator->add("ui/two.png", twoRowPng());
    testsupport::CaptureAppender capture;
    Handle<TextureKey> key = TextureManager::add("two", source, true);
    ASSERT_TRUE(key);
    // The log line shows the source's printed form, with its memory: prefix, and not the name
    // "two" under which it was added.
    EXPECT_EQ((std::vector<std::string>{"add: `memory:ui/two.png' flip=1"}), capture.messages());
    // The image is already decoded, as the width below shows, but nothing has been uploaded yet,
    // so the key is still pending.
    EXPECT_TRUE(key->pending);
    EXPECT_EQ("two", key->name);
    EXPECT_TRUE(key->flip);
    // The requested format keeps what was asked for, while format holds what the decoded image
    // turned out to be.
    EXPECT_EQ(eng::TextureFormat::GuessUncompressed, key->requestedFormat);
    EXPECT_EQ(eng::TextureFormat::RGBA8, key->format);
    EXPECT_EQ(4, key->width);
    // Flipped: the file's bottom (blue) row is stored first.
    EXPECT_EQ(255, key->getTexture()->getImage()->getData(0)[2]);

    capture.clear();
    // This goes through the locator by file name, yet reaches the same source object and therefore
    // the cached key. The differing flip argument neither makes a second key nor changes the
    // first.
    Handle<TextureKey> again = TextureManager::loadTexture("ui/two.png", false);
    EXPECT_EQ(key.get(), again.get());
    EXPECT_TRUE(again->flip) << "the first request's flip holds";
    EXPECT_EQ(0u, capture.size());
    // A single opened stream means the second request was answered without decoding the image
    // again.
    EXPECT_EQ(1, source->opened());
    EXPECT_EQ(1u, TextureManager::cacheSize());
}

TEST_F(TextureManagerTest, ManyThreadsAtOnceGetOneKeyPerSource) {
    for (int i = 0; i < 4; ++i) textures.locator->add("t" + std::to_string(i) + ".png", twoRowPng());
    const int threads = 8;
    std::vector<std::vector<TextureKey*> > seen(threads);
    std::vector<Handle<TextureKey> > keep;
    std::mutex keepMutex;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // Thread t starts at source t % 4, so the eight threads begin with two on each
                // source and compete for its first load. Over 20 rounds each thread asks for every
                // source five times.
                const int i = (t + round) % 4;
                // Loaded before the lock is taken: the mutex guards only the test's own lists, and
                // holding it here would make the requests run one after another.
                Handle<TextureKey> key = TextureManager::loadTexture("t" + std::to_string(i) + ".png", true);
                std::lock_guard<std::mutex> lock(keepMutex);
                // Holding every handle keeps the keys alive, so a freed key's address cannot be
                // reused by another and make two keys look like one.
                keep.push_back(key);
                seen[t].push_back(key.get());
            }
        });
    }
    // All threads have to finish before the lists are read below, since that is done without the
    // lock.
    for (std::thread& w : workers) w.join();
    std::set<TextureKey*> distinct;
    for (const auto& list : seen) distinct.insert(list.begin(), list.end());
    EXPECT_EQ(4u, distinct.size());
    // Without this check a null among the four distinct pointers could hide a missing key.
    EXPECT_EQ(0u, distinct.count(nullptr));
    // The cache must also hold competing requests back from decoding: 160 requests, but one stream
    // opened for each source.
    for (const auto& entry : textures.locator->sources)
        EXPECT_EQ(1, dynamic_cast<texturetest::BytesSource&>(*entry.second).opened()) << entry.first;
}

TEST_F(TextureManagerTest, MissingAndUnreadableImagesLogAndCacheNothing) {
    testsupport::CaptureAppender capture;
    EXPECT_FALSE(TextureManager::loadTexture("nowhere.png", false));
    // A miss gives two lines: the lookup by name reports the file it did not find, then the load
    // reports the null source it was given.
    EXPECT_EQ((std::vector<std::string>{"no source file found for image `nowhere.png', defaultTexture used.",
                                        "(image null) Could not load: `(null)'"}),
              capture.messages());

    // Types match exactly: "PNG" is not read; nor is a file of another kind.
    capture.clear();
    // The bytes are a valid PNG, so only the spelling of the type can make this one fail. The next
    // source is the opposite case, with a readable type but contents that are not an image.
    textures.locator->add("LOUD.PNG", twoRowPng());
    textures.locator->add("fake.png", Bytes{'n', 'o', 't'});
    EXPECT_FALSE(TextureManager::loadTexture("LOUD.PNG", false));
    EXPECT_FALSE(TextureManager::loadTexture("fake.png", false));
    EXPECT_EQ((std::vector<std::string>{"(image null) Could not load: `memory:LOUD.PNG'",
                                        "(image null) Could not load: `memory:fake.png'"}),
              capture.messages());
    EXPECT_EQ(0u, TextureManager::cacheSize());

    // Reader exceptions pass through, and the next request tries again.
    ddsfixture::DdsHeader header;
    // Replaces the default format code with one the reader rejects by throwing, unlike the fake
    // PNG above, which only gives a null handle.
    header.fourCC = "ATI2";
    textures.locator->add("odd.dds", ddsfixture::ddsFile(header));
    EXPECT_THROW(TextureManager::loadTexture("odd.dds", false), eng::Exception);
    EXPECT_THROW(TextureManager::loadTexture("odd.dds", false), eng::Exception);
    EXPECT_EQ(0u, TextureManager::cacheSize());
}

TEST_F(TextureManagerTest, UncompressedImagesAreReportedWhenAsked) {
    textures.locator->add("plain.png", twoRowPng());
    textures.locator->add("packed.dds", ddsfixture::ddsFile(ddsfixture::DdsHeader()));
    testsupport::CaptureAppender capture;
    // The uncompressed image is still loaded and its key returned; the warning is only a report.
    ASSERT_TRUE(TextureManager::loadTextureWarnUncompressed("plain.png"));
    // The fixture's default header describes a DXT1 image, so this load has nothing to report.
    Handle<TextureKey> packed = TextureManager::loadTextureWarnUncompressed("packed.dds");
    ASSERT_TRUE(packed);
    EXPECT_EQ(1u, capture.count("Loading uncompressed image: plain.png"));
    EXPECT_EQ(0u, capture.count("Loading uncompressed image: packed.dds"));
    EXPECT_EQ(eng::TextureFormat::NativeDXT1, packed->format);
    EXPECT_FALSE(packed->flip);
}

TEST_F(TextureManagerTest, RemoveForgetsTheSourceOnce) {
    Handle<texturetest::BytesSource> source = textures.locator->add("r.png", twoRowPng());
    Handle<TextureKey> key = TextureManager::loadTexture("r.png", false);
    ASSERT_TRUE(key);
    testsupport::CaptureAppender capture;
    TextureManager::remove(*key);
    // The test's own handle keeps the key alive after its removal, so it can be passed again. The
    // second call finds no entry and only logs that.
    TextureManager::remove(*key);
    EXPECT_EQ((std::vector<std::string>{"remove: `memory:r.png'", "not in cache: `memory:r.png'"}), capture.messages());

    Handle<TextureKey> fresh = TextureManager::loadTexture("r.png", false);
    // The old key is still held, so the new one cannot have been given its address and the
    // comparison is reliable.
    EXPECT_NE(key.get(), fresh.get());
    EXPECT_EQ(2, source->opened());
}

TEST_F(TextureManagerTest, ClearQueuesEachGLNameOnceAndEmptiesTheCache) {
    std::vector<Handle<TextureKey> > keys;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "c" + std::to_string(i) + ".png";
        textures.locator->add(name, twoRowPng());
        keys.push_back(TextureManager::loadTexture(name, false));
    }
    // The ids are written by hand to stand for finished uploads, since nothing here binds a
    // texture.
    keys[0]->textureId = 21;
    keys[2]->textureId = 23; // keys[1] was never uploaded
    TextureManager::clear();
    EXPECT_EQ(0u, TextureManager::cacheSize());
    // Each id is reset once its name is queued, so a key that outlives the cache no longer refers
    // to a texture about to be deleted.
    for (const Handle<TextureKey>& key : keys) EXPECT_EQ(0u, key->textureId);
    // The cache is already empty, so this call must add nothing; queuing 21 and 23 again would
    // show in the deletion below.
    TextureManager::clear();
    gl.clearCalls();
    eng::RendererUtil::flushExpired();
    // Both names go out in one call, and the key that was never uploaded contributes no zero.
    EXPECT_EQ((std::vector<std::string>{"deleteTextures(2,[21,23])"}), gl.calls());
}

// Runs without the fixture, so neither a recorder nor a locator is set up for it.
TEST(DefaultTexture, IsOneTransparentBlackPixelMadeOnce) {
    TextureManager::initDefaultTexture();
    Handle<TextureKey> key = TextureManager::defaultTexture();
    ASSERT_TRUE(key);
    // A repeated initialisation must keep the existing key, because handles to it may already be
    // in use.
    TextureManager::initDefaultTexture();
    EXPECT_EQ(key.get(), TextureManager::defaultTexture().get());
    EXPECT_EQ(1, key->width);
    EXPECT_EQ(1, key->height);
    EXPECT_EQ(eng::TextureType::Texture2D, key->type);
    EXPECT_EQ(eng::TextureFormat::CompressedRGBA, key->format);
    const Handle<eng::Image>& image = key->getTexture()->getImage();
    // Four bytes is one pixel of four channels. Index 3 gives the same size as a lone image would,
    // and the next check shows that indexes 0 and 5 share one block of data.
    EXPECT_EQ(4u, image->getDataSize(3));
    EXPECT_EQ(image->getData(0), image->getData(5));
    const unsigned char* pixel = image->getData(0);
    EXPECT_EQ((std::vector<unsigned char>{0, 0, 0, 0}), std::vector<unsigned char>(pixel, pixel + 4));
}

} // namespace texturemanagertest
