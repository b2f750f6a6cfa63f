/*
 * Builds and drives a marker that follows the aim of one ability. buildImpl settles the hero and
 * the ability first and makes the node and its controller last. Once shown, the controller is
 * registered for timed updates; each update asks the ability for an aim point and a facing, may
 * shorten the way there with a sweep from the hero, and writes the result to the node.
 */
#include "cgo/fx/ReticleCGO.h"

#include "cgo/FXNodeController.h"
#include "cgo/ability/AttackAbilityCGO.h"
#include "cgo/fx/FXKindSupport.h"
#include "client/AbilityObject.h"
#include "client/LevelInstance.h"
#include "client/PlayerControl.h"
#include "fx/FXControllerManager.h"
#include "lua/LuaInputCapsule.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "ui/AbilityListModel.h"

#include <eng/Exception>
#include <eng/Node>

#include <glm/gtc/quaternion.hpp>

namespace GameClient {

namespace {

CGOFactory<ReticleCGO> reticleFactory("cgo/fx/reticle");

// The ability is held from build to end, so selecting another one later does not change what this
// marker follows.
class ReticleFXController : public FXKindController<FXNodeController> {
public:
    ReticleFXController(const eng::Handle<SceneSpatial>& node, const eng::Handle<MainCharacterNode>& hero,
                        const AttachmentType& attachment, const eng::Handle<ReticleCGO>& definition,
                        const eng::Handle<FXContext>& context, const eng::Handle<AbilityObject>& ability)
        : FXKindController<FXNodeController>(definition->name, node, hero, attachment, definition, context),
          hero(hero), ability(ability) {}

    FXUpdateResult updateTime(float dt) override {
        FXUpdateResult result;
        if (timeToLiveEnded(dt, result)) return result;
        if (!hero || !ability) throw eng::NullHandleException(__FILE__, __LINE__);
        const eng::Handle<AttackAbilityCGO>& attack = ability->getDefinition();
        // An ability without an attack definition counts as neither kind, so its marker goes
        // straight to the aim point.
        const bool teleport = attack && attack->teleport;
        const bool relicTargeted = attack && attack->relicTargeted;
        glm::vec3 aim(0.0f);
        glm::quat facing(1.0f, 0.0f, 0.0f, 0.0f);
        // Both flags are off for a teleport and on for everything else, relic-targeted abilities
        // included.
        ability->getAimTarget(aim, facing, !teleport, !teleport);
        glm::vec3 position = aim;
        // The sweep starts at the hero's current world position. It replaces only the position:
        // the facing stays the one worked out for the unswept aim.
        if ((teleport || relicTargeted) && !sweepOff()) position = hero->sweepMove(hero->getWorldPosition(), aim);
        m_node->setPosition(position);
        m_node->setOrientation(facing);
        return FXUpdateResult::Keep;
    }

protected:
    bool attachAndShowImpl() override {
        const bool shown = FXKindController<FXNodeController>::attachAndShowImpl();
        // Registered only when the base class did show the node, so a failed show leaves no timed
        // entry behind.
        if (shown && getManager()) getManager()->addTimed(this);
        return shown;
    }

private:
    // A missing level or player control counts as the sweep being on.
    bool sweepOff() const {
        Level* level = m_node->getLevelScene()->getLevel();
        return level && level->playerControl && level->playerControl->reticleSweepOff != 0;
    }

    eng::Handle<MainCharacterNode> hero;
    eng::Handle<AbilityObject> ability;
};

} // namespace

ReticleCGO::ReticleCGO() { withdrawType = WithdrawType::external(); }

void ReticleCGO::read(LuaInputCapsule& capsule) {
    FXNodeCGO::read(capsule);
    capsule.readInt("abilityIndex", abilityIndex, abilityIndex);
}

void ReticleCGO::loadDependencies(ResourceLoaderBucket* bucket) {
    FXNodeCGO::loadDependencies(bucket);
    prototype = eng::Handle<eng::Spatial>(new eng::Node("FXReticle"));
}

eng::Handle<FXController> ReticleCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                const eng::Handle<SceneSpatial>& node, const AttachmentType& attachment,
                                                const eng::Handle<FXContext>& context) {
    if (!levelScene) throw eng::NullHandleException(__FILE__, __LINE__);
    // Any other node gets an empty handle rather than an exception, before the ability is looked
    // up.
    if (!node || !node->isMainCharacter()) return eng::Handle<FXController>();
    // The ability is fixed before the controller exists: a controller registers with the level's
    // manager as it is made, so one that failed half-made would be left there.
    const eng::Handle<MainCharacterNode> hero = eng::dynamicHandleCast<MainCharacterNode>(node);
    // Kept in a local so that the definition still holds -1 and the next build reads the selection
    // again.
    int32_t index = abilityIndex;
    if (index == -1) {
        if (!hero) throw BuilderFailure(__FILE__, __LINE__, std::string());
        index = hero->selectedAbilityIndex;
    }
    Level* level = levelScene->getLevel();
    if (!level || !level->playerControl || !level->playerControl->abilityListModel)
        throw eng::NullHandleException(__FILE__, __LINE__);
    const eng::Handle<AbilityObject> ability = level->playerControl->abilityListModel->getAbility(index);
    // The hero is checked here too, because an index other than -1 skips the check above.
    if (!ability || !hero) throw eng::NullHandleException(__FILE__, __LINE__);
    const eng::Handle<eng::Spatial> spatial = initializeSpatial();
    if (!spatial) throw eng::NullHandleException(__FILE__, __LINE__);
    eng::Handle<SceneSpatial> reticleNode(new SceneSpatial(levelScene, spatial));
    return eng::Handle<FXController>(
        new ReticleFXController(reticleNode, hero, attachment, eng::Handle<ReticleCGO>(this), context, ability));
}

} // namespace GameClient
