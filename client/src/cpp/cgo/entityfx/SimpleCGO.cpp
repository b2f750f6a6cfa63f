/*
 * Shows a single nested FX on the target of an effect. read fetches the nested definition, build
 * lets it make its controller on the context's target, and wrapInAgent joins that with an
 * EffectAgent when the effect has an id.
 */
#include "cgo/entityfx/SimpleCGO.h"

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
eng::Logger simpleCGOLogger("com.corvane.client.cgo.entityfx.SimpleCGO", __FILE__);

CGOFactory<SimpleCGO> simpleFactory("cgo/entityfx/simple");
} // namespace

void SimpleCGO::read(LuaInputCapsule& capsule) { capsule.readCGO("cgo", cgo, name + ".cgo"); }

eng::Handle<FXController> SimpleCGO::build(const eng::Handle<LevelScene>& scene, const std::string& id,
                                           const AttachmentType&, const eng::Handle<TargetFXContext>& context) const {
    eng::Handle<FXController> child;
    if (cgo)
        child = cgo->build(scene, context->getTarget(), context);
    else
        ENG_LOG_WARN(simpleCGOLogger, "SimpleCGO is misconfigured -- no cgo");
    // Stays empty for an effect without id, and wrapInAgent is called all the same. child may be
    // empty as well, when cgo is missing or builds nothing.
    eng::Handle<EffectAgent> agent;
    if (!id.empty()) agent = eng::Handle<EffectAgent>(new EffectAgent(scene, id, context));
    return wrapInAgent("SimpleCGO", id, agent, child);
}

} // namespace GameClient
