/*
 * Builds the FX of a power-up on the target of the effect context. The FX for everyone becomes the
 * child that wrapInAgent receives, and with an effect id an EffectAgent holds it; the carrier's
 * extra FX is then added to that same agent as a further child.
 */
#include "cgo/entityfx/PowerUpEffectCGO.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/CharacterCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/FXCGO.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "cgo/fx/CompositeFXCGO.h"
#include "fx/AnimationFXController.h"
#include "fx/EffectAgent.h"
#include "fx/FXContext.h"
#include "fx/TargetFXContext.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AnimationController.h"

#include <eng/Logger>

namespace GameClient {

namespace {
eng::Logger powerUpEffectCGOLogger("com.corvane.client.cgo.entityfx.PowerUpEffectCGO", __FILE__);

CGOFactory<PowerUpEffectCGO> powerUpFactory("cgo/entityfx/powerupEffect");
} // namespace

void PowerUpEffectCGO::read(LuaInputCapsule& capsule) {
    capsule.readCGO("fx", fx, name + ".fx");
    capsule.readCGO("userFx", userFx, name + ".userFx");
}

eng::Handle<FXController> PowerUpEffectCGO::build(const eng::Handle<LevelScene>& scene, const std::string& id,
                                                  const AttachmentType&,
                                                  const eng::Handle<TargetFXContext>& context) const {
    eng::Handle<FXController> child;
    // A definition without "fx" is only logged: child stays empty and wrapInAgent still decides
    // the result.
    if (fx)
        child = fx->build(scene, context->getTarget(), context);
    else
        ENG_LOG_WARN(powerUpEffectCGOLogger, "PowerUpEffectCGO is misconfigured -- no fx cgo");
    // Without an id there is no agent to hold a second child, so userFx is not built on this path.
    if (id.empty()) return wrapInAgent("PowerUpEffectCGO", id, eng::Handle<EffectAgent>(), child);

    eng::Handle<EffectAgent> agent(new EffectAgent(scene, id, context));
    eng::Handle<FXController> result = wrapInAgent("PowerUpEffectCGO", id, agent, child);
    // Checked before userFx is built, so the extra FX is not made for an effect that yields
    // nothing.
    if (!result) return result;
    // The carrier's own player sees one more FX on their character.
    eng::Handle<SceneSpatial> target = context->getTarget();
    if (userFx && target->isMainCharacter()) {
        eng::Handle<FXController> own = userFx->build(scene, target, context);
        // userFx may answer no controller; an empty one is not added.
        if (own) agent->addChild(own, true);
    }
    return result;
}

} // namespace GameClient
