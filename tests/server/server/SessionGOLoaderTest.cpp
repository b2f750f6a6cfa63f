// The session service's game-object loader over a content archive and the stub engine.
#include "server/SessionGOLoader.h"

#include "CatalogueFixture.h"

#include "scripting/ScriptingManager.h"
#include "session/Metadata.h"
#include "util/Utils.h"

#include "support/CaptureAppender.h"

#include <eng/Logger>
#include <eng/ResourceLocator>
#include <eng/ResourceLocatorTool>

#include <gtest/gtest.h>

#include <cstring>

using SessionServer::GameMetadata;
using SessionServer::SessionGOLoader;

namespace {

// A source that promises 100 bytes and delivers 3.
class ShortStream : public eng::InputStream {
public:
    // Hands over its 3 bytes once and 0 ever after, so a reader that loops until the promised size
    // also meets the end early. A buffer smaller than 3 bytes gets nothing.
    int32_t read(void* destination, int32_t count) override {
        if (m_done || count < 3)
            return 0;
        std::memcpy(destination, "abc", 3);
        m_done = true;
        return 3;
    }
    int32_t size() override { return 100; }

private:
    bool m_done = false;
};

// A source whose stream ends early, so that the loader's read fails after the look-up has
// succeeded.
class ShortSource : public eng::ResourceSource {
public:
    std::string getName() const override { return "relic.short"; }
    std::string getType() const override { return std::string(); }
    eng::Handle<eng::ResourceSource> getRelativeSource(const std::string&) const override { return nullptr; }
    // A new stream for each opening, because the stream remembers that it has been read.
    eng::Handle<eng::InputStream> openStream() const override { return new ShortStream(); }
    eng::ByteBufferHandle readAll(bool) const override { return eng::ByteBufferHandle(); }
    int32_t getKind() const override { return KIND_STRING; }
    // Sources are told apart by address, so two look-ups of the same name give unequal sources.
    bool equals(const eng::ResourceSource& other) const override { return this == &other; }
    bool lessThan(const eng::ResourceSource& other) const override { return this < &other; }
    using eng::ResourceSource::equals;
    using eng::ResourceSource::lessThan;
    // This text is what the loader's read failure quotes as the source, so the expected message
    // depends on it.
    void print(std::ostream& os) const override { os << "short source"; }
};

class ShortLocator : public eng::ResourceLocator {
public:
    eng::Handle<eng::ResourceSource> locateResource(const std::string& name) override {
        // Each look-up of the one known name makes a new source; other names give null, which
        // means not found here.
        return name == "relic.short" ? new ShortSource() : nullptr;
    }
};

class SessionGOLoaderTest : public ::testing::Test {
protected:
    // Loader and manager need each other: the manager is built with the loader, and the loader
    // learns of the manager afterwards.
    SessionGOLoaderTest()
        : level("com.corvane.server.session.SSInstance", eng::LEVEL_ERROR), loader(new SessionGOLoader()),
          manager(new LevelServer::ScriptingManager(loader)) {
        loader->setScriptingManager(manager);
    }
    // Undoes the wiring by hand: the manager is closed while the loader still knows it, then the
    // loader lets go of it.
    ~SessionGOLoaderTest() override {
        manager->close();
        loader->setScriptingManager(nullptr);
    }

    // The archive, the log level and the capture are declared before the loader and the manager,
    // so they are in place while those two are built and until both are gone.
    cataloguetest::ContentArchive archive;
    testsupport::ScopedLogLevel level;
    testsupport::CaptureAppender capture;
    eng::Handle<SessionGOLoader> loader;
    eng::Handle<LevelServer::ScriptingManager> manager;
};

TEST_F(SessionGOLoaderTest, ScriptsComeAsTheEnginePreparesThem) {
    EXPECT_EQ("text=Meadow unlockedByDefault=true listed=true", loader->loadSGO("level.meadow"));
    EXPECT_EQ("client", loader->loadCGO("hud.minimap"));
    // Checked before the crossed look-ups below, which do log.
    EXPECT_TRUE(capture.messages().empty());

    // Each kind is looked up among its own resources only.
    EXPECT_EQ("", loader->loadSGO("hud.minimap"));
    // The name was found as an SGO above; asked for as a CGO it gives an empty text and a log
    // line, not an exception.
    EXPECT_EQ("", loader->loadCGO("level.meadow"));
    EXPECT_TRUE(capture.contains("unknown asset 'hud.minimap'"));
    EXPECT_TRUE(capture.contains("unknown asset 'level.meadow'"));
}

// Three different failures, in the engine, in reading and for want of a manager, all give the same
// empty text, so the log is the only place that tells them apart.
TEST_F(SessionGOLoaderTest, FailuresGiveAnEmptyText) {
    // Asked for by name, the test relic does reach the engine and fails there, whereas loading the
    // catalogue passes it over.
    EXPECT_EQ("", loader->loadSGO("relic.TEST.x"));
    EXPECT_TRUE(capture.contains("Failed to preload GO 'relic.TEST.x'\n"));
    EXPECT_TRUE(capture.contains("test relic relic.TEST.x reached the engine"));

    const eng::Handle<eng::ResourceLocator> shortLocator(new ShortLocator());
    // Locators are registered through static calls and would outlast this test, so the text is
    // kept in a variable and the locator removed before anything is checked.
    eng::ResourceLocatorTool::prependLocator(LevelServer::RESOURCE_SGO, shortLocator);
    const std::string text = loader->loadSGO("relic.short");
    eng::ResourceLocatorTool::removeLocator(LevelServer::RESOURCE_SGO, shortLocator);
    EXPECT_EQ("", text);
    // The 100 comes from the stream's size() and the quoted source from print(); the 3 bytes that
    // did arrive are thrown away.
    EXPECT_TRUE(capture.contains("Failed to read GO 'relic.short'\ncouldn't read '100' bytes from 'short source'"));

    // Once the manager is gone there is nothing to prepare a text with.
    loader->setScriptingManager(nullptr);
    // The script itself is in the archive, so the missing manager is the sole cause of this
    // failure.
    EXPECT_EQ("", loader->loadSGO("level.castle"));
    EXPECT_TRUE(capture.contains("Failed to preload GO 'level.castle'"));
}

// Fills a bare GameMetadata, without an instance around it. The characters come as mage, knight,
// which is not alphabetical, while the levels come sorted.
TEST_F(SessionGOLoaderTest, FillsTheCatalogue) {
    const eng::Handle<GameMetadata> metadata(new GameMetadata());
    loader->loadMetadata(metadata);
    EXPECT_EQ((std::vector<std::string>{"meadow"}), metadata->getLevels(false, {}));
    EXPECT_EQ((std::vector<std::string>{"castle", "meadow"}), metadata->getLevels(true, {}));
    EXPECT_EQ((std::vector<std::string>{"character.mage", "character.knight"}), metadata->getCharacters());
    EXPECT_EQ((std::vector<std::string>{"relic.fang"}), metadata->getRelics());
    EXPECT_EQ((std::map<std::string, int32_t>{{"coins.small", 100}}), metadata->getCoinPacks());
    EXPECT_EQ((std::vector<int32_t>{10, 25, 50}), metadata->getUpgradeCosts());
    // The test relic was neither loaded nor asked about, and nothing else failed.
    EXPECT_TRUE(capture.messages().empty()) << capture.messages().front();
}

TEST(SessionGOLoaderCatalogueTest, AMissingScriptStillReachesTheEngine) {
    testsupport::ZipBuilder zip;
    // The archive holds the engine and one coin pack whose text has no number; there are no levels
    // and no upgrade costs.
    zip.add("scripts/serverengine.lua", cataloguetest::STUB_ENGINE).add("sgo/coins.tiny", "no number here");
    cataloguetest::ContentArchive archive(zip);
    testsupport::CaptureAppender capture;
    const eng::Handle<SessionGOLoader> loader(new SessionGOLoader());
    const eng::Handle<LevelServer::ScriptingManager> manager(new LevelServer::ScriptingManager(loader));
    loader->setScriptingManager(manager);
    const eng::Handle<GameMetadata> metadata(new GameMetadata());
    loader->loadMetadata(metadata);
    // The manager is closed before the checks: the catalogue keeps its own values and needs no
    // engine to answer.
    manager->close();
    loader->setScriptingManager(nullptr);

    // A missing script is logged and leaves its part of the catalogue empty, but loading goes on,
    // as the coin pack below shows.
    EXPECT_TRUE(capture.contains("unknown asset 'config.upgrades'"));
    EXPECT_TRUE(metadata->getUpgradeCosts().empty());
    // An answer that is no number counts no coins.
    EXPECT_EQ((std::map<std::string, int32_t>{{"coins.tiny", 0}}), metadata->getCoinPacks());
    EXPECT_TRUE(metadata->getLevels(true, {}).empty());
}

} // namespace
