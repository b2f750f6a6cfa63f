// The server's own content, packed by the build into the archive "00000000": its script
// engine, the generic level script, the sample level and character, and the animations of the
// sample's heroes and monster, through the real loaders.
#include "ScriptingTestSupport.h"

#include "lua/LuaValueProxy.h"
#include "scripting/AssetLoader.h"
#include "scripting/LevelI.h"
#include "scripting/ScriptingManager.h"
#include "scripting/StaticGOLoader.h"
#include "server/LSInstance.h"
#include "util/AnimationDurations.h"
#include "util/AssetCache.h"

#include "support/AssetSupport.h"
#include "support/CaptureAppender.h"

#include <eng/Exception>
#include <eng/Logger>

#include <glm/vec3.hpp>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace contentarchivetest {

using namespace LevelServer;
using namespace scriptingtest;

namespace {

// What the instance's `callback` returns when called with the instance as self.
std::string answer(const eng::Handle<LuaValueProxy>& instance, const char* callback) {
    LuaState& state = instance->getLuaState();
    LuaStackGuard guard(state.getState(), 0);
    instance->pushMethod(state, callback);
    state.protectedCall(1, 1);
    return state.get<std::string>(-1);
}

class ContentArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        cache = new AssetCache(THQ_CONTENT_ARCHIVE);
        loader = new StaticGOLoader(nullptr, new AssetLoader());
        manager = new ScriptingManager(loader);
        loader->setScriptingManager(manager);
    }
    void TearDown() override {
        if (manager)
            manager->close();
    }

    testsupport::ScopedLogLevel level{"com.corvane.server", eng::LEVEL_WARN};
    testsupport::ScopedLogLevel engineLevel{"scripts.serverengine", eng::LEVEL_INFO};
    testsupport::CaptureAppender capture;
    eng::Handle<AssetCache> cache;
    eng::Handle<StaticGOLoader> loader;
    eng::Handle<ScriptingManager> manager;
    eng::Handle<LevelI> levelObject{new LevelI()};
};

TEST_F(ContentArchiveTest, TheEngineLoadsAndAnswersWithoutErrors) {
    manager->enter();
    manager->garbageCollect();
    manager->profile();
    for (const testsupport::CapturedLine& line : capture.lines())
        EXPECT_LT(line.level, eng::LEVEL_ERROR) << line.message;
    // The engine's profile counts what ran: the loader's query of each of the two sample
    // characters and the three calls above, each after an enter.
    EXPECT_TRUE(capture.contains("Engine.enter: 5 calls"));
    EXPECT_TRUE(capture.contains("Engine.getCharacterMetadata: 2 calls"));

    // The sample character is a starting character open to everyone.
    EXPECT_TRUE(manager->hasCharacter("character.knight.01"));
    bool starting = false, available = false;
    manager->getCharacterMetadata("character.knight.01", loader->loadSGO("character.knight.01"), starting, available);
    EXPECT_TRUE(starting && available);

    // The engine defines Vector for the server's positions.
    LuaState& state = manager->getLuaState();
    {
        LuaStackGuard guard(state.getState(), 0);
        state.pushVector(glm::vec3(1.5f, -2.0f, 3.0f));
        const glm::vec3 back = state.get<glm::vec3>(-1);
        EXPECT_EQ(glm::vec3(1.5f, -2.0f, 3.0f), back);
    }
}

TEST_F(ContentArchiveTest, ScriptsOfDefinitionsAndTheGenericLevelLoad) {
    // The field's script sets nothing on its builder, which a test builder could not take.
    eng::Handle<TestBuilder> field(new TestBuilder(levelObject, "level", "level.field"));
    eng::Handle<TestBuilder> castle(new TestBuilder(levelObject, "script", "level.castle"));
    eng::Handle<TestBuilder> goblin(new TestBuilder(levelObject, "monster", "monster.goblin"));

    EXPECT_TRUE(manager->buildScriptable(field));
    EXPECT_TRUE(manager->buildScriptable(castle));
    EXPECT_FALSE(manager->buildScriptable(goblin));

    ASSERT_TRUE(field->script && castle->script);
    EXPECT_EQ("field", answer(field->script, "describe"));
    EXPECT_EQ("level.field", answer(field->script, "getSGO"));
    EXPECT_EQ("generic level", answer(castle->script, "describe"));
    EXPECT_EQ("", answer(castle->script, "getSGO"));
    ASSERT_EQ(1u, goblin->errors.size());
    EXPECT_NE(std::string::npos, goblin->errors[0].find("no definition for 'monster.goblin'"));
    EXPECT_TRUE(capture.contains("falling back to 'level/generic' script."));

    field->script = nullptr;
    castle->script = nullptr;
}

// A level script asks how long the clips of the sample's animations run: the archive carries the
// animation assets the client draws the knight and the wolf with.
TEST_F(ContentArchiveTest, AnimationDurationsOfTheSampleHeroesAndMonster) {
    testsupport::AssetReaderScope reader;
    const eng::Handle<AnimationDurations> durations(new AnimationDurations(eng::Handle<AssetLoader>(new AssetLoader())));
    typedef std::map<std::string, float> Table;
    // Each clip runs until its last key; "ready.01" answers as "ready".
    const Table knight = {{"ability.primary", 1.0f}, {"ability.primary.idle", 1.0f}, {"block", 0.5f},
                          {"death", 1.5f},           {"hit", 0.5f},                  {"idle", 2.0f},
                          {"leap.forward", 1.0f},    {"move", 1.0f},                 {"move.backwards", 1.0f},
                          {"ready", 2.0f},           {"spawn.spawnin", 1.5f},        {"spawn.spawnout", 1.5f}};
    const Table wolf = {{"ability.primary", 0.8f}, {"death", 1.0f}, {"hit", 0.5f},
                        {"idle", 2.0f},            {"move", 0.8f},  {"spawn", 1.0f}};
    EXPECT_EQ(knight, durations->getDurations("knight"));
    EXPECT_EQ(knight, durations->getDurations("squire")) << "the squire moves like the knight";
    EXPECT_EQ(wolf, durations->getDurations("wolf"));
    for (const testsupport::CapturedLine& line : capture.lines())
        EXPECT_LT(line.level, eng::LEVEL_WARN) << line.message;

    // A name the archive does not hold fails, and is tried again the next time.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW(durations->getDurations("bear"), eng::IOException) << attempt;
    EXPECT_TRUE(capture.contains("Could not load asset: bear/ANIMATION"));
}

} // namespace

} // namespace contentarchivetest
