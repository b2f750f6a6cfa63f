/*
 * Runs the scripting manager over definition texts kept in memory. The fixture's definitions
 * object registers itself as a locator, so a text must be put under its id before the manager
 * loads it. From there a test either calls create, which logs failures and gives null, or
 * loadCGOByName, which returns the merged state or throws. Covered are inheritance from parents,
 * parent chains that break or loop, damaged texts, and the numbered upgrades that
 * loadSecondaryUpgrades derives from a configuration text.
 */
#include "LuaTestDefinitions.h"

#include "lua/LuaException.h"
#include "lua/ScriptingManager.h"
#include "resource/ResourceLocation.h"

#include "support/CaptureAppender.h"

#include <eng/Logger>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace scriptingmanagertest {

using GameClient::LuaException;
using GameClient::LuaStatePtr;
using GameClient::ScriptingManager;
using luatest::TestNodeCGO;

class ScriptingManagerTest : public ::testing::Test {
protected:
    ScriptingManagerTest() : definitions(new luatest::MemoryDefinitions()), manager(new ScriptingManager()) {}
    // The locator list is shared by the whole process and holds a handle to definitions. Without
    // uninstall, these texts would still be found by later tests and the object would live on.
    ~ScriptingManagerTest() override {
        manager = nullptr;
        definitions->uninstall();
    }

    // Opens the text under the same id that names the object. Null can mean a failed load or an
    // object of another class, so tests also look at the log.
    eng::Handle<TestNodeCGO> create(const std::string& id) {
        return manager->createCGO<TestNodeCGO>(nullptr, id, GameClient::ResourceLocation::CGO.open(id));
    }
    // Uses the throwing way in, so the exact message can be compared; only LuaException is caught.
    std::string loadFailure(const std::string& id) {
        try {
            manager->loadCGOByName(id);
        } catch (const LuaException& e) {
            return e.message();
        }
        return "no failure";
    }

    // Declared first, so it is in place before the manager exists and outlasts it.
    testsupport::CaptureAppender capture;
    eng::Handle<luatest::MemoryDefinitions> definitions;
    eng::Handle<ScriptingManager> manager;
};

TEST_F(ScriptingManagerTest, AChildInheritsItsParentsParametersAndScript) {
    definitions->put("a", "{ script = \"test/node\", parameters = { x = 2, y = 3, tags = { [1] = \"a\", [2] = \"b\" } } }");
    // Each field of b tests one rule: script is overruled by the parent, x is the child's own, y
    // is absent and comes from a, and tags exists in both.
    definitions->put("b", "{ script = \"test/other\", parent = \"a\", parameters = { x = 1, tags = { [1] = \"c\" } } }");
    definitions->put("c", "{ parent = \"a\", parameters = { } }");
    eng::Handle<TestNodeCGO> b = create("b");
    // If the child's own test/other had been used, the cast to TestNodeCGO would have given null.
    ASSERT_TRUE(b) << "the parent's type path wins over the child's";
    EXPECT_FLOAT_EQ(1.0f, b->x);
    EXPECT_FLOAT_EQ(3.0f, b->y);
    // Merging by element would have given c, b, with the parent's second tag left behind the
    // child's first.
    EXPECT_EQ(std::vector<std::string>{"c"}, b->tags) << "a list is never merged element by element";
    eng::Handle<TestNodeCGO> c = create("c");
    ASSERT_TRUE(c);
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), c->tags) << "a list the child lacks is copied whole";
}

TEST_F(ScriptingManagerTest, DontInheritKeepsATableToItself) {
    definitions->put("base", "{ script = \"test/node\", parameters = { child = { script = \"test/node\", "
                             "parameters = { x = 5 } } } }");
    // The key sits inside the nested child table and stops inheritance just there, although own
    // still names base as its parent.
    definitions->put("own", "{ parent = \"base\", parameters = { child = { [\"_dontInherit\"] = true, script = "
                            "\"test/node\", parameters = { } } } }");
    eng::Handle<TestNodeCGO> own = create("own");
    ASSERT_TRUE(own);
    eng::Handle<TestNodeCGO> child = eng::dynamicHandleCast<TestNodeCGO>(own->child);
    ASSERT_TRUE(child);
    // Merging would have brought in x = 5 from base; -1 is the default used when x is missing.
    EXPECT_FLOAT_EQ(-1.0f, child->x);
}

TEST_F(ScriptingManagerTest, MissingAndLoopingParentsFail) {
    definitions->put("x", "{ script = \"test/node\", parent = \"gone\", parameters = { } }");
    definitions->put("p", "{ script = \"test/node\", parent = \"q\", parameters = { } }");
    definitions->put("q", "{ script = \"test/node\", parent = \"p\", parameters = { } }");
    // The message names the definition that asked for the parent, x, and not the missing id. A
    // missing definition that is loaded directly is reported under its own id.
    EXPECT_EQ("parent:x: missing resource", loadFailure("x"));
    // The chain lists the ids in the order they were visited and ends with the one that came up
    // again.
    EXPECT_EQ("looping parent chain: p > q > p", loadFailure("p"));
    EXPECT_EQ("nothing: missing resource", loadFailure("nothing"));
    EXPECT_TRUE(capture.contains("loadCGO\n"));

    // An embedded definition whose parent embeds it again through what it inherits.
    definitions->put("self", "{ script = \"test/node\", parameters = { child = { parent = \"self\", parameters = { } } } }");
    // The loop lies in the embedded child, yet the whole object comes back as null.
    EXPECT_FALSE(create("self"));
    EXPECT_TRUE(capture.contains("looping parent chain: self"));
}

TEST_F(ScriptingManagerTest, CreateLogsEveryFailureAndAnswersNull) {
    definitions->put("broken", "{ script = \"test/node\", parameters = { x = 1 % } }");
    // The stray % costs one error, but the object is still built from the rest.
    EXPECT_TRUE(create("broken")) << "a damaged text still gives what it could";
    EXPECT_TRUE(capture.contains("broken: 1 errors in the definition text"));
    definitions->put("other", "{ script = \"test/other\", parameters = { } }");
    EXPECT_FALSE(create("other")) << "another class is null";
    definitions->put("noscript", "{ parameters = { } }");
    EXPECT_FALSE(create("noscript"));
    EXPECT_TRUE(capture.contains("LuaException creating CGO. id='noscript'"));
}

TEST_F(ScriptingManagerTest, SecondaryUpgradesAreVirtualDefinitionsWithOverrides) {
    definitions->put("character.x.01", "{ script = \"test/node\", parameters = { x = 100, tags = { [1] = \"t\" }, "
                                       "fx = { scale = 1 } } }");
    // Each inner list holds overrides of the form path=value, applied to the parameters of the
    // base. Dots enter tables and brackets name a key, so "fx.scale=2" changes scale inside fx and
    // "tags[2]=u" adds a second tag.
    definitions->put("config.secondaryUpgrade",
                     "{ [\"character.x.01\"] = { [1] = { \"x=120\", \"tags[2]=u\" }, "
                     "[2] = { \"fx.scale=2\", \"y=\\\"7\\\"\" }, [3] = { \"nofx.scale=2\" }, [4] = { \"tags[1=v\" }, "
                     "[5] = { \".scale=2\" }, [6] = { \"[1]=2\" } }, "
                     "[\"prop.y.01\"] = { [1] = { \"x=1\" } } }");
    // Starts with a name in it to show that loading adds to the set and does not clear it.
    std::set<std::string> names{"character.b"};
    testsupport::ScopedLogLevel warnings("com.corvane.client.lua", eng::LEVEL_WARN);
    manager->loadSecondaryUpgrades(names);
    // Upgrade n gets the base's number plus n: list [1] of character.x.01 becomes character.x.02,
    // and list [6] becomes character.x.07. Names are added even where the overrides later fail,
    // because those are applied at load. The prop entry is not added.
    EXPECT_EQ((std::set<std::string>{"character.b", "character.x.02", "character.x.03", "character.x.04",
                                     "character.x.05", "character.x.06", "character.x.07"}),
              names);

    eng::Handle<TestNodeCGO> second = create("character.x.02");
    ASSERT_TRUE(second);
    EXPECT_EQ("character.x.02", second->name);
    EXPECT_FLOAT_EQ(120.0f, second->x);
    // The base's t stays and the override appends u behind it.
    EXPECT_EQ((std::vector<std::string>{"t", "u"}), second->tags);

    // Loaded as a state and not as an object, because TestNodeCGO does not read fx.
    LuaStatePtr third = manager->loadCGOByName("character.x.03");
    third->pushTable("parameters");
    float scale = 0, y = 0;
    third->getFloat("fx.scale", scale);
    third->getFloat("y", y);
    EXPECT_FLOAT_EQ(2.0f, scale);
    EXPECT_FLOAT_EQ(7.0f, y) << "a quoted value inside the quoted override";

    // An override cannot create a table on its way: nofx is not in the base, so the whole load
    // fails.
    EXPECT_EQ("no field `nofx'", loadFailure("character.x.04"));
    // A path with an unclosed bracket is only logged, and the definition still loads.
    EXPECT_TRUE(manager->loadCGOByName("character.x.05"));
    EXPECT_TRUE(capture.contains("has no closing `]'"));
    // Path parts that name nothing are missing tables, not text read past the override.
    EXPECT_EQ("no field `'", loadFailure("character.x.06"));
    EXPECT_EQ("no field `'", loadFailure("character.x.07"));
    EXPECT_TRUE(GameClient::ResourceLocation::CGO.open("prop.y.02")) << "not a character, still registered";
}

} // namespace scriptingmanagertest
