/*
 * Adds a vertical sine offset to the level's camera control, weighted by how far the effect is
 * from the player's hero. The definition supplies the numbers; the controller, built only when the
 * context passes the "mainCharacter" test, keeps the running time and joins the timed list on
 * deploy. Each update first checks whether the shake has ended, then works out the swing and the
 * distance weight and adds their product to the camera's offset.
 */
#include "cgo/fx/CameraShakeCGO.h"

#include "cgo/fx/FXKindSupport.h"
#include "client/CameraControl.h"
#include "client/LevelInstance.h"
#include "fx/FXControllerManager.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"

#include <eng/EngTransform>
#include <eng/Exception>

#include <glm/geometric.hpp>

namespace GameClient {

namespace {

CGOFactory<CameraShakeCGO> cameraShakeFactory("cgo/fx/cameraShake");

const FXFieldTable<CameraShakeCGO>& cameraShakeFields() {
    static const FXFieldTable<CameraShakeCGO> table = FXFieldTable<CameraShakeCGO>()
                                                          .add("beginFalloff", &CameraShakeCGO::beginFalloff)
                                                          .add("endFalloff", &CameraShakeCGO::endFalloff)
                                                          .add("magnitude", &CameraShakeCGO::magnitude)
                                                          .add("duration", &CameraShakeCGO::duration)
                                                          .add("mainCharacter", &CameraShakeCGO::mainCharacter);
    return table;
}

// Ten shakes a second.
const float SHAKE_FREQUENCY = 62.831856f;

class CameraShakeController : public FXKindController<FXController> {
public:
    // Only a definition that ends by itself uses "duration"; every other withdraw type is turned
    // into an external one, so the shake then runs until it is withdrawn. The node, attachment and
    // context are kept because the position is resolved again at each update.
    CameraShakeController(const eng::Handle<LevelScene>& scene, const eng::Handle<CameraShakeCGO>& definition,
                          const eng::Handle<SceneSpatial>& node, const AttachmentType& attachment,
                          const eng::Handle<FXContext>& context)
        : FXKindController<FXController>(scene, definition->name,
                                         definition->withdrawType->kind == WithdrawType::Self
                                             ? WithdrawType::createTime(definition->duration)
                                             : WithdrawType::external()),
          definition(definition), scene(scene), node(node), attachment(attachment), context(context), elapsed(0.0f) {}

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    void deployCallback() override {
        if (getManager()) getManager()->addTimed(this);
    }

    FXUpdateResult updateTime(float dt) override {
        FXUpdateResult result;
        if (timeToLiveEnded(dt, result)) return result;
        // A shake withdrawn from outside has ended: it adds nothing more.
        if (!isDeployed()) return FXUpdateResult::Stop;
        elapsed += dt;
        // With the default magnitude of 0.1, the swing peaks at 0.1 after 0.025 seconds, is back
        // at 0 after 0.05 and reaches -0.1 after 0.075.
        const float s = definition->magnitude * fastSin(SHAKE_FREQUENCY * elapsed);
        const float c = falloff();
        CameraControl* camera = cameraControl();
        // Added rather than assigned, so that shakes running at the same time sum up instead of
        // the last one replacing the others.
        if (camera) camera->shakeOffset += glm::vec3(0.0f, s * c, 0.0f);
        return FXUpdateResult::Keep;
    }

private:
    // 1 near the hero, 0 far from him (and without a context or hero), linear between.
    float falloff() const {
        const eng::Handle<MainCharacterNode>& hero = scene->getMainCharacter();
        // The hero is looked up at each update and may be absent. The shake then stays on the
        // timed list with weight 0 and can regain strength later.
        if (!context || !hero) return 0.0f;
        eng::EngTransform where;
        // Resolved at each update, so a moving effect or a moving hero changes the strength while
        // the shake runs.
        attachment.resolveTransform(node, context, where);
        const float d = glm::distance(where.translation, hero->getSpatial()->getWorldTranslation());
        // The order of these two tests protects the division below: when both falloff distances
        // are equal, one of the tests returns for each distance, and a zero difference is never
        // divided by.
        if (d <= definition->beginFalloff) return 1.0f;
        if (d > definition->endFalloff) return 0.0f;
        // With the defaults 10 and 20, a distance of 15 gives 0.5 and a distance of 20 gives 0.
        return 1.0f - (d - definition->beginFalloff) / (definition->endFalloff - definition->beginFalloff);
    }

    CameraControl* cameraControl() const {
        Level* level = scene->getLevel();
        return level ? level->cameraControl.get() : nullptr;
    }

    eng::Handle<CameraShakeCGO> definition;
    eng::Handle<LevelScene> scene;
    eng::Handle<SceneSpatial> node;
    AttachmentType attachment;
    eng::Handle<FXContext> context;
    float elapsed;
};

} // namespace

void CameraShakeCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    cameraShakeFields().read(capsule, *this);
}

eng::Handle<FXController> CameraShakeCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                    const eng::Handle<SceneSpatial>& node,
                                                    const AttachmentType& attachment,
                                                    const eng::Handle<FXContext>& context) {
    if (!levelScene) throw eng::NullHandleException(__FILE__, __LINE__);
    // An empty handle means this context gets no shake; only a missing scene is treated as an
    // error.
    if (!isBuiltForContext(mainCharacter, context)) return eng::Handle<FXController>();
    return eng::Handle<FXController>(new CameraShakeController(levelScene, eng::Handle<CameraShakeCGO>(this), node,
                                                               attachment, context));
}

} // namespace GameClient
