// The client's hold of one hit that the level server reported: the damage it dealt, whether it
// killed or was resisted, the entity effects and loot it carries. Its build shows it through the
// ability's damage definition; it also holds the entity builders (dropped loot, spawned entities)
// that wait for the hit to be shown before their nodes appear.
#ifndef GAMECLIENT_CONTRACT_HITRESULTI_H
#define GAMECLIENT_CONTRACT_HITRESULTI_H

#include "contract/ActionResultI.h"
#include "scene/builder/DynamicEntityBuilder.h"

#include <eng/Handle>

#include <cstdint>
#include <string>
#include <vector>

namespace GameClient {

class LevelScene;

class HitResultI : public ActionResultI {
public:
    HitResultI() = default;
    explicit HitResultI(const GameContract::HitResult& result);

    // DamageCGO::buildDamageEffect of the damage definition (the source character's own damage
    // definition when it has one); logs and answers null without a damage definition.
    eng::Handle<FXController> build(const eng::Handle<DamageCGO>& damage, const eng::Handle<AttackAbilityCGO>& ability,
                                    const eng::Handle<EntityNode>& sourceEntity,
                                    const eng::Handle<DamageFXContext>& context) override;

    // Finishes every held builder that still waits in the scene's pending map under its id (taken
    // out of the map first), giving it `target` as the entity it springs from; then forgets them.
    void releaseWaitingBuilders(const eng::Handle<LevelScene>& scene, const eng::Handle<EntityNode>& target);
    void addWaitingBuilder(const eng::Handle<DynamicEntityBuilder>& builder) { waitingBuilders.push_back(builder); }

    // The damage dealt.
    int32_t damage = 0;
    // The hit killed its target (false when the server left it out).
    bool died = false;
    // True when the server left it out.
    bool needHitConfirm = true;
    std::string resultId;
    bool resisted = false;
    bool splash = false;
    GameContract::EntityEffectSeq effects;
    GameContract::PropInfoSeq lootList;

private:
    std::vector<eng::Handle<DynamicEntityBuilder> > waitingBuilders;
};
typedef eng::Handle<HitResultI> HitResultIPtr;

} // namespace GameClient

#endif
