// The level's camera: it follows a spatial and, after each of its updates, tells its listeners
// where the followed spatial stands (the level scene moves the grid's focus with it). So far the
// listeners, and the shake offset and warp count that the camera FX write; the follow, freeze and
// pans join with the player control. Main thread only.
#ifndef GAMECLIENT_CLIENT_CAMERACONTROL_H
#define GAMECLIENT_CLIENT_CAMERACONTROL_H

#include <eng/Camera>
#include <eng/Handle>
#include <eng/Logger>
#include <eng/Spatial>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace GameClient {

class CameraControlListener : public virtual EngObject {
public:
    // The camera itself changed (nothing listens to this yet).
    virtual void cameraChanged() {}
    // After each camera update: the world position of the spatial the camera follows.
    virtual void cameraTargetMoved(const glm::vec3& position) = 0;
};

class CameraControl : public virtual EngObject {
public:
    // Warns "Attempted to add camera listener twice" for a listener already there.
    void addCameraListener(CameraControlListener* listener) {
        if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end()) {
            ENG_LOG_WARN(logger(), "Attempted to add camera listener twice");
            return;
        }
        listeners.push_back(listener);
    }
    // Warns "Attempted to remove camera listener that doesn't exist" for one that is not there.
    void removeCameraListener(CameraControlListener* listener) {
        const auto found = std::find(listeners.begin(), listeners.end(), listener);
        if (found == listeners.end()) {
            ENG_LOG_WARN(logger(), "Attempted to remove camera listener that doesn't exist");
            return;
        }
        listeners.erase(found);
    }
    // Tells every listener where the followed spatial stands.
    void notifyTargetMoved(const glm::vec3& position) {
        const std::vector<CameraControlListener*> current(listeners);
        for (CameraControlListener* listener : current) listener->cameraTargetMoved(position);
    }
    const std::vector<CameraControlListener*>& getListeners() const { return listeners; }

    // The sum of the frame's camera shakes; the camera update adds it to the camera position and
    // then takes it back to zero (takeShakeOffset).
    glm::vec3 takeShakeOffset() {
        const glm::vec3 offset = shakeOffset;
        shakeOffset = glm::vec3(0.0f);
        return offset;
    }
    glm::vec3 shakeOffset = glm::vec3(0.0f);
    // Camera warps running; the camera update leaves the projection to them while above 0.
    int32_t warpCount = 0;
    // While set the camera control's own per-frame view update stands still (a teleport hides the
    // player's character and moves it).
    bool frozen = false;
    // Camera pans running; while above 0 nothing else freezes or moves the view.
    int32_t activePans = 0;
    // Places the camera at once above and behind the followed spatial at T: at T + distance along
    // the view direction + the side offset + (0, 0.8, 0), looking at T + (0, 0.8, 0); the listeners
    // hear T. Without a camera or a target nothing moves. The look-ahead and the easing of the
    // per-frame view join with the player control.
    virtual void updateCamera(bool lookAhead) {
        (void)lookAhead;
        if (!camera || !target) return;
        const glm::vec3 viewDirection = glm::normalize(glm::vec3(0.5f, 0.7f, 0.5f));
        const glm::vec3 sideOffset = glm::normalize(glm::vec3(viewDirection.x, 0.0f, viewDirection.z)) * 2.0f;
        const glm::vec3 focus = target->getWorldTranslation() + glm::vec3(0.0f, 0.8f, 0.0f);
        camera->location = focus + distance * viewDirection + sideOffset;
        camera->lookAt(focus, glm::vec3(0.0f, 1.0f, 0.0f));
        notifyTargetMoved(target->getWorldTranslation());
    }
    // The level's engine camera, and the distance of the direct placement (the zoom does not
    // change it).
    eng::Handle<eng::Camera> camera;
    float distance = 25.0f;

    // The camera zoom: the level's initial state and every set-camera-zoom update set it.
    float maxDistance = 25.0f;

    // A pan the level server started: the camera eases to `focus`, `distance` away, until the
    // server stops the pan of that id. The first pan of the list is the active one.
    struct Pan {
        std::string id;
        glm::vec3 focus;
        float distance;
        bool lockPlayer;
        bool option;
        bool popRequested;
    };
    virtual void pushCameraPan(const std::string& id, const glm::vec3& focus, float distance, bool lockPlayer,
                               bool option) {
        pans.push_back(Pan{id, focus, distance, lockPlayer, option, false});
        activePans = static_cast<int32_t>(pans.size());
    }
    // Marks the pan of that id for dropping (the easing back joins with the player control; until
    // then it goes at once).
    virtual void popCameraPan(const std::string& id) {
        if (pans.empty()) {
            ENG_LOG_WARN(logger(), "warning: pop: no camera pans active: `%s'", id);
            return;
        }
        if (pans.front().id != id) ENG_LOG_WARN(logger(), "warning: camera pan not active: `%s'", id);
        const auto found =
            std::find_if(pans.begin(), pans.end(), [&](const Pan& pan) { return pan.id == id; });
        if (found == pans.end()) {
            ENG_LOG_WARN(logger(), "warning: pop: no camera pan active with id: `%s'", id);
            return;
        }
        pans.erase(found);
        activePans = static_cast<int32_t>(pans.size());
    }
    std::vector<Pan> pans;

    // The level has failed: the camera stops following the player's own character.
    virtual void detachFromPlayer() { followingOwnCharacter = false; }
    bool followingOwnCharacter = true;
    // The spatial the camera follows; empty until the level gives it one.
    eng::Handle<eng::Spatial> target;
    // The frame's step and the level's teardown; the follow itself joins with the player control.
    virtual void update(float dt) { (void)dt; }
    virtual void destroy() {
        target = nullptr;
        pans.clear();
        activePans = 0;
    }

private:
    static eng::Logger& logger() {
        static eng::Logger instance("com.corvane.client.CameraControl", __FILE__);
        return instance;
    }
    // Not owned: a listener removes itself before it goes.
    std::vector<CameraControlListener*> listeners;
};
typedef eng::Handle<CameraControl> CameraControlPtr;

} // namespace GameClient

#endif
