// The list of the level's goals under "LEVEL GOALS" in the in-level menus. So far the list in its
// "No Goals" state and its activation (the rows of the goals join with the goal list itself); the
// menu gives it its width and it takes the height of what it shows. Main thread only.
#ifndef GAMECLIENT_UI_GOALSSTATUS_H
#define GAMECLIENT_UI_GOALSSTATUS_H

#include <Gwen/Controls/Base.h>
#include <Gwen/Controls/Label.h>

#include <eng/Handle>

namespace GameClient {

class Level;

class GoalsStatus : public Gwen::Controls::Base {
public:
    GoalsStatus(Gwen::Controls::Base* parent, const eng::Handle<Level>& level);

    // Starts following the level's goals; once.
    void activate();
    // Stops following them and lets the level go.
    void deactivate();
    bool isActive() const { return active; }
    void Layout(Gwen::Skin::Base* skin) override;

    Gwen::Controls::Label* getNoGoalsLabel() const { return noGoalsLabel; }

private:
    eng::Handle<Level> level;
    Gwen::Controls::Label* noGoalsLabel;
    bool active;
};

} // namespace GameClient

#endif
