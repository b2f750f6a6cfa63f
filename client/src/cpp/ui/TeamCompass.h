// The team compass of the HUD. So far its process-wide table of team colours, which the FX ground
// markers share.
#ifndef GAMECLIENT_UI_TEAMCOMPASS_H
#define GAMECLIENT_UI_TEAMCOMPASS_H

#include <eng/ColorRGBA>

#include <cstdint>

namespace GameClient {

class TeamCompass {
public:
    static const int32_t TEAM_COLOURS = 4;
    // Yellow, cyan, green, magenta for the team indices 0 to 3; an index outside them answers
    // false and leaves `out` alone.
    static bool teamColour(int32_t index, eng::ColorRGBA& out) {
        static const eng::ColorRGBA colours[TEAM_COLOURS] = {
            eng::ColorRGBA(1.0f, 1.0f, 0.0f, 1.0f), eng::ColorRGBA(0.0f, 1.0f, 1.0f, 1.0f),
            eng::ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f), eng::ColorRGBA(1.0f, 0.0f, 1.0f, 1.0f)};
        if (index < 0 || index >= TEAM_COLOURS) return false;
        out = colours[index];
        return true;
    }
};

} // namespace GameClient

#endif
