/*
 * A static factory object ties the class to its definition type string during static
 * initialisation; all behaviour is inherited.
 */
#include "cgo/ability/GroundTargetAttackAbilityCGO.h"

#include "cgo/CharacterCGO.h"
#include "fx/AnimationFXController.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AnimationController.h"

namespace GameClient {

namespace {
CGOFactory<GroundTargetAttackAbilityCGO> groundTargetFactory("cgo/ability/groundTargetAttack");
}

} // namespace GameClient
