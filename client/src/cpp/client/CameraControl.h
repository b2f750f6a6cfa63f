// The level's camera: it follows the player's main character from a fixed direction above and
// behind, leads ahead of it toward the mouse pointer or along the gamepad sticks, eases through
// the camera pans that the level server starts and stops by id (reporting when each pan arrives
// and when it is dropped), spectates other characters 5 s after the player's character died, and
// tells its listeners and the audio listener where it looks. The camera FX add their shake and
// warps. Main thread only.
#ifndef GAMECLIENT_CLIENT_CAMERACONTROL_H
#define GAMECLIENT_CLIENT_CAMERACONTROL_H

#include "scene/node/CharacterNode.h"
#include "scene/node/MainCharacterListener.h"
#include "util/GameTask.h"

#include <eng/Camera>
#include <eng/Handle>
#include <eng/InputTrigger>
#include <eng/LogicalLayer>
#include <eng/Spatial>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace GameClient {

class FirstPersonControl;
class Level;
class MainCharacterNode;

class CameraControlListener : public virtual EngObject {
public:
    // When the listener is added: the world position of the spatial the camera follows, (0, 0, 0)
    // while it follows none.
    virtual void cameraTargetSet(const glm::vec3& position) = 0;
    // After each camera move: the world position of the spatial the camera follows.
    virtual void cameraMoved(const glm::vec3& position) = 0;
};

class CameraControl : public CharacterStateListener, public MainCharacterListener {
public:
    // Both may be empty (a control of no level places nothing). With a camera its perspective is
    // set from its viewport: 30 degrees high, near 1, far 640.
    explicit CameraControl(Level* level = nullptr, const eng::Handle<eng::Camera>& camera = eng::Handle<eng::Camera>());
    ~CameraControl() override;

    // --- listeners ---

    // Tells the new listener at once where the followed spatial stands (cameraTargetSet); logs
    // "Attempted to add camera listener twice" for a listener already there.
    void addCameraListener(CameraControlListener* listener);
    // Logs "Attempted to remove camera listener that doesn't exist" for one that is not there.
    void removeCameraListener(CameraControlListener* listener);
    // Tells every listener that the camera moved, with where the followed spatial stands.
    void notifyMoved(const glm::vec3& position);
    const std::vector<CameraControlListener*>& getListeners() const { return listeners; }

    // --- the frame ---

    // Eases the camera toward the wanted place (or through the first pan), adds the shake, and
    // places the audio listener. Nothing without a followed spatial or while frozen.
    virtual void update(float dt);
    // Places the camera at once above and behind the followed spatial at T: at T + distance along
    // the view direction + the side offset + (0, 0.8, 0), looking at T + (0, 0.8, 0); with
    // `lookAhead` then at the wanted place for the pointer. The listeners hear T.
    virtual void updateCamera(bool lookAhead);
    virtual void destroy();

    // The wanted camera position and the audio focus for a deflection m (|m| <= 1, x to the
    // right, y up) around the followed spatial at T.
    void computeWanted(const glm::vec2& m, glm::vec3& position, glm::vec3& audioFocus) const;
    // The distance of the wanted camera from its focus for a deflection of that length.
    float lookAheadDistance(float deflection) const;
    // The tangent of half the camera's vertical field of view, with which the look-ahead turns a
    // deflection into a pointer angle.
    float viewHalfAngleTangent() const;

    // --- pans ---

    // A pan the level server started: the camera eases to `focus`, `distance` away, over one
    // second; "cameraPanArrived" once it is there. The first pan of the list is the active one.
    virtual void pushCameraPan(const std::string& id, const glm::vec3& focus, float distance, bool lockPlayer,
                               bool option);
    // Marks the pan of that id for dropping; the next update drops it and sends
    // "cameraPanReturned".
    virtual void popCameraPan(const std::string& id);
    // Locks or unlocks the player after the list of pans changed.
    void applyPanState();

    struct Pan {
        std::string id;
        glm::vec3 focus;
        glm::vec3 cameraPosition;
        float distance;
        float t;
        glm::vec3 startPosition;
        glm::vec3 startFocus;
        bool popRequested;
        bool arrived;
        bool capture;
        bool lockPlayer;
        bool option;
    };
    std::vector<Pan> pans;
    // Pans listed; while above 0 nothing else freezes or moves the view.
    int32_t activePans = 0;

    // --- characters ---

    // The scene's main character was set or cleared (the level registers the control with its
    // scene).
    void mainCharacterChanged(const eng::Handle<MainCharacterNode>& node) override;
    // The character state of the main character.
    void revived() override { characterAlive(); }
    void alternateRevived() override {}
    void died() override { characterDied(); }
    void alternateDied() override {}
    void characterAlive();
    void characterDied();
    void characterRemoved(const eng::Handle<CharacterNode>& node);
    void characterModelChanged(const eng::Handle<CharacterNode>& node);
    // Spectating: the next character of the scene after the followed one. The spectate task
    // runs it; cancelled (the level's queue going) does nothing.
    void nextTarget(bool cancelled);
    // Takes the pending spectate switch off the level's queue, if there is one.
    void dropSpectateTask();
    // The level has failed: the camera stops following the player's own character.
    virtual void detachFromPlayer();

    // --- the camera's own input ---

    // Adds the free camera's trigger (while the grave key, an arrow key or F3 is held) and the
    // next-target trigger (the left mouse button going down) to the level's input layer, once.
    void registerTriggers(const eng::Handle<eng::LogicalLayer>& inputLayer);
    eng::Handle<eng::InputTrigger> freeCameraTrigger;
    eng::Handle<eng::InputTrigger> nextTargetTrigger;
    // The developer's free camera: off until toggled (the "debugcam" chat command); switching it
    // off leaves the free flight as F3 does. Answers the line the chat prints.
    std::string toggleFreeCamera();
    bool freeCameraEnabled = false;
    // While it exists the camera flies free and the follow leaves it alone.
    eng::Handle<FirstPersonControl> freeCamera;
    // One firing of the free camera's trigger with the keys of `keyboard` and the mouse movement
    // (dx, dy) of this frame; `seconds` scales the flight.
    void freeCameraInput(bool f3, bool grave, bool shift, int32_t forward, int32_t sideways, int32_t dx, int32_t dy,
                         float seconds);
    // Leaves the free flight: the follow places the camera again and the fog comes back.
    void endFreeCamera();
    // The fog as it was before the free camera cleared it.
    glm::vec4 savedFogColour = glm::vec4(0.0f);
    float savedFogStart = 0.0f;
    float savedFogEnd = 0.0f;

    // --- state ---

    Level* level;
    // The level's engine camera.
    eng::Handle<eng::Camera> camera;
    // The next update places the camera at once.
    bool snap = true;
    // Switches to spectating 5 s after the player's character died, on the level's task queue;
    // empty while none is pending.
    eng::Handle<GameTask> spectateTask;
    eng::Handle<MainCharacterNode> mainCharacter;
    bool followingOwnCharacter = true;
    eng::Handle<CharacterNode> followedCharacter;
    // The spatial the camera follows; empty until the level gives it one.
    eng::Handle<eng::Spatial> target;
    glm::vec3 listenerPosition = glm::vec3(0.0f);
    // The camera zoom: the level's initial state and every set-camera-zoom update set it.
    float maxDistance = 25.0f;
    // The distance of the direct placement (the zoom does not change it).
    float distance = 25.0f;
    glm::vec3 viewDirection;
    glm::vec3 lowDirection;
    glm::vec3 currentDirection;
    glm::vec3 sideOffset;
    // The sum of the frame's camera shakes; the update adds it to the camera position and then
    // takes it back to zero.
    glm::vec3 shakeOffset = glm::vec3(0.0f);
    glm::vec3 takeShakeOffset() {
        const glm::vec3 offset = shakeOffset;
        shakeOffset = glm::vec3(0.0f);
        return offset;
    }
    // Camera warps running.
    int32_t warpCount = 0;
    // While set, update does nothing (a teleport hides and moves the player's character).
    bool frozen = false;
    // The pointer in pixels (x from the left, y up from the bottom) and the screen's size; the
    // level's input gives them.
    glm::vec2 pointerPosition = glm::vec2(640.0f, 360.0f);
    glm::vec2 screenSize = glm::vec2(1280.0f, 720.0f);

private:
    CameraControl(const CameraControl&) = delete;
    CameraControl& operator=(const CameraControl&) = delete;

    // The deflection of the pointer (or the sticks) from the screen centre.
    glm::vec2 deflection() const;
    void follow(const eng::Handle<CharacterNode>& character);
    void placeCamera(const glm::vec3& position);
    void setListener(const glm::vec3& focus, bool always);
    bool usingGamepad() const;

    // Not owned: a listener removes itself before it goes.
    std::vector<CameraControlListener*> listeners;
    // The layer that holds this control's triggers.
    eng::Handle<eng::LogicalLayer> triggerLayer;
};
typedef eng::Handle<CameraControl> CameraControlPtr;

} // namespace GameClient

#endif
