#include "resource/AnimatedRenderingType.h"
#include "resource/QuadCache.h"
#include "resource/RenderingTypeCache.h"
#include "resource/ResourceLocation.h"
#include "resource/ShaderSourceCache.h"
#include "resource/SourceCache.h"
#include "resource/TextureCache.h"

#include "util/SpatialUtil.h"

#include <eng/Image>
#include <eng/Logger>
#include <eng/Mesh>
#include <eng/Quad>
#include <eng/RendererUtil>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>
#include <eng/ShaderManager>
#include <eng/Skeleton>
#include <eng/TextureManager>

#include "client/resource/RenderingFixtures.h"
#include "client/resource/ResourceWorld.h"
#include "eng/render/RenderFixtures.h"
#include "support/AssetSupport.h"
#include "support/CaptureAppender.h"
#include "support/PngSupport.h"
#include "support/RecordingGL.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

using eng::Handle;
using GameClient::RenderingType;
using GameClient::ResourceLocation;
using GameClient::ResourceRequest;

namespace {

std::string bytesOf(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Reads in binary mode so line endings stay untouched. A file that can't be opened gives an empty
// string and no error, which then shows up as an unreadable asset in the test.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder of assets and pictures with a directory locator over each of its kinds' folders, for
// the life of one test.
class CacheFolder {
public:
    // Fills the folder before the locators are registered. Some of the files are damaged on
    // purpose, each in its own way, so that a test can tell the failures apart.
    CacheFolder() {
        const std::string crate = bytesOf(renderingfixture::containerOf(renderingfixture::skinnedCrateJson()));
        dir.write("model/crate.afe", crate);
        // The first half of a compressed container: the file is found and opened, but its stream
        // ends too early.
        dir.write("model/truncated.afe", crate.substr(0, crate.size() / 2));
        dir.write("model/error.afe", fileBytes(std::string(THQ_SAMPLE_CONTENT_DIR) + "/model/error.afe"));
        dir.write("animation/hero.afe", bytesOf(renderingfixture::containerOf(renderingfixture::animationJson())));
        // The argument is the joint that the attachment point names; the skeleton has two joints,
        // so 5 is out of range.
        dir.write("animation/crooked.afe",
                  bytesOf(renderingfixture::containerOf(renderingfixture::animationJson(5))));
        // A well-formed model in the animation folder, to fail on its content and not on its
        // encoding.
        dir.write("animation/crate.afe", crate);
        dir.write("texture/error.dds", fileBytes(std::string(THQ_SAMPLE_CONTENT_DIR) + "/texture/error.dds"));
        dir.write("texture/plain.png", bytesOf(testsupport::rgbaPng({"RG", "B#"})));
        // Begins with a PNG signature and goes on with plain text, so the picture is found but
        // can't be decoded.
        dir.write("texture/corrupt.png", "\x89PNG\r\n\x1a\n but nothing of a picture follows");
        dir.write("client_scripts/hello.lua", "return 1\n");
        dir.write("shader/flat.frag", "void main() { gl_FragColor = vec4(1.0); }\n");
        for (const ResourceLocation* location : {&ResourceLocation::Model, &ResourceLocation::Animation,
                                                 &ResourceLocation::Texture, &ResourceLocation::Scripts,
                                                 &ResourceLocation::Shader}) {
            eng::Handle<eng::ResourceLocator> locator(
                new eng::DirectoryResourceLocator(dir.path() + "/" + location->folder));
            eng::ResourceLocatorTool::addLocator(location->kind, locator);
            // Removal needs the same kind and the same handle as registration, so both are kept
            // for the destructor.
            m_locators.push_back(std::make_pair(location->kind, locator));
        }
        // Drops textures that earlier tests left in the shared manager, which could otherwise be
        // returned in place of the files written here.
        eng::TextureManager::clear();
    }
    ~CacheFolder() {
        // The destructor's body runs before the members are destroyed, so the locators are gone
        // before the folder they point into.
        for (const auto& entry : m_locators) eng::ResourceLocatorTool::removeLocator(entry.first, entry.second);
        eng::TextureManager::clear();
        // Comes after the clear, so the GL names which that releases are deleted as well.
        eng::RendererUtil::flushExpired();
    }

    testsupport::TempDir dir;

private:
    std::vector<std::pair<int, eng::Handle<eng::ResourceLocator> > > m_locators;
};

// The flag matters for textures, where it decides whether an uncompressed picture is reported; the
// other tests keep the default of 1.
ResourceRequest requestOf(GameClient::ResourceCache& cache, const ResourceLocation& location, const std::string& name,
                          int32_t flag = 1) {
    return ResourceRequest{&cache, &location, name, location.stripExtension(name), flag};
}

// The cache is declared last and so is destroyed first, while the folder, the log level and the
// asset reader are still in place.
class RenderingTypeCacheTest : public ::testing::Test {
protected:
    RenderingTypeCacheTest() : cache(new GameClient::RenderingTypeCache) {}

    Handle<RenderingType> load(const ResourceLocation& location, const std::string& name) {
        return eng::dynamicHandleCast<RenderingType>(cache->getOrLoad(requestOf(*cache, location, name), nullptr));
    }
    // What the preload does: the default loaded, then fetched.
    Handle<RenderingType> fetchDefault() {
        // A request without arguments stands for the default type. Fetching the default doesn't
        // load it, so this call has to come first.
        cache->getOrLoad(cache->makeRequest(), nullptr);
        return eng::dynamicHandleCast<RenderingType>(cache->getDefault());
    }

    testsupport::AssetReaderScope reader;
    testsupport::ScopedLogLevel warn{"com.corvane.client.resource", eng::LEVEL_WARN};
    CacheFolder folder;
    Handle<GameClient::RenderingTypeCache> cache;
};

} // namespace

// The extension is stripped from the key, so "crate.afe" gives a type named "crate".
TEST_F(RenderingTypeCacheTest, ModelsAreNamedByTheirBaseNameAndTheDefaultIsTheErrorBox) {
    Handle<RenderingType> crate = load(ResourceLocation::Model, "crate.afe");
    ASSERT_TRUE(crate);
    EXPECT_EQ("crate", crate->getName());
    EXPECT_EQ(&ResourceLocation::Model, crate->getLocation());
    EXPECT_EQ(3, GameClient::SpatialUtil::findFirstMesh(crate->getModel().get())->getMeshData()->getVertexCount());
    EXPECT_EQ(crate.get(), load(ResourceLocation::Model, "crate.afe").get()) << "one key, one load";

    // A find for an unknown name is empty at this point and gives the error model after
    // fetchDefault, so what a miss returns depends on whether the preload has run.
    EXPECT_FALSE(cache->find(ResourceLocation::Model, "nothing")) << "no default before the preload";
    Handle<RenderingType> error = fetchDefault();
    ASSERT_TRUE(error);
    EXPECT_EQ("error", error->getName());
    EXPECT_TRUE(GameClient::SpatialUtil::findMesh(error->getModel().get(), "box"));
    EXPECT_EQ(error.get(), cache->find(ResourceLocation::Model, "nothing").get());
}

TEST_F(RenderingTypeCacheTest, UnreadableAssetsGiveTheErrorModel) {
    testsupport::CaptureAppender capture;
    // Loaded before the bad requests, so there is an error model whose address their results can
    // be compared with.
    Handle<RenderingType> error = fetchDefault();
    ASSERT_TRUE(error);

    EXPECT_EQ(error.get(), load(ResourceLocation::Model, "truncated").get());
    EXPECT_EQ(1u, capture.count("error while importing `"));
    // The message goes on with a colon and a reason when the reader itself failed. The animation
    // case below reads without trouble and is then rejected for its content, so its message ends
    // at the quotes.
    EXPECT_TRUE(capture.contains("truncated.afe'': ")) << "with the reader's reason";
    EXPECT_TRUE(capture.contains("not one clean gzip stream"));

    // Emptied so that the count of 1 below belongs to the second failure alone.
    capture.clear();
    EXPECT_EQ(error.get(), load(ResourceLocation::Animation, "crate").get()) << "a model where an animation belongs";
    EXPECT_EQ(1u, capture.count("error while importing `"));
    EXPECT_TRUE(capture.contains("crate.afe''"));
    EXPECT_FALSE(capture.contains("crate.afe'': "));
}

TEST_F(RenderingTypeCacheTest, AnimationsBecomeAnimatedTypes) {
    testsupport::CaptureAppender capture;
    Handle<GameClient::AnimatedRenderingType> hero =
        eng::dynamicHandleCast<GameClient::AnimatedRenderingType>(load(ResourceLocation::Animation, "hero"));
    ASSERT_TRUE(hero);
    EXPECT_EQ(&ResourceLocation::Animation, hero->getLocation());
    EXPECT_EQ(2u, hero->findAnimationGroup("attack")->size());
    // Clips are found by full name, such as "run.2b", while a group like "attack" gathers its
    // variants. An animation without a clip is logged and left out, and the rest of the type still
    // loads.
    EXPECT_TRUE(hero->findAnimation("run.2b"));
    EXPECT_FALSE(hero->findAnimation("cast.03"));
    EXPECT_TRUE(capture.contains("Loaded animation cast for AnimatedRenderingType hero with no clip"));
    ASSERT_EQ(1u, hero->getAttachmentPoints().size());
    // Joint 1 is the last valid index of a skeleton with two joints.
    EXPECT_EQ(GameClient::AttachmentPoint("hand", 1), hero->getAttachmentPoints()[0]);
    EXPECT_EQ(7, hero->getAssetValue());
    ASSERT_TRUE(hero->getSkeleton());
    EXPECT_EQ(2u, hero->getSkeleton()->getJointCount());

    // An attachment point on a joint the skeleton lacks fails the load, logged.
    capture.clear();
    // Unlike the missing clip, this rejects the whole type: with joints 0 and 1, joint 5 doesn't
    // exist. The exception is caught and logged on the way, so the caller gets an empty handle.
    EXPECT_FALSE(load(ResourceLocation::Animation, "crooked"));
    EXPECT_TRUE(capture.contains("attachment point hand names joint 5 of 2"));
    EXPECT_TRUE(capture.contains("loading of `crooked[Animation]' raised unexpected exception"));
}

namespace {

// No GL is needed here: the tests look at the keys and their images, or write texture names by
// hand.
class TextureCacheTest : public ::testing::Test {
protected:
    TextureCacheTest() : cache(new GameClient::TextureCache) {}

    Handle<eng::TextureKey> load(const std::string& name, int32_t flag = 1) {
        return eng::dynamicHandleCast<eng::TextureKey>(
            cache->getOrLoad(requestOf(*cache, ResourceLocation::Texture, name, flag), nullptr));
    }

    CacheFolder folder;
    Handle<GameClient::TextureCache> cache;
};

} // namespace

// A picture that can't be decoded still gives a usable key. It is the cache's one shared
// placeholder and not a copy, which matters when the cache is cleared.
TEST_F(TextureCacheTest, ACorruptImageGivesTheGreyPlaceholder) {
    Handle<eng::TextureKey> key = load("corrupt.png");
    ASSERT_TRUE(key);
    EXPECT_EQ(cache->getPlaceholderTexture().get(), key.get());
    EXPECT_EQ(1, key->width);
    EXPECT_EQ(1, key->height);
    const eng::Handle<eng::Image>& image = key->getTexture()->getImage();
    const unsigned char* pixel = image->getData(0);
    // Four bytes of one opaque pixel: 127 for red, green and blue, and 255 for alpha.
    EXPECT_EQ((std::vector<unsigned char>{127, 127, 127, 255}), std::vector<unsigned char>(pixel, pixel + 4));
}

TEST_F(TextureCacheTest, OnlyPngsRequestedWithTheFlagAreReportedUncompressed) {
    testsupport::CaptureAppender capture;
    Handle<eng::TextureKey> error = load("error");
    ASSERT_TRUE(error);
    EXPECT_NE(cache->getPlaceholderTexture().get(), error.get());
    EXPECT_EQ(64, error->width) << "the sample error texture, found as .dds first";
    EXPECT_FALSE(capture.contains("Loading uncompressed image"));

    EXPECT_TRUE(load("plain", 0));
    EXPECT_FALSE(capture.contains("Loading uncompressed image"));
    // Without the removal the next request would be answered from the cache, with no load and no
    // message. Removing "plain" also covers "plain.png", as both lead to the same key.
    cache->removeTexture("plain");
    EXPECT_TRUE(load("plain.png", 1));
    EXPECT_EQ(1u, capture.count("Loading uncompressed image: "));
}

TEST_F(TextureCacheTest, ClearAndRemoveQueueTheGLTextures) {
    // The queue is shared by the process; emptying it lets the counts below start from 0.
    eng::RendererUtil::flushExpired();
    Handle<eng::TextureKey> error = load("error");
    Handle<eng::TextureKey> plain = load("plain");
    Handle<eng::TextureKey> corrupt = load("corrupt");
    // As the main thread's initializer would have made them.
    error->textureId = 901;
    plain->textureId = 902;
    corrupt->textureId = 903;

    cache->removeTexture("never-loaded");
    EXPECT_EQ(0u, eng::RendererUtil::pendingTextures());
    // Removal puts the GL name in the queue and sets the key's own to 0, so a handle still held
    // elsewhere can't refer to a texture about to be deleted.
    cache->removeTexture("plain");
    EXPECT_EQ(1u, eng::RendererUtil::pendingTextures());
    EXPECT_EQ(0u, plain->textureId);
    EXPECT_FALSE(cache->find(ResourceLocation::Texture, "plain"));

    cache->clear();
    // One from the removal of plain and one for error make 2. The corrupt picture's key is the
    // placeholder, so 903 stays on it and isn't queued.
    EXPECT_EQ(2u, eng::RendererUtil::pendingTextures()) << "the shared placeholder keeps its texture";
    EXPECT_EQ(0u, error->textureId);
    EXPECT_EQ(903u, corrupt->textureId);
    EXPECT_FALSE(cache->find(ResourceLocation::Texture, "error"));
    // The names are fake: drop them unseen by any GL.
    corrupt->textureId = 0;
}

// These caches add no object of their own: what they hold is the source that the locator found.
TEST(SourceCaches, AnswerWhatTheirSourcesGive) {
    CacheFolder folder;
    Handle<GameClient::SourceCache> sources(new GameClient::SourceCache);
    const ResourceRequest script = requestOf(*sources, ResourceLocation::Scripts, "hello.lua");
    Handle<EngObject> loaded = sources->getOrLoad(script, nullptr);
    ASSERT_TRUE(loaded);
    // Compares addresses, so a second source with equal text would fail.
    EXPECT_EQ(sources->locateSource(script).get(), loaded.get()) << "the very source its location gave";

    Handle<GameClient::ShaderSourceCache> shaders(new GameClient::ShaderSourceCache);
    Handle<eng::ShaderSource> shader = eng::dynamicHandleCast<eng::ShaderSource>(
        shaders->getOrLoad(requestOf(*shaders, ResourceLocation::Shader, "flat.frag"), nullptr));
    EXPECT_TRUE(shader);
    // The shader manager's caches are shared by the process and would carry this source into later
    // tests.
    eng::ShaderManager::clearCaches();
}

// Quads are keyed by their arguments, and a restore erases those that were made after the last
// snapshot. How many were erased or stored is read from the log, so the logger has to let those
// messages through.
TEST(QuadCache, OneKeyOneMeshDataAndRestoresForgetWhatCameAfter) {
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel debug("com.corvane.client.resource.QuadCache", 2);
    GameClient::QuadCachePtr quads(new GameClient::QuadCache);

    quads->getQuad(nullptr, 2.0f, 2.0f, 0, 0);
    quads->restoreToSnapshot();
    EXPECT_EQ(0u, quads->size()) << "before any snapshot every quad goes";
    EXPECT_TRUE(capture.contains("restoreToSnapshot: erased 1 assets"));

    Handle<eng::MeshData> one = quads->getQuad(nullptr, 1.0f, 1.0f, 0, 0);
    EXPECT_EQ(one.get(), quads->getQuad(nullptr, 1.0f, 1.0f, 0, 0).get());
    // Three requests so far but two keys, which is why the snapshot below stores 2 assets.
    EXPECT_NE(one.get(), quads->getQuad(nullptr, 1.0f, 1.0f, 0, 1).get()) << "the flag is part of the key";
    EXPECT_EQ(4, one->getVertexCount());
    quads->snapshot();
    EXPECT_TRUE(capture.contains("snapshot stored 2 assets"));
    capture.clear();
    quads->restoreToSnapshot();
    EXPECT_TRUE(capture.contains("restoreToSnapshot: erased 0 assets"));

    // Holding on to this handle keeps the old mesh data alive, so the quad made after the restore
    // can't land at the same address and the comparison below means something.
    Handle<eng::MeshData> later = quads->getQuad(nullptr, 3.0f, 1.0f, 2, 0);
    quads->restoreToSnapshot();
    EXPECT_EQ(2u, quads->size());
    EXPECT_NE(later.get(), quads->getQuad(nullptr, 3.0f, 1.0f, 2, 0).get()) << "made anew after the restore";
    EXPECT_EQ(one.get(), quads->getQuad(nullptr, 1.0f, 1.0f, 0, 0).get());
}

// Four threads make 2000 requests each over the seven widths 0 to 6, while another thread keeps
// erasing the entries. A quad may leave the cache right after it is handed out, so the returned
// handle must keep it alive.
TEST(QuadCache, ThreadsAskingForOneQuadShareItWhileRestoresRun) {
    GameClient::QuadCachePtr quads(new GameClient::QuadCache);
    // A snapshot of the empty cache, so each restore erases whatever has been made up to then.
    quads->snapshot();
    std::atomic<bool> stop(false);
    std::thread restorer([&] {
        while (!stop) quads->restoreToSnapshot();
    });
    std::vector<std::thread> askers;
    for (int t = 0; t < 4; ++t) {
        askers.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                Handle<eng::MeshData> a = quads->getQuad(nullptr, static_cast<float>(i % 7), 1.0f, 0, 0);
                // A failed assertion leaves just this thread's function; the joins below still
                // run.
                ASSERT_TRUE(a);
                ASSERT_EQ(4, a->getVertexCount());
            }
        });
    }
    // The askers are joined before the stop flag is set, so restores go on for as long as there
    // are requests.
    for (std::thread& t : askers) t.join();
    stop = true;
    restorer.join();
    // Clears what was made after the restorer's last round, so the size is 0 whatever the timing
    // was.
    quads->restoreToSnapshot();
    EXPECT_EQ(0u, quads->size());
}

namespace {

// Caches reached through buckets of a resource manager made on this thread (its main thread),
// with GL calls recorded instead of made.
class BucketCachesTest : public ::testing::Test {
protected:
    BucketCachesTest() : scoped(&gl) {}
    // Runs before the members are destroyed, while the recorder still takes the calls.
    ~BucketCachesTest() override { eng::RendererUtil::flushExpired(); }

    // Counts bufferData calls. One mesh may need more than one, so the tests compare counts and
    // expect no fixed number.
    size_t uploads() const { return gl.callsOf("bufferData").size(); }

    testsupport::AssetReaderScope reader;
    testsupport::RecordingGL gl;
    eng::ScopedGLApi scoped;
    rendertest::RenderScope scope;
    CacheFolder folder;
    resourcetest::ResourceWorld world;
};

} // namespace

// The key is shared across the manager and not kept per bucket: a second request, and one from a
// new bucket, give the same mesh data and leave the upload count where it was.
TEST_F(BucketCachesTest, OneQuadKeyMakesOneMeshDataAndOneUpload) {
    GameClient::ResourceLoaderBucketPtr bucket = world.manager->createBucket();
    Handle<eng::MeshData> quad = bucket->requestQuad(1.0f, 1.0f, 0, 0);
    ASSERT_TRUE(quad);
    EXPECT_EQ(eng::DataMode::VBO, quad->dataMode) << "uploaded before the request returned";
    const size_t first = uploads();
    EXPECT_GT(first, 0u);
    EXPECT_EQ(quad.get(), bucket->requestQuad(1.0f, 1.0f, 0, 0).get());
    EXPECT_EQ(quad.get(), world.manager->createBucket()->requestQuad(1.0f, 1.0f, 0, 0).get());
    EXPECT_EQ(first, uploads()) << "one upload";
    // The copy in main memory must survive the upload, since code that uses the quad still reads
    // its positions.
    EXPECT_TRUE(quad->vertexBuffer->buffer->hasData()) << "positions stay for the quad's users";
}

// Where a resource is loaded decides when it is initialized: at once on the main thread, or later
// when the main thread processes the bucket.
TEST_F(BucketCachesTest, TypesAndTexturesAreInitializedOnTheMainThread) {
    GameClient::ResourceLoaderBucketPtr bucket = world.manager->createBucket();
    // Loaded here, on the main thread: initialized before the request returns.
    Handle<RenderingType> crate = bucket->requestRenderingType("crate", 0);
    ASSERT_TRUE(crate);
    EXPECT_TRUE(crate->isInitialized());
    Handle<eng::TextureKey> error = bucket->requestTexture("error");
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->pending);

    // Loaded on a worker: queued, and initialized when the main thread works the bucket.
    Handle<RenderingType> hero;
    std::thread worker([&] { hero = bucket->requestAnimatedRenderingType("hero"); });
    // The join also makes the worker's write to hero visible here before it is read.
    worker.join();
    ASSERT_TRUE(hero);
    // The type is complete as data but not initialized, because the worker leaves that step to the
    // main thread.
    EXPECT_FALSE(hero->isInitialized());
    // Run on the main thread, this works off the queued initialization, so a type requested on a
    // worker isn't ready to draw before it.
    EXPECT_TRUE(bucket->process(false));
    EXPECT_TRUE(hero->isInitialized());
    world.mainQueue->run();
}
