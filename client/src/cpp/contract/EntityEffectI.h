// The client's objects of the effects the level server sends: the object factory makes them in
// place of the contract's generated classes, so each is its contract class and one or two builder
// interfaces. They belong to the level that was running when they were unmarshalled; loading
// resolves the effect's CGO reference through a loader bucket (a quoted name is loaded, any other
// text is an inline definition), and building hands the loaded definition the level's scene.
//
// Packed fields: a position is three 16-bit values, each taken unsigned, / 32 - 1024; a time byte
// is value / 255 * 30 seconds; an angle byte value / 255 * 2 pi about the vertical axis.
#ifndef GAMECLIENT_CONTRACT_ENTITYEFFECTI_H
#define GAMECLIENT_CONTRACT_ENTITYEFFECTI_H

#include "client/LevelInstance.h"
#include "contract/EntityEffectBuilder.h"

#include <GameContract/LevelTypes.h>

#include <eng/Handle>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <ostream>
#include <string>

namespace eng {
class Logger;
}

namespace GameClient {

class CGO;
class EntityFXCGO;
class FXCGO;
class LevelScene;
class ResourceLoaderBucket;

// The one logger of every effect class.
eng::Logger& effectLogger();

float decodeEffectTime(Ice::Byte value);
glm::vec3 decodeEffectPosition(const GameContract::Vector& position);
// The rotation of an angle byte about +Y.
glm::quat decodeEffectOrientation(Ice::Byte value);

// A CGO reference of contract data as a definition: text that begins with a double quote names a
// CGO, loaded through the bucket under the name between the quotes (an empty name, or one that is
// not a safe relative resource name, gives none); any other text, the empty text included, is an
// inline definition created under `name` through the bucket's definition reader, which logs a
// broken one. Null as well for a definition of another class than asked.
eng::Handle<CGO> resolveCGOReference(const eng::Handle<ResourceLoaderBucket>& bucket, const std::string& name,
                                     const std::string& reference);
template <class T>
eng::Handle<T> resolveCGO(const eng::Handle<ResourceLoaderBucket>& bucket, const std::string& name,
                          const std::string& reference) {
    return eng::dynamicHandleCast<T>(resolveCGOReference(bucket, name, reference));
}

// An effect as a log line: its builder's description, else its type id; "(null)" for none.
std::ostream& describeEffect(std::ostream& os, const Ice::ObjectPtr& effect);
// "[" the effects' descriptions separated by ", " "]".
std::ostream& describeEffects(std::ostream& os, const GameContract::LevelEffectSeq& effects);

// What every client effect class shares: its level and its loaded definition.
class EffectI {
public:
    EffectI() {}
    explicit EffectI(const LevelPtr& level) : level(level) {}
    virtual ~EffectI();

    const LevelPtr& getLevel() const { return level; }
    // The level's scene; empty without a level or while it has none.
    eng::Handle<LevelScene> getLevelScene() const;
    const eng::Handle<CGO>& getLoadedCGO() const { return loadedCGO; }

protected:
    // The loaded definition as an entity effect definition (every kind of it is one).
    eng::Handle<EntityFXCGO> entityCGO() const;
    // The loaded definition, or "(null)", for the descriptions.
    void printCGO(std::ostream& os) const;

    LevelPtr level;
    eng::Handle<CGO> loadedCGO;
};

// The level effect: an FX at a point of the level, under an effect agent of its id when it has one.
class LevelEffectI : public GameContract::LevelEffect, public LevelEffectBuilder, public EffectI {
public:
    LevelEffectI() {}
    explicit LevelEffectI(const LevelPtr& level) : EffectI(level) {}
    void loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) override;
    void buildAndDeploy() override;
    // "LevelEffectI: id=<id>, cgo=<the cgo text as received>".
    std::ostream& describe(std::ostream& os) const override;
};

// The entity effects share the build: the loaded definition's build for the level's scene, the
// effect's id, the attachment and the context; empty without a definition.
class EntityEffectBase : public EffectI {
public:
    EntityEffectBase() {}
    explicit EntityEffectBase(const LevelPtr& level) : EffectI(level) {}

protected:
    eng::Handle<FXController> buildFor(const std::string& id, const AttachmentType& attachment,
                                       const eng::Handle<EntityTargetFXContext>& context) const;
};

#define THQ_ENTITY_EFFECT_MEMBERS                                                                     \
    void loadResources(const eng::Handle<ResourceLoaderBucket>& bucket) override;                    \
    eng::Handle<FXController> build(const AttachmentType& attachment,                               \
                                    const eng::Handle<EntityTargetFXContext>& context) override {   \
        return buildFor(id, attachment, context);                                                   \
    }                                                                                               \
    std::ostream& describe(std::ostream& os) const override;

class EntityEffectI : public GameContract::EntityEffect, public EntityEffectBuilder, public EntityEffectBase {
public:
    EntityEffectI() {}
    explicit EntityEffectI(const LevelPtr& level) : EntityEffectBase(level) {}
    EntityEffectI(const std::string& id, const std::string& source, const std::string& cgoName)
        : GameContract::EntityEffect(id, source, cgoName) {}
    THQ_ENTITY_EFFECT_MEMBERS
};

class DurationEffectI : public GameContract::DurationEffect, public EntityEffectBuilder, public EntityEffectBase {
public:
    DurationEffectI() {}
    explicit DurationEffectI(const LevelPtr& level) : EntityEffectBase(level) {}
    DurationEffectI(const std::string& id, const std::string& source, const std::string& cgoName, Ice::Byte duration)
        : GameContract::DurationEffect(id, source, cgoName, duration) {}
    THQ_ENTITY_EFFECT_MEMBERS
};

class DamageOverTimeEffectI : public GameContract::DamageOverTimeEffect,
                              public EntityEffectBuilder,
                              public EntityEffectBase {
public:
    DamageOverTimeEffectI() {}
    explicit DamageOverTimeEffectI(const LevelPtr& level) : EntityEffectBase(level) {}
    DamageOverTimeEffectI(const std::string& id, const std::string& source, const std::string& cgoName,
                          Ice::Byte duration)
        : GameContract::DamageOverTimeEffect(id, source, cgoName, duration) {}
    THQ_ENTITY_EFFECT_MEMBERS
};

class DelayedDamageEffectI : public GameContract::DelayedDamageEffect,
                             public EntityEffectBuilder,
                             public EntityEffectBase {
public:
    DelayedDamageEffectI() {}
    explicit DelayedDamageEffectI(const LevelPtr& level) : EntityEffectBase(level) {}
    // `radius` is the contract's second time byte, which carries the hit radius.
    DelayedDamageEffectI(const std::string& id, const std::string& source, const std::string& cgoName,
                         Ice::Byte delay, const GameContract::Vector& position, Ice::Byte radius)
        : GameContract::DelayedDamageEffect(id, source, cgoName, delay, position, radius) {}
    THQ_ENTITY_EFFECT_MEMBERS

    // Where the damage lands.
    glm::vec3 getTargetPosition() const { return decodeEffectPosition(position); }
    // The horizontal radius of the hit, 0 to 30 units.
    float getRadius() const { return decodeEffectTime(secondTime); }
};
typedef IceInternal::Handle<DelayedDamageEffectI> DelayedDamageEffectIPtr;

class IncapacitateEffectI : public GameContract::IncapacitateEffect,
                            public EntityEffectBuilder,
                            public EntityEffectBase {
public:
    IncapacitateEffectI() {}
    explicit IncapacitateEffectI(const LevelPtr& level) : EntityEffectBase(level) {}
    IncapacitateEffectI(const std::string& id, const std::string& source, const std::string& cgoName,
                        Ice::Byte duration, const GameContract::Vector& position, Ice::Byte orientation)
        : GameContract::IncapacitateEffect(id, source, cgoName, duration, position, orientation) {}
    THQ_ENTITY_EFFECT_MEMBERS

    float getDuration() const { return decodeEffectTime(duration); }
};
typedef IceInternal::Handle<IncapacitateEffectI> IncapacitateEffectIPtr;

// The knockback-type effects; each gives its knockback description directly.
class KnockbackEffectBase : public KnockbackTypeEffectBuilder, public EntityEffectBase {
public:
    KnockbackEffectBase() {}
    explicit KnockbackEffectBase(const LevelPtr& level) : EntityEffectBase(level) {}
    KnockbackParameters getKnockbackParameters() const override;
};

class KnockBackEffectI : public GameContract::KnockBackEffect, public KnockbackEffectBase {
public:
    KnockBackEffectI() {}
    explicit KnockBackEffectI(const LevelPtr& level) : KnockbackEffectBase(level) {}
    KnockBackEffectI(const std::string& id, const std::string& source, const std::string& cgoName,
                     const GameContract::Vector& position, Ice::Byte travelTime, Ice::Byte duration,
                     Ice::Int damage, bool died, bool needHitConfirm, const std::string& resultId)
        : GameContract::KnockBackEffect(id, source, cgoName, position, travelTime, duration, damage, died,
                                        needHitConfirm, resultId) {}
    THQ_ENTITY_EFFECT_MEMBERS
    KnockbackDescription getKnockback() const override;
};

class SpringBoardEffectI : public GameContract::SpringBoardEffect, public KnockbackEffectBase {
public:
    SpringBoardEffectI() {}
    explicit SpringBoardEffectI(const LevelPtr& level) : KnockbackEffectBase(level) {}
    SpringBoardEffectI(const std::string& id, const std::string& source, const std::string& cgoName,
                       const GameContract::Vector& position, Ice::Byte travelTime)
        : GameContract::SpringBoardEffect(id, source, cgoName, position, travelTime) {}
    THQ_ENTITY_EFFECT_MEMBERS
    KnockbackDescription getKnockback() const override;
};

class PullInEffectI : public GameContract::PullInEffect, public KnockbackEffectBase {
public:
    PullInEffectI() {}
    explicit PullInEffectI(const LevelPtr& level) : KnockbackEffectBase(level) {}
    PullInEffectI(const std::string& id, const std::string& source, const std::string& cgoName,
                  const GameContract::Vector& position, Ice::Byte travelTime)
        : GameContract::PullInEffect(id, source, cgoName, position, travelTime) {}
    THQ_ENTITY_EFFECT_MEMBERS
    KnockbackDescription getKnockback() const override;
};

class PushBackEffectI : public GameContract::PushBackEffect, public KnockbackEffectBase {
public:
    PushBackEffectI() {}
    explicit PushBackEffectI(const LevelPtr& level) : KnockbackEffectBase(level) {}
    PushBackEffectI(const std::string& id, const std::string& source, const std::string& cgoName,
                    const GameContract::Vector& position)
        : GameContract::PushBackEffect(id, source, cgoName, position) {}
    THQ_ENTITY_EFFECT_MEMBERS
    KnockbackDescription getKnockback() const override;
};

#undef THQ_ENTITY_EFFECT_MEMBERS

} // namespace GameClient

#endif
