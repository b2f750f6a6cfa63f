// The HUD's task tracker: a one-line banner near the top right of the level screen with a
// category text next to a value text. So far its state: the two texts, whether it shows, and the
// auto-hide second; its drawing joins with the HUD. Main thread.
#ifndef GAMECLIENT_UI_TASKTRACKER_H
#define GAMECLIENT_UI_TASKTRACKER_H

#include <eng/Handle>

#include <string>

namespace GameClient {

class TaskTracker : public virtual EngObject {
public:
    // Shows the two texts, or hides the banner when both are empty (the texts and the flags are
    // then left alone). Relayout fits the boxes to the new texts; auto-hide hides the banner one
    // second later (a second request restarts that second).
    virtual void setTask(const std::string& newCategory, const std::string& newValue, bool relayout, bool autoHide) {
        if (newCategory.empty() && newValue.empty()) {
            hidden = true;
            return;
        }
        category = newCategory;
        value = newValue;
        if (relayout) ++layouts;
        if (autoHide) {
            elapsed = 0.0f;
            autoHiding = true;
        }
        hidden = false;
    }

    // The auto-hide clock; true when the banner has just been hidden by it.
    bool update(float dt) {
        if (!autoHiding) return false;
        elapsed += dt;
        if (elapsed <= 1.0f) return false;
        autoHiding = false;
        hidden = true;
        return true;
    }

    std::string category;
    std::string value;
    bool hidden = true;
    bool autoHiding = false;
    float elapsed = 0.0f;
    // How often a request asked for the boxes to be laid out again.
    int layouts = 0;
};
typedef eng::Handle<TaskTracker> TaskTrackerPtr;

} // namespace GameClient

#endif
