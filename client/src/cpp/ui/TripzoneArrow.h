// The HUD's arrow toward a trip zone, with the picture "everyoneiswaitingonyou" behind its tip.
// While the zone lies well inside the screen the arrow hangs above it pointing down; toward the
// screen's edges it turns toward the zone's direction from the centre, and for a zone off screen
// it points at it from the edge. A zone in the camera's plane (clip w near 0) counts as off screen
// in the direction of its projected coordinates.
//
// The trip-zone arrow controller makes one when it is deployed (it registers itself with the UI
// manager as an updater and attaches its two pictures to the engine HUD root) and calls remove
// when it is withdrawn. Without a HUD root (a UI manager of no window) only the updater is
// registered, and nothing is drawn. Main thread only.
#ifndef GAMECLIENT_UI_TRIPZONEARROW_H
#define GAMECLIENT_UI_TRIPZONEARROW_H

#include "ui/RemovableUpdater.h"

#include <eng/Handle>
#include <eng/UIComponent>

#include <glm/vec3.hpp>

namespace GameClient {

class LevelScene;
class UIManager;

class TripzoneArrow : public RemovableUpdater {
public:
    static const char* const ARROW_IMAGE;
    static const char* const WAITING_IMAGE;

    TripzoneArrow(const eng::Handle<LevelScene>& scene, const glm::vec3& target);
    ~TripzoneArrow() override;

    void reset() override {}
    // Places both pictures for this frame's camera and viewport; never finished.
    bool update(float dt) override;
    // Takes both pictures off the HUD and leaves the updaters; nothing while the level is being
    // destroyed.
    void remove();

    const glm::vec3& getTarget() const { return target; }
    const eng::Handle<eng::UIComponent>& getArrow() const { return arrow; }
    const eng::Handle<eng::UIComponent>& getWaitingIcon() const { return waitingIcon; }
    // The arrow's direction of the last update, in radians, counter-clockwise from +x.
    float getAngle() const { return angle; }

private:
    UIManager* uiManager() const;

    eng::Handle<LevelScene> scene;
    eng::Handle<eng::UIComponent> arrow;
    eng::Handle<eng::UIComponent> waitingIcon;
    glm::vec3 target;
    float angle = 0.0f;
};
typedef eng::Handle<TripzoneArrow> TripzoneArrowPtr;

} // namespace GameClient

#endif
