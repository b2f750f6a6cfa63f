#include "cgo/entityfx/EntityFXCGO.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/CharacterCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "cgo/fx/CompositeFXCGO.h"
#include "fx/AnimationFXController.h"
#include "fx/EffectAgent.h"
#include "fx/FXContext.h"
#include "fx/FXController.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AnimationController.h"

#include <eng/Logger>

namespace GameClient {

namespace {
eng::Logger entityFXCGOLogger("com.corvane.client.cgo.entityfx.EntityFXCGO", __FILE__);
}

eng::Handle<FXController> EntityFXCGO::wrapInAgent(const char* kind, const std::string& id,
                                                   const eng::Handle<EffectAgent>& agent,
                                                   const eng::Handle<FXController>& child) {
    if (!id.empty()) {
        if (!agent->addToScene()) {
            ENG_LOG_WARN(entityFXCGOLogger, "%s - duplicate agent", kind);
            // The effect has ended already (or the scene is closing): nothing shows it.
            if (child) child->destroy();
            agent->destroy();
            return eng::Handle<FXController>();
        }
        // The agent is not deployed yet: its deploy deploys the child.
        if (child) agent->addChild(child, true);
        return agent;
    }
    if (!child) return eng::Handle<FXController>();
    // Nothing can end an FX without agent later, so only one that ends by itself may show.
    if (!child->isSelfWithdrawing()) {
        ENG_LOG_WARN(entityFXCGOLogger, "%s: no effect agent and effect is not auto withdrawn", kind);
        child->destroy();
        return eng::Handle<FXController>();
    }
    return child;
}

} // namespace GameClient
