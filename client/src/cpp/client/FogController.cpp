/*
 * Computes the level's one fog colour, start and end by setting the no-fog values and letting the
 * held fogs work on them in turn. The front level fog replaces the values outright; the location
 * fogs then blend over that, each starting from the result of the one before, so their order in
 * the list matters. addFog and removeFog touch just the lists and the dirty flag, and the values
 * follow at the next updateTime. The clock summed there also drives the fade-ins.
 */
#include "client/FogController.h"

#include "client/ClientConstants.h"
#include "client/LevelInstance.h"
#include "scene/node/LevelScene.h"

#include <eng/Camera>
#include <eng/Logger>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace GameClient {

namespace {

eng::Logger fogControllerLogger(LoggerNames::FogController, __FILE__);

const glm::vec4 NoFogColour(0.0f, 0.0f, 0.0f, 1.0f);
const float NoFogStart = 1000.0f;
const float NoFogEnd = 1001.0f;

class LevelFog : public Fog {
public:
    LevelFog(const glm::vec4& colour, float start, float end) : colour(colour), start(start), end(end) {}
    bool apply(float, const glm::vec3&, glm::vec4& outColour, float& outStart, float& outEnd) override {
        outColour = colour;
        outStart = start;
        outEnd = end;
        return true;
    }
    glm::vec4 colour;
    float start;
    float end;
};

// A fog whose weight falls with the squared distance from its centre, from full at the minimum
// radius to nothing at the maximum. It keeps its own fade start, so it belongs to one controller's
// clock.
class LocationFog : public Fog {
public:
    LocationFog(const glm::vec4& colour, float start, float end, float minRadius, float maxRadius,
                const glm::vec3& centre, float transitionTime)
        : colour(colour), start(start), end(end), minRadius(minRadius), minRadiusSquared(minRadius * minRadius),
          maxRadius(maxRadius), maxRadiusSquared(maxRadius * maxRadius), centre(centre), transitionStart(-1.0f),
          transitionTime(transitionTime) {}

    bool apply(float time, const glm::vec3& position, glm::vec4& outColour, float& outStart, float& outEnd) override {
        const glm::vec3 offset = position - centre;
        const float d2 = glm::dot(offset, offset);
        float ratio = 1.0f;
        bool running = false;
        if (transitionTime > 0.0f) {
            // A negative start means the fade has not begun. The first apply begins it even when
            // the camera is out of range, so a fog reached later may already be at full strength.
            if (transitionStart < 0.0f) {
                transitionStart = time;
                ENG_LOG_DEBUG(fogControllerLogger, "INIT: color : (%0.2s, %0.2s, %0.2s), start : %s, end : %s", colour.r,
                              colour.g, colour.b, start, end);
            }
            // With a transition of 2 seconds begun at 10, time 10.5 gives 0.25. Without a
            // transition time the ratio stays 1 and the fog has its full weight at once.
            ratio = std::min((time - transitionStart) / transitionTime, 1.0f);
            if (ratio < 1.0f) {
                ENG_LOG_DEBUG(fogControllerLogger, "Transition Ratio : %s : %s : %s : %s", ratio, time, transitionStart,
                              transitionTime);
                running = true;
            }
        }
        if (!(d2 < maxRadiusSquared)) return running;
        // The weight is linear in the squared distance: radii 10 and 20 give a span of 300, and at
        // distance 15 the weight is 1 - (225 - 100) / 300, about 0.58 rather than 0.5.
        float span = maxRadiusSquared - minRadiusSquared;
        // Equal radii would divide by zero. With a span of 1, a point inside the radius gets a
        // weight of at least 1, which is then cut to the ratio.
        if (std::fabs(span) < 2.220446e-16f) span = 1.0f;
        // Inside the minimum radius the linear weight would pass the ratio and overshoot the fog's
        // own values: it is held to [0, ratio].
        const float weight = std::max(0.0f, std::min((1.0f - (d2 - minRadiusSquared) / span) * ratio, ratio));
        const glm::vec4 beforeColour = outColour;
        const float beforeStart = outStart, beforeEnd = outEnd;
        for (int i = 0; i < 4; ++i) outColour[i] = blend(colour[i], outColour[i], weight);
        outStart = blend(start, outStart, weight);
        outEnd = blend(end, outEnd, weight);
        ENG_LOG_DEBUG(fogControllerLogger, "FOG VALUES : color : (%02s, %02s, %02s), start : %s, end : %s", outColour.r,
                      outColour.g, outColour.b, outStart, outEnd);
        return outColour != beforeColour || outStart != beforeStart || outEnd != beforeEnd || running;
    }

    // A value already equal to the fog's stays exactly as it is.
    static float blend(float fog, float value, float weight) {
        // Fog 10 over value 1000 at weight 0.5 gives 505. Without the equality test, rounding
        // could shift an equal value slightly and apply would report a change.
        return value == fog ? value : fog * weight + value * (1.0f - weight);
    }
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

// Not dirty at first, since the values are already those of no fog; updateTime returns early until
// a fog is added.
FogController::FogController(Level* level)
    : level(level), color(NoFogColour), start(NoFogStart), end(NoFogEnd), dirty(false) {}

FogPtr FogController::addFog(float transitionTime, float minRadius, float maxRadius, const glm::vec3& position,
                             const glm::vec4& fogColour, float nearDistance, float farDistance) {
    // One radius of zero or below is enough for a level fog. Its transition time and position are
    // then unused, so it appears without a fade.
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
    // When the last fog goes, this buys one more computation that puts the no-fog values back;
    // otherwise updateTime would return early and leave the removed fog showing.
    dirty = true;
}

void FogController::updateTime(float dt) {
    elapsed += dt;
    if (locationFogs.empty() && !dirty) return;
    // Height stays 0 here, but a fog centre's own height still counts: a centre at y 3 is at
    // squared distance 9 from a camera right above it. Without a scene or camera the reference is
    // the origin.
    glm::vec3 reference(0.0f);
    LevelScene* scene = level ? level->getLevelScene().get() : nullptr;
    if (scene && scene->getCamera()) {
        // The camera's ground position: its own height does not count.
        reference.x = scene->getCamera()->location.x;
        reference.z = scene->getCamera()->location.z;
    }
    // Each pass starts from the defaults; blending over the last frame's result would make a
    // location fog thicker frame by frame.
    color = NoFogColour;
    start = NoFogStart;
    end = NoFogEnd;
    bool changed = dirty;
    // Later level fogs wait in the list until the older ones are removed.
    if (!levelFogs.empty()) changed = levelFogs.front()->apply(0.0f, glm::vec3(0.0f), color, start, end) || changed;
    // apply stands left of the || so that it runs even when changed is already true; the other way
    // round, later fogs would be skipped.
    for (const FogPtr& fog : locationFogs) changed = fog->apply(elapsed, reference, color, start, end) || changed;
    dirty = !locationFogs.empty() && changed;
}

} // namespace GameClient
