/*
 * Changes the local player's speed for as long as an effect is deployed. build answers a
 * SpeedEffectFXController only if the effect's target is the living main character, wrapped in an
 * EffectAgent when there is an id. The controller shares one list with other effects, the main
 * character's speedMultipliers: deploying appends its factor, withdrawing takes one equal entry
 * out again.
 */
#include "cgo/entityfx/SpeedEffectCGO.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/CharacterCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "cgo/fx/CompositeFXCGO.h"
#include "fx/AnimationFXController.h"
#include "fx/EffectAgent.h"
#include "fx/FXContext.h"
#include "fx/TargetFXContext.h"
#include "lua/LuaInputCapsule.h"
#include "lua/LuaState.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AnimationController.h"

#include <eng/Logger>

namespace GameClient {

namespace {
eng::Logger speedEffectCGOLogger("com.corvane.client.cgo.entityfx.SpeedEffectCGO", __FILE__);

CGOFactory<SpeedEffectCGO> speedFactory("cgo/entityfx/speedEffect");
} // namespace

// The fallback of 0.25 holds for reading only; a definition that is never read keeps the member's
// 1.0.
void SpeedEffectCGO::read(LuaInputCapsule& capsule) { capsule.readFloat("speedPercent", speedPercent, 0.25f); }

eng::Handle<FXController> SpeedEffectCGO::build(const eng::Handle<LevelScene>& scene, const std::string& id,
                                                const AttachmentType&,
                                                const eng::Handle<TargetFXContext>& context) const {
    // Only the local player's own movement is the client's to change.
    const eng::Handle<MainCharacterNode>& main = scene->getMainCharacter();
    // A dead main character gets no controller, so an effect that arrives then adds no factor.
    if (!main || !main->isAlive()) return eng::Handle<FXController>();
    const eng::Handle<SceneSpatial> target = context->getTarget();
    if (!(target == eng::Handle<SceneSpatial>(main))) return eng::Handle<FXController>();

    eng::Handle<FXController> child(
        new SpeedEffectFXController(scene, main, eng::Handle<SpeedEffectCGO>(const_cast<SpeedEffectCGO*>(this))));
    eng::Handle<EffectAgent> agent;
    if (!id.empty()) agent = eng::Handle<EffectAgent>(new EffectAgent(scene, id, context));
    return wrapInAgent("SpeedEffectCGO", id, agent, child);
}

// The factor is copied here, so the value removed later is the very one that was added, whatever
// becomes of the definition.
SpeedEffectFXController::SpeedEffectFXController(const eng::Handle<LevelScene>& scene,
                                                 const eng::Handle<MainCharacterNode>& mainCharacter,
                                                 const eng::Handle<SpeedEffectCGO>& definition)
    : FXController(scene, definition->name, WithdrawType::external()), mainCharacter(mainCharacter),
      factor(definition->speedPercent) {}

void SpeedEffectFXController::deployCallback() { mainCharacter->speedMultipliers.push_back(factor); }

void SpeedEffectFXController::withdrawCallback() {
    std::list<float>& factors = mainCharacter->speedMultipliers;
    // Exact float comparison works because the list holds an unchanged copy of factor. With {0.5,
    // 0.25, 0.25} and factor 0.25 the second entry goes and {0.5, 0.25} remains; without a match
    // nothing happens. The return must follow the erase, which invalidates the iterator.
    for (auto it = factors.begin(); it != factors.end(); ++it)
        if (*it == factor) {
            factors.erase(it);
            return;
        }
}

} // namespace GameClient
