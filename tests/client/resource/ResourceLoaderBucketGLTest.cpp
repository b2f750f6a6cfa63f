// A texture initializer through a bucket, with real GL: at once on the main thread in an open
// bucket, queued behind one process task in a deferring one.
#include "resource/ResourceLoaderBucket.h"
#include "resource/TextureCache.h"

#include "ResourceWorld.h"

#include <eng/RendererUtil>
#include <eng/Texture>

#include "support/GLContext.h"

#include <gtest/gtest.h>

namespace resourceloaderbucketgltest {

class ResourceLoaderBucketGL : public testsupport::GLContextTest {};

// Each texture cache has a 1 x 1 placeholder of its own, waiting for its GL texture.
eng::Handle<eng::TextureKey> placeholder(resourcetest::ResourceWorld& world) {
    return world.manager->getLoader()->getTextureCache()->getPlaceholderTexture();
}

TEST_F(ResourceLoaderBucketGL, TextureInitializerAtOnceOrQueued) {
    resourcetest::ResourceWorld openWorld;
    eng::Handle<eng::TextureKey> now = placeholder(openWorld);
    ASSERT_TRUE(now && now->pending);
    openWorld.manager->createBucket()->addTextureInitializer(now);
    EXPECT_FALSE(now->pending);
    EXPECT_NE(0u, now->textureId);

    resourcetest::ResourceWorld deferWorld;
    eng::Handle<eng::TextureKey> later = placeholder(deferWorld);
    GameClient::ResourceLoaderBucketPtr bucket = deferWorld.manager->createBucket();
    bucket->defer();
    bucket->addTextureInitializer(later);
    EXPECT_TRUE(later->pending);
    deferWorld.mainQueue->run();
    EXPECT_TRUE(later->pending);
    bucket->finish();
    deferWorld.mainQueue->run();
    EXPECT_FALSE(later->pending);
    EXPECT_NE(0u, later->textureId);

    openWorld.manager->getLoader()->clearAll();
    deferWorld.manager->getLoader()->clearAll();
    now->release();
    later->release();
    eng::RendererUtil::flushExpired();
}

} // namespace resourceloaderbucketgltest
