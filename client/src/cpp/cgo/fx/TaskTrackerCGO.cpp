/*
 * Sends one task to the HUD's task tracker and then expires. read fills the texts and the flag,
 * buildImpl wraps them in a controller, and all the visible work happens in deployCallback. The
 * controller has no withdraw step of its own, so its end does not take the task back.
 */
#include "cgo/fx/TaskTrackerCGO.h"

#include "fx/FXController.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "ui/UIManager.h"

#include <eng/Exception>
#include <eng/Logger>
#include <eng/Node>

namespace GameClient {

namespace {

eng::Logger taskTrackerCGOLogger("com.corvane.client.cgo.fx.TaskTrackerCGO", __FILE__);

CGOFactory<TaskTrackerCGO> taskTrackerFactory("cgo/fx/taskTracker");

class TaskTrackerController : public FXController {
public:
    // The lifetime is fixed at zero seconds here; the definition's own withdrawType is not passed
    // on.
    TaskTrackerController(const eng::Handle<SceneSpatial>& placeholder, const eng::Handle<TaskTrackerCGO>& definition)
        : FXController(placeholder->getLevelScene(), definition->name, WithdrawType::createTime(0.0f)),
          definition(definition), placeholder(placeholder) {}

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    void deployCallback() override {
        setTimeToLive(0.0f);
        const eng::Handle<LevelScene>& scene = placeholder->getLevelScene();
        // A level without a UI manager is treated as an error, not as a reason to skip the task.
        if (!scene->uiManager) throw eng::NullHandleException(__FILE__, __LINE__);
        scene->uiManager->getTaskTracker()->setTask(definition->category, definition->value, true, definition->final);
    }

private:
    eng::Handle<TaskTrackerCGO> definition;
    eng::Handle<SceneSpatial> placeholder;
};

} // namespace

void TaskTrackerCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    capsule.readString("category", category);
    capsule.readString("value", value);
    capsule.readBool("final", final);
}

eng::Handle<FXController> TaskTrackerCGO::buildImpl(const eng::Handle<LevelScene>&, const eng::Handle<SceneSpatial>& node,
                                                    const AttachmentType&, const eng::Handle<FXContext>&) {
    if (!node) throw eng::NullHandleException(__FILE__, __LINE__);
    // The controller needs a spatial only to reach the level scene, so it gets a new one around an
    // empty node and keeps no handle to the caller's node.
    eng::Handle<SceneSpatial> placeholder(new SceneSpatial(node->getLevelScene(), new eng::Node()));
    return eng::Handle<FXController>(new TaskTrackerController(placeholder, eng::Handle<TaskTrackerCGO>(this)));
}

} // namespace GameClient
