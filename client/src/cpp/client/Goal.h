// One goal of the level as the client keeps it: the server owns its state and reports it through
// the level callback (completed, failed, progress, the goal state records) and the level's
// display-goal update. On each piece of news the goal logs it, shows the definition's pop-up
// when it has a text for it (never while the spawn menu shows), and keeps the level's task
// tracker in step; the HUD's goal panels listen to it. Main thread only.
#ifndef GAMECLIENT_CLIENT_GOAL_H
#define GAMECLIENT_CLIENT_GOAL_H

#include "cgo/GoalCGO.h"

#include <eng/Handle>

#include <GameContract/LevelTypes.h>

#include <cstdint>
#include <set>
#include <string>

namespace GameClient {

class Goal;
class LevelScene;

// A HUD panel that shows goals.
class GoalListener : public virtual EngObject {
public:
    virtual void goalChanged(const eng::Handle<Goal>& goal) = 0;
};
typedef eng::Handle<GoalListener> GoalListenerPtr;

class Goal : public virtual EngObject {
public:
    // The scene leads to the level and its HUD; it outlives the goal. The definition may be empty
    // (the level only makes goals whose definition loaded).
    Goal(LevelScene* scene, const eng::Handle<GoalCGO>& definition);

    // The server's word that the goal was completed, with its two counts for the pop-up's text.
    virtual void complete(int32_t a, int32_t b);
    // The goal failed: the failure pop-up and the failure recorded; the success flag stays clear.
    virtual void fail();
    // The new count and the count required.
    virtual void updateProgress(int32_t a, int32_t b);
    // The level asks to present the goal.
    virtual void display();
    // The goal's state as the server keeps it; an empty record is Ice's null-handle failure.
    virtual void setGoalInfo(const GameContract::GoalInfoPtr& info);

    // The definition's description; empty without a definition.
    std::string getDescription() const;
    void addListener(const GoalListenerPtr& listener) { listeners.insert(listener); }
    // Warns when the listener was not there.
    void removeListener(const GoalListenerPtr& listener);

    // The HUD text of the definition's "outputDescriptor" for the two counters: "%t" as minutes
    // and seconds of the first, else its first two "%d" or "%s" placeholders.
    static std::string formatText(const std::string& descriptor, int32_t first, int32_t second);

    const eng::Handle<GoalCGO>& getDefinition() const { return definition; }

    LevelScene* scene;
    // HUD panels leave a hidden goal out.
    bool hidden = false;
    // The presentation pop-up was shown.
    bool presented = false;
    // The completion pop-up was shown, or the server's first flag says the goal succeeded. The
    // HUD's goals list does not read it: its mark follows lastInfo.
    bool resultShown = false;
    // The server's second flag.
    bool secondState = false;
    // Read by the end-of-level screen.
    bool displayAtEnd = false;
    // The formatted goal text for the HUD.
    std::string text;
    // What the server reported: completed or failed, and the last two counts.
    bool completed = false;
    bool failed = false;
    int32_t progress = 0;
    int32_t total = 0;
    GameContract::GoalInfoPtr lastInfo;
    std::set<GoalListenerPtr> listeners;

private:
    // While the spawn menu shows, news updates the log and the tracker but shows no pop-up.
    bool popupsSuppressed() const;
    void setTask(const std::string& title, const std::string& value) const;

    eng::Handle<GoalCGO> definition;
};
typedef eng::Handle<Goal> GoalPtr;

} // namespace GameClient

#endif
