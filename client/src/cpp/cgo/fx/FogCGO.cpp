/*
 * Adds a fog to the level's fog controller on deploy and takes the same fog away on withdraw.
 * buildImpl() resolves the attachment to a transform once and gives the controller a copy, so the
 * fog does not follow a node that moves later. The handle returned by addFog() links the two
 * callbacks.
 */
#include "cgo/fx/FogCGO.h"

#include "client/FogController.h"
#include "fx/FXController.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/LevelScene.h"

#include <eng/EngTransform>
#include <eng/Exception>

namespace GameClient {

namespace {

CGOFactory<FogCGO> fogFactory("cgo/fx/fog");

class FogFXController : public FXController {
public:
    FogFXController(const eng::Handle<LevelScene>& scene, const eng::Handle<FogCGO>& definition,
                    const eng::EngTransform& transform)
        : FXController(scene, definition->name, definition->withdrawType), scene(scene), definition(definition),
          transform(transform) {}

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    void deployCallback() override {
        FogController& fogs = controller();
        const eng::ColorRGBA& c = definition->color;
        fog = fogs.addFog(definition->transitionTime, definition->minRadius, definition->maxRadius,
                          transform.translation, glm::vec4(c.r, c.g, c.b, c.a),
                          static_cast<float>(definition->nearDistance), static_cast<float>(definition->farDistance));
    }

    void withdrawCallback() override {
        // Empty before a deploy and after a withdraw, so a repeated withdraw does nothing and
        // needs no fog controller.
        if (!fog) return;
        controller().removeFog(fog);
        fog = nullptr;
    }

private:
    // Looked up from the scene on each use, not stored, so the scene needs a fog controller at
    // deploy and withdraw but not yet at build.
    FogController& controller() const {
        if (!scene->fogController) throw eng::NullHandleException(__FILE__, __LINE__);
        return *scene->fogController;
    }

    eng::Handle<LevelScene> scene;
    eng::Handle<FogCGO> definition;
    eng::EngTransform transform;
    FogPtr fog;
};

} // namespace

FogCGO::FogCGO() { withdrawType = WithdrawType::external(); }

void FogCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    // Read into a temporary so that the default colour stays when getColor() reports failure.
    eng::ColorRGBA colour;
    if (capsule.getState().getColor("color", colour)) color = colour;
    // Each field is passed as its own fallback, which keeps the defaults in the class as the
    // single place that sets them.
    capsule.readInt("near", nearDistance, nearDistance);
    capsule.readInt("far", farDistance, farDistance);
    capsule.readFloat("transitionTime", transitionTime, transitionTime);
    capsule.readFloat("minRadius", minRadius, minRadius);
    capsule.readFloat("maxRadius", maxRadius, maxRadius);
}

eng::Handle<FXController> FogCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                            const eng::Handle<SceneSpatial>& node, const AttachmentType& attachment,
                                            const eng::Handle<FXContext>& context) {
    if (!levelScene) throw eng::NullHandleException(__FILE__, __LINE__);
    eng::EngTransform transform;
    attachment.resolveTransform(node, context, transform);
    return eng::Handle<FXController>(new FogFXController(levelScene, eng::Handle<FogCGO>(this), transform));
}

} // namespace GameClient
