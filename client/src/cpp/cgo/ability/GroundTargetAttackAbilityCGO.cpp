#include "cgo/ability/GroundTargetAttackAbilityCGO.h"

namespace GameClient {

namespace {
CGOFactory<GroundTargetAttackAbilityCGO> groundTargetFactory("cgo/ability/groundTargetAttack");
}

} // namespace GameClient
