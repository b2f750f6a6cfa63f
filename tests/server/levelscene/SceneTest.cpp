// The scene's construction from the scene builder's nodes, the static node classes, and the
// static-scene cache that scenes share their level trees through.
#include "levelscene/Scene.h"

#include "level/Entity.h"
#include "levelscene/Munge.h"
#include "levelscene/SceneObjectNode.h"
#include "levelscene/ScriptNode.h"
#include "levelscene/ServerBIHTree.h"
#include "levelscene/StaticSceneManager.h"
#include "server/LSInstance.h"
#include "util/GameTaskQueue.h"

#include "support/CaptureAppender.h"

#include <eng/Clock>
#include <eng/Exception>
#include <eng/Logger>
#include <eng/Node>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

using namespace LevelServer;
using ::testing::HasSubstr;

namespace {

// The node has no geometry, so the tree holds no triangles. The tests compare trees by pointer and
// not by content.
eng::Handle<ServerBIHTree> emptyTree() { return buildLevelCollisionTree(eng::Handle<eng::Spatial>(new eng::Node())); }

// A node of a kind that the scene does not know.
class PlainNode : public EntityNode {
public:
    explicit PlainNode(const std::string& id) : EntityNode(nullptr, id, nullptr) {}
    eng::Handle<Entity> getEntity() const override { return nullptr; }
    eng::Handle<Scriptable> getScriptable() const override { return nullptr; }
    // Claims to be a prop, yet the scene files it under KIND_NONE: what a node says here does not
    // decide where the scene puts it.
    void getType(int32_t& type) const override { type = TYPE_PROP; }
};

// An element node at `translation` under a parent moved by (100, 0, 0), turned about +y.
eng::Handle<eng::Node> placedNode(const glm::vec3& translation, float yaw) {
    eng::Handle<eng::Node> parent(new eng::Node("World"));
    parent->setTranslation(glm::vec3(100.0f, 0.0f, 0.0f));
    eng::Handle<eng::Node> node(new eng::Node("element"));
    node->setTranslation(translation);
    node->setRotation(glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)));
    parent->attachChild(node);
    // Started at the parent so that its offset reaches the child. Nodes read the world transform,
    // which would lack the 100 without this step.
    parent->updateWorldTransform(true);
    return node;
}

// The heading is the ground direction of the turned x axis. A yaw of pi/4 takes that axis to about
// (0.71, 0, -0.71), which faces pi/4, so for turns about +y the heading equals the yaw.
TEST(SceneNode, TakesPositionAndHeadingFromTheWorldTransform) {
    const float pi = glm::pi<float>();
    struct Case {
        float yaw;
        float heading;
    };
    // The x axis turned to (0, 0, 1) faces -pi/2, turned to (0, 0, -1) faces pi/2.
    for (const Case& c : {Case{0.0f, 0.0f}, Case{-pi / 2, -pi / 2}, Case{pi / 2, pi / 2}, Case{pi / 4, pi / 4}}) {
        const ScriptNode node("s", placedNode(glm::vec3(10.0f, 2.0f, 5.0f), c.yaw));
        // The parent's 100 plus the node's own 10 gives 110. The node's yaw turns it in place and
        // leaves its position alone.
        EXPECT_EQ(glm::vec3(110.0f, 2.0f, 5.0f), node.getPosition());
        EXPECT_NEAR(c.heading, node.getHeading(), 1e-5f) << c.yaw;
    }

    // An x axis turned straight up has no ground direction.
    eng::Handle<eng::Node> upright(new eng::Node());
    // A quarter turn about z takes the x axis to (0, 1, 0). Rounding may leave a trace of x or z,
    // yet the heading must be exactly 0.
    upright->setRotation(glm::angleAxis(pi / 2, glm::vec3(0.0f, 0.0f, 1.0f)));
    upright->updateWorldTransform(true);
    EXPECT_EQ(0.0f, ScriptNode("s", upright).getHeading());

    // Without a spatial the node stands at the origin with heading 0 instead of failing.
    const ScriptNode bare("s", nullptr);
    EXPECT_EQ(glm::vec3(0.0f), bare.getPosition());
    EXPECT_EQ(0.0f, bare.getHeading());
}

TEST(SceneNode, StaticNodesAreMadeWithoutSceneAndAnswerTheirTypes) {
    const eng::Handle<ServerBIHTree> dynamicTree = emptyTree();
    const SceneObjectNode::PartList parts = {eng::Handle<eng::Spatial>(new eng::Node("lever"))};
    SceneObjectNode door("door", nullptr, dynamicTree, nullptr, parts);
    // Starts at a value that neither expected type has, so the check fails if getType does not
    // write to it.
    int32_t type = -1;
    door.getType(type);
    EXPECT_EQ(SceneNode::TYPE_SCENE_OBJECT, type);
    EXPECT_EQ(nullptr, door.getScene());
    EXPECT_EQ("door", door.getId());
    EXPECT_EQ(dynamicTree.get(), door.getDynamicTree().get());
    EXPECT_FALSE(door.getAlternateTree());
    EXPECT_TRUE(door.hasDynamicObstruction());
    ASSERT_EQ(1u, door.getOtherParts().size());
    EXPECT_EQ("lever", door.getOtherParts()[0]->getName());
    EXPECT_EQ(1.0f, door.getHeight());
    EXPECT_TRUE(door.isAlive());
    EXPECT_FALSE(door.isRemoved());
    door.markRemoved();
    EXPECT_TRUE(door.isRemoved());

    // Only a dynamic tree makes an obstruction; the alternate one alone does not.
    EXPECT_FALSE(SceneObjectNode("gate", nullptr, nullptr, dynamicTree, {}).hasDynamicObstruction());

    ScriptNode script("intro.1", nullptr);
    script.getType(type);
    EXPECT_EQ(SceneNode::TYPE_SCRIPT, type);
    EXPECT_EQ(nullptr, script.getScene());
    EXPECT_FALSE(script.getScript());
    // Unlike the scene object above, a script node ignores the mark and never counts as removed.
    script.markRemoved();
    EXPECT_FALSE(script.isRemoved());
}

class SceneTest : public ::testing::Test {
protected:
    // Runs after the test body's own scene handles are gone; the queue is then stopped before the
    // fixture's members are released.
    ~SceneTest() override { queue->destroy(); }

    // The Lua state is null, so these scenes have to be built without touching it.
    eng::Handle<Scene> makeScene(const Scene::NodeMap& nodes) {
        return new Scene(instance, queue, nullptr, "lvl", tree, nodes);
    }

    // Only the scene's own lines.
    std::vector<testsupport::CapturedLine> sceneLines() const {
        std::vector<testsupport::CapturedLine> lines;
        for (const testsupport::CapturedLine& line : capture.lines())
            if (line.logger == "levelScene.Scene") lines.push_back(line);
        return lines;
    }

    // Opened to all levels, so the scene's warnings reach the capture whatever level is set
    // otherwise.
    testsupport::ScopedLogLevel level{"com.corvane.server.levelScene", eng::LEVEL_ALL};
    testsupport::CaptureAppender capture;
    eng::Handle<eng::ManualClock> clock{new eng::ManualClock(IceUtil::Time::seconds(5))};
    eng::Handle<GameTaskQueue> queue{new GameTaskQueue(clock)};
    eng::Handle<LSInstance> instance{new LSInstance(nullptr, nullptr)};
    eng::Handle<ServerBIHTree> tree{emptyTree()};
};

TEST_F(SceneTest, FilesSceneObjectsByKindAndOtherNodesByIdOnly) {
    const eng::Handle<SceneNode> gate(new SceneObjectNode("gate", nullptr, nullptr, nullptr, {}));
    const eng::Handle<SceneNode> door(new SceneObjectNode("door", nullptr, nullptr, nullptr, {}));
    const eng::Handle<SceneNode> intro(new ScriptNode("intro.1", nullptr));
    const eng::Handle<SceneNode> odd(new PlainNode("odd"));
    // "void" has a name but no node, and "gate" is listed before "door" so that the id order
    // checked below is not just the order given here.
    const eng::Handle<Scene> scene =
        makeScene({{"gate", gate}, {"door", door}, {"intro.1", intro}, {"odd", odd}, {"void", nullptr}});

    EXPECT_EQ("lvl", scene->getLevelName());
    EXPECT_EQ(tree.get(), scene->getLevelTree().get());
    EXPECT_EQ(instance.get(), scene->getLevelServer().get());
    EXPECT_EQ(queue.get(), scene->getTaskQueue().get());

    // The lists of the four kinds exist; the scene objects are in id order.
    const Scene::EntitiesByKind& kinds = scene->getEntitiesByKind();
    ASSERT_EQ(4u, kinds.size());
    for (uint8_t kind : {Scene::KIND_CHARACTER, Scene::KIND_MONSTER, Scene::KIND_PROP})
        EXPECT_TRUE(kinds.at(kind).empty()) << int(kind);
    const Scene::EntityList& sceneObjects = kinds.at(Scene::KIND_SCENE_OBJECT);
    ASSERT_EQ(2u, sceneObjects.size());
    EXPECT_EQ(door.get(), sceneObjects.front().get());
    EXPECT_EQ(gate.get(), sceneObjects.back().get());

    const Scene::NodesByName& byName = scene->getNodesByName();
    // Five names went in and four come out, because the empty node is not filed.
    ASSERT_EQ(4u, byName.size());
    const Scene::NodeEntry& gateEntry = byName.at("gate");
    EXPECT_EQ(Scene::KIND_SCENE_OBJECT, gateEntry.kind);
    // The entry's position leads straight to the node's place in the list of its kind, so the two
    // structures have to be kept in step.
    EXPECT_EQ(gate.get(), gateEntry.position->get());
    EXPECT_EQ(Scene::KIND_NONE, byName.at("intro.1").kind);
    EXPECT_EQ(Scene::KIND_NONE, byName.at("odd").kind);

    EXPECT_EQ(intro.get(), scene->findNode("intro.1"));
    EXPECT_EQ(odd.get(), scene->findNode("odd"));
    EXPECT_EQ(nullptr, scene->findNode("void"));
    EXPECT_EQ(nullptr, scene->findNode("nothing"));

    // The unknown node is kept and reported as it prints itself; the empty one is reported only.
    std::ostringstream printed;
    odd->print(printed);
    const std::vector<testsupport::CapturedLine> lines = sceneLines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(eng::LEVEL_WARN, lines[0].level);
    // Warnings follow the id order too, "odd" before "void". The scene objects and the script node
    // cause none, which the count of two confirms.
    EXPECT_EQ("unknown scene node `odd'\n" + printed.str(), lines[0].message);
    EXPECT_EQ("unknown scene node `void'\n(null)", lines[1].message);
}

TEST_F(SceneTest, ShutdownLetsGoOfTheNodesButNotOfTheSharedTree) {
    // A bare pointer kept for comparison only. It does not hold the tree, which matters because
    // the test lets go of its own handles.
    const ServerBIHTree* shared = tree.get();
    instance->getStaticSceneManager()->add("lvl", tree);
    eng::Handle<Scene> scene = makeScene({{"intro.1", new ScriptNode("intro.1", nullptr)}});
    // The fixture's handle goes here and the scene's further down, so in the end it is the cache's
    // handle that the test relies on.
    tree = nullptr;

    scene->shutdown();
    EXPECT_EQ(nullptr, scene->findNode("intro.1"));
    EXPECT_TRUE(scene->getNodesByName().empty());
    scene = nullptr;
    EXPECT_EQ(shared, instance->getStaticSceneManager()->get("lvl").get());
}

TEST_F(SceneTest, NeedsATaskQueueForItsClock) {
    // The null Lua state beside the queue is not the cause, since makeScene passes one as well and
    // succeeds.
    EXPECT_THROW(Scene(instance, nullptr, nullptr, "lvl", tree, {}), eng::NullHandleException);
}

TEST(StaticSceneManager, KeepsTheFirstTreeOfAKeyForItsWholeLife) {
    const eng::Handle<StaticSceneManager> cache(new StaticSceneManager());
    const eng::Handle<ServerBIHTree> first = emptyTree();
    const eng::Handle<ServerBIHTree> second = emptyTree();
    EXPECT_FALSE(cache->get("lvl"));

    // An empty tree is not filed, so it does not keep a later tree out.
    cache->add("lvl", nullptr);
    EXPECT_FALSE(cache->get("lvl"));
    cache->add("lvl", first);
    cache->add("lvl", second);
    EXPECT_EQ(first.get(), cache->get("lvl").get());

    // Released as often as a tree was added, and still the first tree stays: a release does not
    // empty the entry.
    cache->release("lvl");
    cache->release("lvl");
    EXPECT_EQ(first.get(), cache->get("lvl").get());
    EXPECT_FALSE(cache->get("other"));
}

TEST(StaticSceneManager, LevelsBuiltOnSeveralThreadsShareOneTree) {
    const eng::Handle<StaticSceneManager> cache(new StaticSceneManager());
    const int threads = 8;
    std::vector<eng::Handle<ServerBIHTree> > built(threads);
    std::vector<eng::Handle<ServerBIHTree> > found(threads);
    // The trees are built before the threads start, so the workers meet only in the cache.
    for (int i = 0; i < threads; ++i) built[i] = emptyTree();
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        // The index is captured by value because the loop goes on changing it. The vectors are
        // captured by reference and already have their full size, and each worker writes only its
        // own slot of found, so they need no lock.
        workers.emplace_back([&, i] {
            for (int round = 0; round < 100; ++round) {
                // Asking and adding are two separate steps, so several threads may find nothing
                // and all add their own tree. The outcome still agrees because the cache keeps the
                // first and ignores the rest.
                if (!cache->get("lvl")) cache->add("lvl", built[i]);
            }
            found[i] = cache->get("lvl");
        });
    }
    // All workers must have finished before found is read.
    for (std::thread& worker : workers) worker.join();
    for (int i = 0; i < threads; ++i) EXPECT_EQ(found[0].get(), found[i].get()) << i;
    // Without this check the comparison above would also pass if every thread had found nothing.
    EXPECT_TRUE(found[0]);
}

} // namespace
