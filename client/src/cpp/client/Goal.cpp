/*
 * Turns the level's news about a goal into recorded state, an optional pop-up and the task
 * tracker's line. The methods complete, fail and updateProgress store their values first, so these
 * are kept even when there is no definition to show. Pop-ups go through the definition and are
 * held back while the spawn menu is visible, but the tracker is updated regardless. setGoalInfo
 * takes a separate path: it copies the server's record, rebuilds the HUD text with formatText and
 * then notifies the listeners.
 */
#include "client/Goal.h"

#include "client/ClientConstants.h"
#include "fx/FormattedMessageFXContext.h"
#include "scene/node/LevelScene.h"
#include "ui/SpawnMenu.h"
#include "ui/TaskTracker.h"
#include "ui/UIManager.h"

#include <eng/Format>
#include <eng/Logger>

#include <IceUtil/Exception.h>

namespace GameClient {

namespace {

eng::Logger goalLogger(LoggerNames::Goal, __FILE__);

UIManager* goalUIManager(LevelScene* scene) { return scene ? scene->uiManager.get() : nullptr; }

// The "%s" and "%d" placeholders of the text, counted up to two.
int countGoalPlaceholders(const std::string& text) {
    int count = 0;
    for (size_t i = 0; i + 1 < text.size() && count < 2; ++i) {
        if (text[i] != '%') continue;
        if (text[i + 1] == 's' || text[i + 1] == 'd') ++count;
        // Steps over the character after the percent sign, so that the second sign of "%%d" does
        // not start a placeholder: that text counts 0. A form with a width, such as "%5d", is not
        // counted either.
        if (text[i + 1] == '%' || text[i + 1] == 's' || text[i + 1] == 'd') ++i;
    }
    return count;
}

} // namespace

Goal::Goal(LevelScene* scene, const eng::Handle<GoalCGO>& definition)
    : scene(scene), hidden(definition ? definition->hidden : false),
      displayAtEnd(definition ? definition->displayAtEnd : false), definition(definition) {}

void Goal::complete(int32_t a, int32_t b) {
    completed = true;
    progress = a;
    total = b;
    if (!definition) return;
    ENG_LOG_TRACE(goalLogger, "Goal Complete! %s", definition->name);
    if (!popupsSuppressed() && !definition->completedText.empty()) {
        definition->showCompleted(scene, eng::Handle<FXContext>(), new FormattedMessageFXContext(a, b));
        // Set only when the pop-up was asked for, while completed is set in any case. The next
        // setGoalInfo overwrites it with the record's own flag.
        resultShown = true;
    }
    if (definition->track) setTask("", "");
}

void Goal::fail() {
    failed = true;
    if (!definition) return;
    ENG_LOG_TRACE(goalLogger, "Goal Fail! %s", definition->name);
    // The failure is recorded above; resultShown would show the success icon, so it stays clear.
    if (!popupsSuppressed() && !definition->failText.empty()) definition->showFailed(scene, eng::Handle<FXContext>());
    if (definition->track) setTask("", "");
}

void Goal::updateProgress(int32_t a, int32_t b) {
    progress = a;
    total = b;
    if (!definition) return;
    ENG_LOG_TRACE(goalLogger, "Goal updated! %s %d/%d", definition->name, a, b);
    if (!popupsSuppressed() && !definition->updateText.empty())
        definition->showProgress(scene, eng::Handle<FXContext>(), new FormattedMessageFXContext(a, b));
    if (definition->track) setTask(definition->trackDisplay, eng::formatString("%d", a));
}

void Goal::display() {
    if (!definition) return;
    ENG_LOG_TRACE(goalLogger, "Display Goal %s", definition->name);
    if (!popupsSuppressed() && !definition->presentationText.empty()) {
        definition->showPresentation(scene, eng::Handle<FXContext>());
        presented = true;
    }
    if (definition->track) setTask(definition->trackDisplay, definition->trackInitialValue);
}

void Goal::setGoalInfo(const GameContract::GoalInfoPtr& info) {
    // Checked before any member changes, so an empty record leaves the goal as it was.
    if (!info) throw IceUtil::NullHandleException(__FILE__, __LINE__);
    lastInfo = info;
    resultShown = info->completed;
    secondState = info->failed;
    // An outcome reveals a goal that its definition hides; a record with neither flag leaves
    // hidden alone.
    if (resultShown || secondState) hidden = false;
    if (!definition) return;
    text = formatText(definition->outputDescriptor, info->progress, info->total);
    // The handle keeps the goal alive through the loop, and the copied set keeps the iteration
    // valid when goalChanged adds or removes a listener. A listener removed during the loop may
    // still get this one call.
    const eng::Handle<Goal> self(this);
    const std::set<GoalListenerPtr> current = listeners;
    for (const GoalListenerPtr& listener : current) listener->goalChanged(self);
}

std::string Goal::getDescription() const { return definition ? definition->description : std::string(); }

void Goal::removeListener(const GoalListenerPtr& listener) {
    if (listeners.erase(listener))
        ENG_LOG_DEBUG(goalLogger, "remove GoalListener : %s", listener);
    else
        ENG_LOG_WARN(goalLogger, "remove duplicate GoalListener: %s", listener);
}

std::string Goal::formatText(const std::string& descriptor, int32_t first, int32_t second) {
    // The descriptor comes from content: only the engine's typed formatter reads it, which
    // renders each argument as its placeholder asks and never reads memory it was not given.
    const size_t time = descriptor.find("%t");
    if (time != std::string::npos) {
        std::string format = descriptor;
        // With 45 the text becomes "0:45"; with 125 the branch below gives 125 / 60 = 2 and 125 %
        // 60 = 5, so "2:05". The second counter is not used for a time.
        if (first < 60) {
            format.replace(time, 2, "0:%02d");
            return eng::formatString(format.c_str(), first);
        }
        format.replace(time, 2, "%d:%02d");
        return eng::formatString(format.c_str(), first / 60, first % 60);
    }
    // Passes as many arguments as were counted: "%d/%d" with 3 and 5 gives "3/5". Without a
    // placeholder the text is returned unformatted.
    switch (countGoalPlaceholders(descriptor)) {
    case 2:
        return eng::formatString(descriptor.c_str(), first, second);
    case 1:
        return eng::formatString(descriptor.c_str(), first);
    default:
        return descriptor;
    }
}

bool Goal::popupsSuppressed() const {
    UIManager* ui = goalUIManager(scene);
    // Without a scene, a UI manager or a spawn menu, nothing holds the pop-ups back.
    return ui && ui->getSpawnMenu() && ui->getSpawnMenu()->IsVisible();
}

void Goal::setTask(const std::string& title, const std::string& value) const {
    UIManager* ui = goalUIManager(scene);
    if (ui && ui->getTaskTracker()) ui->getTaskTracker()->setTask(title, value, true, false);
}

} // namespace GameClient
