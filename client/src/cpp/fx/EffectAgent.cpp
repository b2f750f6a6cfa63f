#include "fx/EffectAgent.h"

#include "contract/ActionResultI.h"
#include "fx/FXContext.h"
#include "fx/TargetFXContext.h"
#include "scene/node/LevelScene.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Exception>

namespace GameClient {

namespace {

// The context's target: a target context's target node, else the node it plays for.
eng::Handle<SceneSpatial> targetOf(const eng::Handle<FXContext>& context) {
    const FXContext& checked = *context;
    if (const TargetFXContext* target = dynamic_cast<const TargetFXContext*>(&checked)) return target->getTarget();
    return checked.getSpatial();
}

// The base registers the controller with the level's manager, which then holds it: a missing
// context must be refused before that, or the manager would keep an object that never was.
const std::string& checkedId(const std::string& effectId, const eng::Handle<FXContext>& context) {
    if (!context) throw eng::NullHandleException(__FILE__, __LINE__);
    return effectId;
}

} // namespace

EffectAgent::EffectAgent(const eng::Handle<LevelScene>& scene, const std::string& effectId,
                         const eng::Handle<FXContext>& context)
    : FXController(scene, checkedId(effectId, context), WithdrawType::self()), scene(scene), target(targetOf(context)),
      inScene(false) {}

EffectAgent::~EffectAgent() {}

bool EffectAgent::addToScene() {
    const eng::Handle<EffectAgent> old = scene->findEffectAgent(getName());
    if (old) {
        if (!scene->isDestroying()) scene->removeEffectAgent(getName());
        old->destroy();
    }
    if (!scene->addEffectAgent(eng::Handle<EffectAgent>(this))) return false;
    inScene = true;
    return true;
}

void EffectAgent::updateEffect(const EffectUpdateI& update) {
    // An updater may add or drop updaters of its own effect.
    const std::vector<eng::Handle<EffectUpdater> > snapshot(updaters);
    for (const auto& updater : snapshot) updater->update(update.results);
    if (update.flag) setTimeToLive(0.0f);
}

void EffectAgent::withdrawCallback() {
    if (isDestroyPending()) setTimeToLive(getRemainingTime());
    LevelScene& checked = *scene;
    if (checked.isDestroying()) return;
    checked.removeEffectAgent(getName());
}

} // namespace GameClient
