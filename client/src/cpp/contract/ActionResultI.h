// The client's objects of the level's action results: what one performed action did to one entity,
// as the level server reported it. Each keeps the contract's values; the hit, block and feedback
// results also know how to turn themselves into the FX controller that shows them, through the
// damage definition of the ability that caused them. Main thread.
#ifndef GAMECLIENT_CONTRACT_ACTIONRESULTI_H
#define GAMECLIENT_CONTRACT_ACTIONRESULTI_H

#include <eng/Handle>

#include <GameContract/LevelTypes.h>

#include <cstdint>
#include <string>
#include <vector>

namespace GameClient {

class AttackAbilityCGO;
class DamageCGO;
class DamageFXContext;
class EntityNode;
class FXController;

class ActionResultI : public virtual EngObject {
public:
    ActionResultI() = default;
    explicit ActionResultI(const GameContract::ActionResult& result);

    // The controller that shows the result, undeployed; null when the result shows nothing (the
    // base: moves, delayed results, created props).
    virtual eng::Handle<FXController> build(const eng::Handle<DamageCGO>& damage,
                                            const eng::Handle<AttackAbilityCGO>& ability,
                                            const eng::Handle<EntityNode>& sourceEntity,
                                            const eng::Handle<DamageFXContext>& context);

    // The entity the result names; may be empty.
    std::string id;
    // The index of the emission of the ability use the result belongs to.
    int32_t strikeNum = 0;
};
typedef eng::Handle<ActionResultI> ActionResultIPtr;
typedef std::vector<ActionResultIPtr> ActionResultIList;

class BlockResultI : public ActionResultI {
public:
    BlockResultI() = default;
    explicit BlockResultI(const GameContract::BlockResult& result) : ActionResultI(result) {}
    // The block animation through DamageCGO::buildBlockEffect.
    eng::Handle<FXController> build(const eng::Handle<DamageCGO>& damage, const eng::Handle<AttackAbilityCGO>& ability,
                                    const eng::Handle<EntityNode>& sourceEntity,
                                    const eng::Handle<DamageFXContext>& context) override;
};

class MoveResultI : public ActionResultI {
public:
    MoveResultI() = default;
    explicit MoveResultI(const GameContract::MoveResult& result) : ActionResultI(result) {}
};

class DelayedResultI : public ActionResultI {
public:
    DelayedResultI() = default;
    explicit DelayedResultI(const GameContract::DelayedResult& result)
        : ActionResultI(result), effects(result.effects) {}
    GameContract::EntityEffectSeq effects;
};

class CreatePropResultI : public ActionResultI {
public:
    CreatePropResultI() = default;
    explicit CreatePropResultI(const GameContract::CreatePropResult& result) : ActionResultI(result), prop(result.prop) {}
    GameContract::PropInfo prop;
};

// The client object of any contract result (null for a null one); a plain ActionResult becomes
// the base, which shows nothing.
ActionResultIPtr makeActionResult(const GameContract::ActionResultPtr& result);

} // namespace GameClient

#endif
