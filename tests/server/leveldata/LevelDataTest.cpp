// Level data read from a content archive made in code: the level description, its path-finding
// grid, the navigation and obstruction models, and the collision data of its models.
#include "leveldata/LevelData.h"

#include "leveldata/AccessPointElement.h"
#include "leveldata/LevelDataVisitor.h"
#include "leveldata/ModelElement.h"
#include "leveldata/NavigationElement.h"
#include "leveldata/ObstructionElement.h"
#include "leveldata/RootElement.h"
#include "levelscene/ServerBIHTree.h"
#include "pathfinder/PathFinderFactory.h"
#include "scripting/AssetLoader.h"
#include "server/LSInstance.h"
#include "util/AssetCache.h"
#include "util/Utils.h"

#include "support/AssetSupport.h"
#include "support/CaptureAppender.h"
#include "support/PngSupport.h"
#include "support/TempDir.h"
#include "support/ZipSupport.h"

#include <assetc/AssetWriter.h>

#include <eng/Exception>
#include <eng/IOWriter>
#include <eng/IndexBufferData>
#include <eng/Logger>
#include <eng/Node>
#include <eng/Spatial>

#include <GameContract/Asset.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace LevelServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using testsupport::asText;

// Local archives hold models as decoded streams.
std::string model(const std::string& json) { return asText(eng::encodeAsset(assetc::assetFromJsonText(json))); }

// The "%s" is a plain marker that triangle() swaps for the mesh name, not a printf format. The
// mesh is one flat face in the xz plane with three indices, which is where the expected index
// count of 3 for the gate's collision tree comes from.
const char* const TRIANGLE = R"({"type": "Mesh", "name": "%s",
    "vertices": {"valuesPerTuple": 3, "values": [0,0,0, 1,0,0, 0,0,1]},
    "indices": {"type": "ShortIndexBufferData", "indices": [0, 1, 2]}, "indexMode": "Triangles"})";

// Only the first marker is replaced, and the name goes into the JSON unescaped, so it must hold no
// quote or backslash.
std::string triangle(const std::string& name) {
    std::string json = TRIANGLE;
    json.replace(json.find("%s"), 2, name);
    return json;
}

// The children are finished JSON texts from triangle() or node() itself, so trees are built from
// the inside out. The separator goes before each child but the first, and an empty list gives a
// valid "[]".
std::string node(const std::string& name, const std::vector<std::string>& children) {
    std::string json = R"({"type": "Node", "name": ")" + name + R"(", "children": [)";
    for (size_t i = 0; i < children.size(); ++i) json += (i ? ", " : "") + children[i];
    return json + "]}";
}

// The level's obstruction model: an entry for "gate" with both states and another part, one for
// "off" with a dynamic state, a top-level mesh that is no entry, and a second "gate".
std::string obstructionModel() {
    // The names "dyn" and "alt" mark a part as a state of its entry, while "frame" has neither
    // name and ends up among the gate's other parts. The order of the two "gate" nodes matters:
    // the first holds "door" and the second "impostor", so the mesh name tells which of them was
    // kept.
    return node("obs", {node("gate", {node("dyn", {triangle("door")}), node("alt", {triangle("open")}),
                                      triangle("frame")}),
                        node("off", {node("dyn", {triangle("shutter")})}), triangle("stray"),
                        node("gate", {node("dyn", {triangle("impostor")})})});
}

// 8 x 8 pixels, a 4 x 4 grid: cell (0, 0) is terrain (rows 0 and 1, the two rightmost columns).
std::vector<unsigned char> levelImage() {
    // Each string is a pixel row and each cell covers 2 x 2 pixels. Columns run from the right:
    // pixel columns 6 and 7 are grid column 0, and columns 0 and 1 are grid column 3. Cells are
    // written as (row, column).
    return testsupport::rgbaPng({"......##", "......##", "........", "........", "........", "........",
                                 "........", "........"});
}

// The gate's footprint: cells (0, 0) and (1, 2) have two white pixels; (3, 3) has one.
std::vector<unsigned char> gateImage() {
    // Cell (1, 2) is pixel rows 2 and 3, columns 2 and 3, where the two dots lie on a diagonal.
    // Cell (3, 3) is rows 6 and 7, columns 0 and 1, with a single dot. The first must be in the
    // model's cell list and the second must not, so the picture pins down the threshold as well as
    // the mirrored columns.
    return testsupport::rgbaPng({"######..", "######..", "###.####", "##.#####", "########", "########",
                                 "#.######", "########"});
}

// Heights 0 to 15; the grid's x edge 10 and high z edge 20. Grid assets are asset containers.
std::string elevation() {
    // The 16 heights must match the 4 x 4 cells of levelImage(). The columns are mirrored here
    // too: the first cell takes the last height of the first row of four, which is 3. The maxZ of
    // 20 comes back as a grid originZ of 19.
    return asText(eng::writeAssetContainer(assetc::assetFromJsonText(
        R"({"type": "ElevationData", "heights": [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15], "originX": 10, "maxZ": 20})")));
}

// The order of the elements matters to the tests. The second "navigation" has to win over the
// first, and the three flags of "off" run no, yes, maybe, so a reader that let the last value
// clear the flag would be noticed. The gate's rotation is a quarter turn about y, with a negative
// sign.
const char* const LEVEL_XML =
    "<level>"
    "  <obstruction>obs.level</obstruction>"
    "  <navigation>nav.missing</navigation>"
    "  <model id='gate' eid='1'>"
    "    <script goId='sceneObject.gate'/>"
    "    <spatial><translation x='2' y='0' z='1'/><rotation x='0' y='-0.7071068' z='0' w='0.7071068'/></spatial>"
    "    <alternateSpatial><translation x='0' y='3' z='0'/></alternateSpatial>"
    "  </model>"
    "  <model id='wall' eid='2'/>"
    "  <model id='off' eid='3'><dynamicObstruction disabled='no'/><alternateObstruction disabled='yes'/>"
    "    <dynamicObstruction disabled='maybe'/></model>"
    "  <navigation>nav.level</navigation>"
    "</level>";

// The files map is the content of the archive, keyed by directory and asset name. The constructor
// fills in a level that loads, a test erases or replaces entries, and load() then writes the
// archive and reads the level from it. Changing the map after load() has no effect until the next
// load().
class LevelDataTest : public ::testing::Test {
protected:
    // There is no "lvl.gate.alternate.ppp" here, so the gate's alternate cells stay empty and the
    // message about it is part of a normal load. Adding the file would break the fixture test's
    // expectations.
    LevelDataTest() {
        files["server_level/lvl"] = LEVEL_XML;
        files["pathfinding_preprocess/lvl.ppp"] = asText(levelImage());
        files["pathfinding_preprocess/lvl.afe"] = elevation();
        files["pathfinding_preprocess/lvl.gate.dynamic.ppp"] = asText(gateImage());
        files["pathfinding_preprocess/lvl.off.dynamic.ppp"] = asText(gateImage());
        files["model/nav.level"] = model(node("navroot", {triangle("floor")}));
        files["obstruction/obs.level"] = model(obstructionModel());
    }

    // May be called several times in one test, and each call packs the current files. The returned
    // handle is the test's own, while the instance and the cache stay with the fixture. The
    // default argument makes a new factory for each call.
    eng::Handle<LevelData> load(const eng::Handle<PathFinderFactory>& factory = new PathFinderFactory()) {
        // The instance and then the cache of an earlier call are released first, because the new
        // archive is written under the same file name.
        instance = nullptr;
        cache = nullptr;
        testsupport::ZipBuilder zip;
        for (const auto& file : files) zip.add(file.first, file.second);
        cache = new AssetCache(zip.write(dir.file("00000000")));
        instance = new LSInstance(new AssetLoader(), factory);
        return new LevelData(instance, makeAssetId("lvl", GameContract::SERVER_LEVEL));
    }

    // The LevelBuildException's message, or "" (and a failure) when the level loads.
    std::string failure() {
        // Only a LevelBuildException is turned into a message. Any other exception leaves this
        // method and fails the test, so cases that raise eng::IOException use EXPECT_THROW on
        // load() instead.
        try {
            load();
        } catch (const LevelBuildException& e) {
            EXPECT_EQ("LevelBuildException", e.typeName());
            return e.message();
        }
        // Reached only when load() returned. The failure is recorded without stopping the test, so
        // a loop over several cases goes on to the next one.
        ADD_FAILURE() << "the level loaded";
        return std::string();
    }

    // Finds the first child of the root with both the class and the id asked for. It throws
    // instead of returning null, so a missing element ends the test with its id in the message.
    // The reference points into the level data, whose handle must outlive it.
    template <class T>
    static T& element(const LevelData& data, const std::string& id) {
        for (const eng::Handle<SceneElement>& child : data.getRoot()->getChildren()) {
            T* found = dynamic_cast<T*>(child.get());
            if (found && child->getId() == id) return *found;
        }
        throw std::runtime_error("no element " + id);
    }

    testsupport::AssetReaderScope reader;
    // All levels have to be let through, since one of the checked messages is logged at debug
    // level.
    testsupport::ScopedLogLevel level{"com.corvane.server.leveldata", eng::LEVEL_ALL};
    testsupport::CaptureAppender capture;
    // Declared before the cache and the instance, so it is destroyed after them: members go in
    // reverse order, and the archive lies in this directory.
    testsupport::TempDir dir;
    std::map<std::string, std::string> files;
    eng::Handle<AssetCache> cache;
    eng::Handle<LSInstance> instance;
};

TEST_F(LevelDataTest, FixtureLevelLoadsItsGridModelsAndCollisionData) {
    const eng::Handle<LevelData> data = load();
    EXPECT_EQ("lvl", data->getName());
    EXPECT_EQ(instance, data->getInstance());

    const PathFinderGridData& grid = data->getGridData();
    EXPECT_EQ(4, grid.width);
    EXPECT_EQ(4, grid.depth);
    EXPECT_EQ(10.0f, grid.originX);
    // One below the maxZ of 20 given in elevation().
    EXPECT_EQ(19.0f, grid.originZ);
    ASSERT_TRUE(grid.obstructionCells && grid.heights);
    // Two cells share a byte, the first of them in the high four bits.
    EXPECT_EQ(0x10, (*grid.obstructionCells)[0]); // cell (0, 0) terrain, cell (0, 1) free
    EXPECT_EQ(32864, (*grid.heights)[0]);         // height 3: (3 + 1024) * 32

    // The second "navigation" is the one loaded; the first names no asset and is not asked for.
    const RootElement& root = *data->getRoot();
    ASSERT_TRUE(root.getNavigation() && root.getNavigation()->getModel());
    EXPECT_EQ("nav.level", root.getNavigation()->getModel()->getName());

    const ObstructionElement& obstruction = *root.getObstruction();
    // Four top-level children give two entries: "stray" is a mesh and the last "gate" repeats an
    // id.
    EXPECT_EQ(2u, obstruction.getEntries().size());
    EXPECT_EQ(nullptr, obstruction.findEntry("stray"));
    // "door" and not "impostor": the first node with an id keeps its entry.
    EXPECT_EQ("door", eng::dynamicHandleCast<eng::Node>(obstruction.findEntry("gate")->dynamic)
                          ->getChildren()
                          .front()
                          ->getName());

    const ModelElement& gate = element<ModelElement>(*data, "gate");
    ASSERT_TRUE(gate.getDynamicNode());
    EXPECT_EQ("dyn", gate.getDynamicNode()->getName());
    // The list holds the cells of gateImage() in row order, without (3, 3).
    EXPECT_THAT(gate.getDynamicCells(), ElementsAre(PathFinder::Cell(0, 0), PathFinder::Cell(1, 2)));
    ASSERT_TRUE(gate.getDynamicTree());
    EXPECT_EQ(3, gate.getDynamicTree()->getIndexData()->getCount());
    ASSERT_TRUE(gate.getAlternateNode());
    EXPECT_EQ("alt", gate.getAlternateNode()->getName());
    // Missing cells do not hold back the collision tree, which is built from the "alt" node and
    // not from the image.
    EXPECT_TRUE(gate.getAlternateCells().empty());
    EXPECT_TRUE(gate.getAlternateTree());
    ASSERT_EQ(1u, gate.getOtherParts().size());
    EXPECT_EQ("frame", gate.getOtherParts()[0]->getName());
    EXPECT_EQ(glm::vec3(0, 3, 0), gate.getAlternatePosition());

    // No entry for "wall"; "off" is disabled by its alternate obstruction, whatever its dynamic
    // one says ("maybe" leaves the flag as it was).
    for (const char* id : {"wall", "off"}) {
        // The two ids reach the same empty state by different ways: "wall" has no obstruction
        // entry, while "off" has an entry and a cell image that are both left unused because of
        // its flag.
        const ModelElement& other = element<ModelElement>(*data, id);
        EXPECT_FALSE(other.getDynamicNode() || other.getAlternateNode() || other.getDynamicTree()) << id;
        EXPECT_TRUE(other.getDynamicCells().empty() && other.getOtherParts().empty()) << id;
    }
    EXPECT_TRUE(element<ModelElement>(*data, "off").isObstructionDisabled());

    // The tree's world transforms are current once loaded.
    EXPECT_EQ(glm::vec3(2, 0, 1), gate.getNode()->getWorldTranslation());
    // The quaternion has y = -0.7071068 and w = 0.7071068, so the angle is 2 * atan2(y, w) = -pi /
    // 2. The comparison allows for float rounding.
    EXPECT_NEAR(-1.5707964f, gate.getHeading(), 1e-5f);

    EXPECT_FALSE(capture.contains("nav.missing"));
    EXPECT_TRUE(capture.contains("obs.level: child is not a node: stray"));
    EXPECT_TRUE(capture.contains("obs.level: duplicate id: gate"));
    // Collecting the levels in log order checks two things at once: the severity of each message,
    // and that the missing cells are reported between the end of the XML parse and the end of the
    // load.
    std::vector<int> levels;
    for (const testsupport::CapturedLine& line : capture.lines()) {
        if (line.message == "missing asset for model gate: lvl.gate.alternate.ppp") levels.push_back(line.level);
        if (line.message.find("Parsed the level XML of lvl in ") == 0) levels.push_back(line.level);
        if (line.message.find("Loaded the level data in ") == 0) levels.push_back(line.level);
    }
    EXPECT_THAT(levels, ElementsAre(eng::LEVEL_OUTPUT, eng::LEVEL_ERROR, eng::LEVEL_OUTPUT));
}

// A level's path finder comes from the level data's grid, and a scene object registers its
// model's cells there: the path finder keeps a copy, which outlives the level data.
TEST_F(LevelDataTest, PathFinderKeepsItsOwnCopyOfAModelsCells) {
    // Not const, because the test drops the level data halfway through.
    eng::Handle<LevelData> data = load();
    const eng::Handle<PathFinder> pathFinder =
        instance->getPathFinderFactory()->createPathFinder("lvl", data->getGridData());
    pathFinder->addObstruction("gate", element<ModelElement>(*data, "gate").getDynamicCells(), false);
    // From here on the cells can only come from the path finder's own storage, as the model that
    // supplied them is released.
    data = nullptr;
    EXPECT_TRUE(pathFinder->isCellBlocked(PathFinder::Cell(1, 2), PathFinder::MONSTER));
    EXPECT_FALSE(pathFinder->isCellBlocked(PathFinder::Cell(1, 1), PathFinder::MONSTER));
    pathFinder->removeObstruction("gate");
    // Cell (1, 2) is free in levelImage(), so the obstruction alone blocked it. Cell (0, 0) would
    // not do here, as it is terrain.
    EXPECT_FALSE(pathFinder->isCellBlocked(PathFinder::Cell(1, 2), PathFinder::MONSTER));
}

// An element stays in the tree when its asset is missing, only without its model. Without
// obstruction entries the gate gets no collision tree either, although its cell image is still in
// the archive.
TEST_F(LevelDataTest, MissingAssetsOfTheElementsAreLoggedAndTheLevelLoads) {
    files.erase("model/nav.level");
    files.erase("obstruction/obs.level");
    const eng::Handle<LevelData> data = load();
    EXPECT_FALSE(data->getRoot()->getNavigation()->getModel());
    EXPECT_TRUE(data->getRoot()->getObstruction()->getEntries().empty());
    EXPECT_FALSE(element<ModelElement>(*data, "gate").getDynamicTree());
    EXPECT_TRUE(capture.contains("missing asset for model nav.level: nav.level"));
    EXPECT_TRUE(capture.contains("missing asset for model obs.level: obs.level"));
}

// The cells come from the image and the tree from the obstruction model, so losing the one leaves
// the other intact.
TEST_F(LevelDataTest, MissingDynamicCellsLeaveTheCellsEmptyButBuildTheTree) {
    files.erase("pathfinding_preprocess/lvl.gate.dynamic.ppp");
    const eng::Handle<LevelData> data = load();
    const ModelElement& gate = element<ModelElement>(*data, "gate");
    EXPECT_TRUE(gate.getDynamicCells().empty());
    EXPECT_TRUE(gate.getDynamicTree());
    bool logged = false;
    for (const testsupport::CapturedLine& line : capture.lines()) {
        if (line.message == "missing asset for model gate: lvl.gate.dynamic.ppp") {
            // Missing dynamic cells are a debug message, while missing alternate cells are logged
            // as an error in the fixture test.
            EXPECT_EQ(eng::LEVEL_DEBUG, line.level);
            logged = true;
        }
    }
    EXPECT_TRUE(logged);
}

// A file that is absent is tolerated, but one that is present and cannot be decoded stops the
// load, and so does an empty one. The error comes out as an eng::IOException, not wrapped in a
// LevelBuildException.
TEST_F(LevelDataTest, DamagedDynamicCellsFailTheLevel) {
    files["pathfinding_preprocess/lvl.gate.dynamic.ppp"] = "";
    EXPECT_THROW(load(), eng::IOException);
    files["pathfinding_preprocess/lvl.gate.dynamic.ppp"] = "not a png";
    EXPECT_THROW(load(), eng::IOException);
}

// Unlike a model's cells, the level's own grid needs both of its files. Each half removes one of
// them, and the log tells which was missing, since the exception type is the same.
TEST_F(LevelDataTest, MissingGridDataIsLoggedThenTheGridBuildFails) {
    files.erase("pathfinding_preprocess/lvl.ppp");
    EXPECT_THROW(load(), eng::IOException);
    EXPECT_TRUE(capture.contains("lvl.ppp: missing pathfinding data"));
    EXPECT_FALSE(capture.contains("missing elevation data"));

    // Without this the first load's messages would still be there when the second load is checked.
    capture.clear();
    files["pathfinding_preprocess/lvl.ppp"] = asText(levelImage());
    files.erase("pathfinding_preprocess/lvl.afe");
    EXPECT_THROW(load(), eng::IOException);
    EXPECT_TRUE(capture.contains("lvl.afe: missing elevation data"));
}

TEST_F(LevelDataTest, LevelDescriptionsThatCannotBeRead) {
    files.erase("server_level/lvl");
    EXPECT_THAT(failure(), HasSubstr("AssetNotExistException"));

    // The first four texts give no usable root element and share one general message. The last is
    // well-formed XML and fails later, when the prop element is built without a script.
    const struct {
        std::string xml;
        const char* message;
    } cases[] = {
        {"", "couldn't load level `lvl'"},
        {"<level><unclosed></level>", "couldn't load level `lvl'"},
        {"<?xml version='1.0'?><!-- nothing else -->", "couldn't load level `lvl'"},
        {"just text", "couldn't load level `lvl'"},
        {"<level><prop id='p' eid='1'/></level>", "p: missing \"script\""},
    };
    for (const auto& c : cases) {
        files["server_level/lvl"] = c.xml;
        EXPECT_THAT(failure(), HasSubstr(c.message)) << c.xml;
    }
}

TEST_F(LevelDataTest, AnEmptyFactoryIsTheNullHandleFailure) {
    EXPECT_THROW(load(eng::Handle<PathFinderFactory>()), eng::NullHandleException);
}

// Records the walking protocol.
class ProtocolVisitor : public LevelDataVisitor {
public:
    // The flag is what begin() answers, and so decides whether the walk goes past it.
    explicit ProtocolVisitor(bool walk) : m_walk(walk) {}
    bool begin(LevelData&) override {
        seen.push_back("begin");
        return m_walk;
    }
    void enterRoot(RootElement&) override { seen.push_back("enter"); }
    // Only models are recorded. That covers the children of the fixture's root, while its
    // navigation and obstruction leave no trace in the list.
    void visit(ModelElement& model) override { seen.push_back(model.getId()); }
    void leaveRoot(RootElement&) override { seen.push_back("leave"); }
    void end(LevelData&) override { seen.push_back("end"); }

    std::vector<std::string> seen;

private:
    bool m_walk;
};

TEST_F(LevelDataTest, WalkingProtocol) {
    const eng::Handle<LevelData> data = load();
    // Refusing in begin() ends the walk at once, without a closing end(), so a visitor must not
    // count on end() to undo what begin() did.
    ProtocolVisitor skip(false);
    data->walk(skip);
    EXPECT_THAT(skip.seen, ElementsAre("begin"));
    ProtocolVisitor walk(true);
    data->walk(walk);
    EXPECT_THAT(walk.seen, ElementsAre("begin", "enter", "gate", "wall", "off", "leave", "end"));
}

// Elements nested past the limit are refused before the parser descends into them; markup that
// hides '<' and '>' (comments, character data, quoted values) does not fool the count.
TEST(LevelDescriptionTest, DeepNestingIsRefusedBeforeParsing) {
    // Writes opening tags only. A caller that needs well-formed XML adds the closing tags itself.
    auto nested = [](int depth, const std::string& open) {
        std::string xml;
        for (int i = 0; i < depth; ++i) xml += open;
        return xml;
    };
    auto parse = [](const std::string& xml) {
        return parseLevelDescription("deep", reinterpret_cast<const unsigned char*>(xml.data()), xml.size());
    };
    // The second form has a quoted "/>" that could pass for a self-closed tag, the third a quoted
    // ">" that could end the tag early, and the last a name that starts with a two-byte UTF-8
    // character.
    for (const std::string& open : {std::string("<a>"), std::string("<a b='/>'>"), std::string("<a b=\"x>\">"),
                                    std::string("<\xc3\xa9>")}) {
        SCOPED_TRACE(open);
        try {
            parse(nested(100000, open));
            ADD_FAILURE() << "no exception";
        } catch (const LevelBuildException& e) {
            // The elements are never closed, so a parser would have found other faults. The exact
            // message shows that the depth check came first.
            EXPECT_EQ("couldn't load level `deep': elements nested more than 128 deep", e.message());
        }
    }
    // What does not nest is not counted: self-closed elements, closed siblings, comments, data.
    std::string flat = "<level>";
    // A thousand rounds, so that a single piece wrongly counted as an open level would go far past
    // 128.
    for (int i = 0; i < 1000; ++i)
        flat += "<group/><group></group><!-- <a> --><![CDATA[<a>]]><?pi <a> ?><group x='<a>'/>";
    // With "level" itself this makes exactly 128 open elements, the deepest that is accepted. The
    // 128 groups of the next description make 129.
    flat += nested(127, "<group>");
    for (int i = 0; i < 127; ++i) flat += "</group>";
    EXPECT_TRUE(parse(flat + "</level>"));
    std::string deeper = "<level>" + nested(128, "<group>");
    for (int i = 0; i < 128; ++i) deeper += "</group>";
    EXPECT_THROW(parse(deeper + "</level>"), LevelBuildException);
}

TEST(LevelDescriptionTest, BytesAfterAZeroByteAreNotRead) {
    // The length is given because a string built from the literal alone would stop at the zero
    // byte: 38 bytes of XML, the zero and 8 bytes of garbage make 47.
    const std::string xml("<level><model id='m' eid='1'/></level>\0<garbage", 47);
    const eng::Handle<RootElement> root =
        parseLevelDescription("lvl", reinterpret_cast<const unsigned char*>(xml.data()), xml.size());
    EXPECT_EQ(1u, root->getChildren().size());
    // A UTF-8 lead byte at the end, which claims bytes past the zero: refused, nothing read beyond
    // the text (the address sanitizer build shows any read past it).
    const std::string cut("<?xml version='1.0'?><level><model id='m\xF3\0ab' eid='1'/></level>", 63);
    // The byte F3 starts a four-byte sequence, so taking it at its word would swallow the zero and
    // the "ab" behind it.
    EXPECT_THROW(parseLevelDescription("lvl", reinterpret_cast<const unsigned char*>(cut.data()), cut.size()),
                 LevelBuildException);
}

TEST(LevelDescriptionTest, AnEmptyDisabledFlagLeavesTheObstructionOn) {
    // The flag can stand on either obstruction element, and both set the same state of the model.
    // The second model shows that "yes" does switch it off, so the first result is not just a flag
    // that is ignored.
    const std::string xml("<level><model id='gate' eid='1'><dynamicObstruction disabled=''/></model>"
                          "<model id='door' eid='2'><alternateObstruction disabled='yes'/></model></level>");
    const eng::Handle<RootElement> root =
        parseLevelDescription("lvl", reinterpret_cast<const unsigned char*>(xml.data()), xml.size());
    ASSERT_EQ(2u, root->getChildren().size());
    const ModelElement* gate = dynamic_cast<const ModelElement*>(root->getChildren()[0].get());
    const ModelElement* door = dynamic_cast<const ModelElement*>(root->getChildren()[1].get());
    ASSERT_TRUE(gate && door);
    EXPECT_FALSE(gate->isObstructionDisabled());
    EXPECT_TRUE(door->isObstructionDisabled());
}

} // namespace
