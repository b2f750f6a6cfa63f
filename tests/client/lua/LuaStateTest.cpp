/*
 * Checks how a parsed state is read, walked, changed and copied. stateOf gives a state standing at
 * the root table; getters look names up in the current table, pushTable and popTable move it, and
 * LuaTableGuard pops when its scope ends. Getters report through their result whether they found a
 * fitting value, and wrongly sized vectors and colours are also logged. Entering something that is
 * no table throws LuaException instead. The last tests show that a changed or cloned state keeps
 * alive the text it points into.
 */
#include "lua/LuaException.h"
#include "lua/LuaParser.h"
#include "lua/LuaState.h"

#include "support/CaptureAppender.h"

#include <eng/Logger>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace luastatetest {

using GameClient::LuaException;
using GameClient::LuaParser;
using GameClient::LuaState;
using GameClient::LuaStatePtr;
using GameClient::LuaTableGuard;

// The state of a definition parsed from `text`; the parser is gone, the state holds the text.
LuaStatePtr stateOf(const std::string& text, const std::string& name = "character.x") {
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text.data());
    eng::ByteBufferHandle buffer(new eng::ByteBuffer(data, data + text.size()));
    return LuaParser(nullptr, name, buffer).createState();
}

TEST(LuaState, ScalarGettersReadLiteralsAndLeaveOutputsWhenAbsent) {
    LuaStatePtr state = stateOf("{ s = \"a\\\"b\", f = 2.5, g = abc, yes = \"true\", no = True, t = MONSTER, "
                                "u = monster, duration = 1.25, tbl = { } }");
    std::string s = "keep";
    EXPECT_TRUE(state->getString("s", s));
    EXPECT_EQ("a\"b", s);
    // The two calls below must both leave this in place: a table has no string value, and a
    // missing name has none either.
    s = "keep";
    EXPECT_FALSE(state->getString("tbl", s));
    EXPECT_FALSE(state->getString("missing", s));
    EXPECT_EQ("keep", s);

    float f = -1.0f;
    EXPECT_TRUE(state->getFloat("f", f));
    EXPECT_FLOAT_EQ(2.5f, f);
    EXPECT_TRUE(state->getFloat("g", f));
    EXPECT_FLOAT_EQ(0.0f, f) << "text that starts with no number reads 0";

    bool b = false;
    EXPECT_TRUE(state->getBool("yes", b));
    EXPECT_TRUE(b);
    // The result says that a literal was found and b says what it means; True with a capital
    // letter is not true.
    EXPECT_TRUE(state->getBool("no", b)) << "a literal always answers true";
    EXPECT_FALSE(b);

    int32_t target = -1;
    EXPECT_TRUE(state->getTargetType("t", target));
    EXPECT_EQ(3, target);
    // Names are case-sensitive: MONSTER is 3, while monster is unknown, which still answers true
    // and writes 0.
    EXPECT_TRUE(state->getTargetType("u", target));
    EXPECT_EQ(0, target);

    IceUtil::Time duration;
    // Takes no name: it reads the field `duration` of the current table in seconds, so 1.25
    // becomes 1250000 microseconds.
    EXPECT_TRUE(state->getDuration(duration));
    EXPECT_EQ(1250000, duration.toMicroSeconds());
}

TEST(LuaState, VectorsAndColoursNeedTablesOfTheirSize) {
    LuaStatePtr state = stateOf("{ pair = { 1, 2 }, triple = { 1, 2, 3 }, four = { 1, 2, 3, 4 }, "
                                "named = { x = 1, y = 2, z = 3 }, lit = 5, c = { 0.5, 0.25, 0, 1 } }");
    testsupport::CaptureAppender capture;
    // The vectors start at 9, a value found in none of the tables, so a component that was not
    // written can be told apart.
    glm::vec2 v2(9.0f);
    EXPECT_TRUE(state->getVec2("pair", v2));
    EXPECT_EQ(glm::vec2(1, 2), v2);
    glm::vec3 v3(9.0f);
    EXPECT_TRUE(state->getVec3("triple", v3));
    EXPECT_EQ(glm::vec3(1, 2, 3), v3);

    v3 = glm::vec3(9.0f);
    // The table must have exactly as many entries as the vector has components; a fourth is
    // refused, not dropped.
    EXPECT_FALSE(state->getVec3("four", v3));
    EXPECT_EQ(1u, capture.count("vec3 encoded incorrectly"));
    // The size check counts entries of any name, while the components are looked up as 1, 2 and 3.
    // Hence the answer is true although nothing is written.
    EXPECT_TRUE(state->getVec3("named", v3)) << "three entries, none named 1 to 3";
    EXPECT_EQ(glm::vec3(9.0f), v3);
    EXPECT_FALSE(state->getVec3("lit", v3));
    EXPECT_FALSE(state->getVec3("missing", v3));
    EXPECT_EQ(1u, capture.size()) << "a literal or missing key logs nothing";

    eng::ColorRGBA colour;
    EXPECT_TRUE(state->getColor("c", colour));
    EXPECT_FLOAT_EQ(0.25f, colour.g);
    // Three entries are too few, since a colour needs its fourth component as well.
    EXPECT_FALSE(state->getColor("triple", colour));
    EXPECT_TRUE(capture.contains("ColorRGBA encoded incorrectly"));
    EXPECT_EQ(1u, state->depth()) << "every getter leaves the tables it entered";
}

TEST(LuaState, AssetTypesAndIds) {
    // An unknown word counts as found and gives 0. A missing type or a table in its place answers
    // false, and the output is set to 8.
    struct Case {
        const char* text;
        bool found;
        int32_t type;
    } cases[] = {
        {"{ type = TEXTURE }", true, 1},
        {"{ type = \"MUSIC\" }", true, 26},
        {"{ type = texture }", true, 0},
        {"{ }", false, 8},
        {"{ type = { } }", false, 8},
    };
    for (const Case& c : cases) {
        int32_t type = -1;
        EXPECT_EQ(c.found, stateOf(c.text)->getAssetType(type)) << c.text;
        EXPECT_EQ(c.type, type) << c.text;
    }
    LuaStatePtr state = stateOf("{ model = { name = \"knight\", type = ANIMATION }, flat = 1 }");
    GameContract::AssetId id;
    EXPECT_TRUE(state->getAssetId("model", id));
    EXPECT_EQ("knight", id.name);
    EXPECT_EQ(20, static_cast<int>(id.type));
    // The id is reused on purpose: a literal is no asset table, so the name from the call above
    // stays while the type falls back to 8.
    EXPECT_FALSE(state->getAssetId("flat", id));
    EXPECT_EQ("knight", id.name) << "the name stays";
    EXPECT_EQ(8, static_cast<int>(id.type));
}

TEST(LuaState, NavigationPathsAndFieldNames) {
    LuaStatePtr state = stateOf("{ parameters = { fx = { a = 1, [2] = 3 }, lit = 4 } }");
    state->pushTable("parameters");
    {
        state->pushTable("fx");
        // The guard does not enter a table itself; it takes over the push above and pops when the
        // block ends.
        LuaTableGuard guard(*state);
        EXPECT_EQ("character.x.parameters.fx", state->getPath());
        // Names are added behind existing ones, and the key [2] comes back as the text 2.
        std::vector<std::string> names{"before"};
        state->getFieldNames(names);
        EXPECT_EQ((std::vector<std::string>{"before", "a", "2"}), names);
    }
    EXPECT_EQ("character.x.parameters", state->getPath());
    try {
        state->pushTable("lit");
        FAIL() << "a literal is no table";
    } catch (const LuaException& e) {
        EXPECT_EQ("no field `lit'", e.message());
        EXPECT_EQ("LuaException", e.typeName());
    }
    // The failed push changed nothing: the root and "parameters" are still the only levels.
    EXPECT_EQ(2u, state->depth());
    state->popTable();
    // Since the dotted name is a single step, the one popTable below leads straight back to the
    // root.
    state->pushTable("parameters.fx");
    EXPECT_EQ("character.x.parameters.fx", state->getPath()) << "a dotted name is one step";
    state->popTable();
    // Enters a table without entries, so lookups find nothing and f keeps its 7. It needs a
    // popTable like a real one.
    state->pushEmptyTable("none");
    float f = 7.0f;
    EXPECT_FALSE(state->getFloat("a", f));
    state->popTable();
    EXPECT_EQ("character.x", state->getPath());
}

TEST(LuaState, SetFieldChangesLiteralsAppendsAndLeavesTables) {
    LuaStatePtr state = stateOf("{ hp = 10, fx = { } }");
    LuaStatePtr source = stateOf("{ override = 120 }", "override");
    // Points into the source state, so it may only be used while source is alive.
    const GameClient::LuaValue* value = source->find("override");
    testsupport::CaptureAppender capture;
    testsupport::ScopedLogLevel warnings("com.corvane.client.lua", eng::LEVEL_WARN);
    // Names and values go in as pointer and length. The three calls cover the three outcomes: hp
    // exists and is replaced, armour is new and appended, and fx is a table and stays.
    state->setField(*source, "hp", 2, value->text.start, value->text.length);
    state->setField(*source, "armour", 6, value->text.start, value->text.length);
    state->setField(*source, "fx", 2, value->text.start, value->text.length);
    source = nullptr;  // the state keeps the source's text
    float hp = 0, armour = 0;
    EXPECT_TRUE(state->getFloat("hp", hp));
    EXPECT_TRUE(state->getFloat("armour", armour));
    EXPECT_FLOAT_EQ(120.0f, hp);
    EXPECT_FLOAT_EQ(120.0f, armour);
    EXPECT_TRUE(capture.contains("cannot setField `fx'=`120'"));
    EXPECT_EQ(GameClient::LuaValue::Table, state->find("fx")->kind);
}

TEST(LuaState, CloneKeepsTheCurrentTableAndTheText) {
    LuaStatePtr state = stateOf("{ variants = { a = { hp = \"12\" } } }");
    state->pushTable("variants.a");
    LuaStatePtr copy = state->clone();
    state->popTable();
    state = nullptr;
    // The clone stands in variants.a, so hp is found without a prefix, but its path holds only the
    // definition's name and none of the steps that led there.
    EXPECT_EQ("character.x", copy->getPath());
    std::string hp;
    EXPECT_TRUE(copy->getString("hp", hp));
    EXPECT_EQ("12", hp);
}

} // namespace luastatetest
