// The cache base: look-ups, loading once, failures, the default, snapshot and restore.
#include "resource/ResourceCache.h"
#include "resource/ShutdownException.h"

#include "ResourceFixtures.h"
#include "support/CaptureAppender.h"

#include <eng/Logger>

#include <gtest/gtest.h>

#include <stdexcept>

namespace resourcecachetest {

using GameClient::ResourceLocation;
using resourcetest::nameOf;
using resourcetest::ScopedLocator;
using resourcetest::ScriptedCache;

// Drives a resource cache through a subclass whose load a test can script. Each cache test
// registers an in-memory locator for the Model kind, sends requests through getOrLoad, then checks
// the returned handles together with load counts, entry counts or log text. The locator answers
// for its kind until its scope ends, so names do not leak into the next test. The last two tests
// need no locator: they check the exception's text and how requests compare and print.
const std::vector<const ResourceLocation*> MODELS{&ResourceLocation::Model};

TEST(ResourceCache, LoadsOnceAndSharesAcrossFlags) {
    ScopedLocator locator(MODELS, {"a.afe"});
    eng::Handle<ScriptedCache> cache(new ScriptedCache);
    // The request carries flag 1 by default; the null bucket is simply handed on to load, whose
    // default body ignores it.
    eng::Handle<EngObject> first = cache->getOrLoad(cache->request(ResourceLocation::Model, "a"), nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ("a", nameOf(first));
    // The same key with the other flag, and with the extension: one entry each way.
    EXPECT_EQ(first.get(), cache->getOrLoad(cache->request(ResourceLocation::Model, "a", 0), nullptr).get());
    EXPECT_EQ(first.get(), cache->find(ResourceLocation::Model, "a").get());
    // The counter goes up at the start of load, so it would also show a repeated attempt that
    // failed.
    EXPECT_EQ(1, cache->loads.load());
    EXPECT_EQ(1u, cache->loadedCount());
}

TEST(ResourceCache, UnknownNameStoresNothingAndSearchesAgain) {
    ScopedLocator locator(MODELS, {});
    eng::Handle<ScriptedCache> cache(new ScriptedCache);
    GameClient::ResourceRequest request = cache->request(ResourceLocation::Model, "late");
    // With no source located, load is not reached; the final count of 1 below proves it.
    EXPECT_FALSE(cache->getOrLoad(request, nullptr));
    EXPECT_EQ(0u, cache->loadedCount());
    EXPECT_EQ(0u, cache->sourceCount());
    // The file appears: the next call finds it.
    locator.locator->add("late.afe");
    EXPECT_TRUE(cache->getOrLoad(request, nullptr));
    EXPECT_EQ(1, cache->loads.load());
}

TEST(ResourceCache, FindGivesTheDefaultOnceFetched) {
    ScopedLocator locator(MODELS, {"error.afe", "b.afe"});
    // With true, makeRequest names "error.afe" under Model; with false it falls back to the base
    // class.
    eng::Handle<ScriptedCache> withDefault(new ScriptedCache(true));
    eng::Handle<ScriptedCache> without(new ScriptedCache(false));
    EXPECT_FALSE(withDefault->find(ResourceLocation::Model, "missing"));
    // Not loaded yet: the default stays empty.
    EXPECT_FALSE(withDefault->getDefault());
    // Loading the cache's own request is what fills the default; asking getDefault does not load
    // it.
    withDefault->getOrLoad(withDefault->makeRequest(), nullptr);
    eng::Handle<EngObject> error = withDefault->getDefault();
    ASSERT_TRUE(error);
    EXPECT_EQ("error", nameOf(error));
    EXPECT_EQ(error.get(), withDefault->find(ResourceLocation::Model, "missing").get());
    // find never loads, even a name a locator has.
    EXPECT_EQ(error.get(), withDefault->find(ResourceLocation::Model, "b").get());
    // The single load is the default itself, so neither "missing" nor "b" caused one.
    EXPECT_EQ(1, withDefault->loads.load());
    // A cache without a substitute.
    EXPECT_FALSE(without->getDefault());
    EXPECT_FALSE(without->find(ResourceLocation::Model, "missing"));
}

TEST(ResourceCache, RestoreDropsWhatCameAfterTheSnapshot) {
    testsupport::ScopedLogLevel level("com.corvane.client.resource.ResourceCache", eng::LEVEL_DEBUG);
    testsupport::CaptureAppender capture;
    ScopedLocator locator(MODELS, {"a.afe", "b.afe", "c.afe", "d.afe", "fails.afe"});
    eng::Handle<ScriptedCache> cache(new ScriptedCache);
    // An empty handle stands for a load that fails without throwing: the source is recorded, but
    // no resource is.
    cache->loadFn = [](const GameClient::ResourceRequest& r, GameClient::ResourceLoaderBucket*) {
        return r.baseName == "fails" ? eng::Handle<EngObject>() : eng::Handle<EngObject>(new resourcetest::NamedResource(r.baseName));
    };
    cache->getOrLoad(cache->request(ResourceLocation::Model, "a"), nullptr);
    // Located but not loaded: counted by the snapshot all the same.
    cache->getOrLoad(cache->request(ResourceLocation::Model, "fails"), nullptr);
    cache->snapshot();
    // The two are "a" and "fails", though only "a" gave a resource.
    EXPECT_TRUE(capture.contains("snapshot stored 2 assets"));

    cache->getOrLoad(cache->request(ResourceLocation::Model, "b"), nullptr);
    cache->getOrLoad(cache->request(ResourceLocation::Model, "c"), nullptr);
    cache->restoreToSnapshot();
    // Sources had grown from 2 to 4 with "b" and "c"; the restore takes those two away again.
    EXPECT_TRUE(capture.contains("restoreToSnapshot: erased 2 assets"));
    EXPECT_EQ("a", nameOf(cache->find(ResourceLocation::Model, "a")));
    // This cache has no default, so an empty result really means the entry is gone.
    EXPECT_FALSE(cache->find(ResourceLocation::Model, "b"));
    EXPECT_EQ(2u, cache->sourceCount());

    // The same snapshot serves again; clear keeps it, so a restore after it finds nothing.
    cache->getOrLoad(cache->request(ResourceLocation::Model, "d"), nullptr);
    // Without this clear, "d" would be newer than the snapshot and the restore would erase 1
    // asset, not 0.
    cache->clear();
    capture.clear();
    cache->restoreToSnapshot();
    EXPECT_TRUE(capture.contains("restoreToSnapshot: erased 0 assets"));
}

TEST(ResourceCache, RestoreBeforeAnySnapshotDropsEverything) {
    ScopedLocator locator(MODELS, {"a.afe"});
    eng::Handle<ScriptedCache> cache(new ScriptedCache);
    cache->getOrLoad(cache->request(ResourceLocation::Model, "a"), nullptr);
    // With no snapshot taken, nothing counts as older, so both the resource and its source go.
    cache->restoreToSnapshot();
    EXPECT_EQ(0u, cache->loadedCount());
    EXPECT_EQ(0u, cache->sourceCount());
}

TEST(ResourceCache, AFailingLoadIsLoggedAndTriedAgain) {
    testsupport::ScopedLogLevel level("com.corvane.client.resource.ResourceCache", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    ScopedLocator locator(MODELS, {"bad.afe"});
    eng::Handle<ScriptedCache> cache(new ScriptedCache);
    GameClient::ResourceRequest request = cache->request(ResourceLocation::Model, "bad");

    // The exception stays inside getOrLoad: the caller gets an empty handle and the log line
    // carries the what() text.
    cache->loadFn = [](const GameClient::ResourceRequest&, GameClient::ResourceLoaderBucket*) -> eng::Handle<EngObject> {
        throw std::runtime_error("boom");
    };
    EXPECT_FALSE(cache->getOrLoad(request, nullptr));
    EXPECT_TRUE(capture.contains("loading of `bad[Model]' raised unexpected exception: boom"));

    // An int has no what(), so this takes the separate path for unknown exceptions.
    cache->loadFn = [](const GameClient::ResourceRequest&, GameClient::ResourceLoaderBucket*) -> eng::Handle<EngObject> {
        throw 42;
    };
    EXPECT_FALSE(cache->getOrLoad(request, nullptr));
    EXPECT_TRUE(capture.contains("loading of `bad[Model]' raised unknown exception"));

    // Without a script, load goes back to making a NamedResource of the base name.
    cache->loadFn = nullptr;
    EXPECT_EQ("bad", nameOf(cache->getOrLoad(request, nullptr)));
    // Three attempts: the runtime_error, the int and the success. A failure is not remembered, so
    // the same request can still succeed later.
    EXPECT_EQ(3, cache->loads.load());
}

TEST(ResourceCache, ShutdownExceptionPasses) {
    ScopedLocator locator(MODELS, {"a.afe"});
    eng::Handle<ScriptedCache> cache(new ScriptedCache);
    // Unlike the exceptions in the test above, this type must reach the caller, and nothing may be
    // stored for the key.
    cache->loadFn = [](const GameClient::ResourceRequest&, GameClient::ResourceLoaderBucket*) -> eng::Handle<EngObject> {
        throw GameClient::ShutdownException("Bucket.cpp", 12);
    };
    EXPECT_THROW(cache->getOrLoad(cache->request(ResourceLocation::Model, "a"), nullptr), GameClient::ShutdownException);
    EXPECT_EQ(0u, cache->loadedCount());
}

TEST(ShutdownException, Text) {
    EXPECT_STREQ("Bucket.cpp:12: ShutdownException", GameClient::ShutdownException("Bucket.cpp", 12).what());
    EXPECT_STREQ("ShutdownException", GameClient::ShutdownException(nullptr, 12).what());
    EXPECT_STREQ("ShutdownException", GameClient::ShutdownException("Bucket.cpp", 0).what());
}

TEST(ResourceRequest, OrderAndPrint) {
    // Two caches, because the cache a request belongs to is part of its identity.
    ScriptedCache a, b;
    GameClient::ResourceRequest r = a.request(ResourceLocation::Texture, "x.png");
    EXPECT_EQ("x", r.baseName);
    // The flag (1 against 0) counts in neither the order nor equality, which lets both flags share
    // one entry.
    EXPECT_FALSE(r < a.request(ResourceLocation::Texture, "x.png", 0));
    EXPECT_TRUE(r == a.request(ResourceLocation::Texture, "x.png", 0));
    EXPECT_FALSE(r == b.request(ResourceLocation::Texture, "x.png"));
    // Both names strip to the base name "x", yet the requests differ, so equality looks at the
    // full name.
    EXPECT_FALSE(r == a.request(ResourceLocation::Texture, "x.dds"));
    // Printing uses the base name and the location, the same form as `bad[Model]' in the log lines
    // above.
    EXPECT_EQ("x[Texture]", eng::formatString("%s", r));
}

} // namespace resourcecachetest
