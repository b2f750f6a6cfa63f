// The level's distance fog, as one start and one end distance from the camera. The defaults,
// start 1000 and end 1001, stand for a level without fog. The materials with fog and the
// ambient-occlusion effect read the two distances every frame. Fog FX add fogs while they are
// deployed: a level fog that covers the whole level, or a location fog that thickens around a
// point as the camera comes near it. Main thread only.
#ifndef GAMECLIENT_CLIENT_FOGCONTROLLER_H
#define GAMECLIENT_CLIENT_FOGCONTROLLER_H

#include <eng/Handle>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <list>

namespace GameClient {

class Level;

// One fog the controller holds; the handle addFog answers is what removeFog takes back.
class Fog : public virtual EngObject {
public:
    // Blends this fog into the colour and distances, seen from `position` at `time` seconds of the
    // controller's clock; true when it changed them or its fade-in still runs.
    virtual bool apply(float time, const glm::vec3& position, glm::vec4& colour, float& start, float& end) = 0;
};
typedef eng::Handle<Fog> FogPtr;

class FogController : public virtual EngObject {
public:
    // The level is not owned; it may be null where no level exists (tools, tests).
    explicit FogController(Level* level);

    // A location fog around `position` between the two radii, fading in over the transition time,
    // when both radii are above 0; otherwise a level fog of the colour and distances.
    FogPtr addFog(float transitionTime, float minRadius, float maxRadius, const glm::vec3& position,
                  const glm::vec4& fogColour, float nearDistance, float farDistance);
    // Removes the fog from the location fogs, then from the level fogs; the fog state is marked
    // changed either way.
    void removeFog(const FogPtr& fog);

    // Once a frame, from the level scene's update: the oldest level fog, then every location fog
    // blended in order, seen from the camera's ground position. While only level fogs exist the
    // values are computed once after each change and then left alone.
    virtual void updateTime(float dt);

    Level* level;
    // The background colour of the level scene. Black, opaque: what no fog looks like.
    glm::vec4 color;
    float start;
    float end;
    std::list<FogPtr> levelFogs;
    std::list<FogPtr> locationFogs;
    // Set when the level fogs changed and the values must be computed again.
    bool dirty;
    // Seconds summed from the frame times given to updateTime.
    float elapsed = 0.0f;
};

} // namespace GameClient

#endif
