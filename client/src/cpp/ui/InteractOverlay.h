// The HUD's marks on the interactives near the player. Usable and locked objects get an icon that
// pulses above them; dead team mates get an arrow with a symbol that points down at the body and
// clings to the screen edge when the body is off screen. The icon of the current target (what the
// use key would act on) is in colour and its node is highlighted in the scene, the others are grey;
// the target's hint ("Press 'E'" and the like) shows in a dark box near the top of the screen.
// Using a locked object shakes its icon; while a use that lasts while the key is held runs (a
// resurrection), the target's icon and hint are hidden.
//
// The player control's interaction tracker (PlayerInteract) decides what is near and what the
// target is, and tells the overlay through its two listener interfaces. What an interactive shows
// follows its answers: its icon kind (0 dead team mate, 1 usable, 2 locked) picks the images, its
// marker mode 2 shows the arrow instead of the icon.
//
// | kind | arrow symbol            | icon                     |
// |------|-------------------------|--------------------------|
// | 0    | "interact.arrow.skull"  | "character.dead"         |
// | 1    | "interact.arrow.hand"   | "tablet.icon.interact"   |
// | 2    | "interact.locked"       | "tablet.interact.locked" |
//
// A kind outside 0 to 2 gets the usable object's images and a Warn.
//
// Main thread only. The UI manager builds the overlay with the HUD and calls teardown when the HUD
// goes; a scene object whose lock changes asks for its icon's images again (refreshInteractive).
#ifndef GAMECLIENT_UI_INTERACTOVERLAY_H
#define GAMECLIENT_UI_INTERACTOVERLAY_H

#include "client/PlayerInteract.h"
#include "scene/node/Interactive.h"
#include "scene/node/SceneSpatial.h"
#include "ui/RemovableUpdater.h"

#include <eng/Handle>
#include <eng/Spatial>
#include <eng/UIContainer>

#include <glm/vec3.hpp>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace eng {
class MaterialUniform;
class UILabel;
class UIQuad;
} // namespace eng

namespace GameClient {

class LevelScene;
class UIManager;

// The images of an icon kind; a kind outside 0 to 2 answers the usable object's (the caller warns).
struct InteractImages {
    const char* symbol;
    const char* icon;
    static InteractImages of(int32_t kind);
    static bool known(int32_t kind) { return kind >= 0 && kind <= 2; }
};

// A dead team mate's arrow and the symbol drawn in it, both engine UI components that the overlay
// holds as children.
class InteractArrow : public virtual EngObject {
public:
    InteractArrow(float scale, int32_t kind);

    // The symbol's image of the kind, sized to its sprite times the scale.
    void setType(int32_t kind);
    // Places and turns the arrow for the point at normalised device coordinates (nx, ny) within the
    // UI manager's inset frame. On screen, inside the box that keeps the whole arrow on screen, it
    // points straight down at the point; toward the edge it turns outward; off screen its tip sits
    // on the edge at the clamped point. Coordinates that are not finite count as off screen.
    void update(float nx, float ny, LevelScene* scene);
    // Adds both parts to the container (the arrow first) / takes them off.
    void addTo(eng::UIContainer& container);
    void removeFrom(eng::UIContainer& container);
    void setVisible(bool visible);

    const eng::Handle<eng::UIComponent>& getArrow() const { return arrowComponent; }
    const eng::Handle<eng::UIComponent>& getSymbol() const { return symbolComponent; }
    // The angle of the last update, radians (0 points right, -pi/2 down).
    float getAngle() const { return angle; }

private:
    eng::Handle<eng::UIComponent> arrowComponent;
    eng::Handle<eng::UIComponent> symbolComponent;
    float scale;
    float angle = 0.0f;
};
typedef eng::Handle<InteractArrow> InteractArrowPtr;

// The icon over one interactive: an atlas image on a quad drawn with the HUD texture material, grey
// while deselected, plus the interactive's arrow.
class InteractIcon : public eng::UIComponent {
public:
    // The meshes under a node whose parent is not a particle system (effects do not raise icons).
    class GatherNonPSMeshes : public eng::MeshVisitor {
    public:
        void visitMesh(eng::Mesh* mesh) override;
        std::vector<eng::Mesh*> meshes;
    };

    // Needs the HUD's material types (PlayerHUD::createMaterialTypes).
    InteractIcon(float scale, LevelScene* scene, const InteractivePtr& interactive);
    ~InteractIcon() override;

    // Images by kind, then the height of the icon's anchor above the interactive: the top of its
    // node's meshes relative to the node, plus the interactive's own icon offset.
    void setInteractive(const InteractivePtr& interactive);
    // Only the images (the kind changed); the texture page and the height stay.
    void refreshType(const InteractivePtr& interactive);
    // Pulse, shake and placement at the projected anchor.
    void update(float dt);
    // Selected: the interactive's node highlighted, the image in colour; deselected: grey, the
    // highlight removed. Nothing when already so.
    void setActive(bool selected) override;
    void setOpacity(float opacity) override;
    void drawContent(eng::Renderer& renderer) override;
    // Starts the half-second shake of a locked object's icon.
    void shake();
    // While a held use runs on it.
    void setHidden(bool value) { hidden = value; }

    const InteractivePtr& getInteractive() const { return interactive; }
    const InteractArrowPtr& getArrow() const { return arrow; }
    const eng::Handle<eng::UIQuad>& getQuad() const { return quad; }
    bool isSelected() const { return selected; }
    bool isHidden() const { return hidden; }
    bool isShaking() const { return shaking; }
    float getTopOffset() const { return topOffset; }
    float getSaturation() const { return saturation; }

private:
    // The image of the kind on the quad (and, with `page`, its page in the material).
    void showImages(int32_t kind, bool page);
    // The anchor at normalised device coordinates; false when the projection is degenerate.
    bool project(float& nx, float& ny) const;

    LevelScene* scene;
    eng::Handle<eng::UIQuad> quad;
    eng::MaterialUniform* opacityUniform = nullptr;
    eng::MaterialUniform* saturationUniform = nullptr;
    InteractArrowPtr arrow;
    InteractivePtr interactive;
    GatherNonPSMeshes meshGatherer;
    float scale;
    float topOffset = -std::numeric_limits<float>::infinity();
    float pulseTime = 0.0f;
    bool selected = false;
    int32_t highlightKey = 0;
    bool hidden = false;
    bool shaking = false;
    float shakeTime = 0.0f;
    float saturation = 0.0f;
};
typedef eng::Handle<InteractIcon> InteractIconPtr;

class InteractOverlay : public eng::UIPanel,
                        public RemovableUpdater,
                        public InteractListener,
                        public InteractivesListener {
public:
    // An overlay of no HUD: shows nothing, and refreshInteractive finds no icon.
    InteractOverlay();
    // Fits the UI manager's inset frame, registers as its updater and with the interaction tracker
    // of the scene's player control (which at once tells it the target and what is in range).
    InteractOverlay(UIManager* manager, LevelScene* scene);
    ~InteractOverlay() override;

    void doLayout() override;

    void reset() override {}
    // Every icon in the map's order; never finished.
    bool update(float dt) override;

    void added(const std::vector<InteractivePtr>& interactives) override;
    void removed(const std::vector<InteractivePtr>& interactives) override;
    void currentTarget(const InteractivePtr& target) override { setTarget(target); }
    void targetChanged(const InteractivePtr& target) override { setTarget(target); }
    void useStarted(const InteractivePtr& use) override;
    void useEnded(const InteractivePtr& use) override;

    // The icon of the interactive's node shows the images of its kind again; nothing when there is
    // none.
    void refreshInteractive(const InteractivePtr& interactive);
    // Off the tracker and the UI manager's updaters; safe to call again.
    void teardown();

    // The icon of the interactive's node, or empty.
    InteractIconPtr findIcon(const Interactive& interactive) const;
    const std::map<std::string, InteractIconPtr>& getIcons() const { return icons; }
    const InteractIconPtr& getCurrentIcon() const { return currentIcon; }
    const eng::Handle<eng::UILabel>& getHintLabel() const { return hintLabel; }
    const eng::Handle<eng::UIComponent>& getHintBackdrop() const { return hintBackdrop; }

private:
    void setTarget(const InteractivePtr& target);
    void showHint(bool show);
    PlayerInteract* tracker() const;

    UIManager* uiManager = nullptr;
    LevelScene* scene = nullptr;
    std::map<std::string, InteractIconPtr> icons;
    InteractIconPtr currentIcon;
    eng::Handle<eng::UILabel> hintLabel;
    eng::Handle<eng::UIComponent> hintBackdrop;
};
typedef eng::Handle<InteractOverlay> InteractOverlayPtr;

} // namespace GameClient

#endif
