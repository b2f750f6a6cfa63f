// The level's distance fog, as one start and one end distance from the camera. The defaults,
// start 1000 and end 1001, stand for a level without fog. The materials with fog and the
// ambient-occlusion effect read the two distances every frame. Main thread only.
#ifndef GAMECLIENT_CLIENT_FOGCONTROLLER_H
#define GAMECLIENT_CLIENT_FOGCONTROLLER_H

#include <eng/Handle>

#include <glm/vec4.hpp>

namespace GameClient {

class Level;

class FogController : public virtual EngObject {
public:
    // The level is not owned; it may be null where no level exists (tools, tests).
    explicit FogController(Level* level);

    Level* level;
    // Black, opaque: what no fog looks like.
    glm::vec4 color;
    float start;
    float end;
};

} // namespace GameClient

#endif
