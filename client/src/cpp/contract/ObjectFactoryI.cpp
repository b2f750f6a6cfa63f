/*
 * Gives Ice one factory object for the level's effect classes. install files the same object under
 * each id of the table, and Ice then calls create with the id it reads from the stream. The level
 * is looked up at that moment, so setLevel has to come before the effects of that level are
 * unmarshalled.
 */
#include "contract/ObjectFactoryI.h"

#include "contract/EntityEffectI.h"
#include "contract/PositionEffectI.h"

#include <Ice/LocalException.h>
#include <Ice/ValueFactory.h>

namespace GameClient {

namespace {

// In the order install registers them.
const char* const kEffectTypeIds[] = {
    "::GameContract::IncapacitateEffect", "::GameContract::DamageOverTimeEffect", "::GameContract::DurationEffect",
    "::GameContract::DelayedDamageEffect", "::GameContract::KnockBackEffect", "::GameContract::SpringBoardEffect",
    "::GameContract::PositionEffect", "::GameContract::PullInEffect", "::GameContract::PushBackEffect",
    "::GameContract::LevelEffect", "::GameContract::EntityEffect"};

} // namespace

// Each id in the install table needs its branch here, and the reverse: an id only in the table
// gets null, an id only here is never asked for by Ice.
Ice::ValuePtr ObjectFactoryI::create(const std::string& typeId) {
    if (typeId == GameContract::DurationEffect::ice_staticId()) return new DurationEffectI(level);
    if (typeId == GameContract::DamageOverTimeEffect::ice_staticId()) return new DamageOverTimeEffectI(level);
    if (typeId == GameContract::DelayedDamageEffect::ice_staticId()) return new DelayedDamageEffectI(level);
    if (typeId == GameContract::IncapacitateEffect::ice_staticId()) return new IncapacitateEffectI(level);
    if (typeId == GameContract::KnockBackEffect::ice_staticId()) return new KnockBackEffectI(level);
    if (typeId == GameContract::SpringBoardEffect::ice_staticId()) return new SpringBoardEffectI(level);
    if (typeId == GameContract::PositionEffect::ice_staticId()) return new PositionEffectI(level);
    if (typeId == GameContract::PullInEffect::ice_staticId()) return new PullInEffectI(level);
    if (typeId == GameContract::PushBackEffect::ice_staticId()) return new PushBackEffectI(level);
    if (typeId == GameContract::LevelEffect::ice_staticId()) return new LevelEffectI(level);
    if (typeId == GameContract::EntityEffect::ice_staticId()) return new EntityEffectI(level);
    return Ice::ValuePtr();
}

// Call once per communicator, since Ice throws AlreadyRegisteredException for an id that already
// has a factory.
void ObjectFactoryI::install(const Ice::CommunicatorPtr& communicator) {
    if (!communicator) throw IceUtil::NullHandleException(__FILE__, __LINE__);
    const Ice::ValueFactoryManagerPtr manager = communicator->getValueFactoryManager();
    // The manager keeps a counted reference to this object, so it must live on the heap under a
    // handle, not on the stack.
    for (const char* typeId : kEffectTypeIds) manager->add(this, typeId);
}

} // namespace GameClient
