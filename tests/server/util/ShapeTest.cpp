/*
 * Pins the geometry of circles, polygons and line segments, first directly in C++ and then through
 * the Lua bindings. Containment and crossing run as tables of named rows, so one failing row does
 * not hide the rest. The random-point tests reseed the shared generator first, which makes a
 * failure repeatable. The Lua fixture opens a sandboxed state and registers the bindings before
 * any script runs; scripts then pass their shapes and results from one call to the next through
 * globals of that state.
 */
#include "util/Shape.h"

#include "lua/LuaAdapter.h"
#include "lua/LuaSandbox.h"
#include "lua/LuaState.h"
#include "util/Utils.h"

#include <eng/Random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace shapetest {

using namespace LevelServer;
using ::testing::HasSubstr;

namespace {

// Puts a point on the plane y = 0; rows that test whether height matters spell out all three
// coordinates instead.
glm::vec3 xz(float x, float z) { return glm::vec3(x, 0.0f, z); }

// The unit square (0, 0), (1, 0), (1, 1), (0, 1) in (x, z).
eng::Handle<Polygon> unitSquare() {
    return new Polygon({xz(0, 0), xz(1, 0), xz(1, 1), xz(0, 1)});
}

struct ContainsCase {
    const char* name;
    eng::Handle<Shape> shape;
    glm::vec3 point;
    bool inside;
};

TEST(ShapeTest, Containment) {
    const eng::Handle<Shape> circle = new Circle(glm::vec3(1.0f, 5.0f, 1.0f), 2.0f);
    const eng::Handle<Shape> square = unitSquare();
    // A repeated first vertex closes the outline with a zero-length edge that never flips.
    const eng::Handle<Shape> closedSquare = new Polygon({xz(0, 0), xz(1, 0), xz(1, 1), xz(0, 1), xz(0, 0)});
    const eng::Handle<Shape> segment = new LineSegment(xz(0, 0), xz(2, 0));
    const eng::Handle<Shape> noVertices = new Polygon(std::vector<glm::vec3>());
    // The circle has its centre at (1, 1) in (x, z) and radius 2, so (3, 1) lies at distance
    // exactly 2 and counts as outside. The square takes in its left and bottom edges but not its
    // right and top ones. The segment leaves out both end points, and its tolerance lies somewhere
    // between 0.0004 and 0.01; the rows do not fix it closer.
    const ContainsCase cases[] = {
        {"circle centre", circle, glm::vec3(1.0f, -100.0f, 1.0f), true},
        {"circle rim is outside", circle, xz(3, 1), false},
        {"circle just inside the rim", circle, xz(2.999f, 1), true},
        {"square left edge is inside", square, xz(0, 0.5f), true},
        {"square bottom edge is inside", square, xz(0.5f, 0), true},
        {"square right edge is outside", square, xz(1, 0.5f), false},
        {"square top edge is outside", square, xz(0.5f, 1), false},
        {"square centre, height ignored", square, glm::vec3(0.5f, 99.0f, 0.5f), true},
        {"closed square centre", closedSquare, xz(0.5f, 0.5f), true},
        {"closed square outside", closedSquare, xz(1.5f, 0.5f), false},
        {"closed square left edge", closedSquare, xz(0, 0.5f), true},
        {"segment start is not on it", segment, xz(0, 0), false},
        {"segment end is not on it", segment, xz(2, 0), false},
        {"segment midpoint", segment, glm::vec3(1.0f, 7.0f, 0.0f), true},
        {"segment within tolerance", segment, xz(1, 0.0004f), true},
        {"segment off the line", segment, xz(1, 0.01f), false},
        {"segment beyond its end", segment, xz(3, 0), false},
        {"polygon without vertices", noVertices, xz(0, 0), false},
    };
    for (const ContainsCase& c : cases)
        EXPECT_EQ(c.inside, c.shape->containsPoint(c.point)) << c.name;
}

struct CrossingCase {
    const char* name;
    glm::vec3 from;
    glm::vec3 to;
    bool crosses;
};

TEST(ShapeTest, LineSegmentCrossings) {
    // From (0, 0) to (2, 0) in (x, z).
    const eng::Handle<LineSegment> line = new LineSegment(xz(0, 0), xz(2, 0));
    // A moving path that touches an end point crosses, but a path of zero length there does not,
    // which agrees with containsPoint leaving the ends out. Paths along the same line count as
    // crossing even without a common point: 5 to 6 is well past the end at 2. A caller must
    // therefore not take true as proof of a shared point.
    const CrossingCase cases[] = {
        {"straight across", xz(1, -1), xz(1, 1), true},
        {"across, heights ignored", glm::vec3(1, 50, -1), glm::vec3(1, -50, 1), true},
        {"ends on the segment", xz(1, -1), xz(1, 0), true},
        {"starts on the segment", xz(1, 0), xz(1, 1), true},
        {"through an end point", xz(2, -1), xz(2, 1), true},
        {"stops short", xz(1, -1), xz(1, -0.1f), false},
        {"passes beyond the end", xz(3, -1), xz(3, 1), false},
        {"zero length strictly inside", xz(1, 0), xz(1, 0), true},
        {"zero length on an end point", xz(0, 0), xz(0, 0), false},
        {"zero length off the line", xz(1, 1), xz(1, 1), false},
        {"zero length, only x and z compared", glm::vec3(1, 0, 0), glm::vec3(1, 9, 0), true},
        {"along the segment", xz(0.5f, 0), xz(1.5f, 0), true},
        {"along its line without overlap", xz(5, 0), xz(6, 0), true},
        {"parallel apart", xz(0, 1), xz(2, 1), false},
        {"diagonal across", xz(0, -1), xz(2, 1), true},
    };
    for (const CrossingCase& c : cases)
        EXPECT_EQ(c.crosses, line->intersects(c.from, c.to)) << c.name;
}

TEST(ShapeTest, RandomPointsStayInTheShapeAndCarryTheirHeight) {
    sharedRandom().setSeed(1234);
    SCOPED_TRACE("seed 1234");
    const eng::Handle<Circle> circle = new Circle(glm::vec3(3.0f, 2.5f, -4.0f), 1.5f);
    const eng::Handle<Polygon> tilted =
        new Polygon({glm::vec3(0, -1, 0), glm::vec3(4, 3, 0), glm::vec3(4, 0, 4), glm::vec3(0, 2, 4)});
    const eng::Handle<LineSegment> line = new LineSegment(glm::vec3(0, 1, 0), glm::vec3(2, 3, 4));
    // Both start outside the polygon's height range of -1 to 3, so the first sample replaces them.
    float lowestY = 10.0f, highestY = -10.0f;
    for (int i = 0; i < 200; ++i) {
        const glm::vec3 c = circle->getRandomInternalPoint();
        EXPECT_EQ(2.5f, c.y);
        // containsPoint leaves out the rim, so a point at exactly the radius needs the second
        // test, which accepts a squared distance up to 1.5 * 1.5 = 2.25.
        EXPECT_TRUE(circle->containsPoint(c) || (c.x - 3.0f) * (c.x - 3.0f) + (c.z + 4.0f) * (c.z + 4.0f) <= 2.25f);

        const glm::vec3 p = tilted->getRandomInternalPoint();
        EXPECT_TRUE(tilted->containsPoint(p));
        EXPECT_GE(p.y, -1.0f);
        EXPECT_LE(p.y, 3.0f);
        lowestY = std::min(lowestY, p.y);
        highestY = std::max(highestY, p.y);

        const glm::vec3 l = line->getRandomInternalPoint();
        // The segment's x runs from 0 to 2, so x / 2 recovers how far along the point lies. With x
        // = 0.5, u is 0.25, and the point must have y = 1.5 and z = 1.
        const float u = l.x / 2.0f;
        EXPECT_NEAR(1.0f + 2.0f * u, l.y, 1e-5f);
        EXPECT_NEAR(4.0f * u, l.z, 1e-5f);
    }
    // y is drawn across the whole height range, not taken from a vertex.
    EXPECT_LT(lowestY, 0.0f);
    EXPECT_GT(highestY, 2.0f);
}

TEST(ShapeTest, PolygonWithoutInteriorAnswersItsCentre) {
    sharedRandom().setSeed(7);
    // The three vertices lie on one line and enclose no area, so no draw could land inside. The
    // answer is then the centre, (2, 0, 2), rather than an endless search.
    const eng::Handle<Polygon> flat = new Polygon({xz(0, 0), xz(2, 2), xz(4, 4)});
    EXPECT_FALSE(flat->containsPoint(xz(2, 2)));
    const glm::vec3 point = flat->getRandomInternalPoint();
    EXPECT_EQ(xz(2, 2), point);
    EXPECT_EQ(glm::vec3(0.0f), eng::Handle<Polygon>(new Polygon(std::vector<glm::vec3>()))->getRandomInternalPoint());
}

TEST(ShapeTest, CentresAndBounds) {
    const eng::Handle<Polygon> polygon = new Polygon({glm::vec3(1, 2, 3), glm::vec3(-1, 5, 7), glm::vec3(4, 0, 5)});
    EXPECT_EQ(3, polygon->getVertexCount());
    EXPECT_EQ(glm::vec3(-1, 0, 3), polygon->getBoundsMin());
    EXPECT_EQ(glm::vec3(4, 5, 7), polygon->getBoundsMax());
    // The centre is the middle of the bounding box, not the mean of the vertices: x is (-1 + 4) /
    // 2 = 1.5, while the mean would be 4 / 3.
    EXPECT_EQ(glm::vec3(1.5f, 2.5f, 5.0f), polygon->getCenter());
    EXPECT_EQ(glm::vec3(1, 2, 3), eng::Handle<LineSegment>(new LineSegment(glm::vec3(0), glm::vec3(2, 4, 6)))->getCenter());
    EXPECT_EQ(glm::vec3(1, 2, 3), eng::Handle<Circle>(new Circle(glm::vec3(1, 2, 3), 4))->getCenter());
}

// Scripts build circles and polygons and read every shape through the Shape methods.
class ShapeLuaTest : public ::testing::Test {
protected:
    ShapeLuaTest() : L(newSandboxedLuaState()), state(L) {
        registerAll(state);
        EXPECT_EQ("", run("Vector = function(x, y, z) return {x = x, y = y, z = z} end"));
    }
    ~ShapeLuaTest() override { lua_close(L); }

    // Gives "" on success, otherwise the error text, or "?" for an error value that is no string.
    // The text is copied before lua_settop drops it from the stack. The call asks for no results,
    // so a script has to leave its values in globals.
    std::string run(const std::string& code) {
        const int top = lua_gettop(L);
        std::string error;
        if (luaL_loadbuffer(L, code.data(), code.size(), "test") != 0 || lua_pcall(L, 0, 0, 0) != 0)
            error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_settop(L, top);
        return error;
    }

    // Stores the expression's text in the global "result" and reads it back. If the expression
    // fails, the expectation reports it and the global still holds the text of an earlier call.
    std::string text(const std::string& code) {
        EXPECT_EQ("", run("result = tostring(" + code + ")"));
        lua_getglobal(L, "result");
        const std::string value = lua_tostring(L, -1) ? lua_tostring(L, -1) : "nil";
        lua_pop(L, 1);
        return value;
    }

    // L must stay declared before state: members are initialised in this order, and state is built
    // from L.
    lua_State* L;
    LuaState state;
};

TEST_F(ShapeLuaTest, ScriptsBuildAndQueryShapes) {
    EXPECT_EQ("", run("c = Circle({1, 2, 3}, 2)  p = Polygon:new({{0, 0, 0}, {x = 1, y = 0, z = 0}, {1, 0, 1}, {0, 0, 1}})"));
    // In (x, z) this point is 1.5 from the centre (1, 3), within the radius of 2; the next one is
    // exactly 2 away and so outside.
    EXPECT_EQ("true", text("c:containsPoint({2.5, 0, 3})"));
    EXPECT_EQ("false", text("c:containsPoint({3, 0, 3})"));
    EXPECT_EQ("true", text("p:containsPoint({x = 0.5, y = 0, z = 0.5})"));
    EXPECT_EQ("false", text("p:containsPoint({1, 0, 0.5})"));
    EXPECT_EQ("", text("c:getId()"));
    // select('#') counts the returned values, which tells a call that returns nothing from one
    // that returns nil.
    EXPECT_EQ("0", text("select('#', c:pulse())"));
    EXPECT_EQ("2", text("c:getRandomInternalPoint().y"));
    EXPECT_EQ("true", text("p:containsPoint(p:getRandomInternalPoint())"));

    // Scripts cannot construct a LineSegment, so it is built here and handed to Lua as a global.
    const eng::Handle<LineSegment> line = new LineSegment(glm::vec3(1, 2, 3), glm::vec3(4, 5, 6));
    line->setId("wire");
    pushLuaObject(L, line);
    lua_setglobal(L, "line");
    EXPECT_EQ("wire", text("line:getId()"));
    EXPECT_EQ("1 2 3", text("(function() local v = line:getStartPoint() return v.x .. ' ' .. v.y .. ' ' .. v.z end)()"));
    EXPECT_EQ("4 5 6", text("(function() local v = line:getEndPoint() return v.x .. ' ' .. v.y .. ' ' .. v.z end)()"));
    EXPECT_EQ("true", text("line:containsPoint({2.5, 0, 4.5})"));
}

TEST_F(ShapeLuaTest, WrongArgumentsAndAbstractClassesAreRefused) {
    EXPECT_THAT(run("Circle({1, 2, 3}, 'wide')"), HasSubstr("Lua value type mismatch"));
    EXPECT_THAT(run("Polygon({{0, 0, 0}, 5})"), HasSubstr("Lua value type mismatch"));
    EXPECT_THAT(run("Polygon(5)"), HasSubstr("Lua value type mismatch"));
    EXPECT_THAT(run("Shape()"), HasSubstr("cannot be constructed"));
    EXPECT_THAT(run("LineSegment:new()"), HasSubstr("cannot be constructed"));
    EXPECT_THAT(run("c = Circle({0, 0, 0}, 1) c:getStartPoint()"), HasSubstr("getStartPoint"));
}

} // namespace

} // namespace shapetest
