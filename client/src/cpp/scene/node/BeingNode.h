// The entity node of a being (character or monster): alive while its flag is set and it is not
// destroyed, it refuses FX controllers once dead or destroyed, counts its roots, and has a
// marked-dead delay while it is dead but not yet gone.
//
// So far what the FX framework and the definitions call; movement, knockback, vocalizations and
// death animations join with the client scene.
#ifndef GAMECLIENT_SCENE_NODE_BEINGNODE_H
#define GAMECLIENT_SCENE_NODE_BEINGNODE_H

#include "fx/FXController.h"
#include "scene/node/EntityNode.h"

#include <cstdint>
#include <string>

namespace GameClient {

class Animation;
class FXContext;

class BeingNode : public EntityNode {
public:
    BeingNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
              const std::string& displayName, const std::string& shortName,
              const eng::Handle<EntityCGO>& cgo = eng::Handle<EntityCGO>(),
              const eng::Handle<AnimationControllerBuilder>& builder = eng::Handle<AnimationControllerBuilder>());

    // A being that is not alive, or is destroyed, refuses every controller.
    bool addFXController(const eng::Handle<FXController>& controller,
                         const eng::Handle<WithdrawType>& withdrawType) override;
    // Marks the being dead at once and starts its marked-dead delay when none runs.
    void markDead() override;
    // Counts one root; with true also stops the being's current movement.
    void incImmobilize(bool stopMovement) override;
    void decImmobilize() override;
    bool isImmobilized() const override { return immobilizeCount > 0; }
    float getSize() const override { return size; }

    // The alive flag is set and the node is not destroyed.
    bool isAlive() const { return alive && !isDestroyed(); }
    // The being's death FX controller, or empty once it is no longer alive; clears the alive flag.
    virtual eng::Handle<FXController> createDeathController(const eng::Handle<Animation>& animation,
                                                            const eng::Handle<FXContext>& context, float time) {
        (void)animation;
        (void)context;
        (void)time;
        alive = false;
        return eng::Handle<FXController>();
    }

    // Seconds left of the delay after which a dead being goes; 0 when none runs.
    float markedDeadDelay;
    int32_t immobilizeCount;
    float size;
};
typedef eng::Handle<BeingNode> BeingNodePtr;

} // namespace GameClient

#endif
