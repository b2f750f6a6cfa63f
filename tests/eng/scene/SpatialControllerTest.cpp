// Spatial controllers with their manager, and the process-wide light list.
#include <eng/Exception>
#include <eng/Light>
#include <eng/LightManager>
#include <eng/Logger>
#include <eng/Node>
#include <eng/SpatialController>

#include "support/CaptureAppender.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using eng::Handle;
using eng::Spatial;
using eng::SpatialController;
using eng::SpatialControllerManager;

// Journals its calls and runs an optional action in them.
class JournalController : public SpatialController {
public:
    // The journal pointer is borrowed, so the vector must outlive the controller; the fixture owns
    // it, while the handles live in the test bodies.
    explicit JournalController(const std::string& name, std::vector<std::string>* journal)
        : m_name(name), m_journal(journal) {}
    void update(float time, const Handle<Spatial>& spatial) override {
        // The entry is written before the action runs, so a call whose action throws still shows
        // up in the journal. A null spatial is recorded as "null" instead of being dereferenced.
        m_journal->push_back(m_name + ":" + (spatial ? spatial->getName() : std::string("null")));
        if (action) action(spatial);
    }
    // The bracketed name is what the manager's destruction message is later expected to contain,
    // as in "([a])".
    void print(std::ostream& os) const override { os << "[" << m_name << "]"; }

    std::function<void(const Handle<Spatial>&)> action;

private:
    std::string m_name;
    std::vector<std::string>* m_journal;
};

Handle<Spatial> namedNode(const std::string& name) { return Handle<Spatial>(new eng::Node(name)); }

// Names come back in entry order, so comparisons against this list check positions as well as
// membership.
std::vector<std::string> spatialNames(const SpatialController& controller) {
    std::vector<std::string> names;
    for (const SpatialController::Entry& e : controller.getEntries()) names.push_back(e.spatial->getName());
    return names;
}

class SpatialControllerTest : public ::testing::Test {
protected:
    // The level is part of the fixture because the tests below match and count messages gathered
    // by the capture appender.
    SpatialControllerTest() : level("com.corvane.eng.SpatialControllerManager", eng::LEVEL_WARN) {}

    std::vector<std::string> journal;
    testsupport::ScopedLogLevel level;
    testsupport::CaptureAppender capture;
};

// What counts as a duplicate is the pair of controller and spatial: (c, s) given twice makes one
// entry, while (c, s2) adds a second. The manager still lists c once, however many pairs it has.
TEST_F(SpatialControllerTest, RegistrationKeepsEachPairOnce) {
    Handle<SpatialControllerManager> manager(new SpatialControllerManager);
    Handle<JournalController> c(new JournalController("c", &journal));
    Handle<Spatial> s = namedNode("s"), s2 = namedNode("s2");
    manager->addController(c, s);
    manager->addController(c, s);
    manager->addController(c, s2);
    EXPECT_EQ((std::vector<std::string>{"s", "s2"}), spatialNames(*c));
    EXPECT_EQ(1u, manager->getControllers().size());
    EXPECT_EQ(manager.get(), c->getManager());

    manager->update(0.5f);
    // One update call is made per pair, in the order the pairs were registered.
    EXPECT_EQ((std::vector<std::string>{"c:s", "c:s2"}), journal);

    // Another manager's controller and null are refused.
    Handle<SpatialControllerManager> other(new SpatialControllerManager);
    // c already belongs to the first manager, and having no pair in the second does not make it
    // available.
    other->addController(c, s);
    other->addController(Handle<SpatialController>(), s);
    // Both refusals share one message, so the expected count is 2.
    EXPECT_EQ(2u, capture.count("can't add null controller or a controller registered with another manager"));
    EXPECT_TRUE(other->getControllers().empty());

    // Removal outside an update: the last entry takes the removed one's place.
    manager->addController(c, namedNode("s3"));
    // The entries are s, s2, s3 at this point. Removing index 0 moves s3 into it and gives s3, s2,
    // so entry order is not stable across removals.
    manager->removeController(c, s);
    EXPECT_EQ((std::vector<std::string>{"s3", "s2"}), spatialNames(*c));
    // Removing a pair that is already gone is only logged and leaves the other entries alone.
    manager->removeController(c, s);
    EXPECT_TRUE(capture.contains("spatial not registered with controller"));
}

TEST_F(SpatialControllerTest, ChangesDuringAnUpdateWaitForItsEnd) {
    Handle<SpatialControllerManager> manager(new SpatialControllerManager);
    Handle<JournalController> a(new JournalController("a", &journal));
    Handle<JournalController> b(new JournalController("b", &journal));
    Handle<Spatial> s1 = namedNode("s1"), s2 = namedNode("s2"), late = namedNode("late");
    manager->addController(a, s1);
    manager->addController(b, s1);
    manager->addController(b, s2);

    // a removes b's second pair and adds one of its own, once.
    a->action = [&](const Handle<Spatial>&) {
        // This runs while a is being updated, before b has had its turn, so the pair (b, s2) is
        // taken away ahead of its visit.
        manager->removeController(b, s2);
        manager->addController(a, late);
        a->action = nullptr;
    };
    manager->update(0);
    EXPECT_EQ((std::vector<std::string>{"a:s1", "b:s1"}), journal) << "removed: skipped; added: next frame";
    // By the time update returns, the postponed changes are already in the entry lists; only the
    // calls for the new pair wait for the next frame.
    EXPECT_EQ((std::vector<std::string>{"s1", "late"}), spatialNames(*a));
    EXPECT_EQ((std::vector<std::string>{"s1"}), spatialNames(*b));

    journal.clear();
    manager->update(0);
    // Calls are grouped by controller: a:late was registered last but comes before b:s1, because
    // all of a's pairs are finished first.
    EXPECT_EQ((std::vector<std::string>{"a:s1", "a:late", "b:s1"}), journal);

    // A controller without pairs is dropped at the next update.
    manager->removeController(b, s1);
    // Removing b's last pair leaves b in the manager's list, so the count stays at 2. The update
    // then drops it and clears its manager pointer.
    EXPECT_EQ(2u, manager->getControllers().size());
    manager->update(0);
    EXPECT_EQ(1u, manager->getControllers().size());
    EXPECT_EQ(nullptr, b->getManager());
}

// Exceptions are caught for each pair, not for each controller or frame: a throws on x, is still
// called for y, and b runs after both.
TEST_F(SpatialControllerTest, AThrowingControllerStopsNoOther) {
    Handle<SpatialControllerManager> manager(new SpatialControllerManager);
    Handle<JournalController> a(new JournalController("a", &journal));
    Handle<JournalController> b(new JournalController("b", &journal));
    manager->addController(a, namedNode("x"));
    manager->addController(a, namedNode("y"));
    manager->addController(b, namedNode("z"));
    a->action = [](const Handle<Spatial>& s) {
        if (s->getName() == "x") throw eng::IllegalArgumentException(__FILE__, __LINE__, "bad x");
        throw std::runtime_error("bad y");
    };
    manager->update(0);
    EXPECT_EQ((std::vector<std::string>{"a:x", "a:y", "b:z"}), journal);
    // Library exceptions and other std::exception types are logged in different forms, which is
    // why the action throws one of each.
    EXPECT_TRUE(capture.contains("SpatialController::update: Exception\n"));
    EXPECT_TRUE(capture.contains("bad x"));
    EXPECT_TRUE(capture.contains("SpatialController::update: std::exception: `bad y'"));
}

TEST_F(SpatialControllerTest, DestroyingAManagerListsControllersStillInUse) {
    Handle<JournalController> a(new JournalController("a", &journal));
    Handle<JournalController> b(new JournalController("b", &journal));
    {
        Handle<SpatialControllerManager> manager(new SpatialControllerManager);
        Handle<Spatial> s = namedNode("s");
        manager->addController(a, s);
        manager->addController(b, s);
        // With no update after this removal, b has no pairs but is still registered when the
        // manager goes.
        manager->removeController(b, s);
    }
    ASSERT_EQ(1u, capture.count("there are still"));
    // The count of 2 includes b, while the bracketed list names only a, the one that still has a
    // pair.
    EXPECT_TRUE(capture.contains(": there are still 2 controllers registered ([a])"));
    // The controllers outlive their manager and may join another.
    EXPECT_EQ(nullptr, a->getManager());
    SpatialControllerManager next;
    next.addController(a, namedNode("t"));
    EXPECT_EQ(&next, a->getManager());
    // The test kept no handle to the "t" node, so the spatial is fetched from a's first entry.
    next.removeController(a, a->getEntries()[0].spatial);
}

class LightListTest : public ::testing::Test {
protected:
    // The light list is static and shared by the whole process, so it is reset on both sides of
    // each test; lights from one test would otherwise show up in the next.
    LightListTest() : level("com.corvane.eng.LightManager", eng::LEVEL_WARN) { eng::LightManager::reset(); }
    ~LightListTest() override { eng::LightManager::reset(); }
    testsupport::ScopedLogLevel level;
    testsupport::CaptureAppender capture;
};

TEST_F(LightListTest, AddsOnceRemovesInOrder) {
    Handle<eng::Light> a(new eng::Light("a")), b(new eng::Light("b")), c(new eng::Light("c"));
    EXPECT_TRUE(eng::LightManager::addLight(a));
    EXPECT_FALSE(eng::LightManager::addLight(a));
    EXPECT_TRUE(capture.contains("Attempt to re-add a light"));
    EXPECT_FALSE(eng::LightManager::addLight(Handle<eng::Light>()));
    EXPECT_TRUE(capture.contains("Attempt to add a null light"));

    EXPECT_TRUE(eng::LightManager::addLight(b));
    EXPECT_TRUE(eng::LightManager::addLight(c));
    EXPECT_TRUE(eng::LightManager::removeLight(b));
    // Taking b out of a, b, c must leave a, c with the order kept, unlike controller entries,
    // where the last one fills the gap. The size is asserted first because the next lines index
    // the list.
    ASSERT_EQ(2u, eng::LightManager::getLights().size());
    EXPECT_EQ(a.get(), eng::LightManager::getLights()[0].get());
    EXPECT_EQ(c.get(), eng::LightManager::getLights()[1].get());

    // A second removal of the same light returns false and logs a message.
    EXPECT_FALSE(eng::LightManager::removeLight(b));
    EXPECT_TRUE(capture.contains("Attempt to remove light not in lightManager"));
}

} // namespace
