// The HUD's task tracker: a one-line banner near the top right of the level screen with a
// category text next to a value text, drawn from four atlas pictures side by side (front cap,
// category box, value box, back cap). A control of the Gwen HUD's canvas that fills it; the UI
// manager keeps it for the level.
//
// Everything it shows comes through setTask: the task-tracker FX (auto-hide when "final"), goals
// that track their progress, and prompts with a timer (every frame, without relayout). hidden ->
// shown by a text -> hidden by two empty texts or one second after an auto-hide request.
//
// A tracker on a manager without the Gwen HUD (a manager of no level, or a window without GUI)
// keeps the texts and its shown state only. Main thread.
#ifndef GAMECLIENT_UI_TASKTRACKER_H
#define GAMECLIENT_UI_TASKTRACKER_H

#include "ui/RemovableUpdater.h"

#include <Gwen/Controls/Base.h>

#include <eng/Handle>

#include <string>

namespace Gwen {
namespace Controls {
class Label;
} // namespace Controls
} // namespace Gwen

namespace GameClient {

class TexturedRect;
class UIManager;

class TaskTracker : public Gwen::Controls::Base, public RemovableUpdater {
public:
    // The hidden banner on the manager's Gwen HUD canvas (without it, see above).
    explicit TaskTracker(UIManager* uiManager);
    ~TaskTracker() override;

    // Shows the two texts, or hides the banner when both are empty (the texts and the flags are
    // then left alone). Relayout fits the boxes to the new texts before the next draw; auto-hide
    // hides the banner one second later (a second request restarts that second).
    virtual void setTask(const std::string& category, const std::string& value, bool relayout, bool autoHide);
    // The UI manager's destroy: leaves the updaters while an auto-hide runs, and the canvas.
    void teardown();

    // Right to left from the inset's right edge: back cap, value box, category box, front cap, their
    // tops at 10 % of the inset height below its top.
    void Layout(Gwen::Skin::Base* skin) override;

    void reset() override {}
    // The auto-hide second: finished (and hidden) once more than a second has passed.
    bool update(float dt) override;

    const std::string& getCategory() const { return category; }
    const std::string& getValue() const { return value; }
    // An auto-hide second runs.
    bool isRegistered() const { return registered; }
    Gwen::Controls::Label* getCategoryLabel() const { return categoryLabel; }
    Gwen::Controls::Label* getValueLabel() const { return valueLabel; }
    TexturedRect* getFrontCap() const { return frontCap; }
    TexturedRect* getBackCap() const { return backCap; }
    TexturedRect* getCategoryBox() const { return categoryBox; }
    TexturedRect* getValueBox() const { return valueBox; }

private:
    UIManager* uiManager;
    TexturedRect* frontCap;
    TexturedRect* backCap;
    TexturedRect* categoryBox;
    TexturedRect* valueBox;
    Gwen::Controls::Label* categoryLabel;
    Gwen::Controls::Label* valueLabel;
    bool registered;
    float elapsed;
    std::string category;
    std::string value;
};
typedef eng::Handle<TaskTracker> TaskTrackerPtr;

} // namespace GameClient

#endif
