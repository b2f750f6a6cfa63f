/*
 * Keeps the level's camera on a followed character, or moves it through a queue of pans. In a
 * frame, update turns the pointer or stick into a deflection, computeWanted makes a wanted place
 * and a sound focus from it, and the camera eases there while its orientation stays as
 * updateCamera last set it. The first pan in the queue overrides that place and, through
 * applyPanState, may lock the player. Character events choose whom to follow and may schedule the
 * switch to another player. destroy has to run before the control goes, because the input triggers
 * hold plain pointers to it.
 */
#include "client/CameraControl.h"

#include "audio/AudioManager.h"
#include "client/LevelFacade.h"
#include "client/LevelInstance.h"
#include "client/PlayerControl.h"
#include "client/FogController.h"
#include "client/PlayerInput.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"
#include "util/FirstPersonControl.h"
#include "util/Utils.h"

#include <eng/InputConditions>
#include <eng/InputState>
#include <eng/Key>
#include <eng/KeyboardState>
#include <eng/Logger>
#include <eng/MouseState>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace GameClient {

namespace {
eng::Logger cameraControlLogger("com.corvane.client.CameraControl", __FILE__);

const float cameraControlPi = 3.14159265358979f;
const IceUtil::Int64 cameraControlSpectateDelayMs = 5000;
const glm::vec3 cameraControlFocusLift(0.0f, 0.8f, 0.0f);

// Folds |angle - pi/4| into [0, pi/2].
float cameraControlFold(float angle) {
    // Both ends of the diagonal give 0: pi/4 directly, and -3pi/4 because its distance of pi is
    // taken from pi. A stick at 3pi/4, square to the diagonal, gives pi/2.
    float e = std::fabs(angle - cameraControlPi * 0.25f);
    if (e > cameraControlPi * 0.5f) e = cameraControlPi - e;
    return e;
}

glm::vec3 cameraControlLerp(const glm::vec3& a, const glm::vec3& b, float t) { return a + (b - a) * t; }
} // namespace

CameraControl::CameraControl(Level* level, const eng::Handle<eng::Camera>& camera) : level(level), camera(camera) {
    viewDirection = glm::normalize(glm::vec3(0.5f, 0.7f, 0.5f));
    lowDirection = glm::normalize(glm::vec3(0.5025f, 0.7035f - 0.16095f, 0.5025f));
    // A distance of 14 gives lowDirection and maxDistance gives viewDirection. Distances between
    // them mix the two, and the mix is normalised because blending two unit vectors shortens them.
    const float blend = (distance - 14.0f) / (maxDistance - 14.0f);
    currentDirection = glm::normalize(cameraControlLerp(lowDirection, viewDirection, blend));
    sideOffset = glm::normalize(glm::vec3(currentDirection.x, 0.0f, currentDirection.z)) * 2.0f;
    if (camera && camera->getHeight() > 0) {
        const float aspect = static_cast<float>(camera->getWidth()) / static_cast<float>(camera->getHeight());
        if (std::isfinite(aspect)) camera->setFrustumPerspective(30.0f, aspect, 1.0f, 640.0f);
        screenSize = glm::vec2(static_cast<float>(camera->getWidth()), static_cast<float>(camera->getHeight()));
        pointerPosition = screenSize * 0.5f;
    }
}

CameraControl::~CameraControl() {}

// --- listeners ---

void CameraControl::addCameraListener(CameraControlListener* listener) {
    if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end()) {
        ENG_LOG_ERROR(cameraControlLogger, "Attempted to add camera listener twice");
        return;
    }
    // The list holds plain pointers and owns nothing, so a listener has to be removed before it is
    // destroyed.
    listeners.push_back(listener);
    listener->cameraTargetSet(target ? target->getWorldTranslation() : glm::vec3(0.0f));
}

void CameraControl::removeCameraListener(CameraControlListener* listener) {
    const auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found == listeners.end()) {
        ENG_LOG_ERROR(cameraControlLogger, "Attempted to remove camera listener that doesn't exist");
        return;
    }
    listeners.erase(found);
}

void CameraControl::notifyMoved(const glm::vec3& position) {
    // A copy, so that a listener may add or remove listeners while it is being told; one removed
    // midway is still called in this round.
    const std::vector<CameraControlListener*> current(listeners);
    for (CameraControlListener* listener : current) listener->cameraMoved(position);
}

// --- the wanted camera ---

bool CameraControl::usingGamepad() const { return level && level->playerControl && level->playerControl->usingGamepad; }

float CameraControl::lookAheadDistance(float deflection) const {
    if (usingGamepad()) return maxDistance - 5.0f;
    // Deflections up to 0.2 add nothing. At 0.6, s is 0.5 and the distance is maxDistance - 1.375;
    // at 1 it is maxDistance + 2.25.
    const float s = std::max(0.0f, std::min(1.0f, (deflection - 0.2f) / 0.8f));
    return maxDistance - 5.0f + s * 7.25f;
}

// Gives two results: where the camera should stand, and the point for the sound listener. The
// cases go by priority: mouse, gamepad aiming with the pointer, aim stick, move stick, and
// otherwise the character itself. Without a player control usingGamepad is false, so the mouse
// case serves that too.
void CameraControl::computeWanted(const glm::vec2& m, glm::vec3& position, glm::vec3& audioFocus) const {
    const glm::vec3 T = target ? target->getWorldTranslation() : glm::vec3(0.0f);
    const glm::vec3& D = viewDirection;
    const float H = D.y;
    const float pitch = std::atan2(D.y, std::sqrt(D.x * D.x + D.z * D.z));
    const float v = viewHalfAngleTangent();
    const float aspect = screenSize.y > 0.0f ? screenSize.x / screenSize.y : 1.0f;
    const float h = 2.0f * std::atan(aspect * v);
    float d = lookAheadDistance(glm::length(m));
    const float a = std::atan(m.y * v);
    const float corrected = H * d / std::cos(pitch - a);
    audioFocus = T + 3.0f * D;
    glm::vec3 focus = T;
    const PlayerControl* control = level ? level->playerControl.get() : nullptr;
    if (!usingGamepad()) {
        // Both shifts are 0 for a centred pointer, and the division by 3 lets the focus go a third
        // of the computed way.
        const float sideways = std::tan(h / 2.0f) * m.x * corrected / 3.0f;
        const float forward = (std::tan(pitch) - std::tan(pitch - a)) * H * d / 3.0f;
        focus = T + rotateInputToWorld(sideways, forward);
    } else if (control && control->inputState && control->inputState->aimsWithPointer()) {
        // Halfway between the character and the aimed point, and further off the wider they are
        // apart: 10 units make the distance 1.5 times as long, 20 or more double it.
        focus = (T + control->targetPoint) * 0.5f;
        d *= 1.0f + std::min(glm::length(control->targetPoint - T) / 20.0f, 1.0f);
    } else if (control && control->aimStick != glm::vec2(0.0f)) {
        // Along the diagonal the fold is 0 and k is 2; square to it the fold is pi/2 and k is 3.
        const float k = 3.0f - (cameraControlPi * 0.5f - cameraControlFold(control->aimStickAngle)) / (cameraControlPi * 0.5f);
        focus = T + control->aimStickWorld * k;
    } else if (control && control->moveStick != glm::vec2(0.0f)) {
        // The same rule with a longer reach: 4 along the diagonal and 6 square to it.
        const float k =
            6.0f - 2.0f * (cameraControlPi * 0.5f - cameraControlFold(control->moveStickAngle)) / (cameraControlPi * 0.5f);
        focus = T + control->moveStickWorld * k;
    }
    position = focus + D * d;
}

float CameraControl::viewHalfAngleTangent() const {
    // The pointer's angle is measured in the camera's own view, so that a pointer at the screen's
    // edge means the ground at that edge. A camera of no recorded field of view counts as 45 degrees.
    if (camera && std::isfinite(camera->fovY) && camera->fovY > 0.0f && camera->fovY < 180.0f)
        return std::tan(camera->fovY * cameraControlPi / 360.0f);
    return std::tan(cameraControlPi / 8.0f);
}

glm::vec2 CameraControl::deflection() const {
    // In the mouse case of computeWanted a zero vector leaves the focus on the target, so the
    // pointer does not shift the view of another player.
    if (!followingOwnCharacter) return glm::vec2(0.0f);
    glm::vec2 m(0.0f);
    const PlayerControl* control = level ? level->playerControl.get() : nullptr;
    if (usingGamepad() && !(control->inputState && control->inputState->aimsWithPointer())) {
        m = control->getStickLookDirection() * 6.0f;
    } else {
        const glm::vec2 half = screenSize * 0.5f;
        // The range is -1 to 1 from the middle of the screen: on a width of 800 a pointer at 600
        // gives 0.5. A screen without size gives 0.
        for (int axis = 0; axis < 2; ++axis)
            m[axis] = half[axis] > 0.0f ? std::max(-1.0f, std::min(1.0f, (pointerPosition[axis] - half[axis]) / half[axis]))
                                        : 0.0f;
    }
    if (glm::length(m) > 1.0f) m = glm::normalize(m);
    return m;
}

// --- placing ---

void CameraControl::placeCamera(const glm::vec3& position) {
    if (!camera) return;
    if (position == camera->location) return;
    camera->location = position;
    camera->updateWorldPlanes();
    notifyMoved(target ? target->getWorldTranslation() : glm::vec3(0.0f));
}

void CameraControl::setListener(const glm::vec3& focus, bool always) {
    // The focus is remembered even when the audio manager is not told of it. The always flag skips
    // both this comparison and the audioListenerFollowsCamera setting.
    if (!always && focus == listenerPosition) return;
    listenerPosition = focus;
    if (!level || !level->audioManager) return;
    if (always || level->audioListenerFollowsCamera) level->audioManager->setListenerPosition(focus);
}

// The steps have an order: a snap wins over pans for one frame, popped pans leave before the first
// one is moved, and the shake is added last.
void CameraControl::update(float dt) {
    if (!target || frozen || freeCamera) return;
    if (level) {
        // The pointer as the player's input last saw it, over the level's window.
        if (const eng::Handle<PlayerInput>& input = level->getPlayerInput())
            pointerPosition = glm::vec2(input->pointerX, input->pointerY);
        screenSize = glm::vec2(static_cast<float>(level->windowWidth), static_cast<float>(level->windowHeight));
    }
    const glm::vec2 m = deflection();
    glm::vec3 wanted, audioFocus;
    computeWanted(m, wanted, audioFocus);
    if (snap) {
        // updateCamera asked for this jump, so that the camera does not glide in from its
        // temporary place.
        snap = false;
        shakeOffset = glm::vec3(0.0f);
        setListener(audioFocus, false);
        placeCamera(wanted);
        return;
    }
    // Pans leave from the front, so a request on a later pan waits until that pan comes first. It
    // then leaves in the same loop, before it moves the camera, and is still reported as returned.
    while (!pans.empty() && pans.front().popRequested) {
        if (level && level->getLevelFacade()) level->getLevelFacade()->cameraPanReturned(pans.front().id);
        pans.erase(pans.begin());
        activePans = static_cast<int32_t>(pans.size());
        applyPanState();
        if (!pans.empty()) pans.front().capture = true;
    }
    const glm::vec3 current = camera ? camera->location : glm::vec3(0.0f);
    glm::vec3 next = current;
    if (!pans.empty()) {
        Pan& pan = pans.front();
        pan.t += dt;
        if (pan.t <= 1.0f) {
            // Captured on the pan's first moving frame and not when it was pushed, since the
            // camera may go on moving while the pan waits.
            if (pan.capture) {
                pan.startPosition = current;
                pan.startFocus = audioFocus;
                pan.capture = false;
            }
            // A logistic ease over one second.
            const float e = 1.0f / (1.0f + std::exp(6.0f - 12.0f * pan.t));
            // At t = 0 the ease is about 0.0025, at 0.5 it is 0.5 and at 1 about 0.9975. The
            // branch below closes the small gap by taking the exact place.
            next = cameraControlLerp(pan.startPosition, pan.cameraPosition, e);
            audioFocus = cameraControlLerp(pan.startFocus, pan.focus, e);
        } else {
            // The flag makes the report go out once; the camera then holds here until the pan is
            // popped.
            if (!pan.arrived) {
                pan.arrived = true;
                if (level && level->getLevelFacade()) level->getLevelFacade()->cameraPanArrived(pan.id);
            }
            next = pan.cameraPosition;
            audioFocus = pan.focus;
        }
    } else {
        float k = 2.0f;
        const PlayerControl* control = level ? level->playerControl.get() : nullptr;
        if (usingGamepad()) {
            const bool both = control->aimStick != glm::vec2(0.0f) && control->moveStick != glm::vec2(0.0f);
            // With a gamepad the pace is halved unless both sticks are deflected and their angles
            // have the same sign.
            k = both && (control->aimStickAngle < 0.0f) == (control->moveStickAngle < 0.0f) ? 2.0f : 1.0f;
        }
        // The step is a share of the way left: at k = 2 a frame of 0.1 s covers a fifth of it. The
        // cap at 1 keeps a long frame from overshooting.
        next = current + (wanted - current) * std::min(1.0f, k * dt);
    }
    next += takeShakeOffset();
    setListener(audioFocus, false);
    placeCamera(next);
}

void CameraControl::updateCamera(bool lookAhead) {
    if (!camera || !target) return;
    const glm::vec3 T = target->getWorldTranslation();
    // lookAt needs the camera at this place, because the orientation comes from it. The look-ahead
    // then changes the location and leaves the orientation.
    camera->location = T + distance * currentDirection + sideOffset + cameraControlFocusLift;
    camera->lookAt(T + cameraControlFocusLift, glm::vec3(0.0f, 1.0f, 0.0f));
    glm::vec3 wanted, audioFocus;
    computeWanted(lookAhead ? deflection() : glm::vec2(0.0f), wanted, audioFocus);
    if (lookAhead) camera->location = wanted;
    camera->updateWorldPlanes();
    setListener(audioFocus, true);
    snap = true;
    notifyMoved(T);
}

void CameraControl::destroy() {
    // The layer outlives this control: its triggers leave it, so that they never run on it again.
    if (triggerLayer) {
        if (freeCameraTrigger) triggerLayer->unregisterTrigger(freeCameraTrigger);
        if (nextTargetTrigger) triggerLayer->unregisterTrigger(nextTargetTrigger);
        triggerLayer = nullptr;
    }
    freeCameraTrigger = nullptr;
    nextTargetTrigger = nullptr;
    freeCamera = nullptr;
    if (mainCharacter) mainCharacter->removeCharacterListener(CharacterStateListenerPtr(this));
    mainCharacter = nullptr;
    dropSpectateTask();
    followedCharacter = nullptr;
    target = nullptr;
    pans.clear();
    activePans = 0;
    listeners.clear();
}

// --- pans ---

void CameraControl::pushCameraPan(const std::string& id, const glm::vec3& focus, float panDistance, bool lockPlayer,
                                  bool option) {
    Pan pan;
    pan.id = id;
    pan.focus = focus;
    pan.cameraPosition = focus + viewDirection * panDistance;
    pan.distance = panDistance;
    pan.t = 0.0f;
    pan.startPosition = pan.startFocus = glm::vec3(0.0f);
    pan.popRequested = pan.arrived = false;
    pan.capture = true;
    pan.lockPlayer = lockPlayer;
    pan.option = option;
    // A new pan goes to the back. applyPanState reads the first one, so the lock wish of a waiting
    // pan has no effect yet.
    pans.push_back(pan);
    activePans = static_cast<int32_t>(pans.size());
    applyPanState();
}

void CameraControl::popCameraPan(const std::string& id) {
    if (pans.empty()) {
        ENG_LOG_WARN(cameraControlLogger, "warning: pop: no camera pans active: `%s'", id);
        return;
    }
    if (pans.front().id != id) ENG_LOG_WARN(cameraControlLogger, "warning: camera pan not active: `%s'", id);
    // The pan is marked here and removed by update, which also reports it. Of several pans with
    // the same id the earliest is marked.
    for (Pan& pan : pans) {
        if (pan.id != id) continue;
        pan.popRequested = true;
        return;
    }
    ENG_LOG_WARN(cameraControlLogger, "warning: pop: no camera pan active with id: `%s'", id);
}

void CameraControl::applyPanState() {
    PlayerControl* control = level ? level->playerControl.get() : nullptr;
    // Without a main character nothing is applied, not even the lock; mainCharacterChanged calls
    // this again when one arrives.
    if (!mainCharacter) return;
    MainCharacterNode& character = *mainCharacter;
    if (pans.empty()) {
        if (control) control->locked = false;
        character.regenSuspendCount = std::max(character.regenSuspendCount - 1, 0);
        return;
    }
    const Pan& first = pans.front();
    if (control) {
        control->locked = first.lockPlayer;
        if (first.lockPlayer) {
            // Read before the slot is cleared: -1 means nothing is being performed, and a
            // performance that is cut off leaves -2 in requestedSlot instead of -1.
            const bool performing = control->performingSlot != -1;
            control->performEnd = 0.0f;
            control->performingSlot = -1;
            control->requestedSlot = performing ? -2 : -1;
            control->movement.dashRequested = false;
            control->movement.reset();
        }
    }
    if (first.lockPlayer) ++character.regenSuspendCount;
    else character.regenSuspendCount = std::max(character.regenSuspendCount - 1, 0);
}

// --- characters ---

void CameraControl::follow(const eng::Handle<CharacterNode>& character) {
    // The spatial is kept beside the character because characterModelChanged can replace it alone.
    // A null character clears both, and update then leaves the camera where it is.
    followedCharacter = character;
    target = character ? character->getSpatial() : eng::Handle<eng::Spatial>();
}

void CameraControl::mainCharacterChanged(const eng::Handle<MainCharacterNode>& node) {
    if (node == mainCharacter) return;
    if (mainCharacter) mainCharacter->removeCharacterListener(CharacterStateListenerPtr(this));
    // Set before registering, because characterAlive follows mainCharacter and may be called from
    // within the registration.
    mainCharacter = node;
    if (mainCharacter) {
        // Registering reports the current state at once.
        mainCharacter->addCharacterListener(CharacterStateListenerPtr(this));
        if (!followedCharacter) {
            followingOwnCharacter = true;
            follow(mainCharacter);
        }
        updateCamera(true);
    }
    applyPanState();
}

void CameraControl::characterAlive() {
    // Read before follow replaces the target: with no target before, the camera starts without
    // look-ahead.
    const bool followedBefore = bool(target);
    followingOwnCharacter = true;
    follow(mainCharacter);
    dropSpectateTask();
    // During a pan updateCamera would pull the camera out of its path.
    if (pans.empty()) updateCamera(followedBefore);
}

void CameraControl::characterDied() {
    followingOwnCharacter = false;
    LevelScene* scene = level ? level->getLevelScene().get() : nullptr;
    // With a lone hero or an open pan the followed character stays as it is, and no switch is
    // scheduled.
    if (!scene || scene->getCharacters().size() < 2 || !pans.empty()) return;
    // The camera stays where the hero fell until it switches to another player.
    follow(eng::Handle<CharacterNode>());
    if (spectateTask || !level->taskQueue) return;
    spectateTask = new GameTaskImpl<CameraControl, CameraControl>(this, &CameraControl::nextTarget);
    level->taskQueue->schedule(spectateTask, IceUtil::Time::milliSeconds(cameraControlSpectateDelayMs));
}

void CameraControl::dropSpectateTask() {
    if (!spectateTask) return;
    if (level && level->taskQueue) level->taskQueue->cancel(spectateTask);
    spectateTask = nullptr;
}

void CameraControl::characterRemoved(const eng::Handle<CharacterNode>& node) {
    if (node != followedCharacter) return;
    follow(eng::Handle<CharacterNode>());
    LevelScene* scene = level ? level->getLevelScene().get() : nullptr;
    // updateCamera is not called, so the camera eases over to the first character in the map
    // instead of jumping.
    if (scene && !scene->getCharacters().empty()) follow(scene->getCharacters().begin()->second);
}

void CameraControl::characterModelChanged(const eng::Handle<CharacterNode>& node) {
    // The followed character may have a new spatial now. With nobody followed the node becomes the
    // target but not followedCharacter, so nextTarget still chooses afresh.
    if (node == followedCharacter || !followedCharacter) target = node ? node->getSpatial() : eng::Handle<eng::Spatial>();
}

void CameraControl::nextTarget(bool cancelled) {
    if (cancelled || followingOwnCharacter) return;
    // Switched now, by the task or by the player: no other switch is pending.
    dropSpectateTask();
    LevelScene* scene = level ? level->getLevelScene().get() : nullptr;
    if (!scene || scene->getCharacters().empty()) return;
    const auto& characters = scene->getCharacters();
    if (!target || !followedCharacter) {
        // Spectating shows the other players: the player's own hero only when it is alone.
        auto first = characters.begin();
        while (first != characters.end() && first->second.get() == mainCharacter.get()) ++first;
        follow(first != characters.end() ? first->second : characters.begin()->second);
    } else {
        // Steps through the whole map, the hero included, and wraps: with A, B and C, the step
        // from C leads to A. A followed character that has left the map leads to the first entry
        // as well.
        auto found = characters.begin();
        while (found != characters.end() && found->second != followedCharacter) ++found;
        if (found != characters.end()) ++found;
        if (found == characters.end()) found = characters.begin();
        if (found->second != followedCharacter) follow(found->second);
    }
    updateCamera(false);
}

void CameraControl::detachFromPlayer() {
    followingOwnCharacter = false;
    LevelScene* scene = level ? level->getLevelScene().get() : nullptr;
    // As after a death the target is dropped and the camera stands still, but no switch is
    // scheduled; a click can still ask for the next character.
    if (scene && scene->getCharacters().size() >= 2 && pans.empty()) follow(eng::Handle<CharacterNode>());
}

// --- the camera's own input ---

// The free camera's trigger: runs while its keys are held, only once the free camera is on.
class CamRotateTriggerAction : public eng::TriggerAction {
public:
    explicit CamRotateTriggerAction(CameraControl* camera) : camera(camera) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates& states, float time) override {
        if (!camera->freeCameraEnabled) return;
        const eng::Handle<eng::InputState>& current = states.getCurrent();
        if (!current || !current->getKeyboard()) return;
        const eng::KeyboardState& keys = *current->getKeyboard();
        const bool shift = keys.isKeyDown(eng::KEY_LSHIFT) || keys.isKeyDown(eng::KEY_RSHIFT);
        const int32_t forward = (keys.isKeyDown(eng::KEY_UP) ? 1 : 0) - (keys.isKeyDown(eng::KEY_DOWN) ? 1 : 0);
        const int32_t sideways = (keys.isKeyDown(eng::KEY_LEFT) ? 1 : 0) - (keys.isKeyDown(eng::KEY_RIGHT) ? 1 : 0);
        const int32_t dx = current->getMouse() ? current->getMouse()->getDx() : 0;
        const int32_t dy = current->getMouse() ? current->getMouse()->getDy() : 0;
        camera->freeCameraInput(keys.isKeyDown(eng::KEY_F3), keys.isKeyDown(eng::KEY_GRAVE), shift, forward, sideways,
                                dx, dy, time);
    }

private:
    // The camera control unregisters this action's trigger before it goes.
    CameraControl* camera;
};

// A left click while spectating: the next character, at once.
class NextTargetAction : public eng::TriggerAction {
public:
    explicit NextTargetAction(CameraControl* camera) : camera(camera) {}
    void perform(const eng::Handle<EngObject>&, const eng::TwoInputStates&, float) override {
        if (camera->followingOwnCharacter) return;
        camera->dropSpectateTask();
        camera->nextTarget(false);
    }

private:
    CameraControl* camera;
};

void CameraControl::registerTriggers(const eng::Handle<eng::LogicalLayer>& inputLayer) {
    // freeCameraTrigger doubles as the mark of an earlier registration; destroy clears it.
    if (!inputLayer || freeCameraTrigger) return;
    std::vector<eng::Handle<eng::InputCondition> > keys;
    // Holding any one of these keys runs the action. F3 is among them because freeCameraInput ends
    // the flight on it.
    for (int32_t key : {eng::KEY_GRAVE, eng::KEY_UP, eng::KEY_DOWN, eng::KEY_LEFT, eng::KEY_RIGHT, eng::KEY_F3})
        keys.push_back(new eng::KeyHeldCondition(key));
    freeCameraTrigger = new eng::InputTrigger(new eng::PredicateAny<eng::TwoInputStates>(keys),
                                              new CamRotateTriggerAction(this), std::string());
    nextTargetTrigger = new eng::InputTrigger(new eng::MouseButtonPressedCondition(1), new NextTargetAction(this),
                                              std::string());
    inputLayer->registerTrigger(freeCameraTrigger);
    inputLayer->registerTrigger(nextTargetTrigger);
    triggerLayer = inputLayer;
}

std::string CameraControl::toggleFreeCamera() {
    // Enabling starts no flight yet: it lets the trigger act, and freeCameraInput starts the
    // flight on the first fitting key.
    freeCameraEnabled = !freeCameraEnabled;
    if (freeCameraEnabled) return "DebugCam enabled";
    endFreeCamera();
    return "DebugCam disabled";
}

void CameraControl::endFreeCamera() {
    if (!freeCamera) return;
    freeCamera = nullptr;
    // The free flight can turn the camera while update just moves it, so the orientation has to be
    // rebuilt here.
    updateCamera(false);
    LevelScene* scene = level ? level->getLevelScene().get() : nullptr;
    if (scene && scene->fogController) {
        scene->fogController->color = savedFogColour;
        scene->fogController->start = savedFogStart;
        scene->fogController->end = savedFogEnd;
    }
}

void CameraControl::freeCameraInput(bool f3, bool grave, bool shift, int32_t forward, int32_t sideways, int32_t dx,
                                    int32_t dy, float seconds) {
    if (f3) {
        endFreeCamera();
        return;
    }
    if (!camera) return;
    const bool moves = shift && (forward != 0 || sideways != 0);
    // The fog is saved once, on the frame the flight starts; on a later frame the cleared values
    // would be saved over the real ones.
    if (!freeCamera && (grave || moves)) {
        // The free flight sees the level without fog; the fog comes back when it ends.
        LevelScene* scene = level ? level->getLevelScene().get() : nullptr;
        if (scene && scene->fogController) {
            FogController& fog = *scene->fogController;
            savedFogColour = fog.color;
            savedFogStart = fog.start;
            savedFogEnd = fog.end;
            fog.color = glm::vec4(0.0f);
            fog.start = 1000.0f;
            fog.end = 1001.0f;
        }
        freeCamera = new FirstPersonControl();
    }
    // Either flag has made freeCamera above if it was missing, so it is not null in these two
    // calls.
    if (grave) freeCamera->rotate(static_cast<float>(-dx), static_cast<float>(dy), *camera);
    if (moves)
        freeCamera->move(static_cast<float>(sideways) * seconds * 0.25f, static_cast<float>(forward) * seconds * 0.25f,
                         *camera);
}

} // namespace GameClient
