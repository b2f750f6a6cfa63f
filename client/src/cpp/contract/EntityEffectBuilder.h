// The second bases of the client's entity effect classes (the contract's effect values that the
// client's object factory makes): how an applied effect builds its FX controller, and the
// parameters of the knockback-type effects (knockback, spring board, pull-in, push-back).
#ifndef GAMECLIENT_CONTRACT_ENTITYEFFECTBUILDER_H
#define GAMECLIENT_CONTRACT_ENTITYEFFECTBUILDER_H

#include "scene/node/AttachmentType.h"

#include <eng/Handle>

#include <string>

namespace GameClient {

class EntityTargetFXContext;
class FXController;

class EntityEffectBuilder {
public:
    virtual ~EntityEffectBuilder() {}
    // The controller of the effect against the attachment and a context whose effect is this one;
    // empty when the effect's definition cannot be had. The caller deploys it.
    virtual eng::Handle<FXController> build(const AttachmentType& attachment,
                                            const eng::Handle<EntityTargetFXContext>& context) = 0;
    // True for the knockback-type effects.
    virtual bool isKnockbackType() const { return false; }
};

// What a knockback-type effect tells the knockback controller.
struct KnockbackParameters {
    bool noTravel = false;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float airtime = 0.0f;     // seconds
    float groundTime = 0.0f;  // seconds
    int32_t damage = 0;
    bool died = false;
    bool needsHitConfirm = false;
    std::string resultId;
    bool pull = false;
    bool mainCharacterPath = false;
    std::string kindName;  // "knockback", "springboard", "pullin" or "pushback"
};

class KnockbackTypeEffectBuilder : public EntityEffectBuilder {
public:
    bool isKnockbackType() const override { return true; }
    virtual KnockbackParameters getKnockbackParameters() const = 0;
};

} // namespace GameClient

#endif
