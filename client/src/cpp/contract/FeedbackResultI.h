// The client's hold of one feedback that the level server reported: damage that an attack turned
// back onto an entity, shown by the damage definition the feedback names.
#ifndef GAMECLIENT_CONTRACT_FEEDBACKRESULTI_H
#define GAMECLIENT_CONTRACT_FEEDBACKRESULTI_H

#include "cgo/ability/DamageCGO.h"
#include "contract/ActionResultI.h"

#include <eng/Handle>

#include <cstdint>
#include <string>

namespace GameClient {

class FeedbackResultI : public ActionResultI {
public:
    FeedbackResultI() = default;
    explicit FeedbackResultI(const GameContract::FeedbackResult& result, const LevelPtr& level = LevelPtr())
        : ActionResultI(result, level), source(result.source), cgo(result.cgo), damage(result.damage) {}

    // Resolves `cgo` (a quoted name, or an inline definition) into the feedback's damage definition.
    void loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) override;
    // DamageCGO::buildDamageEffect of the loaded damage definition (the given one while none was
    // loaded) against a context whose source is the feedback's source; logs and answers null
    // without a damage definition.
    eng::Handle<FXController> build(const eng::Handle<DamageCGO>& damage, const eng::Handle<AttackAbilityCGO>& ability,
                                    const eng::Handle<EntityNode>& sourceEntity,
                                    const eng::Handle<DamageFXContext>& context) override;
    // "Feedback: id = <id>, source = <source>, damage = <damage>".
    void print(std::ostream& os) const override;

    // The entity that shows the feedback.
    std::string source;
    std::string cgo;
    // The damage fed back.
    int32_t damage = 0;
    // Null until loadResources found it.
    eng::Handle<DamageCGO> loadedDamage;
};
typedef eng::Handle<FeedbackResultI> FeedbackResultIPtr;

} // namespace GameClient

#endif
