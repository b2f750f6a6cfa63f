// "cgo/fx/tornado": an animated model on a being that plays "idle" or "move" as the being stands
// or moves, and whose spin follows the being's heading: a turn advances the spin animation by the
// share of one cycle ("cyclePeriod" seconds for a full turn) the heading has changed. Withdrawn
// for good, it lives on until its current spin cycle is complete. On another player's character
// whose alternate texture is in use, the model's torso takes that texture.
#ifndef GAMECLIENT_CGO_FX_TORNADOCGO_H
#define GAMECLIENT_CGO_FX_TORNADOCGO_H

#include "cgo/fx/AnimatedModelCGO.h"
#include "scene/node/controllers/BeingAnimationController.h"

#include <string>

namespace GameClient {

class AnimationFXController;

class TornadoCGO : public AnimatedModelCGO {
public:
    // The animated model fields, then "cyclePeriod".
    void read(LuaInputCapsule& capsule) override;

    float cyclePeriod = 0.25f;

    // The torso mesh that takes a character's alternate texture.
    static const char* const TORSO_MESH;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};
typedef eng::Handle<TornadoCGO> TornadoCGOPtr;

// Drives the tornado's animations from the being's movement and heading.
class MoveTranslator : public BeingMovementAnimationListener {
public:
    // Starts "idle" on the node at once.
    MoveTranslator(float cyclePeriod, const eng::Handle<SceneSpatial>& node);

    // The being stopped (started) its movement animations: "idle" ("move") starts at the next
    // update, continuing the spin where it stands; a repeated notification changes nothing.
    void onIdle();
    void onMove();
    void movementStopped() override { onIdle(); }
    void movementStarted() override { onMove(); }

    // The animation switch, then the spin: the heading's change since the last update advances the
    // animation by that share of a cycle (a turn in the negative sense by the complement).
    void update(float dt);

    const eng::Handle<AnimationFXController>& getCurrentAnimation() const { return currentAnimation; }
    const std::string& getCurrentName() const { return currentName; }
    float getPhase() const { return phase; }
    float getCyclePeriod() const { return cyclePeriod; }

private:
    eng::Handle<SceneSpatial> node;
    eng::Handle<AnimationFXController> currentAnimation;
    std::string currentName;
    std::string pendingName;
    float cyclePeriod;
    float phase;
    float lastHeading;
};
typedef eng::Handle<MoveTranslator> MoveTranslatorPtr;

} // namespace GameClient

#endif
