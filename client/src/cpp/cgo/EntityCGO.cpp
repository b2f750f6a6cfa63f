/*
 * Reads an entity's ability names after the model keys, loads those abilities with the entity and
 * looks names up by slot. Both overrides run the base class's step first.
 */
#include "cgo/EntityCGO.h"

#include "lua/LuaInputCapsule.h"
#include "resource/ResourceLoaderBucket.h"

#include <eng/Exception>
#include <eng/Format>
#include <eng/Logger>

namespace GameClient {

namespace {
eng::Logger entityCGOLogger("com.corvane.client.cgo.EntityCGO", __FILE__);
}

EntityCGO::EntityCGO() {}
EntityCGO::~EntityCGO() {}

void EntityCGO::read(LuaInputCapsule& capsule) {
    AbstractModelCGO::read(capsule);
    capsule.readStringList("abilitiesInternal", abilities);
}

void EntityCGO::loadDependencies(ResourceLoaderBucket* bucket) {
    AbstractModelCGO::loadDependencies(bucket);
    // Loaded only so that the bucket caches the abilities with the entity.
    for (const std::string& ability : abilities) {
        // An empty name is skipped but still takes up its slot.
        if (!ability.empty()) bucket->loadCGOBase(ability);
    }
}

std::string EntityCGO::getAbilityName(uint8_t slot) const {
    // Slots start at 1: with three abilities, slot 3 gives abilities[2], while 0 and 4 throw. The
    // lower check keeps slot - 1 from going below zero.
    if (slot < 1 || slot > abilities.size())
        throw eng::IllegalArgumentException(
            __FILE__, __LINE__, eng::formatString("%s: no ability in slot %d", name, static_cast<int>(slot)));
    return abilities[slot - 1];
}

} // namespace GameClient
