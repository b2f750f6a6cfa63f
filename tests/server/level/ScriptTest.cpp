// Level scripts: the builder made from a script element of a level description, its script
// loading through the scripting manager, the built script joined to its node, and the Lua
// classes "Script" and "ScriptBuilder".
#include "level/Script.h"

#include "levelscene/Scene.h"
#include "levelscene/ScriptNode.h"
#include "levelscene/ServerBIHTree.h"
#include "leveldata/ScriptInstanceElement.h"
#include "scripting/ScriptedObject.h"
#include "scripting/ScriptingManager.h"
#include "server/LSInstance.h"
#include "server/leveldata/LevelXml.h"
#include "server/scripting/ScriptingTestSupport.h"
#include "util/GameTaskQueue.h"

#include "support/CaptureAppender.h"

#include <eng/Clock>
#include <eng/Logger>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace LevelServer;
using ::testing::ElementsAre;

namespace {

// A script element turned by 0.5 rad about +y (the quaternion's y and w), at (3, 0, 4).
const char* const SCRIPT_LEVEL = "<level>"
                          "  <script id='door' eid='9'>"
                          "    <spatial><translation x='3' y='0' z='4'/>"
                          "      <rotation x='0' y='0.24740396' z='0' w='0.96891242'/></spatial>"
                          "    <instances goId='script.door'><instance index='1'>open</instance></instances>"
                          "  </script>"
                          "</level>";

// The script object that the recording engine's loadSGO answers: its "initialize" records the
// id of what it is given.
const char* const ANSWER_DOOR = R"LUA(
answers.loadSGO = function()
    return { initialize = function(self, script) calls[#calls + 1] = "initialize:" .. script:getId() end }
end
)LUA";

// Sets up one script builder from a parsed level, with a recording script engine behind the
// manager. The scene has a single node, which is entered under the id of the script instance.
class ScriptTest : public ::testing::Test {
protected:
    // The queue and the node have initializers at their declarations, so they already exist when
    // this body hands them to the scene and the builder.
    ScriptTest() {
        archive.openWithEngine();
        manager = new ScriptingManager(new scriptingtest::MapGOLoader());
        root = leveltest::readLevel(SCRIPT_LEVEL);
        // The element is found by its full id: script "door" with instance index 1 becomes
        // "door.1". The node and the scene's map use the same id.
        for (const eng::Handle<SceneElement>& child : root->getChildren())
            if (child->getId() == "door.1") element = dynamic_cast<ScriptInstanceElement*>(child.get());
        scene = new Scene(nullptr, queue, nullptr, "lvl", nullptr, {{"door.1", node}});
        builder = new ScriptBuilder(element, node, scene);
    }
    // The body runs before the members' handles are let go, so the queue and the manager are shut
    // down while the objects that refer to them still exist.
    ~ScriptTest() override {
        queue->destroy();
        manager->close();
    }

    std::string eval(const std::string& code) { return scriptingtest::evalText(*manager, code); }
    template <class T>
    void setGlobal(const char* name, const eng::Handle<T>& object) {
        // Pushing adds one value to the Lua stack and lua_setglobal takes it off again, so the
        // stack is left as it was.
        lua_State* L = manager->getLuaState().getState();
        pushLuaObject(L, object.get());
        lua_setglobal(L, name);
    }

    scriptingtest::ScriptArchive archive;
    eng::Handle<ScriptingManager> manager;
    eng::Handle<GameTaskQueue> queue{new GameTaskQueue(new eng::ManualClock())};
    eng::Handle<RootElement> root;
    eng::Handle<ScriptInstanceElement> element;
    eng::Handle<ScriptNode> node{new ScriptNode("door.1", nullptr)};
    eng::Handle<Scene> scene;
    eng::Handle<ScriptBuilder> builder;
};

TEST_F(ScriptTest, TheBuilderTakesItsElement) {
    EXPECT_EQ("door.1", builder->getId());
    EXPECT_EQ("9", builder->getEid());
    EXPECT_EQ("script.door", builder->getSgoId());
    // The overrides are the text inside the instance tag, while the eid and the place come from
    // the script element around it.
    EXPECT_EQ("open", builder->getOverrides());
    EXPECT_EQ(glm::vec3(3.0f, 0.0f, 4.0f), builder->getPosition());
    // sin(0.25) = 0.2474 is the quaternion's y, so the full turn is 0.5 rad.
    EXPECT_NEAR(0.5f, builder->getOrientation(), 1e-5f);
    EXPECT_FALSE(builder->getLevel());
    // There is no script object until buildScriptable has loaded one.
    EXPECT_FALSE(builder->getScriptedObject());

    setGlobal("builder", builder);
    EXPECT_EQ("3,0,4", eval("local p = builder:getPosition() return p.x .. ',' .. p.y .. ',' .. p.z"));
    EXPECT_EQ("0.500", eval("return string.format('%.3f', builder:getOrientation())"));
    EXPECT_EQ("door.1", eval("return builder:getId()"));
}

TEST_F(ScriptTest, LoadsItsScriptAndBuildsTheScriptIntoItsNode) {
    // The answer must be in place before the load, since loadSGO is called inside buildScriptable.
    eval(ANSWER_DOOR);
    ASSERT_TRUE(manager->buildScriptable(builder));
    // The engine is asked once, with the kind, the script's id, the overrides and the instance id
    // in that order.
    EXPECT_EQ("enter loadSGO:script,script.door,open,door.1", scriptingtest::recordedCalls(*manager));
    ASSERT_TRUE(builder->getScriptedObject());

    const eng::Handle<Script> script = builder->build();
    EXPECT_EQ("door.1", script->getId());
    EXPECT_EQ(builder->getPosition(), script->getScriptPosition());
    EXPECT_EQ(builder->getOrientation(), script->getScriptOrientation());
    // The script takes over the very object that the builder loaded. Nothing is loaded a second
    // time.
    EXPECT_EQ(builder->getScriptedObject().get(), script->getScriptedObject());
    EXPECT_EQ(scene.get(), node->getScene());
    EXPECT_EQ(script.get(), node->getScriptable().get());

    // The Lua initialize gets the built script as its argument and asks it for its id, so the last
    // recorded call proves both the call and what was passed.
    script->initialize();
    EXPECT_EQ("initialize:door.1", eval("return calls[#calls]"));

    // Building again replaces the node's script.
    const eng::Handle<Script> again = builder->build();
    EXPECT_EQ(again.get(), node->getScriptable().get());
}

TEST_F(ScriptTest, AFailedLoadIsLoggedAndEndsTheBuild) {
    // Opens the logger for every level while the test runs. The level and the appender are scoped
    // objects, so both end with the test.
    testsupport::ScopedLogLevel logLevel("com.corvane.server.level.Script", eng::LEVEL_ALL);
    testsupport::CaptureAppender capture;
    // Called directly, the hook logs the error and then throws. This gives the first of the two
    // lines checked below.
    EXPECT_THROW(builder->onScriptError("no such script"), ScriptableBuilderException);
    eval("failing.loadSGO = true");
    // The load fails inside the engine this time. The manager returns false, and the second line
    // shows that the builder's hook was reached on the way.
    EXPECT_FALSE(manager->buildScriptable(builder));
    EXPECT_FALSE(builder->getScriptedObject());
    // Keeps the lines of the script's own logger only, as other parts may log the same failure and
    // would upset the count.
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> own;
        for (const testsupport::CapturedLine& line : capture.lines())
            if (line.logger == "level.Script") own.push_back(line.message);
        return own;
    }();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("couldn't load script for level script 'door.1': no such script", lines[0]);
    EXPECT_THAT(lines[1], ::testing::StartsWith("couldn't load script for level script 'door.1': "));
    EXPECT_THAT(lines[1], ::testing::HasSubstr("loadSGO failed"));
}

TEST_F(ScriptTest, DeactivateDropsTheScriptObject) {
    eval(ANSWER_DOOR);
    ASSERT_TRUE(manager->buildScriptable(builder));
    const eng::Handle<Script> script = builder->build();
    setGlobal("script", script);

    eval("script:deactivate()");
    EXPECT_EQ(nullptr, script->getScriptedObject());
    // Deactivated from Lua first and from C++ after that: a second call is allowed and changes
    // nothing.
    script->deactivate();
    EXPECT_EQ(nullptr, script->getScriptedObject());
    // Calls that need the script object now fail to their caller.
    EXPECT_THROW(script->initialize(), eng::NullHandleException);
    // The id belongs to the script and not to its Lua object, so a script that still holds a
    // reference can ask for it.
    EXPECT_EQ("door.1", eval("return script:getId()"));
}

} // namespace
