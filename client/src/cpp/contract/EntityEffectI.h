// The client's objects of the entity effects the server applies: each is its contract class and an
// entity effect builder. Building loads nothing: the definition named by the effect is handed in
// (setDefinition) by whoever loads it, and build asks that definition for the effect's controller
// against the level scene. The kinds that a definition needs more of (knockback, delayed damage,
// incapacitation) decode their packed fields here.
//
// Packed fields: a position is three 16-bit values, each value / 32 - 1024; a time byte is
// value / 255 * 30 seconds.
#ifndef GAMECLIENT_CONTRACT_ENTITYEFFECTI_H
#define GAMECLIENT_CONTRACT_ENTITYEFFECTI_H

#include "contract/EntityEffectBuilder.h"

#include <GameContract/LevelTypes.h>

#include <eng/Handle>

#include <glm/vec3.hpp>

namespace GameClient {

class EntityFXCGO;
class LevelScene;

float decodeEffectTime(Ice::Byte value);
glm::vec3 decodeEffectPosition(const GameContract::Vector& position);

// What every client entity effect shares: the scene it builds in and its loaded definition.
class EntityEffectHolder {
public:
    virtual ~EntityEffectHolder() {}
    void setScene(const eng::Handle<LevelScene>& value) { scene = value; }
    void setDefinition(const eng::Handle<EntityFXCGO>& value) { definition = value; }
    const eng::Handle<EntityFXCGO>& getDefinition() const { return definition; }

protected:
    // The definition's build for the effect's id; empty without a definition.
    eng::Handle<FXController> buildWith(const std::string& id, const AttachmentType& attachment,
                                        const eng::Handle<EntityTargetFXContext>& context) const;

    eng::Handle<LevelScene> scene;
    eng::Handle<EntityFXCGO> definition;
};

#define THQ_ENTITY_EFFECT_BUILD                                                                        \
    eng::Handle<FXController> build(const AttachmentType& attachment,                                 \
                                    const eng::Handle<EntityTargetFXContext>& context) override {     \
        return buildWith(id, attachment, context);                                                    \
    }

class EntityEffectI : public GameContract::EntityEffect, public EntityEffectBuilder, public EntityEffectHolder {
public:
    EntityEffectI() {}
    EntityEffectI(const std::string& id, const std::string& source, const std::string& cgoName)
        : GameContract::EntityEffect(id, source, cgoName) {}
    THQ_ENTITY_EFFECT_BUILD
};

class DurationEffectI : public GameContract::DurationEffect, public EntityEffectBuilder, public EntityEffectHolder {
public:
    DurationEffectI() {}
    DurationEffectI(const std::string& id, const std::string& source, const std::string& cgoName, Ice::Byte duration)
        : GameContract::DurationEffect(id, source, cgoName, duration) {}
    THQ_ENTITY_EFFECT_BUILD
};

class DamageOverTimeEffectI : public GameContract::DamageOverTimeEffect,
                              public EntityEffectBuilder,
                              public EntityEffectHolder {
public:
    DamageOverTimeEffectI() {}
    DamageOverTimeEffectI(const std::string& id, const std::string& source, const std::string& cgoName,
                          Ice::Byte duration)
        : GameContract::DamageOverTimeEffect(id, source, cgoName, duration) {}
    THQ_ENTITY_EFFECT_BUILD
};

class DelayedDamageEffectI : public GameContract::DelayedDamageEffect,
                             public EntityEffectBuilder,
                             public EntityEffectHolder {
public:
    DelayedDamageEffectI() {}
    // `radius` is the contract's second time byte, which carries the hit radius.
    DelayedDamageEffectI(const std::string& id, const std::string& source, const std::string& cgoName,
                         Ice::Byte delay, const GameContract::Vector& position, Ice::Byte radius)
        : GameContract::DelayedDamageEffect(id, source, cgoName, delay, position, radius) {}
    THQ_ENTITY_EFFECT_BUILD

    // Where the damage lands.
    glm::vec3 getTargetPosition() const { return decodeEffectPosition(position); }
    // The horizontal radius of the hit, 0 to 30 units.
    float getRadius() const { return decodeEffectTime(secondTime); }
};
typedef IceInternal::Handle<DelayedDamageEffectI> DelayedDamageEffectIPtr;

class IncapacitateEffectI : public GameContract::IncapacitateEffect,
                            public EntityEffectBuilder,
                            public EntityEffectHolder {
public:
    IncapacitateEffectI() {}
    IncapacitateEffectI(const std::string& id, const std::string& source, const std::string& cgoName,
                        Ice::Byte duration, const GameContract::Vector& position, Ice::Byte orientation)
        : GameContract::IncapacitateEffect(id, source, cgoName, duration, position, orientation) {}
    THQ_ENTITY_EFFECT_BUILD

    float getDuration() const { return decodeEffectTime(duration); }
};
typedef IceInternal::Handle<IncapacitateEffectI> IncapacitateEffectIPtr;

// The knockback-type effects share the knockback parameters' older form through getKnockback.
class KnockbackEffectBase : public KnockbackTypeEffectBuilder, public EntityEffectHolder {
public:
    KnockbackParameters getKnockbackParameters() const override;
};

class KnockBackEffectI : public GameContract::KnockBackEffect, public KnockbackEffectBase {
public:
    KnockBackEffectI() {}
    KnockBackEffectI(const std::string& id, const std::string& source, const std::string& cgoName,
                     const GameContract::Vector& position, Ice::Byte travelTime, Ice::Byte duration,
                     Ice::Int damage, bool died, bool needHitConfirm, const std::string& resultId)
        : GameContract::KnockBackEffect(id, source, cgoName, position, travelTime, duration, damage, died,
                                        needHitConfirm, resultId) {}
    THQ_ENTITY_EFFECT_BUILD
    KnockbackDescription getKnockback() const override;
};

class SpringBoardEffectI : public GameContract::SpringBoardEffect, public KnockbackEffectBase {
public:
    SpringBoardEffectI() {}
    SpringBoardEffectI(const std::string& id, const std::string& source, const std::string& cgoName,
                       const GameContract::Vector& position, Ice::Byte travelTime)
        : GameContract::SpringBoardEffect(id, source, cgoName, position, travelTime) {}
    THQ_ENTITY_EFFECT_BUILD
    KnockbackDescription getKnockback() const override;
};

class PullInEffectI : public GameContract::PullInEffect, public KnockbackEffectBase {
public:
    PullInEffectI() {}
    PullInEffectI(const std::string& id, const std::string& source, const std::string& cgoName,
                  const GameContract::Vector& position, Ice::Byte travelTime)
        : GameContract::PullInEffect(id, source, cgoName, position, travelTime) {}
    THQ_ENTITY_EFFECT_BUILD
    KnockbackDescription getKnockback() const override;
};

class PushBackEffectI : public GameContract::PushBackEffect, public KnockbackEffectBase {
public:
    PushBackEffectI() {}
    PushBackEffectI(const std::string& id, const std::string& source, const std::string& cgoName,
                    const GameContract::Vector& position)
        : GameContract::PushBackEffect(id, source, cgoName, position) {}
    THQ_ENTITY_EFFECT_BUILD
    KnockbackDescription getKnockback() const override;
};

#undef THQ_ENTITY_EFFECT_BUILD

} // namespace GameClient

#endif
