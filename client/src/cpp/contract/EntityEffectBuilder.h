// The builder interfaces of the client's effect classes (the contract's effect values that the
// client's object factory makes): how a received effect loads its definition through a loader
// bucket and builds its FX, and what the knockback-type effects (knockback, spring board, pull-in,
// push-back) ask of the knockback FX. Whoever receives an effect reaches these by a dynamic cast.
#ifndef GAMECLIENT_CONTRACT_ENTITYEFFECTBUILDER_H
#define GAMECLIENT_CONTRACT_ENTITYEFFECTBUILDER_H

#include "scene/node/AttachmentType.h"

#include <eng/Handle>

#include <ostream>
#include <string>

namespace GameClient {

class EntityTargetFXContext;
class FXController;
class ResourceLoaderBucket;

// A level effect: an FX at a point of the level, deployed by the effect itself.
class LevelEffectBuilder {
public:
    virtual ~LevelEffectBuilder() {}
    // Resolves the effect's definition through the bucket (a missing one is logged, not thrown).
    virtual void loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) = 0;
    // Places the FX and deploys it; nothing without a loaded definition.
    virtual void buildAndDeploy() = 0;
    virtual std::ostream& describe(std::ostream& os) const = 0;
};

class EntityEffectBuilder {
public:
    virtual ~EntityEffectBuilder() {}
    // Resolves the effect's definition through the bucket (a missing one is logged, not thrown).
    virtual void loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) { (void)bucket; }
    // The controller of the effect against the attachment and a context whose effect is this one;
    // empty when the effect's definition cannot be had. The caller deploys it.
    virtual eng::Handle<FXController> build(const AttachmentType& attachment,
                                            const eng::Handle<EntityTargetFXContext>& context) = 0;
    // One line that names the effect for the log.
    virtual std::ostream& describe(std::ostream& os) const { return os; }
    // True for the knockback-type effects.
    virtual bool isKnockbackType() const { return false; }
};

// What a knockback-type effect tells the knockback controller, in the form the knockback tests'
// fakes give it.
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

// What a knockback-type effect asks the knockback FX controller to do; copied whole.
struct KnockbackDescription {
    bool inPlace = false;           // the being is knocked down where it stands
    float position[3] = {0.0f, 0.0f, 0.0f};  // destination
    float travelTime = 0.0f;        // seconds to reach the destination
    float duration = 0.0f;          // seconds knocked down after the travel
    int32_t damage = 0;
    bool died = false;
    bool needHitConfirm = false;
    std::string resultId;
    bool dragged = true;            // faces away from its travel and plays the drag animation
    bool collides = false;          // the local player's path is swept against collision
    std::string kind;               // "knockback", "springboard", "pullin" or "pushback"
};

// The four kind names.
extern const std::string kKnockbackKind;
extern const std::string kSpringboardKind;
extern const std::string kPullInKind;
extern const std::string kPushBackKind;

class KnockbackTypeEffectBuilder : public EntityEffectBuilder {
public:
    bool isKnockbackType() const override { return true; }
    // The description from the parameters; the client's effect objects give it directly.
    virtual KnockbackDescription getKnockback() const {
        const KnockbackParameters p = getKnockbackParameters();
        KnockbackDescription d;
        d.inPlace = p.noTravel;
        d.position[0] = p.x;
        d.position[1] = p.y;
        d.position[2] = p.z;
        d.travelTime = p.airtime;
        d.duration = p.groundTime;
        d.damage = p.damage;
        d.died = p.died;
        d.needHitConfirm = p.needsHitConfirm;
        d.resultId = p.resultId;
        d.dragged = p.pull;
        d.collides = p.mainCharacterPath;
        d.kind = p.kindName;
        return d;
    }
    virtual KnockbackParameters getKnockbackParameters() const = 0;
};

} // namespace GameClient

#endif
