// The resurrection of a fallen teammate. Once the server agrees, the player control opens a
// ResurrectICS: while the player holds the use key next to the fallen character, a bar fades in
// over 0.2 s a quarter of the screen up and fills at 0.5 a second. Full, with both characters as
// they were, the player control finishes the resurrection ("endResurrect"); any interruption (the
// key let go, a walk away, the reviver's death, the target revived by someone else, an ability
// reset) aborts it ("abortResurrect"). Whether the teammate comes back is the server's answer.
//
// ResurrectProgress is the bar: one quad drawn with "ui.resurrect.frag", which shows the empty
// image with the full one over the filled fraction (both images on one atlas page). Its material
// type is made once at start-up.
//
// A level without a HUD root (a headless level) runs the resurrection without the bar. Main
// thread only.
#ifndef GAMECLIENT_UI_RESURRECTMINIGAME_H
#define GAMECLIENT_UI_RESURRECTMINIGAME_H

#include "ui/Minigame.h"

#include <eng/Handle>
#include <eng/UIContainer>

namespace eng {
class MaterialType;
class MaterialUniform;
class UIQuad;
} // namespace eng

namespace GameClient {

class CharacterNode;
class MainCharacterNode;
class PlayerControl;

class ResurrectProgress : public eng::UIComponent {
public:
    static const char* const EMPTY_IMAGE;
    static const char* const FULL_IMAGE;
    static const char* const QUAD_NAME;

    // The process-wide material type (replacing an earlier one); once at start-up, after the
    // shader locations are registered. A missing shader is logged and leaves the type without it.
    static void createMaterialType();
    static void releaseMaterialType();
    static const eng::Handle<eng::MaterialType>& getMaterialType();

    // The bar at the size of the empty image, empty. Without the material type throws
    // eng::NullHandleException; missing images fall back as the atlases do.
    ResurrectProgress();
    ~ResurrectProgress() override;

    // Stored; reaches the shader at the next draw.
    void setOpacity(float opacity) override;
    // The quad at the component's size and place, with its opacity (times its containers') and
    // the fill.
    void drawContent(eng::Renderer& renderer) override;

    const eng::Handle<eng::UIQuad>& getQuad() const { return quad; }

    eng::Handle<eng::UIQuad> quad;
    eng::MaterialUniform* opacityUniform = nullptr;
    eng::MaterialUniform* percentUniform = nullptr;
    // The filled fraction; 1 is complete.
    float percent = 0.0f;
};
typedef eng::Handle<ResurrectProgress> ResurrectProgressPtr;

class ResurrectICS : public InputControlState, public eng::UIContainer {
public:
    static constexpr float FADE_TIME = 0.2f;
    static constexpr float FILL_RATE = 0.5f;

    // Shows the bar (transparent, empty) on the HUD root of the reviver's level, centred across
    // the inset screen frame with its lower edge a quarter of the frame's height up. An empty
    // reviver throws eng::NullHandleException.
    ResurrectICS(PlayerControl* owner, const eng::Handle<MainCharacterNode>& reviver,
                 const eng::Handle<CharacterNode>& target);
    ~ResurrectICS() override;

    // Fills while it runs, the reviver lives and the target is still down (the fill is tested
    // before it advances: the frame that passes 1 still runs). Then ends once: full, with both
    // still as they were, the owner finishes the resurrection; else the owner aborts it. The bar
    // leaves the HUD then.
    bool update(float seconds) override;

    // 1.0: complete.
    float getProgress() const { return percent; }
    // Empty in a level without a HUD root.
    const ResurrectProgressPtr& getProgressBar() const { return progress; }

    // Not counted: the player control outlives its states.
    PlayerControl* owner;
    eng::Handle<MainCharacterNode> reviver;
    eng::Handle<CharacterNode> target;
    ResurrectProgressPtr progress;
    // Seconds spent fading in, at most 0.2.
    float fadeTime = 0.0f;
    // Seconds the bar has been filling.
    float elapsed = 0.0f;
    // The bar's fill, kept here as well for a level without a bar.
    float percent = 0.0f;
};
typedef eng::Handle<ResurrectICS> ResurrectICSPtr;

} // namespace GameClient

#endif
