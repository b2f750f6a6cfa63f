// The definition of a level entity that has a model and can own abilities; props, power-ups,
// scene objects and beings derive from it.
#ifndef GAMECLIENT_CGO_ENTITYCGO_H
#define GAMECLIENT_CGO_ENTITYCGO_H

#include "cgo/AbstractModelCGO.h"

#include <cstdint>
#include <string>
#include <vector>

namespace GameClient {

class EntityCGO : public AbstractModelCGO {
public:
    EntityCGO();
    ~EntityCGO() override;

    // The model keys, then "abilitiesInternal" (names of ability definitions).
    void read(LuaInputCapsule& capsule) override;
    // Loads every named ability through the bucket, so that it is cached with the entity.
    void loadDependencies(ResourceLoaderBucket* bucket) override;

    // The ability name of a 1-based slot; a slot outside 1 to the number of abilities throws
    // eng::IllegalArgumentException.
    std::string getAbilityName(uint8_t slot) const;
    const std::vector<std::string>& getAbilities() const { return abilities; }

protected:
    std::vector<std::string> abilities;
};
typedef eng::Handle<EntityCGO> EntityCGOPtr;

} // namespace GameClient

#endif
