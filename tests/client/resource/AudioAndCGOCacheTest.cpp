// The audio caches (unreadable sounds, buffers given back once) and the definition cache (failed
// definitions, definitions added by name).
#include "resource/AudioCache.h"
#include "resource/CGOCache.h"

#include "ResourceFixtures.h"
#include "ResourceWorld.h"
#include "support/CaptureAppender.h"

#include <eng/Logger>

#include <gtest/gtest.h>

namespace audioandcgocachetest {

using GameClient::ResourceLocation;
using resourcetest::FakeAudioData;
using resourcetest::ScopedLocator;

// Builds the request a cache is asked with. It is made from the addresses of the cache and the
// location, so both must outlive the call it is passed to.
GameClient::ResourceRequest request(GameClient::ResourceCache& cache, const ResourceLocation& location,
                                    const std::string& name) {
    // The name goes in twice, as given and as the location strips it.
    return GameClient::ResourceRequest{&cache, &location, name, location.stripExtension(name), 1};
}

// Both audio caches share one fake manager, and the locator offers the same four names under Sound
// and Music, so one file can be requested as either. The locator is declared first and so outlasts
// the caches that look names up through it.
struct AudioCaches : ::testing::Test {
    AudioCaches()
        : locator({&ResourceLocation::Sound, &ResourceLocation::Music},
                  {"hit.ogg", "miss.ogg", "corrupt.ogg", "theme.ogg"}),
          audio(new resourcetest::FakeAudioManager),
          data(new GameClient::AudioDataCache(audio)),
          streams(new GameClient::AudioStreamFactoryCache(audio)) {}

    eng::Handle<FakeAudioData> load(const std::string& name) {
        // The cast reaches the fake's release counter. A sound that could not be loaded comes out
        // as an empty handle, not as a failed cast that throws.
        return eng::dynamicHandleCast<FakeAudioData>(data->getOrLoad(request(*data, ResourceLocation::Sound, name), nullptr));
    }

    ScopedLocator locator;
    eng::Handle<resourcetest::FakeAudioManager> audio;
    eng::Handle<GameClient::AudioDataCache> data;
    eng::Handle<GameClient::AudioStreamFactoryCache> streams;
};

TEST_F(AudioCaches, AnUnreadableSoundIsMissing) {
    // Warnings have to pass the logger for the capture to see them, so the level is set before the
    // loads.
    testsupport::ScopedLogLevel level("com.corvane.client.resource.AudioCache", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    EXPECT_FALSE(load("corrupt.ogg"));
    EXPECT_FALSE(streams->getOrLoad(request(*streams, ResourceLocation::Music, "corrupt.ogg"), nullptr));
    // The two counts are added because the same file is asked for under two locations: one message
    // from the data cache and one from the stream cache make 2.
    ASSERT_EQ(2u, capture.count("corrupt.ogg[Sound]: error reading\n") + capture.count("corrupt.ogg[Music]: error reading\n"));
    EXPECT_EQ(2u, capture.count("Input does not appear to be an Ogg bitstream."));
    // A failed file must not spoil the cache for the ones after it.
    EXPECT_TRUE(streams->getOrLoad(request(*streams, ResourceLocation::Music, "theme.ogg"), nullptr));
}

// The handles held here keep the sounds alive after the cache has dropped them, so the counters
// can still be read. A release is counted when the cache lets an entry go, not when the object
// dies.
TEST_F(AudioCaches, DroppedDataGivesItsBufferBackOnce) {
    eng::Handle<FakeAudioData> hit = load("hit.ogg");
    eng::Handle<FakeAudioData> miss = load("miss.ogg");
    ASSERT_TRUE(hit && miss);
    // The snapshot covers hit and miss. Theme is loaded after it, so the restore drops theme
    // alone: its count goes to 1 while hit stays at 0.
    data->snapshot();
    eng::Handle<FakeAudioData> theme = load("theme.ogg");
    data->restoreToSnapshot();
    EXPECT_EQ(1, theme->releases.load());
    EXPECT_EQ(0, hit->releases.load());
    data->clear();
    // The second clear finds an empty cache. Giving a buffer back twice would show as a count of
    // 2, and theme, already released by the restore, must stay at 1 as well.
    data->clear();
    EXPECT_EQ(1, hit->releases.load());
    EXPECT_EQ(1, miss->releases.load());
    EXPECT_EQ(1, theme->releases.load());
    // A stream factory has no buffer to give back: the base clear.
    EXPECT_TRUE(streams->getOrLoad(request(*streams, ResourceLocation::Sound, "hit.ogg"), nullptr));
    streams->clear();
    EXPECT_FALSE(streams->find(ResourceLocation::Sound, "hit.ogg"));
}

// The locator knows both names, so the broken one fails in the making of the definition, not in
// the lookup. The cache answers with an empty handle and logs the failure once.
TEST(CGOCache, AFailedDefinitionIsMissing) {
    testsupport::ScopedLogLevel level("com.corvane.client.CGOCache", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    ScopedLocator locator({&ResourceLocation::CGO}, {"fx.broken", "fx.good"});
    eng::Handle<resourcetest::TestDefinitions> definitions(new resourcetest::TestDefinitions);
    definitions->failing.insert("fx.broken");
    eng::Handle<GameClient::CGOCache> cache(new GameClient::CGOCache(definitions));
    EXPECT_FALSE(cache->getOrLoad(request(*cache, ResourceLocation::CGO, "fx.broken"), nullptr));
    EXPECT_EQ(1u, capture.count("unimplemented CGO '"));
    EXPECT_TRUE(capture.contains("fx.broken"));
    // The same cache still serves a good definition, and the result carries the name it was asked
    // for.
    eng::Handle<EngObject> good = cache->getOrLoad(request(*cache, ResourceLocation::CGO, "fx.good"), nullptr);
    ASSERT_TRUE(good);
    EXPECT_EQ("fx.good", eng::dynamicHandleCast<GameClient::CGO>(good)->name);
}

// Definitions can enter the cache by a load or by add, and both share one set of names. The first
// to take a name keeps it, whichever way it came.
TEST(CGOCache, AddEntersADefinitionUnderItsName) {
    ScopedLocator locator({&ResourceLocation::CGO}, {"fx.file"});
    eng::Handle<resourcetest::TestDefinitions> definitions(new resourcetest::TestDefinitions);
    eng::Handle<GameClient::CGOCache> cache(new GameClient::CGOCache(definitions));
    // The locator doesn't offer this name, so a request can be answered by the added definition
    // alone.
    eng::Handle<GameClient::CGO> inline1(new resourcetest::TestCGO);
    inline1->name = "fx.inline";
    EXPECT_TRUE(cache->add(inline1));
    // Found by a request without loading anything.
    EXPECT_EQ(inline1.get(), cache->getOrLoad(request(*cache, ResourceLocation::CGO, "fx.inline"), nullptr).get());
    // The fake notes the definitions it makes; an empty list shows that the request never reached
    // it.
    EXPECT_TRUE(definitions->made.empty());
    // A second definition of a name held already is refused; the first stays.
    eng::Handle<GameClient::CGO> again(new resourcetest::TestCGO);
    again->name = "fx.inline";
    EXPECT_FALSE(cache->add(again));
    // Now the name is taken by a load, and add must refuse it just the same.
    eng::Handle<EngObject> file = cache->getOrLoad(request(*cache, ResourceLocation::CGO, "fx.file"), nullptr);
    eng::Handle<GameClient::CGO> same(new resourcetest::TestCGO);
    same->name = "fx.file";
    EXPECT_FALSE(cache->add(same));
    // Comparing addresses shows that the refused definitions replaced nothing.
    EXPECT_EQ(file.get(), cache->find(ResourceLocation::CGO, "fx.file").get());
    EXPECT_EQ(inline1.get(), cache->find(ResourceLocation::CGO, "fx.inline").get());
}

} // namespace audioandcgocachetest
