// The level server's game-object loader over a content archive made in code.
#include "ScriptingTestSupport.h"

#include "scripting/AssetLoader.h"
#include "scripting/ScriptingManager.h"
#include "scripting/StaticGOLoader.h"
#include "server/LSInstance.h"
#include "util/Utils.h"

#include "support/CaptureAppender.h"

#include <eng/Logger>

#include <GameContract/Asset.h>

#include <gtest/gtest.h>

#include <string>

namespace staticgoloadertest {

using namespace LevelServer;
using namespace scriptingtest;

namespace {

// Checks how definitions get from a content archive to C++ callers, to Lua scripts and to the
// manager's characters. SetUp opens the archive, then builds the loader and a manager on top of
// it. Some tests read texts straight from the loader; the others call setScriptingManager, which
// queries the engine about the characters directly under sgo/, so the engine's answers must be set
// before that call.
class StaticGOLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        archive.openWithEngine({
            {"sgo/character.a", "text of a"},
            {"sgo/character.b", "text of b"},
            {"sgo/monster.c", "text of c"},
            {"sgo/sub/character.d", "not directly in the folder"},
            {"sgo/zero", std::string("with\0zero", 9)},
            {"cgo/fx.spark", "spark"},
        });
        loader = new StaticGOLoader(nullptr, new AssetLoader());
        manager = new ScriptingManager(loader);
    }

    // Declared first so that it is destroyed last, after the manager and the loader have been
    // released.
    ScriptArchive archive;
    eng::Handle<StaticGOLoader> loader;
    eng::Handle<ScriptingManager> manager;
};

TEST_F(StaticGOLoaderTest, DefinitionsAreTheTextsOfTheirAssets) {
    EXPECT_EQ("text of c", loader->loadSGO("monster.c"));
    // The explicit length 9 (4 + 1 + 4) keeps the zero byte; a plain literal would end after
    // "with".
    EXPECT_EQ(std::string("with\0zero", 9), loader->loadSGO("zero"));
    EXPECT_EQ("spark", loader->loadCGO("fx.spark"));
    // The name exists under sgo/ only, and the two kinds do not fall back on each other.
    EXPECT_EQ("", loader->loadCGO("monster.c"));
    EXPECT_EQ("text of a", loader->loadText(makeAssetId("character.a", GameContract::SGO)));

    testsupport::ScopedLogLevel level("com.corvane.server.util", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    EXPECT_EQ("", loader->loadSGO("monster.missing"));
    EXPECT_TRUE(capture.contains("Could not load asset: monster.missing/SGO"));

    // Scripts read them through kvx.
    EXPECT_EQ("text of a|spark", evalText(*manager, "return kvx.loadsgo('character.a') .. '|' .. kvx.loadcgo('fx.spark')"));
}

TEST_F(StaticGOLoaderTest, OnlyCharactersThatTheEngineCallsAvailableAreKept) {
    // The pairs are crossed to show that the second result decides: {false, true} keeps
    // character.a, {true, false} drops character.b.
    evalText(*manager, "answers['getCharacterMetadata:character.a'] = {false, true} "
                       "answers['getCharacterMetadata:character.b'] = {true, false}");

    loader->setScriptingManager(manager);

    EXPECT_EQ("enter getCharacterMetadata:character.a enter getCharacterMetadata:character.b", recordedCalls(*manager));
    EXPECT_TRUE(manager->hasCharacter("character.a"));
    EXPECT_FALSE(manager->hasCharacter("character.b"));
    EXPECT_FALSE(manager->hasCharacter("monster.c"));
    EXPECT_FALSE(manager->hasCharacter("character.d"));
}

TEST_F(StaticGOLoaderTest, TheEngineReceivesEachCharactersText) {
    // Keyed by the bare name, this function answers for both characters.
    evalText(*manager, "texts = {} answers.getCharacterMetadata = function(id, text) "
                       "  texts[#texts + 1] = id .. '=' .. text return true, true end");
    loader->setScriptingManager(manager);
    EXPECT_EQ("character.a=text of a,character.b=text of b", evalText(*manager, "return table.concat(texts, ',')"));
    EXPECT_TRUE(manager->hasCharacter("character.a"));
    EXPECT_TRUE(manager->hasCharacter("character.b"));
}

TEST_F(StaticGOLoaderTest, AFailingQueryPassesOutAndAddsNoCharacter) {
    // An entry in failing would stop the query for character.a already; this function fails for
    // character.b alone.
    evalText(*manager, "answers['getCharacterMetadata:character.a'] = {true, true} "
                       "answers['getCharacterMetadata:character.b'] = function() error('bad definition', 0) end");
    EXPECT_THROW(loader->setScriptingManager(manager), LuaException);
    // character.a was accepted before character.b failed, so its absence shows that nothing is
    // added until the queries have succeeded.
    EXPECT_FALSE(manager->hasCharacter("character.a"));
}

} // namespace

} // namespace staticgoloadertest
