// The root element: what each tag of the level element's children becomes.
#include "LevelXml.h"

#include "leveldata/AccessPointElement.h"
#include "leveldata/DependentsElement.h"
#include "leveldata/ModelElement.h"
#include "leveldata/NavigationElement.h"
#include "leveldata/ObstructionElement.h"
#include "leveldata/PathElement.h"
#include "leveldata/ScriptInstanceElement.h"
#include "leveldata/ScriptableElement.h"
#include "leveldata/ShapeElement.h"

#include "support/CaptureAppender.h"

#include <eng/Logger>
#include <eng/Node>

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

std::vector<std::string> childIds(const RootElement& root) {
    std::vector<std::string> ids;
    for (const eng::Handle<SceneElement>& child : root.getChildren()) ids.push_back(child->getId());
    return ids;
}

template <class T>
T& child(const RootElement& root, const std::string& id) {
    for (const eng::Handle<SceneElement>& c : root.getChildren()) {
        if (c->getId() == id) {
            T* element = dynamic_cast<T*>(c.get());
            if (element) return *element;
        }
    }
    throw std::runtime_error("no element " + id);
}

// One description with every tag the root knows, and tags it classifies.
const char* const EVERY_TAG =
    "<anyName>"
    "  text between elements <!-- and a comment -->"
    "  <group><model id='hidden' eid='0'/><quest/></group>"
    "  <accessPoint id='start' eid='1'><renderType>Entrance</renderType></accessPoint>"
    "  <script id='door' eid='9'>"
    "    <spatial><translation x='3' y='0' z='4'/></spatial>"
    "    <instances goId='script.door'>"
    "      <instance index='1'>open</instance>"
    "      <other index='2' eid='77'><spatial><translation x='99'/></spatial></other>"
    "      <instance index='north'/>"
    "    </instances>"
    "  </script>"
    "  <script id='lonely' eid='10'/>"
    "  <scriptGroups>"
    "    <notAGroup id='skipped' eid='0'/>"
    "    <scriptGroup id='wave' eid='11'><parameters>count=3</parameters></scriptGroup>"
    "    <anything id='boss' eid='12'><spatial><translation x='1' y='2' z='3'/></spatial></anything>"
    "  </scriptGroups>"
    "  <monster id='goblin' eid='13'><script goId='monster.goblin'/></monster>"
    "  <prop id='chest' eid='14'><script goId='prop.chest'/></prop>"
    "  <model id='gate' eid='15'/>"
    "  <pathNode id='route' eid='16'><children/></pathNode>"
    "  <navigation>nav.first</navigation>"
    "  <obstruction>obs.level</obstruction>"
    "  <dependents><server><asset type='SGO'>monster.goblin</asset></server></dependents>"
    "  <navigation>nav.second</navigation>"
    "  <tripZone id='zone' eid='17'><children/></tripZone>"
    "  <tripWire id='wire' eid='18'><children><tripVert/><tripVert/></children></tripWire>"
    "  <quest id='q' eid='19'/>"
    "  <Model id='M' eid='20'/>"
    "  <foo/>"
    "  <staticFx/><prefab/><dependent/><empty/><tripVert/>"
    "  <tile id='t.0.0'><projection id='1'>floor.png</projection>"
    "    <members><model id='drawn' eid='21' goId='model.ground'/></members></tile>"
    "  <levelFx><staticFx id='fog'><fxConfig>\"fx.fog\"</fxConfig></staticFx></levelFx>"
    "</anyName>";

TEST(RootElementTest, EveryTagOfTheLevelElement) {
    testsupport::ScopedLogLevel level("com.corvane.server.leveldata", eng::LEVEL_WARN);
    testsupport::CaptureAppender capture;
    const eng::Handle<RootElement> root = readLevel(EVERY_TAG);

    EXPECT_THAT(childIds(*root), ElementsAre("start", "door.1", "door.2", "door.0", "wave", "boss", "goblin", "chest",
                                             "gate", "route", "zone", "wire"));

    // Script instances: ids from the index ("north" reads as 0), one eid and one position, those of
    // the "script" element, whatever an instance child says.
    for (const char* id : {"door.1", "door.2", "door.0"}) {
        const ScriptInstanceElement& door = child<ScriptInstanceElement>(*root, id);
        EXPECT_EQ("9", door.getEid()) << id;
        EXPECT_EQ("script.door", door.getGoId()) << id;
        EXPECT_EQ(glm::vec3(3, 0, 4), door.getNode()->getWorldTranslation()) << id;
    }
    EXPECT_EQ("open", child<ScriptInstanceElement>(*root, "door.1").getParameters());
    EXPECT_EQ("", child<ScriptInstanceElement>(*root, "door.2").getParameters());

    // Script groups: from the first "scriptGroup" on, whatever the later tags.
    const ScriptInstanceElement& wave = child<ScriptInstanceElement>(*root, "wave");
    EXPECT_EQ("script.group", wave.getGoId());
    EXPECT_EQ("count=3", wave.getParameters());
    EXPECT_TRUE(wave.getNode()->getLocalTransform().isIdentity());
    const ScriptInstanceElement& boss = child<ScriptInstanceElement>(*root, "boss");
    EXPECT_EQ("", boss.getParameters());
    EXPECT_EQ(glm::vec3(1, 2, 3), boss.getNode()->getWorldTranslation());

    EXPECT_EQ("monster.goblin", child<MonsterElement>(*root, "goblin").getGoId());
    EXPECT_EQ("prop.chest", child<PropElement>(*root, "chest").getGoId());
    EXPECT_EQ("", child<ModelElement>(*root, "gate").getGoId());
    child<PathElement>(*root, "route");
    child<ShapeElement>(*root, "zone");
    child<ShapeElement>(*root, "wire");
    EXPECT_EQ("Entrance", child<AccessPointElement>(*root, "start").getRenderType());

    // The second "navigation" replaces the first.
    ASSERT_TRUE(root->getNavigation());
    EXPECT_EQ("nav.second", root->getNavigation()->getModelName());
    ASSERT_TRUE(root->getObstruction());
    EXPECT_EQ("obs.level", root->getObstruction()->getModelName());
    ASSERT_TRUE(root->getDependents());
    EXPECT_EQ(1u, root->getDependents()->getServerAssets().size());

    // "group" goes silently with all it holds, and so do the client's "tile" and "levelFx" (the
    // models of a tile are what the client draws, no elements of the server); every other tag of a
    // kind without an element is named in a warning.
    std::vector<std::string> warnings;
    for (const testsupport::CapturedLine& line : capture.lines()) {
        if (line.logger == "leveldata.RootElement") warnings.push_back(line.message);
    }
    EXPECT_THAT(warnings, ElementsAre("unknown element `quest'", "unknown element `Model'", "unknown element `foo'",
                                      "unknown element `staticFx'", "unknown element `prefab'",
                                      "unknown element `dependent'", "unknown element `empty'",
                                      "unknown element `tripVert'"));
    for (const testsupport::CapturedLine& line : capture.lines()) EXPECT_EQ(eng::LEVEL_WARN, line.level);
}

TEST(RootElementTest, FailuresOfTheTree) {
    const struct {
        const char* xml;
        const char* message;
    } cases[] = {
        // A tag sorting after the kind table.
        {"<l><water id='w' eid='1'/></l>", "unknown enumeration value water"},
        // A tag of the path-node kind is read as a shape, which it cannot make.
        {"<l><particle id='smoke' eid='1'><children/></particle></l>", "smoke: not enough vertex data to make a shape"},
        {"<l><particle id='smoke' eid='1'/></l>", "smoke: missing \"children\""},
        // "script": the id is required even without instances; goId and index once there are some.
        {"<l><script eid='1'/></l>", "script: missing attribute: \"id\""},
        {"<l><script id='s'><instances goId='g'><i index='1'/></instances></script></l>",
         "script: missing attribute: \"eid\""},
        {"<l><script id='s' eid='1'><instances><i index='1'/></instances></script></l>",
         "instances: missing attribute: \"goId\""},
        {"<l><script id='s' eid='1'><instances goId='g'><i/></instances></script></l>",
         "i: missing attribute: \"index\""},
        {"<l><scriptGroups><scriptGroup eid='1'/></scriptGroups></l>", "scriptGroup: missing attribute: \"id\""},
        {"<l><scriptGroups><scriptGroup id='g'/></scriptGroups></l>", "scriptGroup: missing attribute: \"eid\""},
        {"<l><navigation/></l>", "navigation: no model specified"},
        {"<l><obstruction><!-- c -->name</obstruction></l>", "obstruction: no model specified"},
        {"<l><accessPoint id='a' eid='1'/></l>", "accessPoint: missing element: \"renderType\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        const std::string message = levelFailure(c.xml);
        EXPECT_THAT(message, HasSubstr(c.message));
        // The element's exception, whole, with its trace.
        EXPECT_THAT(message, HasSubstr("IllegalArgumentException"));
    }
}

} // namespace
