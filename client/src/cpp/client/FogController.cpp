#include "client/FogController.h"

#include <algorithm>

namespace GameClient {

namespace {

class LevelFog : public Fog {
public:
    LevelFog(const glm::vec4& colour, float start, float end) : colour(colour), start(start), end(end) {}
    glm::vec4 colour;
    float start;
    float end;
};

class LocationFog : public Fog {
public:
    LocationFog(const glm::vec4& colour, float start, float end, float minRadius, float maxRadius,
                const glm::vec3& centre, float transitionTime)
        : colour(colour), start(start), end(end), minRadius(minRadius), minRadiusSquared(minRadius * minRadius),
          maxRadius(maxRadius), maxRadiusSquared(maxRadius * maxRadius), centre(centre), transitionStart(-1.0f),
          transitionTime(transitionTime) {}
    glm::vec4 colour;
    float start;
    float end;
    float minRadius;
    float minRadiusSquared;
    float maxRadius;
    float maxRadiusSquared;
    glm::vec3 centre;
    // Not started until the fog is first blended in.
    float transitionStart;
    float transitionTime;
};

// The first entry equal to the fog goes.
bool eraseFirst(std::list<FogPtr>& fogs, const FogPtr& fog) {
    const auto it = std::find(fogs.begin(), fogs.end(), fog);
    if (it == fogs.end()) return false;
    fogs.erase(it);
    return true;
}

} // namespace

FogController::FogController(Level* level)
    : level(level), color(0.0f, 0.0f, 0.0f, 1.0f), start(1000.0f), end(1001.0f), dirty(false) {}

FogPtr FogController::addFog(float transitionTime, float minRadius, float maxRadius, const glm::vec3& position,
                             const glm::vec4& fogColour, float nearDistance, float farDistance) {
    if (minRadius <= 0.0f || maxRadius <= 0.0f) {
        const FogPtr fog(new LevelFog(fogColour, nearDistance, farDistance));
        levelFogs.push_back(fog);
        dirty = true;
        return fog;
    }
    // Location fogs are computed again every frame: no need to mark the state changed.
    const FogPtr fog(
        new LocationFog(fogColour, nearDistance, farDistance, minRadius, maxRadius, position, transitionTime));
    locationFogs.push_back(fog);
    return fog;
}

void FogController::removeFog(const FogPtr& fog) {
    eraseFirst(locationFogs, fog);
    eraseFirst(levelFogs, fog);
    dirty = true;
}

} // namespace GameClient
