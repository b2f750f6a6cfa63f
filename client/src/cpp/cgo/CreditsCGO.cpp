/*
 * Reads the credits groups from Lua through a temporary list of readable wrappers, then stores the
 * plain groups.
 */
#include "cgo/CreditsCGO.h"

#include "lua/LuaInputCapsule.h"

#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger creditsCGOLogger("com.corvane.client.cgo.CreditsCGO", __FILE__);

CGOFactory<CreditsCGO> creditsCGOFactory("cgo/config/credits");

// One group while it is read; the definition keeps plain copies.
class GroupTable : public LuaReadable {
public:
    void read(LuaInputCapsule& capsule) override {
        capsule.readString("group", group.group);
        capsule.readStringList("members", group.members);
        capsule.readBool("software", group.software);
    }
    // Group itself has no read method, so this wrapper supplies one and carries the result.
    CreditsCGO::Group group;
};

} // namespace

void CreditsCGO::read(LuaInputCapsule& capsule) {
    std::vector<GroupTable> tables;
    capsule.readList("groups", tables);
    // Appends in script order; groups already present would stay in front.
    for (const GroupTable& table : tables) groups.push_back(table.group);
}

} // namespace GameClient
