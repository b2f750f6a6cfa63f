// One goal of the level as the client keeps it: the server owns its state and reports it through
// the level callback (completed, failed, progress, the goal state records) and the level's
// display-goal update. So far the goal keeps what it was told; the pop-ups, the task tracker and
// the HUD's listeners join with the player control. Main thread only.
#ifndef GAMECLIENT_CLIENT_GOAL_H
#define GAMECLIENT_CLIENT_GOAL_H

#include "cgo/GoalCGO.h"

#include <eng/Handle>

#include <GameContract/LevelTypes.h>

#include <IceUtil/Exception.h>

#include <cstdint>

namespace GameClient {

class LevelScene;

class Goal : public virtual EngObject {
public:
    Goal(LevelScene* scene, const eng::Handle<GoalCGO>& definition) : scene(scene), definition(definition) {}

    // The server's word that the goal was completed, with its two counts.
    virtual void complete(int32_t a, int32_t b) {
        completed = true;
        progress = a;
        total = b;
    }
    virtual void fail() { failed = true; }
    // The new count and the count required.
    virtual void updateProgress(int32_t a, int32_t b) {
        progress = a;
        total = b;
    }
    // The level asks to present the goal.
    virtual void display() { presented = true; }
    // The goal's state as the server keeps it; an empty record is Ice's null-handle failure.
    virtual void setGoalInfo(const GameContract::GoalInfoPtr& info) {
        if (!info) throw IceUtil::NullHandleException(__FILE__, __LINE__);
        resultShown = info->completed;
        secondState = info->failed;
        lastInfo = info;
    }

    const eng::Handle<GoalCGO>& getDefinition() const { return definition; }

    LevelScene* scene;
    bool presented = false;
    bool resultShown = false;
    bool secondState = false;
    bool completed = false;
    bool failed = false;
    int32_t progress = 0;
    int32_t total = 0;
    GameContract::GoalInfoPtr lastInfo;

private:
    eng::Handle<GoalCGO> definition;
};
typedef eng::Handle<Goal> GoalPtr;

} // namespace GameClient

#endif
