// Galdimar's charge: pressing the hero ability lays a long narrow wedge on the ground in front of
// the hero (the "Ground Marker", drawn after the scene without depth test) while the player aims;
// the hero turns toward the aim, which gives the wedge its heading, and the wedge tilts toward
// the aim point's height. The next ability press ends the state, even while an attack runs.
#ifndef GAMECLIENT_UI_GALDIMARMINIGAME_H
#define GAMECLIENT_UI_GALDIMARMINIGAME_H

#include "ui/Minigame.h"

#include <eng/Handle>

namespace eng {
class Quad;
} // namespace eng

namespace GameClient {

class MainCharacterNode;
class PlayerControl;

class GaldimarICS : public InputControlState {
public:
    static const char* const MARKER_NAME;
    static const char* const MARKER_MATERIAL;
    static constexpr float MARKER_WIDTH = 1.5f;
    static constexpr float MARKER_LENGTH = 25.0f;
    static constexpr float MARKER_HEIGHT = 1.5f;
    static constexpr float RETARGET_PERIOD = 0.05f;
    static constexpr float MINIMUM_DISTANCE = 0.0001f;
    static constexpr float AIM_HEIGHT = 1.5f;

    // Builds the marker with the material definition loaded in the character's level and hangs
    // it under the character's engine node. An empty character, a character without an engine
    // node, or a definition that is not loaded (or is no material definition) throws
    // eng::NullHandleException.
    GaldimarICS(PlayerControl* owner, const eng::Handle<MainCharacterNode>& character);

    // Re-aims the marker at once and then every 0.05 s; once done, takes the marker down.
    bool update(float seconds) override;
    bool aimsWithPointer() const override { return true; }
    bool hasRange() const override { return true; }
    float getAimHeight() const override { return AIM_HEIGHT; }

    // Not counted: the player control outlives its states.
    PlayerControl* owner;
    eng::Handle<MainCharacterNode> character;
    eng::Handle<eng::Quad> marker;
    // Seconds until the next re-aim; 0 at the start, so the first update re-aims.
    float retargetTimer = 0.0f;
};

} // namespace GameClient

#endif
