// The element framework: "spatial" transforms, element kinds, headings, registration in the root
// and the root's walk.
#include "LevelXml.h"

#include "leveldata/AccessPointElement.h"
#include "leveldata/DependentsElement.h"
#include "leveldata/ElementKind.h"
#include "leveldata/LevelDataVisitor.h"
#include "leveldata/ModelElement.h"
#include "leveldata/NavigationElement.h"
#include "leveldata/ObstructionElement.h"
#include "leveldata/PathElement.h"
#include "leveldata/ScriptInstanceElement.h"
#include "leveldata/ScriptableElement.h"
#include "leveldata/ShapeElement.h"
#include "leveldata/SpatialTransform.h"

#include <eng/Exception>
#include <eng/Node>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace LevelServer;
using leveltest::XmlElement;
using leveltest::readLevel;
using ::testing::HasSubstr;

namespace {

// The heading cases compare against this within 1e-5, so single precision is enough for the
// expected angles.
const float PI = 3.14159265f;

// One row of the reading test: the XML and the transform expected after reading it into a fresh
// object. The rotation is a plain vector in x, y, z, w order because the glm::quat constructor
// takes w first, which is easy to mix up in a table.
struct SpatialCase {
    const char* xml;
    glm::vec3 translation;
    glm::vec4 rotation; // x, y, z, w
    glm::vec3 scale;
};

TEST(SpatialTransformTest, ReadsTheComponentsItFinds) {
    const SpatialCase cases[] = {
        {"<spatial/>", glm::vec3(0.0f), glm::vec4(0, 0, 0, 1), glm::vec3(1.0f)},
        {"<spatial><translation x='1' y='-2' z='3'/><rotation x='0.5' y='0.5' z='0.5' w='0.5'/>"
         "<scale x='2' y='3' z='4'/></spatial>",
         glm::vec3(1, -2, 3), glm::vec4(0.5f), glm::vec3(2, 3, 4)},
        // w not given keeps 1; w alone set to 0 is kept as read, not normalised.
        {"<spatial><rotation x='0' y='1' z='0'/></spatial>", glm::vec3(0.0f), glm::vec4(0, 1, 0, 1), glm::vec3(1.0f)},
        {"<spatial><rotation w='0'/></spatial>", glm::vec3(0.0f), glm::vec4(0, 0, 0, 0), glm::vec3(1.0f)},
        // "%lf": a number followed by text reads the number; text alone leaves the default.
        {"<spatial><translation x='2.5m' y='abc' z=' 7'/></spatial>", glm::vec3(2.5f, 0, 7), glm::vec4(0, 0, 0, 1),
         glm::vec3(1.0f)},
        // A later child overwrites only what it sets; other tags are skipped.
        {"<spatial><translation x='1' y='2' z='3'/><junk x='9'/><translation x='5' z='6'/></spatial>",
         glm::vec3(5, 2, 6), glm::vec4(0, 0, 0, 1), glm::vec3(1.0f)},
        // Beyond the float range: infinities, not undefined conversions.
        {"<spatial><scale x='1e300' y='-1e300'/></spatial>", glm::vec3(0.0f), glm::vec4(0, 0, 0, 1),
         glm::vec3(INFINITY, -INFINITY, 1)},
    };
    for (const SpatialCase& c : cases) {
        // The comparisons below do not say which row they belong to, so the trace adds the XML to
        // each failure message.
        SCOPED_TRACE(c.xml);
        XmlElement xml(c.xml);
        // The transform must be new for each row. Rows that leave a part out expect the defaults
        // (translation 0, rotation 0 0 0 1, scale 1), and values left from the previous row would
        // hide a missing default.
        SpatialTransform transform;
        transform.read(xml.get());
        // Exact comparison works because the finite expected values, such as 0.5 and 2.5, are
        // exact in a float. It also suits the infinities: a tolerance check would compute infinity
        // minus infinity, which is NaN, and fail.
        EXPECT_EQ(c.translation, transform.translation);
        EXPECT_EQ(c.rotation, glm::vec4(transform.rotation.x, transform.rotation.y, transform.rotation.z,
                                        transform.rotation.w));
        EXPECT_EQ(c.scale, transform.scale);
    }
}

TEST(SpatialTransformTest, PointsAreScaledThenRotatedThenMoved) {
    SpatialTransform transform;
    transform.translation = glm::vec3(10, 0, 5);
    transform.scale = glm::vec3(2.0f);
    // With the rotation still the identity, (1, 0, 1) scales to (2, 0, 2) and moves to (12, 0, 7).
    // Moving before scaling would give (22, 0, 12), so this pins the order.
    EXPECT_EQ(glm::vec3(12, 0, 7), transform.transformPoint(glm::vec3(1, 0, 1)));

    // A quarter turn about y takes x to -z.
    transform.scale = glm::vec3(1.0f);
    // The arguments are w, x, y, z. Cosine and sine of 45 degrees in w and y make a turn of 90
    // degrees, since a quaternion holds half the angle.
    transform.rotation = glm::quat(0.7071068f, 0.0f, 0.7071068f, 0.0f);
    const glm::vec3 turned = transform.transformPoint(glm::vec3(1, 0, 0));
    // (1, 0, 0) turns to (0, 0, -1), and adding the translation (10, 0, 5) gives (10, 0, 4). The
    // rounded 0.7071068 makes a small tolerance necessary.
    EXPECT_NEAR(10.0f, turned.x, 1e-6f);
    EXPECT_NEAR(0.0f, turned.y, 1e-6f);
    EXPECT_NEAR(4.0f, turned.z, 1e-6f);

    const eng::Handle<eng::Node> node = transform.createNode("n");
    EXPECT_EQ("n", node->getName());
    // Translation and rotation must reach the node unchanged, hence no tolerance here.
    EXPECT_EQ(transform.translation, node->getTranslation());
    EXPECT_EQ(transform.rotation, node->getRotation());
}

TEST(ElementKindTest, TagsTakeTheKindOfTheFirstNameNotBelowThem) {
    // The lookup acts like a lower bound over sorted names, so a tag need not match exactly.
    // "tripX" sorts after "tripWire" and before "tripZone" and takes the latter's kind; "monsters"
    // lies past "monster" and falls to "pathNode". Capitals sort before lower case, so "Model"
    // lands on the first name, as the empty tag does.
    const struct {
        const char* tag;
        ElementKind kind;
    } cases[] = {
        {"tripWire", KIND_TRIP_WIRE}, {"tripZone", KIND_TRIP_ZONE}, {"tripX", KIND_TRIP_ZONE},
        {"Model", KIND_ACCESS_POINT}, {"", KIND_ACCESS_POINT},       {"foo", KIND_GROUP},
        {"particle", KIND_PATH_NODE}, {"pathNode", KIND_PATH_NODE},  {"quest", KIND_QUEST},
        {"prefab", KIND_PREFAB},      {"staticFx", KIND_STATIC_FX},  {"monsters", KIND_PATH_NODE},
    };
    for (const auto& c : cases) EXPECT_EQ(c.kind, elementKindFromName(c.tag)) << c.tag;

    // These sort after "tripZone", the last name, so there is no entry left to take. "tripZoneX"
    // is included because a longer string sorts after its own prefix.
    for (const char* tag : {"zone", "water", "tripZoneX"}) {
        try {
            elementKindFromName(tag);
            // Reached only when the call returns normally; without it a lookup that fails to throw
            // would pass unnoticed.
            ADD_FAILURE() << tag;
        } catch (const eng::IllegalArgumentException& e) {
            // EXPECT_THROW would check only the type, so the exception is caught by hand to
            // compare the message, which must end with the rejected tag.
            EXPECT_EQ(std::string("unknown enumeration value ") + tag, e.message());
        }
    }
}

TEST(SceneElementTest, ReadsIdsAndPlacesItsNodeUnderTheWorld) {
    const eng::Handle<RootElement> root = readLevel(
        "<level>"
        "  <accessPoint id='a' eid='1'><renderType>Entrance</renderType></accessPoint>"
        "  <accessPoint id='b' eid='2'><renderType>Exit</renderType>"
        "    <spatial><translation x='4' y='1' z='-3'/><scale x='2' y='2' z='2'/></spatial></accessPoint>"
        "</level>");
    // The level tag carries no id or eid, so both values are fixed by the root itself.
    EXPECT_EQ("root", root->getId());
    EXPECT_EQ("root", root->getEid());
    EXPECT_EQ("World", root->getNode()->getName());
    EXPECT_EQ(nullptr, root->getParent());
    // An ASSERT, because the code below indexes children 0 and 1 and must not run when they are
    // absent.
    ASSERT_EQ(2u, root->getChildren().size());

    // The children are handed out as scene elements, so the render type is reachable only after a
    // cast. The next line stops the test if the cast yields null.
    const AccessPointElement* a = dynamic_cast<AccessPointElement*>(root->getChildren()[0].get());
    ASSERT_TRUE(a);
    EXPECT_EQ("a", a->getId());
    EXPECT_EQ("1", a->getEid());
    EXPECT_EQ("lvl", a->getLevelName());
    EXPECT_EQ("Entrance", a->getRenderType());
    EXPECT_EQ(root.get(), a->getParent());
    // No "spatial": an unnamed node with the identity transform.
    EXPECT_EQ("", a->getNode()->getName());
    EXPECT_TRUE(a->getNode()->getLocalTransform().isIdentity());

    const SceneElement& b = *root->getChildren()[1];
    // The world values equal those in the XML because the root's node adds no offset or scale of
    // its own.
    EXPECT_EQ(glm::vec3(4, 1, -3), b.getNode()->getWorldTranslation());
    EXPECT_EQ(glm::vec3(2.0f), b.getNode()->getWorldScale());
    EXPECT_EQ(2u, root->getNode()->getNumberOfChildren());
    EXPECT_EQ(root->getNode().get(), b.getNode()->getParent());
}

// The heading is the angle of the turned x axis in the x-z plane, counted positive towards -z. The
// rows agree with atan2(-z, x): an axis at (-0.7, 0, -0.7) gives atan2(0.7, -0.7), three quarters
// of PI.
TEST(SceneElementTest, HeadingOfTheRotatedXAxis) {
    const struct {
        const char* rotation;
        float heading;
    } cases[] = {
        {"x='0' y='0' z='0' w='1'", 0.0f},
        {"x='0' y='-0.7071068' z='0' w='0.7071068'", -PI / 2}, // x turned to (0, 0, 1)
        {"x='0' y='0.7071068' z='0' w='0.7071068'", PI / 2},   // x turned to (0, 0, -1)
        {"x='0' y='0.9238795' z='0' w='0.3826834'", PI / 4 * 3}, // x turned to (-0.7, 0, -0.7)
        // Turned about x only: the x axis stays.
        {"x='0.7071068' y='0' z='0' w='0.7071068'", 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        // The empty children tag is needed because a pathNode without one is refused. The root
        // handle must stay alive while its child is asked for the heading.
        const eng::Handle<RootElement> root = readLevel(
            std::string("<level><pathNode id='p' eid='1'><children/><spatial><rotation ") + c.rotation +
            "/></spatial></pathNode></level>");
        EXPECT_NEAR(c.heading, root->getChildren()[0]->getHeading(), 1e-5f);
    }
}

// Elements made directly on a root read from an empty level.
class RegistrationTest : public ::testing::Test {
protected:
    // The test framework builds a new fixture object for each test, so no test sees elements
    // registered by another.
    eng::Handle<RootElement> root = readLevel("<level/>");
};

TEST_F(RegistrationTest, MissingIdOrEidRegistersNothing) {
    // Each row lacks exactly one of the two attributes but does have a renderType, so a missing
    // renderType cannot be what causes the exception.
    for (const char* xml : {"<accessPoint eid='1'><renderType/></accessPoint>",
                            "<accessPoint id='a'><renderType/></accessPoint>"}) {
        XmlElement element(xml);
        // Nothing needs deleting here: when a constructor throws, the language releases the memory
        // obtained by new.
        EXPECT_THROW(new AccessPointElement("lvl", root, element.get()), eng::IllegalArgumentException) << xml;
    }
    EXPECT_TRUE(root->getChildren().empty());
    EXPECT_EQ(0u, root->getNode()->getNumberOfChildren());
}

// An element whose own reading fails after the scene-element part registered it is taken out of
// the root again: no child, no node, and (under the sanitizers) nothing freed twice or leaked.
TEST_F(RegistrationTest, ElementFailingAfterRegistrationIsTakenOutAgain) {
    // The result of new is dropped on purpose, since the constructor registers the element with
    // the root, which then owns it. The temporary XmlElement lives until the end of the statement,
    // so its pointer is valid throughout construction. Having one element in place beforehand
    // shows whether a failed one takes a neighbour out with it.
    new PathElement("lvl", root, XmlElement("<pathNode id='kept' eid='1'><children/></pathNode>").get());
    // Every row has both id and eid, so construction gets past that check and fails at the later
    // step named beside it.
    const char* const failing[] = {
        "<accessPoint id='a' eid='1'/>",                                       // no renderType
        "<prop id='p' eid='1'/>",                                              // no script
        "<monster id='m' eid='1'><script goId=''/></monster>",                 // empty script
        "<pathNode id='p' eid='1'/>",                                          // no children
        "<tripWire id='w' eid='1'><children><tripVert/></children></tripWire>", // one vertex
    };
    for (const char* xml : failing) {
        XmlElement element(xml);
        // The braces let a whole if chain stand as the tested statement. The chain picks the class
        // by tag because the constructors are called directly here; a new tag in the table needs
        // its own branch, or it is built as a ShapeElement.
        EXPECT_THROW(
            {
                TiXmlElement* e = element.get();
                const std::string tag = e->ValueStr();
                if (tag == "accessPoint")
                    new AccessPointElement("lvl", root, e);
                else if (tag == "prop")
                    new PropElement("lvl", root, e);
                else if (tag == "monster")
                    new MonsterElement("lvl", root, e);
                else if (tag == "pathNode")
                    new PathElement("lvl", root, e);
                else
                    new ShapeElement("lvl", root, e);
            },
            eng::IllegalArgumentException)
            << xml;
        // An ASSERT, because an element left behind would spoil the counts of every later row, and
        // an empty list would make the index below invalid.
        ASSERT_EQ(1u, root->getChildren().size()) << xml;
        EXPECT_EQ("kept", root->getChildren()[0]->getId());
        // Nodes are counted separately from children, as an element could leave one list and stay
        // in the other.
        EXPECT_EQ(1u, root->getNode()->getNumberOfChildren());
    }
}

TEST_F(RegistrationTest, ElementWithoutParentIsTheNullHandleFailure) {
    XmlElement element("<pathNode id='p' eid='1'><children/></pathNode>");
    // The XML is valid, so the empty handle is the only cause of failure, and it must surface as a
    // different exception type from bad input.
    EXPECT_THROW(new PathElement("lvl", eng::Handle<RootElement>(), element.get()), eng::NullHandleException);
}

// The root owns its elements, the elements do not own the root: releasing the root frees the
// tree (the leak checker sees a cycle), and an element still held elsewhere loses its link.
TEST(RootElementTest, BackLinkToTheRootDoesNotOwnIt) {
    eng::Handle<RootElement> root =
        readLevel("<level><pathNode id='p' eid='1'><children/></pathNode><model id='m' eid='2'/></level>");
    // This second handle keeps the element alive after the root has gone.
    const eng::Handle<SceneElement> path = root->getChildren()[0];
    // The count stays at 1 although two elements point back to the root, so their links are not
    // counted.
    EXPECT_EQ(1, root->getRefCount());
    EXPECT_EQ(root.get(), path->getParent());
    // Drops the last reference, which destroys the root while the path element is still held.
    root = nullptr;
    // The link must read as null afterwards, not as a pointer to the destroyed root.
    EXPECT_EQ(nullptr, path->getParent());
    // The root's own reference to the element has been released, leaving only the local handle.
    EXPECT_EQ(1, path->getRefCount());
}

// Records the walk.
class RecordingVisitor : public LevelDataVisitor {
public:
    // One entry per call, in call order, so a comparison with this list checks the sequence as
    // well as the set of visits.
    std::vector<std::string> seen;

    void enterRoot(RootElement&) override { seen.push_back("enter"); }
    void leaveRoot(RootElement&) override { seen.push_back("leave"); }
    void visit(AccessPointElement& e) override { seen.push_back("accessPoint " + e.getId()); }
    void visit(ModelElement& e) override { seen.push_back("model " + e.getId()); }
    void visit(MonsterElement& e) override { seen.push_back("monster " + e.getId()); }
    void visit(PropElement& e) override { seen.push_back("prop " + e.getId()); }
    void visit(PathElement& e) override { seen.push_back("path " + e.getId()); }
    // Receives elements whose class has no overload of its own, such as the plain
    // ScriptableElement in the walk test.
    void visit(SceneElement& e) override { seen.push_back("scene " + e.getId()); }
    void visit(ScriptInstanceElement& e) override { seen.push_back("script " + e.getId()); }
    void visit(ShapeElement& e) override { seen.push_back("shape " + e.getId()); }
    // Recorded by model name, which is the text inside the tag; the obstruction and navigation
    // tags in the test carry no id.
    void visit(ObstructionElement& e) override { seen.push_back("obstruction " + e.getModelName()); }
    void visit(NavigationElement& e) override { seen.push_back("navigation " + e.getModelName()); }
    void visit(DependentsElement&) override { seen.push_back("dependents"); }
};

// The XML scatters the singular elements among the children and lists them as dependents,
// obstruction, navigation. The walk must report navigation, obstruction, dependents, so document
// order cannot produce the expected result by chance.
TEST(RootElementTest, WalkTakesTheSingularElementsFirstThenTheChildrenInOrder) {
    const eng::Handle<RootElement> root = readLevel(
        "<level>"
        "  <model id='m' eid='1'/>"
        "  <dependents/>"
        "  <tripZone id='z' eid='2'><children/></tripZone>"
        "  <obstruction>obs</obstruction>"
        "  <prop id='p' eid='3'><script goId='prop.x'/></prop>"
        "  <navigation>nav</navigation>"
        "  <monster id='g' eid='4'><script goId='monster.x'/></monster>"
        "  <script id='s' eid='5'><instances goId='script.x'><i index='1'/></instances></script>"
        "  <pathNode id='n' eid='6'><children/></pathNode>"
        "  <accessPoint id='a' eid='7'><renderType/></accessPoint>"
        "</level>");
    // A scriptable element of no subclass is seen as a scene element.
    new ScriptableElement("lvl", root, XmlElement("<thing id='t' eid='8'/>").get());

    RecordingVisitor visitor;
    root->accept(visitor);
    // ElementsAre demands the same length and order, so an extra or repeated visit fails too. The
    // script instance appears as "s.1", the script's id joined with its index, and "t" comes last
    // because it was registered after the level was read.
    EXPECT_THAT(visitor.seen,
                ::testing::ElementsAre("enter", "navigation nav", "obstruction obs", "dependents", "model m", "shape z",
                                       "prop p", "monster g", "script s.1", "path n", "accessPoint a", "scene t",
                                       "leave"));
}

} // namespace
