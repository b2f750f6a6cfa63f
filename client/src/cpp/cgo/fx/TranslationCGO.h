// "cgo/fx/translation": moves the node it is built for away from where it stood, by an offset, a
// velocity and an acceleration each drawn per use between their bounds, from "startTime" after
// the deploy; with "stopTime" above 0 the motion stops then and the FX ends, otherwise a moving
// node moves until the FX is withdrawn from outside. "resetWhenDone" puts the node back at the
// withdraw. The motion follows the node's own rotation.
#ifndef GAMECLIENT_CGO_FX_TRANSLATIONCGO_H
#define GAMECLIENT_CGO_FX_TRANSLATIONCGO_H

#include "cgo/FXCGO.h"

#include <glm/vec3.hpp>

namespace GameClient {

class TranslationCGO : public FXCGO {
public:
    // The FX fields, then "startTime", "stopTime", "minOffset", "maxOffset", "minVelocity",
    // "maxVelocity", "minAcceleration", "maxAcceleration", "resetWhenDone". A vector that is not
    // three numbers is (0, 0, 0).
    void read(LuaInputCapsule& capsule) override;

    float startTime = 0.0f;
    float stopTime = 0.0f;
    glm::vec3 minOffset{0.0f}, maxOffset{0.0f};
    glm::vec3 minVelocity{0.0f}, maxVelocity{0.0f};
    glm::vec3 minAcceleration{0.0f}, maxAcceleration{0.0f};
    bool resetWhenDone = false;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};
typedef eng::Handle<TranslationCGO> TranslationCGOPtr;

} // namespace GameClient

#endif
