/*
 * Turns the level server's action results into client objects and into the controllers that show
 * them. A contract result is copied into its client class by create; loadResources then requests
 * what it needs and registers announced props by id in the scene's propIds; build finally returns
 * a controller, or null when there is nothing to show. The propIds set is the shared state: an id
 * that has left it before the prop is finished means that the prop must not appear. Loading
 * therefore has to come before building, and builders wait in pendingBuilders between the two.
 */
#include "contract/ActionResultI.h"

#include "cgo/CharacterCGO.h"
#include "cgo/ability/DamageCGO.h"
#include "cgo/ability/RangedAttackAbilityCGO.h"
#include "contract/EntityEffectBuilder.h"
#include "contract/EntityEffectI.h"
#include "contract/FeedbackResultI.h"
#include "contract/HitResultI.h"
#include "cgo/fx/CompositeFXCGO.h"
#include "fx/CompositeFXController.h"
#include "fx/DamageFXContext.h"
#include "fx/FXController.h"
#include "fx/WithdrawType.h"
#include "scene/builder/BuilderFailure.h"
#include "scene/builder/DynamicEntityBuilder.h"
#include "scene/builder/PropBuilder.h"
#include "scene/node/BeingNode.h"
#include "scene/node/CharacterNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/PropNode.h"
#include "scene/node/SceneSpatial.h"

#include <eng/Format>
#include <eng/Logger>

#include <Ice/LocalException.h>

#include <cmath>
#include <sstream>

namespace GameClient {

namespace {

eng::Logger actionResultILogger("com.corvane.client.contract.ActionResultI", __FILE__);

// Accepts an empty handle, so the error paths of the build methods can log a context that was
// never given.
std::string describeContext(const eng::Handle<DamageFXContext>& context) {
    return context ? context->describe() : std::string();
}

// Gives the log calls a string through the virtual print, so a warning shows the text of the
// result's own class.
std::string describeResult(const EngObject& result) {
    std::ostringstream os;
    result.print(os);
    return os.str();
}

// Starts the move of the result's being when deployed, then ends at once.
class MoveController : public FXController {
public:
    MoveController(const eng::Handle<LevelScene>& scene, const eng::Handle<MoveResultI>& result,
                   const eng::Handle<AttackAbilityCGO>& ability, const eng::Handle<SceneSpatial>& spatial)
        : FXController(scene, "MoveResult", WithdrawType::self()), scene(scene), result(result), ability(ability),
          spatial(spatial) {}

    // The being is looked up at deploy time by id, not held from construction, so one that left
    // the scene in between is simply not moved.
    void deployCallback() override {
        BeingNode* being = scene ? scene->findBeing(result->id) : nullptr;
        if (being) {
            const glm::vec3 at = being->getWorldPosition();
            const float dx = result->position.x - at.x;
            const float dz = result->position.z - at.z;
            // The angle is measured from the +z axis toward +x, hence the order dx, dz: a target
            // straight along +z gives 0, one straight along +x gives pi/2. Height plays no part in
            // the heading or in the distance.
            const float heading = std::atan2(dx, dz);
            // With dx = 3 and dz = 4 the distance is 5; a moveValue of 2 then gives a speed of
            // 2.5. A moveValue of zero or less would make that division meaningless, so
            // INSTANT_SPEED is used instead.
            const float distance = std::sqrt(dx * dx + dz * dz);
            // From where the being stands toward the result's position, in the result's time.
            const float speed = result->moveValue > 0.0f ? distance / result->moveValue : MovementController::INSTANT_SPEED;
            being->moveAlongPath(PathInfo(at, heading, speed, distance), heading,
                                 result->moveFlag ? GameContract::BACKUP : GameContract::WALK, !result->moveFlag, false);
        }
        // Outside the check for the being, so the controller ends even when there was nothing to
        // move; the movement itself goes on in the being.
        setTimeToLive(0.0f);
    }

private:
    eng::Handle<LevelScene> scene;
    eng::Handle<MoveResultI> result;
    eng::Handle<AttackAbilityCGO> ability;
    eng::Handle<SceneSpatial> spatial;
};

// Creates the result's props at once; when deployed, a ranged ability's props fly to where they
// land at its projectile speed, the others appear at once. Then ends.
class CreatePropController : public FXController {
public:
    // The props are created here, during build, and not at deploy: deployCallback works on
    // result->createdNodes, which createProps fills. The nodes stay hidden between the two steps.
    CreatePropController(const eng::Handle<LevelScene>& scene, const eng::Handle<CreatePropResultI>& result,
                         const eng::Handle<AttackAbilityCGO>& ability, const eng::Handle<SceneSpatial>& spatial)
        : FXController(scene, "CreatePropResult", WithdrawType::self()), result(result), ability(ability),
          spatial(spatial) {
        result->createProps(spatial);
    }

    void deployCallback() override {
        // Zero stands for "no projectile": it is kept for abilities that are not ranged and makes
        // the flight time below zero seconds, so their props show at once.
        float speed = 0.0f;
        if (const RangedAttackAbilityCGO* ranged = dynamic_cast<const RangedAttackAbilityCGO*>(ability.get()))
            speed = ranged->projectileSpeed;
        // Taken at deploy, so the flight is measured from where the spatial stands when the result
        // is shown, not from where it stood when the controller was built.
        const glm::vec3 from = spatial ? spatial->getWorldPosition() : glm::vec3(0.0f);
        // A created prop stays hidden until the projectile that throws it could have landed.
        for (const eng::Handle<PropNode>& node : result->createdNodes) {
            const glm::vec3 to = node->getWorldPosition();
            const float dx = to.x - from.x;
            const float dz = to.z - from.z;
            // Horizontal distance over speed: 3 across and 4 along at a speed of 10 gives 0.5
            // seconds. The test for zero prevents a division by zero.
            const float flight = speed != 0.0f ? std::sqrt(dx * dx + dz * dz) / speed : 0.0f;
            // A negative speed gives a negative flight and so also ends in the immediate reveal.
            // Either branch must run for a node, since createProps left it hidden.
            if (flight > 0.0f)
                node->revealDelay = flight;
            else
                node->reveal();
        }
        setTimeToLive(0.0f);
    }

private:
    eng::Handle<CreatePropResultI> result;
    eng::Handle<AttackAbilityCGO> ability;
    eng::Handle<SceneSpatial> spatial;
};

// The separator goes before each element but the first, so an empty sequence gives "[]" and two
// effects give "[a, b]".
void writeEffectList(std::ostream& os, const GameContract::EntityEffectSeq& effects) {
    os << "[";
    for (std::size_t i = 0; i < effects.size(); ++i) {
        if (i) os << ", ";
        describeEffect(os, effects[i]);
    }
    os << "]";
}

} // namespace

// Makes the list format of the file-local helper available to other code, so that effects read the
// same in its logs as in the results' own print.
void describeEntityEffects(std::ostream& os, const GameContract::EntityEffectSeq& effects) {
    writeEffectList(os, effects);
}

// An absent strikeNum counts as emission 0. The cast keeps the low eight bits, so the stored index
// lies between 0 and 255 and never becomes negative.
ActionResultI::ActionResultI(const GameContract::ActionResult& result, const LevelPtr& level)
    : level(level), id(result.id), strikeNum(result.strikeNum ? static_cast<uint8_t>(*result.strikeNum) : 0) {}

// Picks the client class by the dynamic type of the contract object. A null result needs no check
// of its own: each dynamic_cast of a null pointer gives null, so control falls through to the
// empty handle at the end. A new result class needs a branch here, or the callers receive an empty
// handle for it.
ActionResultIPtr ActionResultI::create(const GameContract::ActionResultPtr& result, const LevelPtr& level) {
    const GameContract::ActionResult* raw = result.get();
    // The contract object is copied, not emptied: an effect's updaters may wrap the same results
    // more than once.
    if (const GameContract::HitResult* hit = dynamic_cast<const GameContract::HitResult*>(raw))
        return new HitResultI(*hit, level);
    if (const GameContract::BlockResult* block = dynamic_cast<const GameContract::BlockResult*>(raw))
        return new BlockResultI(*block, level);
    if (const GameContract::FeedbackResult* feedback = dynamic_cast<const GameContract::FeedbackResult*>(raw))
        return new FeedbackResultI(*feedback, level);
    if (const GameContract::CreatePropResult* prop = dynamic_cast<const GameContract::CreatePropResult*>(raw))
        return new CreatePropResultI(*prop, level);
    if (const GameContract::DelayedResult* delayed = dynamic_cast<const GameContract::DelayedResult*>(raw))
        return new DelayedResultI(*delayed, level);
    if (const GameContract::MoveResult* move = dynamic_cast<const GameContract::MoveResult*>(raw))
        return new MoveResultI(*move, level);
    return ActionResultIPtr();
}

eng::Handle<FXController> ActionResultI::build(const eng::Handle<DamageCGO>&, const eng::Handle<AttackAbilityCGO>&,
                                               const eng::Handle<EntityNode>&, const eng::Handle<DamageFXContext>&) {
    return eng::Handle<FXController>();
}

eng::Handle<LevelScene> ActionResultI::getLevelScene() const {
    return level ? level->scene : eng::Handle<LevelScene>();
}

// ---- block ----

eng::Handle<FXController> BlockResultI::build(const eng::Handle<DamageCGO>& damage,
                                              const eng::Handle<AttackAbilityCGO>&, const eng::Handle<EntityNode>&,
                                              const eng::Handle<DamageFXContext>& context) {
    // Checked before the context is touched, so a missing definition is logged and shows nothing
    // even when the context is empty too. Past this point the context must exist.
    if (!damage) {
        ENG_LOG_ERROR(actionResultILogger, "BlockResultI::build - no DamageCGO: %s", describeContext(context));
        return eng::Handle<FXController>();
    }
    return damage->buildBlockEffect(context->getScene(), this, context);
}

void BlockResultI::print(std::ostream& os) const { os << "Block Result: id = " << id; }

// ---- hit ----

HitResultI::HitResultI(const GameContract::HitResult& result, const LevelPtr& level)
    : ActionResultI(result, level),
      damage(result.damage),
      died(result.died ? *result.died : false),
      needHitConfirm(result.needHitConfirm ? *result.needHitConfirm : true),
      resultId(result.resultId ? *result.resultId : std::string()),
      resisted(result.resisted ? *result.resisted : false),
      splash(result.splash ? *result.splash : false),
      trailingFlag(result.interruptAbility ? *result.interruptAbility : false) {
    // An absent optional list leaves the member empty, so the loops over effects and loot need no
    // separate case for it. Among the optional flags above, needHitConfirm is the one that
    // defaults to true.
    if (result.effects) effects = *result.effects;
    if (result.lootList) lootList = *result.lootList;
}

HitResultI::~HitResultI() {
    // Announced loot that was never shown leaves no mark in the scene.
    const eng::Handle<LevelScene> scene = getLevelScene();
    // A result can outlive its scene or have been made without a level; then there is no propIds
    // set to take the ids from.
    if (!scene) return;
    for (const eng::Handle<PropBuilder>& builder : pendingBuilders) scene->propIds.erase(builder->getId());
}

// Loads the effects first, which needs no level, and then announces and requests the loot, which
// needs the level's scene.
void HitResultI::loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) {
    for (const GameContract::EntityEffectPtr& effect : effects) {
        EntityEffectBuilder* builder = dynamic_cast<EntityEffectBuilder*>(effect.get());
        if (!builder) {
            ENG_LOG_WARN(actionResultILogger, "received an entity effect which has no EntityEffectBuilder");
            continue;
        }
        builder->loadResources(bucket);
    }
    // Results from makeActionResult have no level: their effects are loaded, their loot is left
    // alone.
    if (!level) return;
    const eng::Handle<LevelScene> scene = getLevelScene();
    // A level without a scene is an error here even when the loot list is empty, because the check
    // comes before the loop.
    if (!scene) throw eng::NullHandleException(__FILE__, __LINE__);
    for (const GameContract::PropInfo& info : lootList) {
        // Announced before the builder exists, so that a removal arriving while the prop is still
        // loading can take the id out again; createLootProps reads a missing id as that removal.
        scene->propIds.insert(info.id);
        eng::Handle<PropBuilder> builder(new PropBuilder(scene.get(), info));
        // One try per prop: a failure is logged and the remaining loot is still requested. The
        // missing bucket is thrown inside it to end in the same warning instead of leaving the
        // method.
        try {
            if (!bucket) throw BuilderFailure(__FILE__, __LINE__, "no bucket to load the prop with");
            builder->loadResources(*bucket);
            // Reached only when loadResources did not throw, so createLootProps never finishes a
            // builder whose request failed.
            pendingBuilders.push_back(builder);
        } catch (const BuilderFailure& failure) {
            ENG_LOG_WARN(actionResultILogger, "couldn't build entity `%s': %s", describeResult(*this), failure.what());
        }
    }
}

eng::Handle<FXController> HitResultI::build(const eng::Handle<DamageCGO>& damage, const eng::Handle<AttackAbilityCGO>&,
                                            const eng::Handle<EntityNode>& sourceEntity,
                                            const eng::Handle<DamageFXContext>& context) {
    // The context is dereferenced before anything else, so unlike the ability it must not be
    // empty.
    context->setHitResult(this);
    eng::Handle<DamageCGO> definition = damage;
    // A character may show its hits through a damage definition of its own.
    const CharacterNode* character = dynamic_cast<const CharacterNode*>(sourceEntity.get());
    // The character's own definition wins over the one passed in, and it also rescues a hit for
    // which none was passed; the null check therefore has to follow this line.
    if (character && character->getDamageCgo()) definition = character->getDamageCgo();
    if (!definition) {
        ENG_LOG_ERROR(actionResultILogger, "HitResultI::build - no DamageCGO: %s", describeContext(context));
        return eng::Handle<FXController>();
    }
    return definition->buildDamageEffect(context->getScene(), this, context);
}

// Drops the loot announced by loadResources into the scene, with the given entity as its source
// and parent.
void HitResultI::createLootProps(const eng::Handle<EntityNode>& source) {
    std::vector<eng::Handle<PropBuilder> > builders;
    // The swap empties the member first, so a second call, even one made while a builder finishes,
    // creates nothing twice, and the destructor finds no ids left to erase.
    builders.swap(pendingBuilders);
    const eng::Handle<LevelScene> scene = getLevelScene();
    for (const eng::Handle<PropBuilder>& builder : builders) {
        // Gone from the set: the server removed the prop before the drop was shown.
        if (!scene || scene->propIds.erase(builder->getId()) == 0) continue;
        builder->setSourceNode(source);
        builder->parent = eng::Handle<SceneSpatial>(source.get());
        builder->finish();
    }
}

// Finishes the entities that were held back for this hit, then drops its loot. Each waiting
// builder gets one chance: those that fail the checks are let go with the local list.
void HitResultI::releaseWaitingBuilders(const eng::Handle<LevelScene>& scene, const eng::Handle<EntityNode>& target) {
    std::vector<eng::Handle<DynamicEntityBuilder> > builders;
    builders.swap(waitingBuilders);
    for (const eng::Handle<DynamicEntityBuilder>& builder : builders) {
        if (!scene) continue;
        const auto it = scene->pendingEntityBuilders.find(builder->getId());
        // The id alone is not enough: if another builder has been registered under it meanwhile,
        // that one must stay pending and this one is dropped.
        if (it == scene->pendingEntityBuilders.end() || it->second != builder) continue;
        // Taken out before finish runs, so the map no longer lists the builder as pending while
        // its node is being made.
        scene->pendingEntityBuilders.erase(it);
        builder->setSourceNode(target);
        builder->finish();
    }
    // Runs even when the scene passed in is empty, since createLootProps works in the scene of the
    // result's own level.
    createLootProps(target);
}

void HitResultI::print(std::ostream& os) const {
    os << "Damage Effect: id = " << id << ", died = " << (died ? 1 : 0) << ", damage = " << damage;
    if (!effects.empty()) {
        os << ", effects = ";
        writeEffectList(os, effects);
    }
}

// ---- feedback ----

void FeedbackResultI::loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) {
    // Kept on the result because build prefers this definition to the one of the ability.
    loadedDamage = resolveCGO<DamageCGO>(bucket, std::string(), cgo);
}

eng::Handle<FXController> FeedbackResultI::build(const eng::Handle<DamageCGO>& damage,
                                                 const eng::Handle<AttackAbilityCGO>&, const eng::Handle<EntityNode>&,
                                                 const eng::Handle<DamageFXContext>& context) {
    context->setFeedbackResult(this);
    // The passed definition is the fallback for a feedback whose own one was not loaded.
    const eng::Handle<DamageCGO> definition = loadedDamage ? loadedDamage : damage;
    if (!definition) {
        ENG_LOG_ERROR(actionResultILogger, "FeedbackResultI::build - no DamageCGO: %s", describeContext(context));
        return eng::Handle<FXController>();
    }
    // The feedback is shown as caused by its own source.
    const eng::Handle<LevelScene>& scene = context->getScene();
    // The local pointer hides the member of the same name, which holds the source's id; this-> is
    // needed to reach the id. An empty id, an unknown one or a missing scene all give null.
    EntityNode* source = scene && !this->source.empty() ? scene->findEntity(this->source) : nullptr;
    // Set even when null, so the context does not keep a source from earlier use and credit the
    // feedback to the wrong entity.
    context->setSource(source);
    return definition->buildDamageEffect(scene, this, context);
}

void FeedbackResultI::print(std::ostream& os) const {
    os << "Feedback: id = " << id << ", source = " << source << ", damage = " << damage;
}

// ---- delayed ----

void DelayedResultI::loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) {
    // An effect without an EntityEffectBuilder is passed over silently, and build passes over it
    // in the same way.
    for (const GameContract::EntityEffectPtr& effect : effects) {
        if (EntityEffectBuilder* builder = dynamic_cast<EntityEffectBuilder*>(effect.get()))
            builder->loadResources(bucket);
    }
}

eng::Handle<FXController> DelayedResultI::build(const eng::Handle<DamageCGO>&, const eng::Handle<AttackAbilityCGO>&,
                                                const eng::Handle<EntityNode>& sourceEntity,
                                                const eng::Handle<DamageFXContext>& context) {
    // Tested before the context, so a result without effects returns null even when no context was
    // given.
    if (effects.empty()) return eng::Handle<FXController>();
    if (!context) throw eng::NullHandleException(__FILE__, __LINE__);
    // The result's own level comes first; the context's scene serves results that were made
    // without a level.
    eng::Handle<LevelScene> scene = getLevelScene();
    if (!scene) scene = context->getScene();
    // Gathers the effects' controllers so that the caller deploys one object. It is returned even
    // if every effect below is skipped or fails, so a non-null controller does not prove that
    // something will be seen.
    const eng::Handle<FXController> composite(new CompositeFXController(
        scene, sourceEntity, "DelayedResultI", eng::Handle<CompositeFXCGO>(), WithdrawType::self(), 0.0f));
    for (const GameContract::EntityEffectPtr& effect : effects) {
        EntityEffectBuilder* builder = dynamic_cast<EntityEffectBuilder*>(effect.get());
        if (!builder) continue;
        // One context serves every effect in turn.
        context->setNetworkObject(effect);
        // Caught per effect, so one that cannot be built is logged and the others still join the
        // composite.
        try {
            const eng::Handle<FXController> controller = builder->build(AttachmentType(), context);
            if (controller) composite->addChild(controller, false);
        } catch (const BuilderFailure& failure) {
            std::ostringstream text;
            describeEffect(text, effect);
            ENG_LOG_WARN(actionResultILogger, "error building effect: %s\n%s", text.str(), failure.what());
        }
    }
    return composite;
}

void DelayedResultI::print(std::ostream& os) const {
    os << "Delayed Effect: effects = ";
    if (!effects.empty()) writeEffectList(os, effects);
}

// ---- move ----

MoveResultI::MoveResultI(const GameContract::MoveResult& result, const LevelPtr& level)
    : ActionResultI(result, level),
      position(decodeEffectPosition(result.position)),
      extra(result.text),
      moveValue(result.travelTime),
      moveFlag(result.backup) {}

eng::Handle<FXController> MoveResultI::build(const eng::Handle<DamageCGO>&, const eng::Handle<AttackAbilityCGO>& ability,
                                             const eng::Handle<EntityNode>& sourceEntity,
                                             const eng::Handle<DamageFXContext>& context) {
    eng::Handle<LevelScene> scene = getLevelScene();
    // With neither a level nor a context the scene stays empty; MoveController checks for that at
    // deploy and then only ends.
    if (!scene && context) scene = context->getScene();
    return new MoveController(scene, this, ability, sourceEntity);
}

void MoveResultI::print(std::ostream& os) const {
    os << "Move Result: id = " << id << ", pos = "
       << eng::formatString("%.2f %.2f %.2f", position.x, position.y, position.z);
}

// ---- create prop ----

CreatePropResultI::~CreatePropResultI() {
    // Covers props that were loaded but never built. After createProps the list is empty and
    // nothing is erased here.
    const eng::Handle<LevelScene> scene = getLevelScene();
    if (!scene) return;
    for (const eng::Handle<PropBuilder>& builder : pendingBuilders) scene->propIds.erase(builder->getId());
}

void CreatePropResultI::loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) {
    const eng::Handle<LevelScene> scene = getLevelScene();
    // Stricter than the hit's loading, which returns quietly without a level: a missing level and
    // a missing scene both throw here, before any id is announced.
    if (!scene) throw eng::NullHandleException(__FILE__, __LINE__);
    // The id goes in before the request, so a removal by the server during loading is noticed in
    // createProps.
    scene->propIds.insert(prop.id);
    eng::Handle<PropBuilder> builder(new PropBuilder(scene.get(), prop));
    try {
        if (!bucket) throw BuilderFailure(__FILE__, __LINE__, "no bucket to load the prop with");
        builder->loadResources(*bucket);
        pendingBuilders.push_back(builder);
    } catch (const BuilderFailure& failure) {
        ENG_LOG_WARN(actionResultILogger, "couldn't build entity `%s': %s", describeResult(*this), failure.what());
    }
}

// Calling this already creates the props, through the constructor of the controller; a second call
// for the same result finds no builders left and creates no further ones.
eng::Handle<FXController> CreatePropResultI::build(const eng::Handle<DamageCGO>&,
                                                   const eng::Handle<AttackAbilityCGO>& ability,
                                                   const eng::Handle<EntityNode>& sourceEntity,
                                                   const eng::Handle<DamageFXContext>& context) {
    eng::Handle<LevelScene> scene = getLevelScene();
    if (!scene && context) scene = context->getScene();
    return new CreatePropController(scene, this, ability, sourceEntity);
}

void CreatePropResultI::createProps(const eng::Handle<SceneSpatial>& source) {
    std::vector<eng::Handle<PropBuilder> > builders;
    builders.swap(pendingBuilders);
    const eng::Handle<LevelScene> scene = getLevelScene();
    for (const eng::Handle<PropBuilder>& builder : builders) {
        // The erase both tests and clears the announcement. If two builders carry the same id, the
        // first takes it and the second is skipped.
        if (!scene || scene->propIds.erase(builder->getId()) == 0) continue;
        if (source) builder->parentId = source->getName();
        // Must be set before finish, or the node could show at its landing place before the
        // controller has decided on its flight time.
        builder->hiddenUntilRevealed = true;
        // Only nodes that really are props are recorded, since the controller's deploy goes
        // through this list to set revealDelay or call reveal on them.
        const eng::Handle<PropNode> node = eng::dynamicHandleCast<PropNode>(builder->finish());
        if (node) createdNodes.push_back(node);
    }
}

void CreatePropResultI::print(std::ostream& os) const { os << "CreateProp Result"; }

// ---- effect updates ----

EffectUpdateI::EffectUpdateI(const GameContract::EffectUpdatePtr& update, const LevelPtr& level) {
    // Thrown before any member is filled, so no half-built update is left behind.
    if (!update) throw IceUtil::NullHandleException(__FILE__, __LINE__);
    id = update->id;
    flag = update->remove ? *update->remove : false;
    // Order is kept but positions are not: of three results with a null in the middle, two remain,
    // and the third moves to index 1.
    for (const GameContract::ActionResultPtr& result : update->results) {
        // A null element from the wire is left out, never dereferenced.
        if (!result) {
            ENG_LOG_WARN(actionResultILogger, "effect update `%s': a null action result is skipped", id);
            continue;
        }
        const ActionResultIPtr wrapped = ActionResultI::create(result, level);
        // A class that create does not know gives an empty handle and is dropped without a
        // warning, so the list holds no empty entries.
        if (wrapped) results.push_back(wrapped);
    }
}

// Works without a level, so the results have no scene of their own: a hit made here loads its
// effects but no loot, and a create-prop result throws when it is loaded.
ActionResultIPtr makeActionResult(const GameContract::ActionResultPtr& result) {
    if (!result) return ActionResultIPtr();
    const ActionResultIPtr made = ActionResultI::create(result, LevelPtr());
    // The base object still carries the id and strikeNum, so a caller with a non-null contract
    // result always gets an object back, in contrast to create.
    return made ? made : ActionResultIPtr(new ActionResultI(*result));
}

} // namespace GameClient
