// The in-level camera: follows the player's character, eases through camera pans and places the
// audio listener.
//
// So far what the FX call: the shake offset that camera shakes add to during a frame and the
// count of running camera warps. Placing the camera joins with player control.
#ifndef GAMECLIENT_CLIENT_CAMERACONTROL_H
#define GAMECLIENT_CLIENT_CAMERACONTROL_H

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <cstdint>

namespace GameClient {

class CameraControl : public virtual EngObject {
public:
    // The sum of the frame's shakes; the camera update adds it to the camera position and then
    // answers it zero again (takeShakeOffset).
    glm::vec3 takeShakeOffset() {
        const glm::vec3 offset = shakeOffset;
        shakeOffset = glm::vec3(0.0f);
        return offset;
    }

    glm::vec3 shakeOffset = glm::vec3(0.0f);
    // Camera warps running; the camera update leaves the projection to them while above 0.
    int32_t warpCount = 0;
};
typedef eng::Handle<CameraControl> CameraControlPtr;

} // namespace GameClient

#endif
