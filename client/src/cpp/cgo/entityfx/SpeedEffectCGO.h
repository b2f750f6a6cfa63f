#ifndef GAMECLIENT_CGO_ENTITYFX_SPEEDEFFECTCGO_H
#define GAMECLIENT_CGO_ENTITYFX_SPEEDEFFECTCGO_H

#include "cgo/entityfx/EntityFXCGO.h"
#include "fx/FXController.h"

namespace GameClient {

class MainCharacterNode;

// "cgo/entityfx/speedEffect": a factor of the local player's movement speed while the effect
// lasts. Only the player's own character is slowed or hastened on this client; the server moves
// every other being.
class SpeedEffectCGO : public EntityFXCGO {
public:
    void read(LuaInputCapsule& capsule) override;
    eng::Handle<FXController> build(const eng::Handle<LevelScene>& scene, const std::string& id,
                                    const AttachmentType& attachment,
                                    const eng::Handle<TargetFXContext>& context) const override;

    // "speedPercent": 0.25 when missing or not a plain value; a text that is no number gives 0.
    float speedPercent = 1.0f;
};
typedef eng::Handle<SpeedEffectCGO> SpeedEffectCGOPtr;

// Puts the factor into the main character's speed factors while deployed. Never ends by itself.
class SpeedEffectFXController : public FXController {
public:
    SpeedEffectFXController(const eng::Handle<LevelScene>& scene, const eng::Handle<MainCharacterNode>& mainCharacter,
                            const eng::Handle<SpeedEffectCGO>& definition);

    void deployCallback() override;
    // Removes the first factor equal to its own: equal factors of other effects stay.
    void withdrawCallback() override;

private:
    eng::Handle<MainCharacterNode> mainCharacter;
    float factor;
};

} // namespace GameClient

#endif
