#include "ui/OstrelleMinigame.h"

#include "scene/node/MainCharacterNode.h"

#include <cmath>

namespace GameClient {

namespace {
const char* const ostrelleFXKey = "minigame";
} // namespace

constexpr float OstrelleICS::BAND_EDGES[4];

OstrelleICS::OstrelleICS(PlayerControl* owner, const eng::Handle<MainCharacterNode>& character)
    : owner(owner), character(character) {
    result = INITIAL_RESULT;
}

bool OstrelleICS::update(float seconds) {
    MainCharacterNode& hero = *character;
    if (done) {
        if (delay == 0.0f) hero.endFX(ostrelleFXKey);
        hero.setEnergy(0.0f);
        return false;
    }
    if (delay > 0.0f) {
        delay -= seconds;
        if (delay <= 0.0f) {
            elapsed = -delay;
            delay = 0.0f;
            hero.beginFX(ostrelleFXKey);
        }
        return true;
    }
    elapsed += seconds;
    return true;
}

int32_t OstrelleICS::grade(float elapsed) {
    // The edges are compared at the precision they are kept in, so that a press exactly on an
    // edge falls in the inner band.
    const double t = std::fmod(static_cast<double>(elapsed), static_cast<double>(CYCLE));
    const double e[4] = {BAND_EDGES[0], BAND_EDGES[1], BAND_EDGES[2], BAND_EDGES[3]};
    if (t < e[0] || t > e[3]) return 2;
    if (t < e[1] || t > e[2]) return 4;
    return 3;
}

void OstrelleICS::finish() {
    done = true;
    if (delay != 0.0f) return;
    result = grade(elapsed);
}

void OstrelleICS::cancel() {
    done = true;
    result = 0;
}

} // namespace GameClient
