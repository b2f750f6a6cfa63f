#include "cgo/ability/TransformAbilityCGO.h"

#include "cgo/CharacterCGO.h"
#include "cgo/ability/AbilityController.h"
#include "fx/AnimationFXController.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/controllers/AnimationController.h"

namespace GameClient {

namespace {
CGOFactory<TransformAbilityCGO> transformFactory("cgo/ability/transformAbility");
}

// A transform has the character swap instead of emitting: no emission at any keyframe.
eng::Handle<EmissionController> TransformAbilityCGO::createEmissionController(const eng::Handle<AnimationVariant>&,
                                                                              const std::string&,
                                                                              const eng::Handle<AbilityFXContext>&) const {
    return eng::Handle<EmissionController>();
}

} // namespace GameClient
