// The credits ("cgo/config/credits", loaded as "config.credits"): the groups of people and
// software the credits screen lists, in the order of the definition.
#ifndef GAMECLIENT_CGO_CREDITSCGO_H
#define GAMECLIENT_CGO_CREDITSCGO_H

#include "cgo/CGO.h"

#include <string>
#include <vector>

namespace GameClient {

class CreditsCGO : public CGO {
public:
    struct Group {
        std::string group;
        std::vector<std::string> members;
        bool software = false;
    };

    // "groups", each with "group", "members" and "software".
    void read(LuaInputCapsule& capsule) override;

    std::vector<Group> groups;
};
typedef eng::Handle<CreditsCGO> CreditsCGOPtr;

} // namespace GameClient

#endif
