// "cgo/fx/orientation": turns a scene node once by a start angle when deployed and then,
// optionally, spins it about an axis at a rate that may accelerate, with an axis that may change
// at random (spinning pickups, tumbling debris). Angles in degrees, rates in degrees per second.
#ifndef GAMECLIENT_CGO_FX_ORIENTATIONCGO_H
#define GAMECLIENT_CGO_FX_ORIENTATIONCGO_H

#include "cgo/FXCGO.h"

#include <glm/vec3.hpp>

namespace GameClient {

class OrientationCGO : public FXCGO {
public:
    // "startRotationRandom", "startRotation", "startRotationRange", "startRotationAxis", "rate",
    // "rateAcceleration", "startTime", "samplePeriod", "randomAxisPeriod", "stopTime".
    void read(LuaInputCapsule& capsule) override;
    // "stopTime".
    virtual float getStopTime() const { return stopTime; }

    // The start angle is drawn from [0, 360).
    bool startRotationRandom = true;
    // Without randomness: the start angle is (2u - 1) x range - startRotation.
    float startRotation = 0.0f;
    float startRotationRange = 0.0f;
    // The axis of the start rotation and the first axis of the spin.
    glm::vec3 startRotationAxis = glm::vec3(0.0f, 1.0f, 0.0f);
    float rate = 0.0f;
    float rateAcceleration = 0.0f;
    // Seconds after deploy before the spin begins.
    float startTime = 0.0f;
    // The spin is applied in steps at least this long.
    float samplePeriod = 0.0f;
    // Above 0: a new random spin axis every this long.
    float randomAxisPeriod = 0.0f;
    // The controller's life; with a spin and 0 it lasts until withdrawn.
    float stopTime = 0.0f;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

} // namespace GameClient

#endif
