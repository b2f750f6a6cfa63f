#include "cgo/entityfx/BuffCGO.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/CharacterCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/FXCGO.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "cgo/ability/DamageCGO.h"
#include "cgo/fx/CompositeFXCGO.h"
#include "fx/AnimationFXController.h"
#include "fx/EffectAgent.h"
#include "fx/FXContext.h"
#include "fx/TargetFXContext.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AnimationController.h"

#include <eng/Logger>

namespace GameClient {

namespace {
eng::Logger buffCGOLogger("com.corvane.client.cgo.entityfx.BuffCGO", __FILE__);

CGOFactory<BuffCGO> buffFactory("cgo/entityfx/buff");

// Sets the buffed character's damage override while deployed: the hits the character deals are
// shown with the buff's damage definition. The override is put back only when it is still this
// buff's, so that of two buffs the one deployed last wins and keeps its override when the first
// one ends.
class BuffAgent : public EffectAgent {
public:
    BuffAgent(const eng::Handle<LevelScene>& scene, const std::string& id, const eng::Handle<FXContext>& context,
              const eng::Handle<BuffCGO>& buff)
        : EffectAgent(scene, id, context), buff(buff) {}

    void withdrawCallback() override {
        EffectAgent::withdrawCallback();
        CharacterNode* character = asCharacter();
        if (character && buff->damageCgo && character->getDamageCgo() == buff->damageCgo)
            character->setDamageCgo(eng::Handle<DamageCGO>());
    }

    void deployCallback() override {
        EffectAgent::deployCallback();
        if (CharacterNode* character = asCharacter()) character->setDamageCgo(buff->damageCgo);
    }

private:
    CharacterNode* asCharacter() const {
        const eng::Handle<SceneSpatial>& entity = getTarget();
        if (!entity || !entity->isCharacter()) return nullptr;
        return dynamic_cast<CharacterNode*>(entity.get());
    }

    eng::Handle<BuffCGO> buff;
};
} // namespace

void BuffCGO::read(LuaInputCapsule& capsule) {
    capsule.readCGO("cgo", cgo, name + ".cgo");
    capsule.readCGO("damageCgo", damageCgo, name + ".damageCgo");
}

eng::Handle<FXController> BuffCGO::build(const eng::Handle<LevelScene>& scene, const std::string& id,
                                         const AttachmentType&, const eng::Handle<TargetFXContext>& context) const {
    eng::Handle<FXController> child;
    if (cgo)
        child = cgo->build(scene, context->getTarget(), context);
    else
        ENG_LOG_WARN(buffCGOLogger, "BuffCGO is misconfigured -- no cgo");
    eng::Handle<EffectAgent> agent;
    if (!id.empty())
        agent = eng::Handle<EffectAgent>(
            new BuffAgent(scene, id, context, eng::Handle<BuffCGO>(const_cast<BuffCGO*>(this))));
    return wrapInAgent("BuffCGO", id, agent, child);
}

} // namespace GameClient
