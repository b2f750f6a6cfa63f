// The client's hold of one hit that the level server reported: the damage it dealt, whether it
// killed or was resisted, the entity effects and loot it carries. Its build shows it through the
// ability's damage definition. The loot is announced when the hit loads (the scene's pending prop
// ids) and created when the damage effect shows the drop, unless the server removed it meanwhile;
// it also holds the entity builders that wait for the hit to be shown before their nodes appear.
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
    explicit HitResultI(const GameContract::HitResult& result, const LevelPtr& level = LevelPtr());
    // Takes the ids of loot still announced out of the scene.
    ~HitResultI() override;

    // Loads every effect that has a builder (the others are reported) and announces and requests
    // each loot prop.
    void loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) override;
    // DamageCGO::buildDamageEffect of the damage definition (the source character's own damage
    // definition when it has one); logs and answers null without a damage definition.
    eng::Handle<FXController> build(const eng::Handle<DamageCGO>& damage, const eng::Handle<AttackAbilityCGO>& ability,
                                    const eng::Handle<EntityNode>& sourceEntity,
                                    const eng::Handle<DamageFXContext>& context) override;
    // Creates the announced loot that is still pending in the scene, springing from `source`; loot
    // that the server removed meanwhile is never created. The builders are dropped either way.
    void createLootProps(const eng::Handle<EntityNode>& source);

    // Finishes every held builder that still waits in the scene's pending map under its id (taken
    // out of the map first), giving it `target` as the entity it springs from, and creates the
    // pending loot from it; then forgets them.
    void releaseWaitingBuilders(const eng::Handle<LevelScene>& scene, const eng::Handle<EntityNode>& target);
    void addWaitingBuilder(const eng::Handle<DynamicEntityBuilder>& builder) { waitingBuilders.push_back(builder); }

    // "Damage Effect: id = <id>, died = <0|1>, damage = <damage>" and ", effects = [...]" with effects.
    void print(std::ostream& os) const override;

    // The damage dealt.
    int32_t damage = 0;
    // The hit killed its target (false when the server left it out).
    bool died = false;
    // True when the server left it out.
    bool needHitConfirm = true;
    std::string resultId;
    bool resisted = false;
    bool splash = false;
    // The contract's last optional member (interrupt the ability); read by the main character's
    // hit confirmation.
    bool trailingFlag = false;
    GameContract::EntityEffectSeq effects;
    GameContract::PropInfoSeq lootList;
    // One per loot entry whose resources were requested, until the drop is shown.
    std::vector<eng::Handle<PropBuilder> > pendingBuilders;

private:
    std::vector<eng::Handle<DynamicEntityBuilder> > waitingBuilders;
};
typedef eng::Handle<HitResultI> HitResultIPtr;

} // namespace GameClient

#endif
