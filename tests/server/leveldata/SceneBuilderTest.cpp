// The scene builder over level data read from a content archive made in code: the static nodes
// it makes, the level tree it takes from the instance's static-scene cache or builds once per
// level key, and the scene it constructs.
#include "leveldata/SceneBuilder.h"

#include "leveldata/LevelData.h"
#include "leveldata/ModelElement.h"
#include "leveldata/RootElement.h"
#include "levelscene/Scene.h"
#include "levelscene/SceneObjectNode.h"
#include "levelscene/ScriptNode.h"
#include "levelscene/ServerBIHTree.h"
#include "levelscene/StaticSceneManager.h"
#include "lua/LuaState.h"
#include "pathfinder/PathFinderFactory.h"
#include "scripting/AbstractGOLoader.h"
#include "scripting/AssetLoader.h"
#include "scripting/ScriptingManager.h"
#include "server/LSInstance.h"
#include "util/AssetCache.h"
#include "util/GameTaskQueue.h"
#include "util/Utils.h"

#include "support/AssetSupport.h"
#include "support/CaptureAppender.h"
#include "support/PngSupport.h"
#include "support/TempDir.h"
#include "support/ZipSupport.h"

#include <assetc/AssetWriter.h>

#include <eng/BufferData>
#include <eng/Exception>
#include <eng/IOWriter>
#include <eng/IndexBufferData>
#include <eng/Logger>
#include <eng/EngMath>

#include <GameContract/Asset.h>

#include <glm/gtc/constants.hpp>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace LevelServer;

namespace {

using testsupport::asText;

std::string modelText(const std::string& json) { return asText(eng::encodeAsset(assetc::assetFromJsonText(json))); }

std::string triangle(const std::string& name, float x) {
    const std::string a = std::to_string(x);
    const std::string b = std::to_string(x + 1.0f);
    return R"({"type": "Mesh", "name": ")" + name + R"(", "vertices": {"valuesPerTuple": 3, "values": [)" + a +
           ",0,0, " + b + ",0,0, " + a + R"(,0,1]}, "indices": {"type": "ShortIndexBufferData", "indices": [0, 1, 2]},
           "indexMode": "Triangles"})";
}

std::string sceneNode(const std::string& name, const std::vector<std::string>& children,
                 const std::string& transform = std::string()) {
    std::string json = R"({"type": "Node", "name": ")" + name + "\", ";
    if (!transform.empty()) json += R"("transform": )" + transform + ", ";
    json += R"("children": [)";
    for (size_t i = 0; i < children.size(); ++i) json += (i ? ", " : "") + children[i];
    return json + "]}";
}

// The models of a level: "door" (x turned to (0, 0, 1)) and a second "door" name scripted
// objects, "wall" has no script; the script "intro" has instances 1 and 2 at (5, 0, 5), and a
// script group that is also called "intro.1" follows it.
std::string levelXml(const std::string& navigation) {
    return "<level>" + navigation +
           "  <obstruction>obs.level</obstruction>"
           "  <model id='door' eid='1'><script goId='sceneObject.door'/>"
           "    <spatial><translation x='2' y='0' z='1'/><rotation x='0' y='-0.7071068' z='0' w='0.7071068'/></spatial>"
           "  </model>"
           "  <model id='wall' eid='2'><spatial><translation x='3' y='0' z='3'/></spatial></model>"
           "  <script id='intro' eid='3'><spatial><translation x='5' y='0' z='5'/></spatial>"
           "    <instances goId='script.intro'><i index='1'/><i index='2'/></instances>"
           "  </script>"
           "  <scriptGroups><scriptGroup id='intro.1' eid='4'>"
           "    <spatial><translation x='9' y='0' z='9'/></spatial></scriptGroup></scriptGroups>"
           "  <model id='door' eid='5'><script goId='sceneObject.other'/>"
           "    <spatial><translation x='7' y='0' z='7'/></spatial></model>"
           "</level>";
}

class SceneBuilderTest : public ::testing::Test {
protected:
    SceneBuilderTest() {
        // "lvl" and "again" share the navigation model; "moved" has one whose floor sits under a
        // node moved by (100, 0, 0); "bare" has none.
        addLevel("lvl", "<navigation>nav.level</navigation>");
        addLevel("again", "<navigation>nav.level</navigation>");
        addLevel("moved", "<navigation>nav.moved</navigation>");
        addLevel("bare", "");
        files["model/nav.level"] = modelText(sceneNode("navroot", {triangle("floor", 0.0f)}));
        files["model/nav.moved"] =
            modelText(sceneNode("navroot", {sceneNode("shifted", {triangle("floor", 0.0f)}, R"({"translation": [100, 0, 0]})")}));
        files["obstruction/obs.level"] = modelText(
            sceneNode("obs", {sceneNode("door", {sceneNode("dyn", {triangle("leaf", 0.0f)}), sceneNode("alt", {triangle("open", 0.0f)}),
                                       triangle("frame", 0.0f)})}));

        testsupport::ZipBuilder zip;
        for (const auto& file : files) zip.add(file.first, file.second);
        cache = new AssetCache(zip.write(dir.file("00000000")));
        instance = new LSInstance(new AssetLoader(), new PathFinderFactory());
    }

    ~SceneBuilderTest() override {
        queue->destroy();
        scripting->close();
    }

    void addLevel(const std::string& name, const std::string& navigation) {
        files["server_level/" + name] = levelXml(navigation);
        // 8 x 8 pixels, a free 4 x 4 grid, flat.
        files["pathfinding_preprocess/" + name + ".ppp"] =
            asText(testsupport::rgbaPng(std::vector<std::string>(8, "........")));
        files["pathfinding_preprocess/" + name + ".afe"] = asText(eng::writeAssetContainer(assetc::assetFromJsonText(
            R"({"type": "ElevationData", "heights": [0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0], "originX": 0, "maxZ": 1})")));
    }

    eng::Handle<LevelData> load(const std::string& name) {
        return new LevelData(instance, makeAssetId(name, GameContract::SERVER_LEVEL));
    }

    // How many level trees were built since the test began.
    size_t treesBuilt() const { return capture.count("created BIH tree"); }

    testsupport::AssetReaderScope reader;
    testsupport::ScopedLogLevel munge{"com.corvane.server.leveldata.Munge", eng::LEVEL_DEBUG};
    testsupport::CaptureAppender capture;
    testsupport::TempDir dir;
    std::map<std::string, std::string> files;
    eng::Handle<AssetCache> cache;
    eng::Handle<LSInstance> instance;
    eng::Handle<GameTaskQueue> queue{new GameTaskQueue(eng::Handle<eng::Clock>(new eng::ManualClock()))};
    eng::Handle<ScriptingManager> scripting{new ScriptingManager(nullptr)};
};

template <class T>
T& element(const LevelData& data, const std::string& id) {
    for (const eng::Handle<SceneElement>& child : data.getRoot()->getChildren()) {
        T* found = dynamic_cast<T*>(child.get());
        if (found && child->getId() == id) return *found;
    }
    throw std::runtime_error("no element " + id);
}

TEST_F(SceneBuilderTest, MakesANodeForEveryScriptedModelAndScriptInstanceTheFirstOfAnIdWins) {
    const eng::Handle<LevelData> data = load("lvl");
    SceneBuilder builder(instance, queue, scripting, "lvl");
    const eng::Handle<Scene> scene = builder.build(data);

    // The first "door" gets the node, at its element's place and heading, with its collision
    // data; the second one is dropped.
    SceneObjectNode* door = dynamic_cast<SceneObjectNode*>(builder.findNode("door"));
    ASSERT_NE(nullptr, door);
    EXPECT_EQ(glm::vec3(2.0f, 0.0f, 1.0f), door->getPosition());
    EXPECT_NEAR(-glm::half_pi<float>(), door->getHeading(), 1e-5f);
    EXPECT_EQ(nullptr, door->getScene());
    const ModelElement& doorElement = element<ModelElement>(*data, "door");
    ASSERT_TRUE(doorElement.getDynamicTree() && doorElement.getAlternateTree());
    EXPECT_EQ(doorElement.getDynamicTree().get(), door->getDynamicTree().get());
    EXPECT_EQ(doorElement.getAlternateTree().get(), door->getAlternateTree().get());
    EXPECT_TRUE(door->hasDynamicObstruction());
    ASSERT_EQ(1u, door->getOtherParts().size());
    EXPECT_EQ(doorElement.getOtherParts()[0].get(), door->getOtherParts()[0].get());

    // A model without a script gets no node.
    EXPECT_EQ(nullptr, builder.findNode("wall"));

    // Both instances of the script; the script group with the id of the first is dropped.
    for (const char* id : {"intro.1", "intro.2"}) {
        ScriptNode* script = dynamic_cast<ScriptNode*>(builder.findNode(id));
        ASSERT_NE(nullptr, script) << id;
        EXPECT_EQ(glm::vec3(5.0f, 0.0f, 5.0f), script->getPosition()) << id;
    }

    // The scene adopts the builder's nodes: the scene object in the kind-4 list.
    EXPECT_EQ("lvl", scene->getLevelName());
    EXPECT_EQ(instance.get(), scene->getLevelServer().get());
    EXPECT_EQ(queue.get(), scene->getTaskQueue().get());
    EXPECT_EQ(3u, scene->getNodesByName().size());
    for (const char* id : {"door", "intro.1", "intro.2"}) EXPECT_EQ(builder.findNode(id), scene->findNode(id)) << id;
    EXPECT_EQ(nullptr, scene->findNode("wall"));
    const Scene::EntityList& sceneObjects = scene->getEntitiesByKind().at(Scene::KIND_SCENE_OBJECT);
    ASSERT_EQ(1u, sceneObjects.size());
    EXPECT_EQ(door, sceneObjects.front().get());

    // The level tree is the navigation model's floor.
    ASSERT_TRUE(scene->getLevelTree());
    EXPECT_EQ(3, scene->getLevelTree()->getIndexData()->getCount());
    EXPECT_EQ(scene->getLevelTree().get(), instance->getStaticSceneManager()->get("lvl").get());
}

TEST_F(SceneBuilderTest, LevelsWithOneKeyBuildTheTreeOnceAndItOutlivesTheirScenes) {
    const ServerBIHTree* shared = nullptr;
    {
        SceneBuilder first(instance, queue, scripting, "lvl");
        const eng::Handle<Scene> firstScene = first.build(load("lvl"));
        SceneBuilder second(instance, queue, scripting, "lvl");
        const eng::Handle<Scene> secondScene = second.build(load("lvl"));
        shared = firstScene->getLevelTree().get();
        EXPECT_EQ(shared, secondScene->getLevelTree().get());
        EXPECT_EQ(1u, treesBuilt());
        firstScene->shutdown();
        secondScene->shutdown();
    }

    // Both scenes are gone; a third level of that key takes the cached tree.
    EXPECT_EQ(shared, instance->getStaticSceneManager()->get("lvl").get());
    SceneBuilder third(instance, queue, scripting, "lvl");
    EXPECT_EQ(shared, third.build(load("lvl"))->getLevelTree().get());
    EXPECT_EQ(1u, treesBuilt());

    // Another key has a tree of its own, although its navigation model is the same.
    SceneBuilder other(instance, queue, scripting, "again");
    const eng::Handle<Scene> otherScene = other.build(load("again"));
    EXPECT_NE(shared, otherScene->getLevelTree().get());
    EXPECT_EQ(2u, treesBuilt());
}

TEST_F(SceneBuilderTest, LevelTreeLiesWhereTheNavigationModelPutsItsMeshes) {
    SceneBuilder moved(instance, queue, scripting, "moved");
    const eng::Handle<ServerBIHTree> tree = moved.build(load("moved"))->getLevelTree();
    const eng::Handle<eng::FloatBufferData> vertices = tree->getVertexData();
    EXPECT_EQ(100.0f, (*vertices->buffer)[0]);
    // A ray straight down onto the moved floor hits it; where the floor was modelled, nothing.
    EXPECT_TRUE(tree->intersects(eng::Ray(glm::vec3(100.2f, 1.0f, 0.2f), glm::vec3(0.0f, -1.0f, 0.0f)), 4.0f, false));
    EXPECT_FALSE(tree->intersects(eng::Ray(glm::vec3(0.2f, 1.0f, 0.2f), glm::vec3(0.0f, -1.0f, 0.0f)), 4.0f, false));

    // Without a navigation model the tree holds no triangle, and it is cached like any other.
    SceneBuilder bare(instance, queue, scripting, "bare");
    const eng::Handle<ServerBIHTree> empty = bare.build(load("bare"))->getLevelTree();
    ASSERT_TRUE(empty);
    EXPECT_EQ(0, empty->getIndexData()->getCount());
    EXPECT_FALSE(empty->intersects(eng::Ray(glm::vec3(0.2f, 1.0f, 0.2f), glm::vec3(0.0f, -1.0f, 0.0f)), 4.0f, false));
    EXPECT_EQ(empty.get(), instance->getStaticSceneManager()->get("bare").get());
}

TEST_F(SceneBuilderTest, MissingServicesAndLevelDataAreNullHandleFailures) {
    const eng::Handle<LevelData> data = load("lvl");
    EXPECT_THROW(SceneBuilder(instance, queue, scripting, "lvl").build(nullptr), eng::NullHandleException);
    EXPECT_THROW(SceneBuilder(nullptr, queue, scripting, "lvl").build(data), eng::NullHandleException);
    EXPECT_THROW(SceneBuilder(instance, queue, nullptr, "lvl").build(data), eng::NullHandleException);

    // A scripting manager whose state is closed has no Lua state to give.
    scripting->close();
    try {
        SceneBuilder(instance, queue, scripting, "lvl").build(data);
        ADD_FAILURE() << "the scene was built";
    } catch (const LuaException& e) {
        EXPECT_EQ("LuaState Closed", e.message());
    }
}

} // namespace
