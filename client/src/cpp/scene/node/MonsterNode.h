// The node of a monster: a being that the server puts into the level. What sets it apart from a
// character:
//   - a spawn: a monster that arrives during play may play a spawn animation, held in place and not
//     targetable until the animation's "finish"; only then does it turn vulnerable, register with
//     the colour picker and fire "shadowEnable" (at the latest);
//   - a vulnerability state that animation keyframes "vulnerable" and "invulnerable" drive and
//     that the node fires again as keyframes of its own for its FX;
//   - a collision volume (an upright open cylinder) that the level scene hangs under the grid's
//     monster obstructions; it follows the model every frame and leaves the grid at the death notice;
//   - its end: a despawn or a death plays its animation through the being's death chain, which
//     queues the node when the animation is over.
// No name tag, no swap, no resurrection; chat messages show at the model's point "head".
#ifndef GAMECLIENT_SCENE_NODE_MONSTERNODE_H
#define GAMECLIENT_SCENE_NODE_MONSTERNODE_H

#include "cgo/MonsterCGO.h"
#include "scene/node/BeingNode.h"

#include <eng/Cylinder>

#include <cstdint>
#include <string>

namespace GameClient {

class MonsterBuilder;

class MonsterNode : public BeingNode {
public:
    // From the builder: alignment, vulnerable and the spawn animation with its duration.
    MonsterNode(const eng::Handle<MonsterBuilder>& builder, const eng::Handle<LevelScene>& levelScene);
    // A monster made in code on a model of its own (FX previews, tests); no spawn animation.
    MonsterNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                const std::string& displayName, const std::string& shortName,
                const eng::Handle<MonsterCGO>& monsterCGO = eng::Handle<MonsterCGO>(),
                const eng::Handle<AnimationControllerBuilder>& builder = eng::Handle<AnimationControllerBuilder>());

    // --- overrides ---

    // Leaves the level scene's map, the being's destroy, then the colour picker forgets it.
    void destroy() override;
    // The vulnerability keyframes and the spawn's own ("shadowEnable", "finish"), then the entity's.
    void forwardKeyframe(int32_t kind, const std::string& animationName, const std::string& keyframeName) override;
    bool isTargetable() const override { return spawned && alive; }
    int32_t getEntityKind() const override { return 3; }
    bool isMonster() const override { return true; }
    glm::vec4 getHighlightColour() const override { return glm::vec4(0.6f, 0.0f, 0.1f, 0.8f); }
    // The being's, then the collision volume follows the model's translation.
    void updateTime(float seconds) override;
    // Only an evil, living, vulnerable, targetable monster that is not teleporting.
    bool isPickable() const override;
    // The being's, then the collision volume leaves the grid.
    void markDead() override;
    // The death: marked dead, then "death" through the death chain; at once when already dead.
    void destroyLater() override;
    // The idle animation starts; the spawn (or, without one, finishSpawn at once); then the
    // collision volume is sized and the level scene files the monster.
    void addToScene() override;
    // "message" at the point "head", carrying the text.
    void showChatMessage(const std::string& text) override;
    // The being's; a running idle animation is withdrawn (not at once).
    void setDeathAnimationController(const eng::Handle<FXController>& controller) override;

    // --- added operations ---

    // The despawn the server asks for: held in place, then the named animation through the death
    // chain. The collision volume stays in the grid until the node goes; the duration is not used.
    virtual void animateDespawn(const std::string& animationName, float duration);
    // Texture props are not supported on monsters.
    virtual void attachTextureProp(const std::string& name, const std::string& texture);
    virtual void detachTextureProp(const std::string& name, const std::string& texture);
    virtual void setAlignment(uint8_t value) { alignment = value; }

    // Fires "vulnerable" (1) or "invulnerable" (2) when the state changes.
    void setVulnerabilityState(bool vulnerable);
    // Fires "shadowEnable" the first time.
    void enableShadow();
    // Spawned: registered with the colour picker, the shadow on, vulnerable, and the secondary
    // health bar's FX when the definition asks for it.
    void finishSpawn();

    // Sizes the collision volume to the definition's "collisionSize" (radius) and 2 units high,
    // and makes the monster collidable when that size is above 0.
    void sizeCollisionVolume();


    const eng::Handle<eng::Cylinder>& getCollisionVolume() const { return collisionVolume; }
    const eng::Handle<MonsterCGO>& getMonsterCGO() const { return monsterCGO; }

    // Not 0: evil; only evil monsters can be picked.
    uint8_t alignment = 0;
    // The server's vulnerability, written directly by the level observer.
    bool vulnerable = false;
    // 0 not yet set, 1 vulnerable, 2 invulnerable.
    int32_t vulnerabilityState = 0;
    bool shadowEnabled = false;
    std::string spawnAnimation;
    // While the spawn animation plays, the name of its animation state; empty otherwise.
    std::string spawnState;
    float spawnDuration = 0.0f;
    bool spawned = false;
    bool collidable = false;
    eng::Handle<eng::Cylinder> collisionVolume;

private:
    void makeCollisionVolume();
    // Steps 2 to 4 of the death: the animation through the death chain, or the node queued at once.
    void playEnd(const std::string& animationName);

    eng::Handle<MonsterCGO> monsterCGO;
};
typedef eng::Handle<MonsterNode> MonsterNodePtr;

} // namespace GameClient

#endif
