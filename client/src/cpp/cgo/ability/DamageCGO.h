// How the client shows that an entity was hit, blocked an attack or died ("cgo/damage"): the
// target's hit, block and death animations with their keyframe FX. The server decides every
// outcome; the static entries below turn one of its action results into a ready FX controller
// that plays the animation, shows the damage number or "RESISTED", writes the combat lines, keeps
// the local player's health in step and plays the entity effects the hit carries. Main thread.
#ifndef GAMECLIENT_CGO_ABILITY_DAMAGECGO_H
#define GAMECLIENT_CGO_ABILITY_DAMAGECGO_H

#include "cgo/Animation.h"
#include "cgo/CGO.h"

#include <eng/Handle>

#include <string>

namespace GameClient {

class ActionResultI;
class AttackAbilityCGO;
class DamageFXContext;
class EntityNode;
class FXController;
class LevelScene;
class SceneSpatial;

// Makes the target of one projectile flight; the ranged attack's emission implements it.
class TargetFactory {
public:
    virtual ~TargetFactory() {}
    virtual void create(eng::Handle<FXController>& out, const eng::Handle<EngObject>& passThrough,
                        const eng::Handle<DamageFXContext>& context, bool needsHitConfirm, int32_t damage) = 0;
};

class DamageCGO : public CGO {
public:
    // The definition without keys: "hit" (FX "fx.beingHit.01" at "start", "fx.resistedMessage.01"
    // at "resisted"), "block" ("fx.blockMessage.01" at "start") and "death".
    void read(LuaInputCapsule& capsule) override;

    // The controller that shows a hit or feedback result; null when the target being has died
    // already or the hit names no target (the hit's waiting entity builders are released then).
    eng::Handle<FXController> buildDamageEffect(const eng::Handle<LevelScene>& levelScene,
                                                const eng::Handle<ActionResultI>& actionResult,
                                                const eng::Handle<DamageFXContext>& damageContext) const;
    // The controller that shows a block; null when the target being has died already.
    eng::Handle<FXController> buildBlockEffect(const eng::Handle<LevelScene>& levelScene,
                                               const eng::Handle<ActionResultI>& blockResult,
                                               const eng::Handle<DamageFXContext>& damageContext) const;

    // The context a result is shown against; null for a null result or an unknown target id.
    static eng::Handle<DamageFXContext> createContext(const eng::Handle<LevelScene>& levelScene,
                                                      const eng::Handle<AttackAbilityCGO>& ability,
                                                      const eng::Handle<EntityNode>& sourceEntity,
                                                      const eng::Handle<EntityNode>& otherEntity, bool slowCharacter,
                                                      bool showDamageNumbers,
                                                      const eng::Handle<ActionResultI>& actionResult);
    // The result's own build, marked to end by itself; null with a null context.
    static eng::Handle<FXController> buildActionResult(const eng::Handle<ActionResultI>& actionResult,
                                                       const eng::Handle<AttackAbilityCGO>& ability,
                                                       const eng::Handle<DamageCGO>& damage,
                                                       const eng::Handle<EntityNode>& sourceEntity,
                                                       const eng::Handle<DamageFXContext>& damageContext);
    // createContext, then buildActionResult; the caller deploys what it gets.
    static eng::Handle<FXController> play(const eng::Handle<LevelScene>& levelScene,
                                          const eng::Handle<EntityNode>& sourceEntity,
                                          const eng::Handle<EntityNode>& otherEntity,
                                          const eng::Handle<AttackAbilityCGO>& ability, bool slowCharacter,
                                          bool showDamageNumbers, const eng::Handle<ActionResultI>& actionResult,
                                          const eng::Handle<DamageCGO>& damage);
    // The projectile target of a result through the factory; null with a null context.
    static eng::Handle<FXController> createTargetController(const eng::Handle<EngObject>& passThrough,
                                                         const eng::Handle<ActionResultI>& actionResult,
                                                         const eng::Handle<DamageFXContext>& damageContext,
                                                         TargetFactory& targetFactory);

    eng::Handle<Animation> damageAnimation;
    eng::Handle<Animation> blockAnimation;
    eng::Handle<Animation> deathAnimation;
    std::string description;
    std::string displayName;  // "name"
};
typedef eng::Handle<DamageCGO> DamageCGOPtr;

} // namespace GameClient

#endif
