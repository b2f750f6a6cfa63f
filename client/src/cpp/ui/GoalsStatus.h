// The list of the level's goals that the in-level slide-in menus show under "LEVEL GOALS": one row
// per goal description with its score text and a success or failure mark, or the words "No Goals"
// when the level has none. A control of the in-level canvas; its menu places it and gives it its
// width, and the list computes its own height (rows 10 pixels apart).
//
// The list follows the level's goals through a goal listener from its activation (the first
// showing of its menu) until its deactivation (or its destruction, whichever comes first): every
// goal-state update from the server creates or refreshes the goal's row. Rows are keyed by the
// description, so goals that share one share a row, which shows whichever was updated last. A
// hidden goal gets a row once it was presented or stops being hidden. A row's mark follows the last
// goal state the server sent: "icon.goal.success" when it says completed, "icon.goal.fail"
// otherwise (so a goal still running shows the fail mark).
//
// Main thread only.
#ifndef GAMECLIENT_UI_GOALSSTATUS_H
#define GAMECLIENT_UI_GOALSSTATUS_H

#include "client/Goal.h"

#include <Gwen/Controls/Base.h>

#include <eng/Handle>

#include <map>
#include <string>

namespace Gwen {
namespace Controls {
class ImagePanel;
class Label;
} // namespace Controls
} // namespace Gwen

namespace GameClient {

class Level;

// One goal's row: description and score text on the left, the mark in the top right corner.
class GoalPanel : public Gwen::Controls::Base {
public:
    explicit GoalPanel(Gwen::Controls::Base* parent);

    // Shows the goal's description, score text and mark.
    void setGoal(const GoalPtr& goal);
    // The texts wrap at the mark; the row is as high as its texts, or its mark when that is taller,
    // plus the scaled padding.
    void Layout(Gwen::Skin::Base* skin) override;

    Gwen::Controls::ImagePanel* getIconPanel() const { return iconPanel; }
    Gwen::Controls::Label* getDescriptionLabel() const { return descriptionLabel; }
    Gwen::Controls::Label* getScoreLabel() const { return scoreLabel; }
    // The atlas name of the mark shown.
    const std::string& getMarkName() const { return markName; }

private:
    Gwen::Controls::ImagePanel* iconPanel;
    Gwen::Controls::Label* descriptionLabel;
    Gwen::Controls::Label* scoreLabel;
    std::string markName;
};

class GoalsStatus : public Gwen::Controls::Base {
public:
    // The list in its "No Goals" state, not yet following the level's goals.
    GoalsStatus(Gwen::Controls::Base* parent, const eng::Handle<Level>& level);
    // A list still active stops following the goals first: no goal-state update reaches it after.
    ~GoalsStatus() override;

    // Rows for the visible goals, in the goal table's order, and from now on every goal's updates.
    // At most once in the list's life.
    void activate();
    // Stops following the goals and drops the level; the rows stay.
    void deactivate();
    // Creates or refreshes the goal's row.
    void updateGoal(const GoalPtr& goal);
    // Each child across the full width, stacked 10 pixels apart; the list as high as its children.
    void Layout(Gwen::Skin::Base* skin) override;

    bool isActive() const { return active; }
    const std::map<std::string, GoalPanel*>& getPanels() const { return panels; }
    const GoalListenerPtr& getListener() const { return listener; }

private:
    eng::Handle<Level> level;
    // Children owned by the toolkit tree.
    std::map<std::string, GoalPanel*> panels;
    bool active = false;
    GoalListenerPtr listener;
};

} // namespace GameClient

#endif
