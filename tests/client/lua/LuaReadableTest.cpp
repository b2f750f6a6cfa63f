/*
 * Builds definition objects from parsed texts and reads single fields, lists and maps through the
 * input capsule. The registry tests call create, which parses a text and has the registry choose
 * the class by its `script' path; the "test/..." paths come from static factories linked in with
 * the test definitions. The capsule tests use Capsule, which enters "parameters" first, as a
 * definition's read expects. A text that names no factory and a bad enumeration value throw, while
 * a bad list or map element is logged and the read still answers true.
 */
#include "LuaTestDefinitions.h"

#include "lua/LuaException.h"
#include "lua/LuaInputCapsule.h"
#include "lua/LuaReadable.h"

#include "support/CaptureAppender.h"

#include <eng/Exception>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace luareadabletest {

using GameClient::AbstractCGOFactoryRegistry;
using GameClient::CGO;
using GameClient::LuaException;
using GameClient::LuaInputCapsule;
using luatest::OtherCGO;
using luatest::parse;
using luatest::TestNodeCGO;

// Asks for the base class CGO, so any registered class comes back and the caller casts. With an
// empty name the registry names the object after its script path, as in embedded[test/node].
eng::Handle<CGO> create(const std::string& text, const std::string& name = "") {
    GameClient::LuaStatePtr state = parse(text);
    return AbstractCGOFactoryRegistry::instance().create<CGO>(name, *state, nullptr, name);
}

// Only LuaException is turned into text; another exception type escapes and fails the test. The
// fixed answer "no failure" makes a missing throw show up in the comparison.
std::string failureOf(const std::string& text) {
    try {
        create(text);
    } catch (const LuaException& e) {
        return e.message();
    }
    return "no failure";
}

TEST(CGORegistry, CreatesTheScriptsClassNamedAndRead) {
    eng::Handle<TestNodeCGO> node =
        eng::dynamicHandleCast<TestNodeCGO>(create("{ script = \"test/node\", parameters = { x = 3 } }", "fx.a"));
    ASSERT_TRUE(node);
    EXPECT_EQ("fx.a", node->name);
    EXPECT_FLOAT_EQ(3.0f, node->x);
    // The member starts at 0, so -1 can only come from the default that read passes for y.
    EXPECT_FLOAT_EQ(-1.0f, node->y) << "a missing number takes its default";

    EXPECT_TRUE(eng::dynamicHandleCast<TestNodeCGO>(create("{ script = \"test/alias\", parameters = { } }")))
        << "two paths make one class";
    eng::Handle<CGO> embedded = create("{ script = \"test/node\", parameters = { } }");
    EXPECT_EQ("embedded[test/node]", embedded->name);
    std::ostringstream printed;
    embedded->print(printed);
    EXPECT_NE(std::string::npos, printed.str().find(" [id = embedded[test/node]]"));

    GameClient::LuaStatePtr state = parse("{ script = \"test/other\", parameters = { } }");
    EXPECT_FALSE(AbstractCGOFactoryRegistry::instance().create<TestNodeCGO>("", *state, nullptr, "o"))
        << "another class casts to null without an error";
}

TEST(CGORegistry, TextsThatNameNoFactoryFail) {
    // The path has to match exactly: the trailing space in "test/node " makes it unknown. A
    // `script' that is a table counts as missing.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"{ parameters = { } }", "no `script' field"},
        {"{ script = { }, parameters = { } }", "no `script' field"},
        {"{ script = \"test/node \", parameters = { } }", "no CGO factory for `test/node '"},
        {"{ script = \"test/node\" }", "no field `parameters'"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.message, failureOf(c.text)) << c.text;
}

// The capsule over a parsed table: a state entered into "parameters" as a definition's read sees it.
struct Capsule {
    // The comma expression enters "parameters" before the guard is built, because the guard only
    // leaves a table that was already pushed.
    explicit Capsule(const std::string& parameters)
        : state(parse("{ parameters = " + parameters + " }")), entered((state->pushTable("parameters"), *state)),
          capsule(*state, nullptr) {}
    // Declaration order matters here: the state is constructed first and destroyed last, so the
    // guard still has a live state when it pops its table.
    GameClient::LuaStatePtr state;
    GameClient::LuaTableGuard entered;
    LuaInputCapsule capsule;
};

// The values differ from the positions in the table, so a mix-up shows: square is at index 1 but
// has the value 4.
enum class Shape { Circle = 1, Square = 4 };
const char* const shapeNames[] = {"circle", "square"};
const int shapeValues[] = {1, 4};
// The two arrays are matched by index and must both have the length given as the last number.
const GameClient::LuaEnumTable shapes{shapeNames, shapeValues, 2};

// A record with an enumeration, for lists and maps.
struct Part : public GameClient::LuaReadable {
    // Needed because declaring the copy constructor removes the implicit default constructor,
    // which keyed["open"] on a map of Parts relies on.
    Part() = default;
    // Constructs the bases afresh and copies only the two fields, so a copy in a vector or map
    // starts with its own base state. EngObject can be named here because it is a virtual base,
    // which the most derived class initialises.
    Part(const Part& other) : EngObject(), GameClient::LuaReadable(), shape(other.shape), description(other.description) {}
    Part& operator=(const Part& other) {
        shape = other.shape;
        description = other.description;
        return *this;
    }
    void read(LuaInputCapsule& capsule) override {
        capsule.readEnum("shape", shape, shapes);
        capsule.readString("description", description);
    }
    Shape shape = Shape::Circle;
    std::string description;
};

TEST(LuaInputCapsule, ScalarsEnumerationsAndNestedObjects) {
    Capsule c("{ n = 7.9, e = square, bad = triangle, part = { description = \"p\" } }");
    int32_t n = 0;
    EXPECT_TRUE(c.capsule.readInt("n", n, 5));
    // The fraction is cut off, not rounded: 7.9 gives 7.
    EXPECT_EQ(7, n);
    // False reports that the field is missing, yet the output is still set to the default, unlike
    // the getters of LuaState, which leave it alone.
    EXPECT_FALSE(c.capsule.readInt("missing", n, 5));
    EXPECT_EQ(5, n);
    Shape shape = Shape::Circle;
    EXPECT_TRUE(c.capsule.readEnum("e", shape, shapes));
    EXPECT_EQ(Shape::Square, shape);
    // An unknown word is an error of its own type here, not a LuaException. FAIL covers the case
    // where nothing is thrown.
    try {
        c.capsule.readEnum("bad", shape, shapes);
        FAIL();
    } catch (const eng::IllegalArgumentException& e) {
        EXPECT_EQ("unknown enumeration value triangle", e.message());
    }
    Part part;
    part.description = "old";
    EXPECT_TRUE(c.capsule.readNested("part", part));
    EXPECT_EQ("p", part.description);
    eng::Handle<Part> byHandle;
    EXPECT_FALSE(c.capsule.readNested("none", byHandle)) << "a missing object reads its defaults";
    ASSERT_TRUE(byHandle);
    EXPECT_EQ(Shape::Circle, byHandle->shape);
    // The two levels are the root and "parameters".
    EXPECT_EQ(2u, c.state->depth()) << "the capsule leaves the tables it entered";
}

TEST(LuaInputCapsule, ListsCountEveryEntryAndStopAtAFailingElement) {
    Capsule c("{ texts = { [1] = \"a\", [2] = \"b\", name = \"x\" }, "
              "parts = { [1] = { shape = square }, [2] = { shape = hexagon }, [3] = { shape = circle } } }");
    testsupport::CaptureAppender capture;
    std::vector<std::string> texts{"kept"};
    EXPECT_TRUE(c.capsule.readStringList("texts", texts));
    // Elements are added behind what the vector held. The table has three entries, so three
    // elements are read by number; nothing is named 3, which gives the empty last one.
    EXPECT_EQ((std::vector<std::string>{"kept", "a", "b", ""}), texts);

    std::vector<Part> parts;
    // Still true, because the field exists: hexagon fails at the second element, and the valid
    // third is not read.
    EXPECT_TRUE(c.capsule.readList("parts", parts));
    ASSERT_EQ(1u, parts.size()) << "the failing second element and everything after it go";
    EXPECT_EQ(Shape::Square, parts[0].shape);
    EXPECT_EQ(1u, capture.count("error reading 'test.definition.parameters.parts' vector element"));
    std::vector<std::string> none;
    EXPECT_FALSE(c.capsule.readStringList("missing", none));
}

TEST(LuaInputCapsule, MapsInBothFormsAndMultimapsInFieldOrder) {
    Capsule c("{ keyed = { open = { description = \"Open\" } }, "
              "pairs = { [1] = { name = \"open\", info = { description = \"Open\" } }, "
              "          [2] = { name = \"open\", info = { description = \"Second\" } }, "
              "          [3] = { name = \"x\" } }, "
              "fxs = { [1] = { name = \"idle\", cgo = { script = \"test/node\", parameters = { } } }, "
              "        [2] = { cgo = { script = \"test/node\", parameters = { x = 2 } }, name = \"hit\" }, "
              "        [3] = { cgo = \"\", name = \"hit\" }, [4] = { foley = { script = \"test/node\", parameters = { } } } } }");
    testsupport::CaptureAppender capture;
    std::map<std::string, Part> keyed, pairs;
    EXPECT_TRUE(c.capsule.readMap("keyed", keyed));
    EXPECT_TRUE(c.capsule.readMap("pairs", pairs));
    // Checked before keyed["open"] below, since operator[] would insert an empty Part for a
    // missing key.
    ASSERT_EQ(1u, keyed.size());
    // Of three elements, the second repeats the key open and the third has a name but no value, so
    // one remains and one message is logged.
    ASSERT_EQ(1u, pairs.size());
    EXPECT_EQ("Open", keyed["open"].description);
    EXPECT_EQ("Open", pairs["open"].description) << "the first value of a key stays";
    EXPECT_EQ(1u, capture.count("map element doesn't have the required name/value pairs"));

    std::multimap<std::string, eng::Handle<TestNodeCGO> > fxs;
    EXPECT_TRUE(c.capsule.readMultimap("fxs", fxs));
    ASSERT_EQ(2u, fxs.count("hit")) << "the name-first element is skipped; a failed reference stays as null";
    EXPECT_EQ(0u, fxs.count("idle"));
    // Equal keys stay in insertion order, so the first hit is element 2 with x = 2 and the next is
    // element 3, whose reference failed.
    auto hit = fxs.equal_range("hit");
    EXPECT_FLOAT_EQ(2.0f, hit.first->second->x);
    EXPECT_FALSE(std::next(hit.first)->second);
    // Elements 1 and 4 are the rejected ones: one has its name first, the other has a single
    // field. The sum leaves open which message each of them logs.
    EXPECT_EQ(2u, capture.count("multimap element doesn't have the required name/value pairs") +
                      capture.count("multimap element doesn't have the two fields"));
    EXPECT_TRUE(capture.contains("failed to load CGO"));
}

} // namespace luareadabletest
