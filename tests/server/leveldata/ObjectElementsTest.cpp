// The elements of the level's objects: scriptable elements (props, monsters, models), path nodes,
// trip zones and wires with their shapes, and the dependents.
#include "LevelXml.h"

#include "leveldata/DependentsElement.h"
#include "leveldata/ModelElement.h"
#include "leveldata/PathElement.h"
#include "leveldata/ScriptableElement.h"
#include "leveldata/ShapeElement.h"
#include "util/Shape.h"
#include "util/Utils.h"

#include "support/CaptureAppender.h"

#include <eng/Logger>
#include <eng/Random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace LevelServer;
using leveltest::levelFailure;
using leveltest::readLevel;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Returns the level's single child as the class asked for. A wrong count is only recorded, then
// at(0) throws on an empty list and the cast check throws on another class. The reference lives as
// long as the root handle the caller holds.
template <class T>
const T& only(const eng::Handle<RootElement>& root) {
    EXPECT_EQ(1u, root->getChildren().size());
    const T* element = dynamic_cast<const T*>(root->getChildren().at(0).get());
    if (!element) throw std::runtime_error("not the element class asked for");
    return *element;
}

// A model may go without a script, so the empty and the blank goId cases can be read here without
// an exception. In the older form the attribute is "entityId" and the parameters are the text of
// the script element.
TEST(ScriptableElementTest, ScriptForms) {
    const struct {
        const char* script;
        const char* goId;
        const char* parameters;
    } cases[] = {
        {"", "", ""},
        {"<script goId='model.door'/>", "model.door", ""},
        // The script's own text counts only in the older form.
        {"<script goId='model.door'>ignored</script>", "model.door", ""},
        {"<script goId='model.door'><parameters>p</parameters></script>", "model.door", "p"},
        // "sgoOverrides" wins over "parameters", in either order.
        {"<script goId='model.door'><parameters>p</parameters><sgoOverrides>o</sgoOverrides></script>", "model.door",
         "o"},
        {"<script goId='model.door'><sgoOverrides>o</sgoOverrides><parameters>p</parameters></script>", "model.door",
         "o"},
        {"<script entityId='model.old'>hello</script>", "model.old", "hello"},
        {"<script goId=''/>", "", ""},
    };
    // The same model is read once for each form, and the trace names the script that was in it
    // when a check fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const eng::Handle<RootElement> root =
            readLevel(std::string("<level><model id='m' eid='1'>") + c.script + "</model></level>");
        const ModelElement& model = only<ModelElement>(root);
        EXPECT_EQ(c.goId, model.getGoId());
        EXPECT_EQ(c.parameters, model.getParameters());
    }

    // The older form again, on a monster, to show that the script is read alike for another
    // scriptable class.
    const eng::Handle<RootElement> root =
        readLevel("<level><monster id='g' eid='1'><script entityId='monster.old'>hello</script></monster></level>");
    EXPECT_EQ("monster.old", only<MonsterElement>(root).getGoId());
    EXPECT_EQ("hello", only<MonsterElement>(root).getParameters());
}

TEST(ScriptableElementTest, PropsAndMonstersMustNameAScript) {
    // A blank id counts as no script at all, and the message then names the object. A script
    // element with neither attribute fails earlier, while it is read, so that message names the
    // script element and the older attribute, "entityId".
    const struct {
        const char* xml;
        const char* message;
    } cases[] = {
        {"<prop id='chest' eid='1'/>", "chest: missing \"script\""},
        {"<prop id='chest' eid='1'><script goId=''/></prop>", "chest: missing \"script\""},
        {"<monster id='goblin' eid='1'><script entityId=''/></monster>", "goblin: missing \"script\""},
        {"<monster id='goblin' eid='1'><script>text</script></monster>", "script: missing attribute: \"entityId\""},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(levelFailure(std::string("<level>") + c.xml + "</level>"), HasSubstr(c.message)) << c.xml;
    }
}

// A vertex contributes its translation alone, and the path node's scale, rotation and translation
// are then applied to it. Children with other tags are skipped even when they have a position.
TEST(PathElementTest, VerticesArePlacedByThePathNodesOwnTransform) {
    const eng::Handle<RootElement> root = readLevel(
        "<level>"
        "<pathNode id='p' eid='1'>"
        "  <spatial><translation x='10' y='0' z='5'/><scale x='2' y='2' z='2'/></spatial>"
        "  <children>"
        "    <tripVert><spatial><translation x='1' y='0' z='1'/><scale x='9' y='9' z='9'/>"
        "      <rotation x='0' y='1' z='0' w='0'/></spatial></tripVert>"
        "    <somethingElse><spatial><translation x='5' y='5' z='5'/></spatial></somethingElse>"
        "    <tripVert/>"
        "  </children>"
        "</pathNode>"
        "<pathNode id='q' eid='2'>"
        "  <spatial><rotation x='0' y='0.7071068' z='0' w='0.7071068'/></spatial>"
        "  <children><tripVert><spatial><translation x='1' y='0' z='0'/></spatial></tripVert></children>"
        "</pathNode>"
        "<pathNode id='empty' eid='3'><children/></pathNode>"
        "</level>");
    // The first vertex is (1, 0, 1) scaled by 2 and moved by (10, 0, 5), which gives (12, 0, 7).
    // The second starts at the origin and lands on the node's own position.
    const PathElement& p = dynamic_cast<const PathElement&>(*root->getChildren()[0]);
    // The vertex's own rotation and scale play no part; a vertex without "spatial" is at the origin.
    EXPECT_THAT(p.getPoints(), ElementsAre(glm::vec3(12, 0, 7), glm::vec3(10, 0, 5)));

    // A quarter turn about y takes (1, 0, 0) to (0, 0, -1). The rounded quaternion makes the
    // result inexact, hence the tolerance.
    const PathElement& q = dynamic_cast<const PathElement&>(*root->getChildren()[1]);
    ASSERT_EQ(1u, q.getPoints().size());
    EXPECT_NEAR(0.0f, q.getPoints()[0].x, 1e-6f);
    EXPECT_NEAR(-1.0f, q.getPoints()[0].z, 1e-6f);

    // An empty "children" is accepted and gives a path without points.
    EXPECT_TRUE(dynamic_cast<const PathElement&>(*root->getChildren()[2]).getPoints().empty());
}

// Both classes read their "tripVert" children in document order and skip the rest, but a zone
// takes all of them and a wire only the first two.
TEST(ShapeElementTest, ZonesMakePolygonsAndWiresLineSegments) {
    const eng::Handle<RootElement> root = readLevel(
        "<level>"
        "<tripZone id='square' eid='1'>"
        "  <spatial><translation x='10' y='1' z='0'/></spatial>"
        "  <children>"
        "    <tripVert><spatial><translation x='0' y='0' z='0'/></spatial></tripVert>"
        "    <note/>"
        "    <tripVert><spatial><translation x='1' y='2' z='0'/></spatial></tripVert>"
        "    <tripVert><spatial><translation x='1' y='0' z='1'/></spatial></tripVert>"
        "    <tripVert><spatial><translation x='0' y='0' z='1'/></spatial></tripVert>"
        "  </children>"
        "</tripZone>"
        "<tripZone id='nothing' eid='2'><children><note/></children></tripZone>"
        "<tripWire id='wire' eid='3'><children>"
        "  <tripVert><spatial><translation x='0' y='0' z='0'/></spatial></tripVert>"
        "  <tripVert><spatial><translation x='4' y='0' z='0'/></spatial></tripVert>"
        "  <tripVert><spatial><translation x='9' y='9' z='9'/></spatial></tripVert>"
        "</children></tripWire>"
        "</level>");

    const Polygon* square =
        dynamic_cast<const Polygon*>(dynamic_cast<const ShapeElement&>(*root->getChildren()[0]).getShape().get());
    ASSERT_TRUE(square);
    EXPECT_EQ(4, square->getVertexCount());
    // The zone's translation (10, 1, 0) is already in the corners. The second vertex has y = 2, so
    // y runs from 1 to 3 and its middle is 2.
    EXPECT_EQ(glm::vec3(10, 1, 0), square->getBoundsMin());
    EXPECT_EQ(glm::vec3(11, 3, 1), square->getBoundsMax());
    EXPECT_EQ(glm::vec3(10.5f, 2, 0.5f), square->getCenter());
    // The outline's strict comparisons: the low edges are inside, the high edges outside.
    EXPECT_TRUE(square->containsPoint(glm::vec3(10.5f, 0, 0.5f)));
    // Height plays no part in the test: these points have y = 0, below the polygon's lowest y of
    // 1, and still count as inside.
    EXPECT_TRUE(square->containsPoint(glm::vec3(10.0f, 0, 0.5f)));
    EXPECT_TRUE(square->containsPoint(glm::vec3(10.5f, 0, 0.0f)));
    EXPECT_FALSE(square->containsPoint(glm::vec3(11.0f, 0, 0.5f)));
    EXPECT_FALSE(square->containsPoint(glm::vec3(10.5f, 0, 1.0f)));
    EXPECT_FALSE(square->containsPoint(glm::vec3(12.0f, 0, 0.5f)));

    const Polygon* nothing =
        dynamic_cast<const Polygon*>(dynamic_cast<const ShapeElement&>(*root->getChildren()[1]).getShape().get());
    // A zone without vertices is still a polygon, with its bounds at zero and nothing inside, not
    // even the origin.
    ASSERT_TRUE(nothing);
    EXPECT_EQ(0, nothing->getVertexCount());
    EXPECT_EQ(glm::vec3(0.0f), nothing->getBoundsMin());
    EXPECT_FALSE(nothing->containsPoint(glm::vec3(0.0f)));
    // No interior: the draw gives up and answers the centre instead of looping.
    EXPECT_EQ(glm::vec3(0.0f), nothing->getRandomInternalPoint());

    const LineSegment* wire = dynamic_cast<const LineSegment*>(
        dynamic_cast<const ShapeElement&>(*root->getChildren()[2]).getShape().get());
    // The third vertex, (9, 9, 9), would show up in the end point or the centre if it were used.
    ASSERT_TRUE(wire);
    EXPECT_EQ(glm::vec3(0, 0, 0), wire->getStartPoint());
    EXPECT_EQ(glm::vec3(4, 0, 0), wire->getEndPoint());
    EXPECT_EQ(glm::vec3(2, 0, 0), wire->getCenter());
    // As with the polygon, y is ignored: a point 5 above the wire is on it. Both end points are
    // outside, and so is a point 0.01 off to the side.
    EXPECT_TRUE(wire->containsPoint(glm::vec3(2, 5, 0)));
    EXPECT_FALSE(wire->containsPoint(glm::vec3(0, 0, 0)));
    EXPECT_FALSE(wire->containsPoint(glm::vec3(4, 0, 0)));
    EXPECT_FALSE(wire->containsPoint(glm::vec3(2, 0, 0.01f)));
}

TEST(ShapeElementTest, RandomPointsOfAPolygonLieInside) {
    const unsigned seed = 1234;
    // The polygon draws from the shared generator, so a fixed seed makes the 50 points the same in
    // each run. The trace prints the seed with a failure.
    sharedRandom().setSeed(seed);
    SCOPED_TRACE(seed);
    // The corners have heights 0, 2 and 0, so a point on the triangle's surface has a y between 0
    // and 2. containsPoint() does not look at the height, which is why it is checked separately.
    const Polygon triangle({glm::vec3(0, 0, 0), glm::vec3(4, 2, 0), glm::vec3(0, 0, 4)});
    for (int i = 0; i < 50; ++i) {
        const glm::vec3 p = triangle.getRandomInternalPoint();
        EXPECT_TRUE(triangle.containsPoint(p));
        EXPECT_GE(p.y, 0.0f);
        EXPECT_LE(p.y, 2.0f);
    }
}

TEST(ShapeElementTest, WiresNeedTwoVertices) {
    // No vertex, one vertex, and one vertex between other tags: the count is of "tripVert"
    // elements, not of children.
    for (const char* children : {"", "<tripVert/>", "<note/><tripVert/><note/>"}) {
        EXPECT_THAT(levelFailure(std::string("<level><tripWire id='w' eid='1'><children>") + children +
                                 "</children></tripWire></level>"),
                    HasSubstr("w: not enough vertex data to make a shape"))
            << children;
    }
    // Leaving out "children" is an error even for a zone, although a zone with an empty "children"
    // can be read.
    EXPECT_THAT(levelFailure("<level><tripZone id='z' eid='1'/></level>"), HasSubstr("z: missing \"children\""));
}

TEST(DependentsElementTest, ClientAndServerAssets) {
    // Warnings and above are captured, so the exact list below also shows that the unknown type
    // name and the skipped tag raise no warning.
    testsupport::ScopedLogLevel level("com.corvane.server.leveldata", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    const eng::Handle<RootElement> root = readLevel(
        "<level><dependents>"
        "  <server>"
        "    <asset type='SGO'>monster.goblin</asset>"
        "    <asset type='CGO'>monster.goblin</asset>"
        "    <asset type='NOT_A_TYPE'>model.rock</asset>"
        "    <other type='SGO'>skipped</other>"
        "    <asset type='SGO'/>"
        "    <asset type=''>nameless.type</asset>"
        "  </server>"
        "</dependents></level>");
    const DependentsElement& dependents = *root->getDependents();
    // There is no "client" element, which means an empty list and not an error.
    EXPECT_TRUE(dependents.getClientAssets().empty());
    // The list is in order of name, not of the document, and the goblin is in it once, as SGO,
    // despite its second line with CGO. The unknown type name comes out as MODEL.
    EXPECT_THAT(dependents.getServerAssets(),
                ElementsAre(std::make_pair(std::string("model.rock"), GameContract::MODEL),
                            std::make_pair(std::string("monster.goblin"), GameContract::SGO)));
    // An asset without a name or with a blank type is left out with a warning, and the rest of the
    // list is still read.
    EXPECT_THAT(capture.messages(), ElementsAre("no dependent name specified", "no dependent type specified"));

    // A missing "type" attribute, unlike a blank one, fails the whole level.
    EXPECT_THAT(levelFailure("<level><dependents><client><asset>x</asset></client></dependents></level>"),
                HasSubstr("asset: missing attribute: \"type\""));
}

} // namespace
