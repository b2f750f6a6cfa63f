// What the FX framework's tests share: the fake scene kit's level with its scene and FX manager,
// and a controller that records its callbacks and can be told to throw from them or act on others.
#ifndef THQ_TESTS_CLIENT_FX_FXFIXTURES_H
#define THQ_TESTS_CLIENT_FX_FXFIXTURES_H

// The scene's classes with every type their inline members need complete, before the kit.
#include "cgo/AbstractModelCGO.h"
#include "cgo/CharacterCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/FXCGO.h"
#include "fx/AnimationFXController.h"
#include "scene/node/controllers/AnimationController.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/EntityNode.h"

#include "support/scene/SceneKit.h"

#include "client/LevelInstance.h"
#include "fx/FXController.h"
#include "fx/FXControllerManager.h"
#include "scene/node/LevelScene.h"

#include <eng/Exception>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace fxtest {

// The shared fake scene, with the manager under the name these tests use.
class LevelFixture : public testsupport::SceneKit {
public:
    GameClient::FXControllerManager& manager() { return fx(); }
};

// Counts each callback and runs the hook set for it; a hook may throw or act on other controllers.
class RecordingController : public GameClient::FXController {
public:
    RecordingController(const eng::Handle<GameClient::LevelScene>& scene, const std::string& name,
                        const eng::Handle<GameClient::WithdrawType>& type)
        : FXController(scene, name, type) {}

    void deployCallback() override { run("deploy"); }
    void resetCallback() override { run("reset"); }
    void redeployCallback() override { run("redeploy"); }
    void withdrawCallback() override { run("withdraw"); }
    void destroyCallback() override { run("destroy"); }
    GameClient::FXUpdateResult updateTime(float dt) override {
        ++calls["updateTime"];
        if (updateHook) return updateHook(dt);
        return FXController::updateTime(dt);
    }

    int count(const std::string& callback) const {
        auto found = calls.find(callback);
        return found == calls.end() ? 0 : found->second;
    }

    std::map<std::string, int> calls;
    std::map<std::string, std::function<void()>> hooks;
    std::function<GameClient::FXUpdateResult(float)> updateHook;

private:
    void run(const std::string& callback) {
        ++calls[callback];
        auto hook = hooks.find(callback);
        if (hook != hooks.end()) hook->second();
    }
};
typedef eng::Handle<RecordingController> RecordingPtr;

inline RecordingPtr makeController(const eng::Handle<GameClient::LevelScene>& scene, const std::string& name,
                                   const eng::Handle<GameClient::WithdrawType>& type) {
    return RecordingPtr(new RecordingController(scene, name, type));
}

} // namespace fxtest

#endif
