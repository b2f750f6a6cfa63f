/*
 * Decides which mouse events belong to the HUD, using two flags kept in the UIManager: one for the
 * pointer, one for a held press. A press hit-tests the point and may set both, a move updates the
 * pointer flag but cannot clear it while the press lasts, and a release ends the press. These
 * three also pass the event to the engine's handling, and report it consumed if the engine or the
 * flags claim it.
 */
#include "ui/ClientHud.h"

#include "ui/UIManager.h"

#include <eng/GraphicsTypes>
#include <eng/SceneHints>
#include <eng/UIComponent>

namespace GameClient {

ClientHud::ClientHud(UIManager* uiManager, Level* level, PlayerControl* playerControl, bool skipSpawnMenu)
    : uiManager(uiManager), level(level), playerControl(playerControl) {
    getSceneHints()->cullHint = skipSpawnMenu ? eng::CullHint::Never : eng::CullHint::Always;
}

bool ClientHud::pickableAt(int32_t x, int32_t y) {
    eng::UIComponent* component = findComponentAt(x, y);
    return component && component->visible &&
           component->getSceneHints()->pickType == eng::PickType::Pickable;
}

bool ClientHud::mousePressed(int32_t button, const eng::Handle<eng::InputState>& state) {
    const eng::MouseState& mouse = *state->getMouse();
    if (pickableAt(mouse.getX(), mouse.getY())) {
        uiManager->pointerOverHud = true;
        uiManager->pressStartedOverHud = true;
    } else {
        uiManager->pointerOverHud = false;
    }
    const bool consumed = eng::UIHud::mousePressed(button, state);
    return consumed || uiManager->pressStartedOverHud || uiManager->pointerOverHud;
}

bool ClientHud::mouseReleased(int32_t button, const eng::Handle<eng::InputState>& state) {
    // A drag that began on the HUD kept pointerOverHud set, so its release is still the HUD's.
    uiManager->pressStartedOverHud = false;
    const bool consumed = eng::UIHud::mouseReleased(button, state);
    return consumed || uiManager->pointerOverHud;
}

bool ClientHud::mouseMoved(int32_t x, int32_t y, const eng::Handle<eng::InputState>& state) {
    if (pickableAt(x, y))
        uiManager->pointerOverHud = true;
    else if (!uiManager->pressStartedOverHud)
        uiManager->pointerOverHud = false;
    const bool consumed = eng::UIHud::mouseMoved(x, y, state);
    return consumed || uiManager->pointerOverHud;
}

bool ClientHud::mouseUnchanged(int32_t, int32_t, const eng::Handle<eng::InputState>&) {
    // Nothing has moved, so the answer of the last press or move still holds and no hit test is
    // made.
    return uiManager->pointerOverHud;
}

} // namespace GameClient
