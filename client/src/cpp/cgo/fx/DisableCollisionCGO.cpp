/*
 * Switches the local character's collision off through a counter on the character that all
 * controllers of this kind share. Deploying adds one and withdrawing takes one away, and the flag
 * follows the counter. Each controller remembers whether it is counted, so repeated callbacks
 * cannot unbalance the total.
 */
#include "cgo/fx/DisableCollisionCGO.h"

#include "fx/FXController.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"

#include <eng/Exception>
#include <eng/Logger>

namespace GameClient {

namespace {

eng::Logger disableCollisionCGOLogger("com.corvane.client.cgo.fx.DisableCollisionCGO", __FILE__);

CGOFactory<DisableCollisionCGO> disableCollisionFactory("cgo/fx/disableCollision");

class DisableCollisionController : public FXController {
public:
    DisableCollisionController(const eng::Handle<LevelScene>& scene, const eng::Handle<DisableCollisionCGO>& definition,
                               const eng::Handle<MainCharacterNode>& character)
        : FXController(scene, definition->name, definition->withdrawType), definition(definition),
          character(character), counted(false) {}

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    void deployCallback() override {
        if (counted) return;
        counted = true;
        ++character->collisionDisableCount;
        character->collisionDisabled = true;
    }

    void withdrawCallback() override {
        if (!counted) return;
        counted = false;
        // With two overlapping FX the count goes 2, 1, 0 and the flag clears only at 0. The test
        // keeps the count from going negative.
        if (character->collisionDisableCount > 0) --character->collisionDisableCount;
        character->collisionDisabled = character->collisionDisableCount > 0;
    }

private:
    eng::Handle<DisableCollisionCGO> definition;
    // Held from the build on, so the withdrawal reaches the same character that the deployment
    // counted.
    eng::Handle<MainCharacterNode> character;
    // This controller's share of the character's count.
    bool counted;
};

} // namespace

DisableCollisionCGO::DisableCollisionCGO() { withdrawType = WithdrawType::external(); }

eng::Handle<FXController> DisableCollisionCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                         const eng::Handle<SceneSpatial>& node, const AttachmentType&,
                                                         const eng::Handle<FXContext>&) {
    if (!levelScene) throw eng::NullHandleException(__FILE__, __LINE__);
    const eng::Handle<MainCharacterNode>& character = levelScene->getMainCharacter();
    // Compares identity, not kind: another character's node builds nothing. The cast brings both
    // pointers to the same base type before they are compared.
    if (!character || !character->active || node.get() != static_cast<SceneSpatial*>(character.get()))
        return eng::Handle<FXController>();
    return eng::Handle<FXController>(
        new DisableCollisionController(levelScene, eng::Handle<DisableCollisionCGO>(this), character));
}

} // namespace GameClient
