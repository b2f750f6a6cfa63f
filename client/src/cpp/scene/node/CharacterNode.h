// The node of a player's hero: every other player's character and, through MainCharacterNode, the
// local player's own. On top of a being it keeps the player's id and persona names (the name tag
// and chat lines), the hero's abilities and relics, listeners of the hero's life and of the
// player's other (swapped-out) hero, a swap to another hero that waits until the character is free,
// the airlock state FX, greeting intros, the resurrection and a collision sweep for its movement.
//
// The character builder makes it and the level scene holds it in its character map. Main thread
// only.
#ifndef GAMECLIENT_SCENE_NODE_CHARACTERNODE_H
#define GAMECLIENT_SCENE_NODE_CHARACTERNODE_H

#include "cgo/ability/AttackAbilityCGO.h"
#include "cgo/ability/DamageCGO.h"
#include "cgo/CharacterCGO.h"
#include "client/PersonaRegistry.h"
#include "scene/node/BeingNode.h"
#include "scene/node/CharacterListener.h"

#include <eng/BoundingSphere>

#include <GameContract/LevelTypes.h>

#include <glm/vec4.hpp>

#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace GameClient {

class AttackAbilityCGO;
class CharacterBuilder;
class CharacterResurrect;
class RelicCGO;
class RunGunController;

class CharacterNode : public BeingNode {
public:
    CharacterNode(const eng::Handle<LevelScene>& levelScene, const eng::Handle<eng::Spatial>& model,
                  const std::string& displayName, const std::string& shortName,
                  const eng::Handle<CharacterCGO>& characterCGO = eng::Handle<CharacterCGO>(),
                  const eng::Handle<AnimationControllerBuilder>& builder = eng::Handle<AnimationControllerBuilder>());
    // The hero the builder loaded: the being from the builder, the run-gun controller on the
    // builder's upper-body joint, the persona registration, initFromCharacterBuilder, and the
    // model's children remembered.
    CharacterNode(const eng::Handle<CharacterBuilder>& builder, const eng::Handle<LevelScene>& levelScene);
    // Unregisters from the persona registry.
    ~CharacterNode() override;

    // The run-gun controller's aim joint and tread rules, movement mode 1, the life flags, the
    // swap option, abilities and relics, and the name suffix, all from the builder.
    void initFromCharacterBuilder(const eng::Handle<CharacterBuilder>& builder);

    // --- the hero swap ---

    // The builder waits in pendingSwap until the character is free (no ability, no knockback); a
    // builder already waiting is let go, so only the last hero asked for enters.
    void requestSwap(const eng::Handle<CharacterBuilder>& builder);
    // Puts the builder's hero in place of this one: the running effect agents are kept across,
    // the model and its children, the being's parts and the character's state come from the
    // builder, and the state listeners hear what changed of both heroes' lives.
    virtual void swapTo(const eng::Handle<CharacterBuilder>& builder);
    // The being's, then the scene's swap-in, the entity factor, "createMainCharacter", the health
    // listeners, and the death pose of a dead hero.
    void swapInScene() override;
    // The dynamic entity's, the scene's character map, "createMainCharacter", the death pose of a
    // dead hero, the entity factor, and the model put on the ground.
    void addToScene() override;
    // True while a swap waits: no new ability starts and no hit lands.
    bool isAbilityStartBlocked() const override { return bool(pendingSwap); }
    // The waiting swap's definition while one waits.
    const eng::Handle<AbstractModelCGO>& getModelCGO() const override;
    const eng::Handle<CharacterBuilder>& getPendingSwap() const { return pendingSwap; }
    // The children of the model's root (the model's own meshes and the name tag).
    const std::list<eng::Handle<eng::Spatial> >& getModelChildren() const { return modelChildren; }
    const eng::Handle<RunGunController>& getRunGunController() const { return runGunController; }
    bool getSwapOption() const { return swapOption; }
    const std::vector<eng::Handle<RelicCGO> >& getRelics() const { return relics; }
    // Set and cleared by buff agents; the scene does not read it.
    void setBuff(const eng::Handle<EngObject>& value) { buff = value; }

    bool isCharacter() const override { return true; }
    int32_t getEntityKind() const override { return 2; }
    // The being's teardown; the resurrect interaction (which holds this node) is let go.
    void destroy() override;
    bool isTargetable() const override { return isAlive(); }
    // The level scene's factor.
    float getFactor() const override;
    glm::vec4 getHighlightColour() const override { return glm::vec4(0.0f, 1.0f, 0.0f, 0.8f); }
    // The being's, then the queued intros whose delay ran out fire "intro.<name>".
    void updateTime(float seconds) override;
    // Abilities count from 1; 0 and indices past the list answer none, with a Warn.
    eng::Handle<AttackAbilityCGO> getAbilityCGO(uint8_t index) const override;
    // Queued intros are cancelled (they may be queued again), then the being's, then the state
    // listeners hear died().
    void setDeathAnimationController(const eng::Handle<FXController>& controller) override;
    // The being's, then the name tag hides.
    void finishDeath() override;
    // While an ability runs the character keeps aiming where the ability aims.
    void moveAlongPath(const PathInfo& path, float facing, int32_t kind, bool faceMovement, bool hasFacing) override;

    // A new listener hears the present state at once: revived() or died(), then
    // alternateRevived() or alternateDied().
    void addCharacterListener(const CharacterStateListenerPtr& listener);
    // A listener that is not registered is only warned about.
    void removeCharacterListener(const CharacterStateListenerPtr& listener);
    const std::set<CharacterStateListenerPtr>& getStateListeners() const { return stateListeners; }
    // The other hero lives again; every state listener hears alternateRevived().
    void setAlternateAlive();
    bool isAlternateAlive() const { return alternateAlive; }
    // The name tag reads "<short name> (<suffix>)", or the short name alone for no suffix.
    void setNameSuffix(const std::string& text);
    const std::string& getNameSuffix() const { return nameSuffix; }
    // The share of the maximum health a resurrection restores; above 0 a resurrection waits for
    // the death to finish. Any resurrection effect held is released.
    void setResurrectHealth(float fraction);
    // The effect that plays the resurrection (an entity effect); may be empty.
    void setResurrectEffect(const GameContract::EntityEffectPtr& effect) { resurrectEffect = effect; }
    // Plays the resurrection effect, whose "resurrect" keyframe revives the hero; without one the
    // being's resurrect animation plays and the hero revives at once.
    void startResurrection();
    // Back to life with the restored share of health; the state listeners hear revived().
    void resurrectInternal();
    float getResurrectHealth() const { return resurrectHealth; }
    bool isResurrecting() const { return resurrecting; }
    // A "resurrect" keyframe while a resurrection runs revives the hero.
    void fireKeyframe(const std::string& name, const AttachmentType& attachment, const eng::Handle<FXContext>& context,
                      const eng::Handle<SceneSpatial>& receiver) override;
    void fireKeyframe(const std::string& name, const AttachmentType& attachment,
                      const eng::Handle<FXContext>& context) override;
    void fireKeyframe(const std::string& name) override;
    void forwardKeyframe(int32_t kind, const std::string& animationName, const std::string& keyframeName) override;
    // "<name>: <text>" goes to the scene's chat window (kind 2 for a chat line, 5 for a group
    // line) and a speech bubble ("message" or "groupMessage") shows over the head.
    void showChatMessage(const std::string& text) override;
    void showGroupMessage(const std::string& text);
    // The airlock FX of the definition under `name` ("AirlockPending", "AirlockCancelled",
    // "AirlockComplete"): those that last stayed running end first; a pending one stays running.
    void playStateFX(const std::string& name);
    // The definition's swap FX under `key`, none kept.
    void playSwapFX(const std::string& key);
    const std::vector<eng::Handle<FXController> >& getStateFX() const { return stateFX; }
    // Other players may resurrect the hero now (the resurrectable update).
    bool resurrectable = false;

    // A persona name of this node's player became known or changed; other players' are ignored.
    void personaChanged(const std::string& id, const std::string& newShortName, const std::string& newName);
    // The hero's abilities (index 1 is the first) as the builder loaded them.
    void setAbilities(const std::vector<eng::Handle<AttackAbilityCGO> >& list) { abilities = list; }

    // The player's id (persona changes are matched against it).
    std::string playerId;
    // Makes collidesWithMonsters false (the local player's hero while protected).
    bool collisionSuppressed = false;

    // The name of the character definition ("character.knight.01"); empty without one.
    std::string getCharacterName() const;
    const eng::Handle<CharacterCGO>& getCharacterCGO() const { return characterCGO; }

    // -1 for none.
    int32_t playerIndex;

    // Queues the intro keyframe of that character (the hero's own at once, another's after 2 to 7
    // seconds); false when this character is not alive or one was queued for the name since its
    // last death.
    bool queueIntro(const std::string& characterName);
    // Intro keyframes that wait: (character name, seconds left).
    std::vector<std::pair<std::string, float> > queuedIntros;
    std::set<std::string> introNames;

    // The point reachable on the way from `from` towards `to` against the level's collision
    // geometry, without the monster and prop obstructions; the way is free without a grid.
    virtual glm::vec3 sweepMove(const glm::vec3& from, const glm::vec3& to) const;
    // Advances from `from` toward `to` in steps of half a unit, each finding the ground on the
    // navigation grid and sliding along the walls of the obstruction grid (with the monster and
    // prop obstructions when `obstructionFlag` is set); `target` lets the last step go straight
    // to a reachable point beyond. `result` and the answer are the point reached; `blocked`,
    // when given, tells whether the way ended stuck or against an obstruction; `path`, when
    // given, receives the start and every point reached.
    virtual glm::vec3 sweepMove(glm::vec3& result, const glm::vec3& from, const glm::vec3& to,
                                const glm::vec3& target, bool obstructionFlag, bool* blocked,
                                std::vector<glm::vec3>* path = nullptr);
    // The sweep from `from` to `to` with its points recorded into `path`, where points on a
    // straight line between their neighbours are dropped.
    glm::vec3 sweepPath(glm::vec3& result, const glm::vec3& from, const glm::vec3& to, bool obstructionFlag,
                        std::vector<glm::vec3>& path);
    // One collision step from `from` to `to`: true when an obstruction pushed the move aside or
    // stopped it; `result` is where the step ends (`from` when it could not move).
    bool collideStep(const glm::vec3& from, const glm::vec3& to, const glm::vec3& target, glm::vec3& result,
                     bool obstructionFlag) const;
    // How many collision steps sweeps ran, for tests that bound them.
    mutable uint64_t sweepSteps = 0;
    // Whether monsters obstruct the character's moves: the definition's "collideWithMonsters".
    virtual bool collidesWithMonsters() const {
        return !collisionSuppressed && (!characterCGO || characterCGO->collideWithMonsters);
    }
    // The character's own damage definition, which shows its hits instead of its ability's; may
    // be empty.
    void setDamageCgo(const eng::Handle<DamageCGO>& damage) { damageCgo = damage; }
    const eng::Handle<DamageCGO>& getDamageCgo() const { return damageCgo; }
    eng::Handle<DamageCGO> damageCgo;
    // The interaction through which other players resurrect this character; may be empty.
    eng::Handle<CharacterResurrect> resurrectInteraction;

protected:
    // What every constructor shares: the run-gun controller on `aimJoint` in place of the plain
    // orientation controller, and the persona registration.
    void initCharacter(int32_t aimJoint);
    // Runs the waiting swap (the free frame of updateTime).
    void runPendingSwap();
    // The death's last frame at once, on a hero that enters the scene dead.
    void deployDeathPose();
    // The level scene's entity factor of the main character or of the others, on the model.
    void applyEntityFactor();
    // The children of the model's root node (none for a model that is one mesh); a missing model
    // throws eng::NullHandleException.
    static std::list<eng::Handle<eng::Spatial> > childrenOf(const eng::Handle<eng::Spatial>& model);

    eng::Handle<CharacterBuilder> pendingSwap;
    bool swapOption = false;
    std::vector<eng::Handle<RelicCGO> > relics;
    std::list<eng::Handle<eng::Spatial> > modelChildren;
    eng::Handle<RunGunController> runGunController;
    eng::Handle<EngObject> buff;
    // Registered with the persona registry by initCharacter; the destructor takes it out.
    PersonaNameChange<CharacterNode> personaNameChange{this, &CharacterNode::personaChanged};
    bool personaRegistered = false;

    eng::Handle<CharacterCGO> characterCGO;
    std::set<CharacterStateListenerPtr> stateListeners;
    std::vector<eng::Handle<FXController> > stateFX;
    float resurrectHealth = 0.0f;
    bool resurrecting = false;
    GameContract::EntityEffectPtr resurrectEffect;
    bool alternateAlive = false;
    std::vector<eng::Handle<AttackAbilityCGO> > abilities;
    std::string nameSuffix;
    // The one sphere every collision test of the sweep places; made on first use.
    mutable eng::Handle<eng::BoundingSphere> collisionSphere;

private:
    glm::vec3 sweep(glm::vec3& result, const glm::vec3& from, const glm::vec3& to, const glm::vec3& target,
                    bool obstructionFlag, bool* blocked, std::vector<glm::vec3>* path) const;
};
typedef eng::Handle<CharacterNode> CharacterNodePtr;

} // namespace GameClient

#endif
