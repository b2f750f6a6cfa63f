// The node of a monster. So far what the level scene and the colour picker call: whether the
// monster collides and its collision volume, which the level scene hangs under the grid's monster
// obstructions, and whether it can be picked (only an evil, living, vulnerable, targetable monster
// that is not teleporting).
#ifndef GAMECLIENT_SCENE_NODE_MONSTERNODE_H
#define GAMECLIENT_SCENE_NODE_MONSTERNODE_H

#include "cgo/MonsterCGO.h"
#include "scene/node/BeingNode.h"

#include <eng/Cylinder>

#include <cstdint>
#include <string>

namespace GameClient {

class MonsterNode : public BeingNode {
public:
    // The collision volume is made here, standing upright, and hung nowhere yet.
    MonsterNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                const std::string& displayName, const std::string& shortName,
                const eng::Handle<MonsterCGO>& monsterCGO = eng::Handle<MonsterCGO>(),
                const eng::Handle<AnimationControllerBuilder>& builder = eng::Handle<AnimationControllerBuilder>());

    bool isMonster() const override { return true; }
    int32_t getEntityKind() const override { return 3; }
    bool isPickable() const override;

    // Sizes the collision volume to the definition's "collisionSize" (radius) and 2 units high,
    // and makes the monster collidable when that size is above 0.
    void sizeCollisionVolume();

    // The server's despawn: the monster stops and plays the named animation as its end (the
    // level observer removes the node once the despawn time has passed).
    void animateDespawn(const std::string& animationName, float duration);
    void setAlignment(uint8_t value) { alignment = value; }

    const eng::Handle<eng::Cylinder>& getCollisionVolume() const { return collisionVolume; }
    const eng::Handle<MonsterCGO>& getMonsterCGO() const { return monsterCGO; }

    // Not 0: evil; only evil monsters can be picked.
    uint8_t alignment = 0;
    bool vulnerable = false;
    // 0 not yet set, 1 vulnerable, 2 invulnerable.
    int32_t vulnerabilityState = 0;
    bool collidable = false;
    eng::Handle<eng::Cylinder> collisionVolume;

private:
    eng::Handle<MonsterCGO> monsterCGO;
};
typedef eng::Handle<MonsterNode> MonsterNodePtr;

} // namespace GameClient

#endif
