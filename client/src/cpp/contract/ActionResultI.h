// The client's objects of the level's action results: what one performed action did to one entity,
// as the level server reported it. The receivers wrap each contract result with create; loading
// asks a bucket for what the result will show (effects, props), and building makes the FX
// controller that shows it when the ability reaches its keyframe. Every result belongs to a level,
// whose scene it works in. Main thread.
#ifndef GAMECLIENT_CONTRACT_ACTIONRESULTI_H
#define GAMECLIENT_CONTRACT_ACTIONRESULTI_H

#include "client/LevelInstance.h"
#include "scene/builder/PropBuilder.h"
#include "scene/node/PropNode.h"

#include <eng/Handle>

#include <GameContract/LevelTypes.h>

#include <glm/vec3.hpp>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace GameClient {

class AttackAbilityCGO;
class DamageCGO;
class DamageFXContext;
class EntityNode;
class FXController;
class ResourceLoaderBucket;
class SceneSpatial;

class ActionResultI;
typedef eng::Handle<ActionResultI> ActionResultIPtr;
typedef std::vector<ActionResultIPtr> ActionResultIList;

class ActionResultI : public virtual EngObject {
public:
    ActionResultI() = default;
    explicit ActionResultI(const GameContract::ActionResult& result, const LevelPtr& level = LevelPtr());

    // The client object of a hit, block, feedback, create-prop, delayed or move result, made with the
    // level; empty for any other class and for a null result.
    static ActionResultIPtr create(const GameContract::ActionResultPtr& result, const LevelPtr& level);

    // Asks the bucket for what the result will show; nothing in the base.
    virtual void loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) { (void)bucket; }
    // The controller that shows the result, undeployed; null when the result shows nothing.
    // `sourceEntity` is the node the ability's emission aims at.
    virtual eng::Handle<FXController> build(const eng::Handle<DamageCGO>& damage,
                                            const eng::Handle<AttackAbilityCGO>& ability,
                                            const eng::Handle<EntityNode>& sourceEntity,
                                            const eng::Handle<DamageFXContext>& context);

    // The level's scene; empty without a level or while it has none.
    eng::Handle<LevelScene> getLevelScene() const;

    // The level the result belongs to; empty for results made without one.
    LevelPtr level;
    // The entity the result names; may be empty.
    std::string id;
    // The index of the emission of the ability use the result belongs to.
    int32_t strikeNum = 0;
};

// The effects as a log line: "[" each effect's description (its type id when it has no builder)
// separated by ", " "]".
void describeEntityEffects(std::ostream& os, const GameContract::EntityEffectSeq& effects);

class BlockResultI : public ActionResultI {
public:
    BlockResultI() = default;
    explicit BlockResultI(const GameContract::BlockResult& result, const LevelPtr& level = LevelPtr())
        : ActionResultI(result, level) {}
    // The block animation through DamageCGO::buildBlockEffect.
    eng::Handle<FXController> build(const eng::Handle<DamageCGO>& damage, const eng::Handle<AttackAbilityCGO>& ability,
                                    const eng::Handle<EntityNode>& sourceEntity,
                                    const eng::Handle<DamageFXContext>& context) override;
    // "Block Result: id = <id>".
    void print(std::ostream& os) const override;
};

// Moves the result's entity (a being) to the result's position when it is shown.
class MoveResultI : public ActionResultI {
public:
    MoveResultI() = default;
    explicit MoveResultI(const GameContract::MoveResult& result, const LevelPtr& level = LevelPtr());
    // A controller that starts the move when deployed and ends at once.
    eng::Handle<FXController> build(const eng::Handle<DamageCGO>& damage, const eng::Handle<AttackAbilityCGO>& ability,
                                    const eng::Handle<EntityNode>& sourceEntity,
                                    const eng::Handle<DamageFXContext>& context) override;
    // "Move Result: id = <id>, pos = <x y z>".
    void print(std::ostream& os) const override;

    glm::vec3 position = glm::vec3(0.0f);
    // Kept, not used by the move.
    std::string extra;
    // The path point's value: the move's time in seconds.
    float moveValue = 0.0f;
    // Backwards (movement type 6) rather than a walk.
    bool moveFlag = false;
};

// Effects that arrive with the action and play when it is shown, together.
class DelayedResultI : public ActionResultI {
public:
    DelayedResultI() = default;
    explicit DelayedResultI(const GameContract::DelayedResult& result, const LevelPtr& level = LevelPtr())
        : ActionResultI(result, level), effects(result.effects) {}
    void loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) override;
    // A composite of the effects' controllers; null without effects.
    eng::Handle<FXController> build(const eng::Handle<DamageCGO>& damage, const eng::Handle<AttackAbilityCGO>& ability,
                                    const eng::Handle<EntityNode>& sourceEntity,
                                    const eng::Handle<DamageFXContext>& context) override;
    // "Delayed Effect: effects = " and the effect list when there are effects.
    void print(std::ostream& os) const override;

    GameContract::EntityEffectSeq effects;
};

// A prop that the action creates; it appears (or starts its flight) when the action is shown.
class CreatePropResultI : public ActionResultI {
public:
    CreatePropResultI() = default;
    explicit CreatePropResultI(const GameContract::CreatePropResult& result, const LevelPtr& level = LevelPtr())
        : ActionResultI(result, level), prop(result.prop) {}
    // Takes the ids of props still announced out of the scene.
    ~CreatePropResultI() override;

    // Announces the prop in the scene and requests it; a result without a level or scene throws
    // eng::NullHandleException.
    void loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) override;
    // A controller whose construction creates the props and whose deploy sets their flight.
    eng::Handle<FXController> build(const eng::Handle<DamageCGO>& damage, const eng::Handle<AttackAbilityCGO>& ability,
                                    const eng::Handle<EntityNode>& sourceEntity,
                                    const eng::Handle<DamageFXContext>& context) override;
    // Finishes every announced prop that the server has not removed meanwhile, springing from the
    // spatial's entity; the builders are dropped either way.
    void createProps(const eng::Handle<SceneSpatial>& source);
    // "CreateProp Result".
    void print(std::ostream& os) const override;

    // The prop's description.
    GameContract::PropInfo prop;
    std::vector<eng::Handle<PropBuilder> > pendingBuilders;
    std::vector<eng::Handle<PropNode> > createdNodes;
};

// One update of a running entity effect: its results wrapped in order (a null one left out with a
// warning) and its remove flag.
class EffectUpdateI : public virtual EngObject {
public:
    EffectUpdateI(const GameContract::EffectUpdatePtr& update, const LevelPtr& level);

    std::string id;
    ActionResultIList results;
    bool flag = false;
};
typedef eng::Handle<EffectUpdateI> EffectUpdateIPtr;

// The client object of any contract result (null for a null one); a class outside the six becomes
// the base, which shows nothing.
ActionResultIPtr makeActionResult(const GameContract::ActionResultPtr& result);

} // namespace GameClient

#endif
