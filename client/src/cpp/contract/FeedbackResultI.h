// The client's hold of one feedback that the level server reported: damage that an attack turned
// back onto an entity, shown by the source's damage definition.
#ifndef GAMECLIENT_CONTRACT_FEEDBACKRESULTI_H
#define GAMECLIENT_CONTRACT_FEEDBACKRESULTI_H

#include "contract/ActionResultI.h"

#include <eng/Handle>

#include <cstdint>
#include <string>

namespace GameClient {

class FeedbackResultI : public ActionResultI {
public:
    FeedbackResultI() = default;
    explicit FeedbackResultI(const GameContract::FeedbackResult& result)
        : ActionResultI(result), source(result.source), cgo(result.cgo), damage(result.damage) {}

    // DamageCGO::buildDamageEffect of the damage definition against a context whose source is the
    // feedback's source; logs and answers null without a damage definition.
    eng::Handle<FXController> build(const eng::Handle<DamageCGO>& damage, const eng::Handle<AttackAbilityCGO>& ability,
                                    const eng::Handle<EntityNode>& sourceEntity,
                                    const eng::Handle<DamageFXContext>& context) override;

    // The entity that shows the feedback.
    std::string source;
    std::string cgo;
    // The damage fed back.
    int32_t damage = 0;
};
typedef eng::Handle<FeedbackResultI> FeedbackResultIPtr;

} // namespace GameClient

#endif
