// A level for the view tests: a scene on a manual clock, its topic, a stand-in level with its
// level view, an open grid over [-20, 20) on both axes for the beings' paths, and subscribers that
// record what they receive.
#ifndef TESTS_SERVER_LISTENERS_VIEWFIXTURE_H
#define TESTS_SERVER_LISTENERS_VIEWFIXTURE_H

#include "../pathfinder/GridSupport.h"
#include "ListenersTestSupport.h"
#include "StandIns.h"

#include "levelscene/Munge.h"
#include "levelscene/Scene.h"
#include "levelscene/ServerBIHTree.h"
#include "server/LSInstance.h"
#include "util/GameTaskQueue.h"

#include <eng/Clock>
#include <eng/Node>

#include <gtest/gtest.h>

namespace listenerstest {

class ViewFixture : public ::testing::Test {
protected:
    ViewFixture() { levelView = topic->createLevelView(*level); }

    // The entities that are still in the level leave it, as the level's teardown has them do:
    // an entity, its view and the view's scene node hold each other until then.
    ~ViewFixture() override {
        const LevelServer::LevelTopic::ViewSet views = topic->getViews();
        for (const eng::Handle<LevelServer::View>& view : views)
            view->detach();
        topic->close();
        scene->shutdown();
        queue->destroy();
        communicator->destroy();
    }

    // A subscriber, activated as the character `entityId`.
    eng::Handle<RecordingSink> subscribe(const std::string& entityId) {
        eng::Handle<RecordingSink> sink(new RecordingSink(communicator));
        eng::Handle<LevelServer::LevelObserver> observer = topic->subscribe(sink);
        observer->setEntityId(entityId);
        observer->setPlayerId("s:" + entityId);
        return sink;
    }

    // Every update the sink has received so far, after a flush.
    std::vector<std::string> received(const eng::Handle<RecordingSink>& sink) {
        topic->flushObservers();
        return sink->updates();
    }

    eng::Handle<StandInCharacter> makeCharacter(const std::string& id, const glm::vec3& at) {
        return new StandInCharacter(id, "s:" + id, grid, at, clock);
    }
    eng::Handle<StandInMonster> makeMonster(const std::string& id, const glm::vec3& at) {
        return new StandInMonster(id, grid, at, clock);
    }

    eng::Handle<eng::ManualClock> clock{new eng::ManualClock(IceUtil::Time::seconds(100))};
    eng::Handle<LevelServer::GameTaskQueue> queue{new LevelServer::GameTaskQueue(clock)};
    eng::Handle<LevelServer::LSInstance> instance{new LevelServer::LSInstance(nullptr, nullptr)};
    eng::Handle<LevelServer::Scene> scene{new LevelServer::Scene(
        instance, queue, nullptr, "lvl",
        LevelServer::buildLevelCollisionTree(eng::Handle<eng::Spatial>(new eng::Node())), {})};
    eng::Handle<LevelServer::LevelTopic> topic{new LevelServer::LevelTopic("master/lvl/1/0", scene)};
    eng::Handle<StandInLevel> level{new StandInLevel()};
    eng::Handle<LevelServer::LevelView> levelView;
    eng::Handle<LevelServer::PathFinder> grid{gridtest::openGrid(160, 160, -20.0f, -20.0f)};
    Ice::CommunicatorPtr communicator{makeCommunicator()};
};

} // namespace listenerstest

#endif
