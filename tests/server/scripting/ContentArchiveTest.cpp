// The server's own content, packed by the build into the archive "00000000": its script
// engine, the generic level script, the sample level and character, through the real loaders.
#include "ScriptingTestSupport.h"

#include "lua/LuaValueProxy.h"
#include "scripting/AssetLoader.h"
#include "scripting/LevelI.h"
#include "scripting/ScriptingManager.h"
#include "scripting/StaticGOLoader.h"
#include "server/LSInstance.h"
#include "util/AssetCache.h"

#include "support/CaptureAppender.h"

#include <eng/Logger>

#include <glm/vec3.hpp>

#include <gtest/gtest.h>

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

} // namespace

} // namespace contentarchivetest
