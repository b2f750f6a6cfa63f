// The entity base: its health model, the defaults of its virtual interface, its builder, and the
// Lua classes "Entity" and "EntityBuilder".
#include "level/Entity.h"

#include "level/EntityBuilder.h"
#include "level/EntityTraits.h"
#include "level/Monster.h"
#include "lua/LuaAdapter.h"
#include "scripting/ScriptingManager.h"
#include "server/scripting/ScriptingTestSupport.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

using namespace LevelServer;

namespace {

// Exercises the entity base through small concrete classes. A builder supplies the id and starting
// health, and a recording layer turns each publish call into a line of text that the tests compare
// with the getters. For the Lua part, adapters describe these classes to the script engine. A
// fixture then places C++ objects in Lua globals, runs snippets on them, and the effects are read
// back from the same objects in C++.
class TestEntityBuilder : public EntityBuilder {
public:
    // The base gets a null argument and the id is set directly, so entities can be built without
    // loading a script.
    explicit TestEntityBuilder(const std::string& id) : EntityBuilder(nullptr) { m_id = id; }
    void onScriptLoaded(const eng::Handle<LuaValueProxy>&) override {}
    void onScriptError(const std::string&) override {}
    void requestScript(const eng::Handle<ScriptLoader>&) override {}
};

// An entity that records what it publishes, with the numbers it held at that moment.
template <class Base>
class Recording : public Base {
public:
    explicit Recording(const EntityBuilder& builder) : Base(builder) {}

    glm::vec3 getHeading() const override { return glm::vec3(0.0f, 0.0f, 1.0f); }
    float getOrientation() const override { return 0.0f; }
    glm::vec3 getPosition() const override { return position; }
    float getSize() const override { return 0.5f; }
    bool isTargetable() const override { return true; }
    void publishHealth() override {
        // The text is built during the call, so publishing before the new values are stored would
        // record the old ones. The base is a template parameter, so its methods are found only
        // through this->.
        published.push_back("health " + std::to_string(this->getTotalHealth()) + "/" +
                            std::to_string(this->getCurrentHealth()));
    }
    void publishCurrentHealth(const std::string& reason) override {
        published.push_back("current " + std::to_string(this->getCurrentHealth()) + " " + reason);
    }
    void initialize() override {}
    ScriptedObject* getScriptedObject() override { return nullptr; }

    // Three different coordinates, so a swapped or dropped axis shows up in a comparison.
    glm::vec3 position{1.0f, 2.0f, 3.0f};
    std::vector<std::string> published;
};

class TestEntity : public Recording<Entity> {
public:
    explicit TestEntity(const EntityBuilder& builder) : Recording<Entity>(builder) {}
};

class TestMonster : public Recording<Monster> {
public:
    explicit TestMonster(const EntityBuilder& builder) : Recording<Monster>(builder) {}
    float getHeight() const override { return 2.0f; }
};

// Adds only the type and its Lua name; the methods scripts call on the object come from
// EntityTraits.
class TestEntityTraits : public EntityTraits {
public:
    typedef TestEntity Class;
    const char* className() const override { return "TestEntity"; }
};

// Built on the entity traits too, which is enough here because scripts only pass the monster as an
// argument.
class TestMonsterTraits : public EntityTraits {
public:
    typedef TestMonster Class;
    const char* className() const override { return "TestMonster"; }
};

class TestEntityBuilderTraits : public EntityBuilderTraits {
public:
    typedef TestEntityBuilder Class;
    const char* className() const override { return "TestEntityBuilder"; }
};

// Namespace-scope objects are constructed before the tests run. No later code names these
// adapters, so their construction alone has to make the classes available for pushing to Lua.
LuaAdapter<TestEntityTraits> testEntityAdapter;
LuaAdapter<TestMonsterTraits> testMonsterAdapter;
LuaAdapter<TestEntityBuilderTraits> testEntityBuilderAdapter;

TEST(EntityTest, HealthStartsAtTheBuildersTotalWhichStartsAtZero) {
    TestEntityBuilder builder("e");
    EXPECT_EQ(0, builder.getTotalHealth());
    const eng::Handle<TestEntity> unset(new TestEntity(builder));
    EXPECT_EQ(0, unset->getTotalHealth());
    EXPECT_EQ(0, unset->getCurrentHealth());

    // The builder is reused after its first entity was made. Its 25 becomes both total and current
    // health of the next one, and construction publishes nothing.
    builder.setTotalHealth(25);
    const eng::Handle<TestEntity> entity(new TestEntity(builder));
    EXPECT_EQ("e", entity->getId());
    EXPECT_EQ(25, entity->getTotalHealth());
    EXPECT_EQ(25, entity->getCurrentHealth());
    EXPECT_TRUE(entity->published.empty());
}

TEST(EntityTest, SetHealthStoresBothNumbersThenPublishesOnce) {
    // The builder is a temporary that dies at the end of this statement, so the entity must not
    // depend on it afterwards.
    const eng::Handle<TestEntity> entity(new TestEntity(TestEntityBuilder("e")));
    entity->setHealth(100, 40);
    EXPECT_EQ(100, entity->getTotalHealth());
    EXPECT_EQ(40, entity->getCurrentHealth());
    // A single entry shows that changing both numbers sends no separate current-health message.
    EXPECT_EQ(std::vector<std::string>({"health 100/40"}), entity->published);
}

TEST(EntityTest, SetCurrentHealthStoresTheValueUnclamped) {
    TestEntityBuilder builder("e");
    builder.setTotalHealth(50);
    const eng::Handle<TestEntity> entity(new TestEntity(builder));
    // With a total of 50, these values lie above the total, below zero and at zero; each is kept
    // as given and leaves the total alone.
    for (int32_t current : {80, -5, 0}) {
        // Emptied each round so that the comparison below sees one call's output.
        entity->published.clear();
        entity->setCurrentHealth(current, "m1");
        EXPECT_EQ(current, entity->getCurrentHealth());
        EXPECT_EQ(50, entity->getTotalHealth());
        EXPECT_EQ(std::vector<std::string>({"current " + std::to_string(current) + " m1"}), entity->published);
    }
}

TEST(EntityTest, DefaultsOfTheVirtualInterface) {
    const eng::Handle<TestEntity> entity(new TestEntity(TestEntityBuilder("e")));
    const eng::Handle<TestMonster> monster(new TestMonster(TestEntityBuilder("m")));
    // Kept away from the entity, so a slot taken from the monster's place would not match.
    monster->position = glm::vec3(9.0f, 0.0f, 9.0f);

    // Every monster is handed the entity's own position, whatever the range.
    for (float range : {0.0f, 3.5f, -1.0f}) {
        // Starts at a value that differs from the expected position, so the call has to write it.
        glm::vec3 slot(-1.0f);
        EXPECT_TRUE(entity->claimCombatSlot(monster, range, slot)) << range;
        EXPECT_EQ(glm::vec3(1.0f, 2.0f, 3.0f), slot) << range;
    }
    entity->releaseCombatSlot(monster);
    EXPECT_EQ(entity->getPosition(), entity->getLastKnownPosition());
    EXPECT_EQ(0.0f, entity->getCurrentSpeed());
    EXPECT_EQ(glm::vec3(0.0f), entity->getVelocity());
    EXPECT_FALSE(entity->isMoving());
    EXPECT_FALSE(entity->isFlying());
}

class EntityLuaTest : public ::testing::Test {
protected:
    EntityLuaTest() {
        // The archive is opened before the manager is created. It is also declared first, so it is
        // destroyed after the manager.
        archive.openWithEngine();
        manager = new ScriptingManager(new scriptingtest::MapGOLoader());
    }
    ~EntityLuaTest() override { manager->close(); }

    template <class T>
    void setGlobal(const char* name, const eng::Handle<T>& object) {
        lua_State* L = manager->getLuaState().getState();
        // Leaves the object on top of the Lua stack, where lua_setglobal takes it off again, so
        // the stack ends at its former height.
        pushLuaObject(L, object.get());
        lua_setglobal(L, name);
    }
    std::string eval(const std::string& code) { return scriptingtest::evalText(*manager, code); }

    scriptingtest::ScriptArchive archive;
    eng::Handle<ScriptingManager> manager;
};

TEST_F(EntityLuaTest, ScriptsReachTheEntityAndItsBuilder) {
    const eng::Handle<TestEntity> entity(new TestEntity(TestEntityBuilder("crate")));
    const eng::Handle<TestMonster> monster(new TestMonster(TestEntityBuilder("m")));
    const eng::Handle<TestEntityBuilder> builder(new TestEntityBuilder("b"));
    setGlobal("e", entity);
    setGlobal("m", monster);
    setGlobal("b", builder);

    EXPECT_EQ("crate", eval("return e:getId()"));
    EXPECT_EQ("1,2,3", eval("local p = e:getPosition() return p.x .. ',' .. p.y .. ',' .. p.z"));
    // Current health goes from 40 to 7 while the total stays 100. Releasing the slot adds no entry
    // to the record.
    eval("e:setHealth(100, 40) e:setCurrentHealth(7, 'm') e:releaseCombatSlot(m)");
    EXPECT_EQ(100, entity->getTotalHealth());
    EXPECT_EQ(7, entity->getCurrentHealth());
    EXPECT_EQ(std::vector<std::string>({"health 100/40", "current 7 m"}), entity->published);

    eval("b:setTotalHealth(30)");
    EXPECT_EQ(30, builder->getTotalHealth());
    // The builder's base methods come first; entities are never built by scripts.
    EXPECT_EQ("b", eval("return b:getId()"));
    // The getter works in C++ but calling it from Lua raises an error. The extra parentheses keep
    // only the first result of pcall, dropping the error message, so the text is just "false".
    EXPECT_EQ("false", eval("return (pcall(function() return b:getTotalHealth() end))"));
    EXPECT_EQ("false", eval("return (pcall(Entity.new))"));
    EXPECT_EQ("function", eval("return type(EntityBuilder.setTotalHealth)"));
}

} // namespace
