/*
 * Rewrites four elements of the camera's projection at each update and puts the frustum's own
 * projection back at the end. The controller counts itself in the camera control's warpCount from
 * deploy to destroy. Withdrawing does not stop it: it only sets an end time one second ahead, and
 * updates go on fading until that time is reached. The matrix itself comes from warpedProjection,
 * which depends on nothing but its arguments.
 */
#include "cgo/fx/CameraWarpCGO.h"

#include "cgo/fx/FXKindSupport.h"
#include "client/CameraControl.h"
#include "client/LevelInstance.h"
#include "fx/FXControllerManager.h"
#include "scene/node/LevelScene.h"

#include <eng/Camera>
#include <eng/EngMath>
#include <eng/Exception>

namespace GameClient {

namespace {

CGOFactory<CameraWarpCGO> cameraWarpFactory("cgo/fx/cameraWarp");

// Puts the projection into the camera, which sends it again at its next apply.
void storeProjection(eng::Camera& camera, const glm::mat4& projection) { camera.setProjectionMatrix(projection); }

// The frustum's own projection again.
void restoreProjection(eng::Camera& camera) {
    // The rebuild has to come first, since the matrix stored in the camera is still the warped
    // one; setting it again then hands over the rebuilt matrix.
    camera.updateProjectionMatrix();
    camera.setProjectionMatrix(camera.getProjectionMatrix());
}

class CameraWarpController : public FXKindController<FXController> {
public:
    CameraWarpController(const eng::Handle<LevelScene>& scene, const eng::Handle<CameraWarpCGO>& definition)
        : FXKindController<FXController>(scene, definition->name, definition->withdrawType), definition(definition),
          scene(scene), elapsed(0.0f), endTime(0.0f) {}

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    void deployCallback() override {
        if (getManager()) getManager()->addTimed(this);
        // A count rather than a flag, so that one warp ending does not hide another still running.
        // The decrement is in destroyCallback, because the picture still sways during the fade
        // after a withdraw.
        if (CameraControl* control = cameraControl()) ++control->warpCount;
        elapsed = 0.0f;
        endTime = 0.0f;
    }

    // A second of fading out from now; an immediate withdraw ends at once instead (destroy).
    void withdrawCallback() override { endTime = elapsed + 1.0f; }

    // Also covers an end without a fade: the projection is restored here even if no update reached
    // the end time. During shutdown the camera and its control are left alone.
    void destroyCallback() override {
        if (getManager() && getManager()->isShuttingDown()) return;
        if (CameraControl* control = cameraControl()) {
            if (control->warpCount > 0) --control->warpCount;
        }
        if (scene->getCamera()) restoreProjection(*scene->getCamera());
    }

    FXUpdateResult updateTime(float dt) override {
        FXUpdateResult result;
        if (timeToLiveEnded(dt, result)) return result;
        elapsed += dt;
        eng::Camera& camera = *eng::Handle<eng::Camera>(scene->getCamera());
        // A withdraw sets an end time of at least 1, so 0 can stand for none.
        if (endTime > 0.0f && elapsed >= endTime) {
            restoreProjection(camera);
            return FXUpdateResult::Destroy;
        }
        // Weight rises with the first second, stays at 1, then falls over the last. Withdrawn at 5
        // seconds, the end time is 6, and at 5.6 the weight is 0.4.
        float weight = 1.0f;
        if (elapsed < 1.0f) {
            weight = elapsed;
        } else if (endTime > 0.0f && elapsed > endTime - 1.0f) {
            weight = endTime - elapsed;
        }
        // getProjectionMatrix rebuilds a projection marked dirty first.
        storeProjection(camera, warpedProjection(camera.getProjectionMatrix(), elapsed, weight));
        return FXUpdateResult::Keep;
    }

private:
    CameraControl* cameraControl() const {
        Level* level = scene->getLevel();
        return level ? level->cameraControl.get() : nullptr;
    }

    eng::Handle<CameraWarpCGO> definition;
    eng::Handle<LevelScene> scene;
    float elapsed;
    // 0: none yet (not withdrawn).
    float endTime;
};

} // namespace

// The elements are overwritten, not added to, so feeding in a projection that is already warped
// does not build up the sway. Weight 0 sets all four to 0. The four rates differ, with periods
// from about 4.6 to 13.4 seconds, so the sway does not visibly repeat.
glm::mat4 warpedProjection(const glm::mat4& projection, float elapsed, float weight) {
    glm::mat4 m = projection;
    // Elements 1 and 4 (column-major) shear the picture; 8 and 9 move its centre.
    m[0][1] = 0.45f * weight * fastSin(1.17f * elapsed + eng::HALF_PI);
    m[1][0] = 0.25f * weight * fastSin(0.47f * elapsed);
    m[2][0] = 0.1f * weight * fastSin(0.89f * elapsed + eng::HALF_PI);
    m[2][1] = 0.07f * weight * fastSin(1.37f * elapsed);
    return m;
}

CameraWarpCGO::CameraWarpCGO() { withdrawType = WithdrawType::external(); }

eng::Handle<FXController> CameraWarpCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                   const eng::Handle<SceneSpatial>& node, const AttachmentType&,
                                                   const eng::Handle<FXContext>&) {
    // The node is needed only for the test that follows and is not passed to the controller.
    if (!levelScene || !node) throw eng::NullHandleException(__FILE__, __LINE__);
    if (!node->isMainCharacter()) return eng::Handle<FXController>();
    return eng::Handle<FXController>(new CameraWarpController(levelScene, eng::Handle<CameraWarpCGO>(this)));
}

} // namespace GameClient
