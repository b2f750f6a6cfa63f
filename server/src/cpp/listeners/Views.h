// Views: the publishing face of one object of a level (the level itself, a player character,
// a monster, a prop or a scene object). The object calls its view when something changes that
// the players must see; the view builds the matching state-update structure, packs positions,
// angles and rates (GameContract/Packing.h), wraps it with makePublisherUpdate and hands it to
// the level topic, which queues it for every subscriber. When a player subscribes, the topic
// asks every registered view for its share of the snapshot.
//
// Views are made only by the topic's create operations, which register them. The entity views
// (characters, monsters, props) add their entity's node to the scene when they are made and
// remove it when they detach. Views hold no game state beyond their id and the flags that make
// a removal go out at most once, and only for what the players were told about.
//
// Packed coordinates cover -1024 .. 1023.96875: a coordinate outside +-1024 is clamped (and
// logged, once per view until its coordinates are back in range); a coordinate, angle or rate
// that is not finite is sent as 0 (and logged).
//
// Everything runs on the level's task-queue thread, inside the calls of the views' objects.
#ifndef LEVELSERVER_LISTENERS_VIEWS_H
#define LEVELSERVER_LISTENERS_VIEWS_H

#include "levelscene/SceneNode.h"
#include "listeners/PublisherUpdate.h"

#include <GameContract/Level.h>

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

namespace LevelServer {

class Being;
class Character;
class LevelI;
class LevelTopic;
class Monster;
class Path;
class Prop;
class Scene;
class SceneObject;
class SubscriberInitializer;

class View : public virtual EngObject {
public:
    ~View() override;

    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Leaves the level: the topic forgets the view, then the removal is announced where the
    // class announces one.
    virtual void detach();
    // Adds this view's part of a new subscriber's snapshot.
    virtual void initSubscriber(SubscriberInitializer& initializer) = 0;
    // Publishes the removal of the view's object, where the class does so.
    virtual void announceRemoval();
    // SASetHealth {id, health, totalHealth}.
    virtual void publishHealthOf(int32_t totalHealth, int32_t health, const std::string& id);
    // SASetCurrentHealth {id, health, reason}; the reason is the entity id of the change's
    // source.
    virtual void publishCurrentHealthOf(int32_t health, const std::string& reason, const std::string& id);

    LevelTopic& getTopic() const { return *m_topic; }

protected:
    explicit View(LevelTopic& topic);

    void publish(const eng::Handle<PublisherUpdate>& update);
    void publishToOthers(const std::string& entityId, const eng::Handle<PublisherUpdate>& update);

    // Checked packing; `owner` names the object in the log ("" for the level). A value that is
    // outside the level or not finite is logged once: the view's next updates stay quiet while
    // they carry such values too, until one goes out without.
    Ice::Short packCoordinate(float value, const std::string& owner);
    GameContract::Vector packPosition(const glm::vec3& position, const std::string& owner);
    Ice::Byte packAngle(float radians, const std::string& owner);
    Ice::Byte packRate(float value, const std::string& owner);

    // SAActionPerformed and SAAbilityUpdated, which beings, props and scene objects share.
    void publishActionPerformed(const std::string& id, const glm::vec3& position, Ice::Byte abilityIndex,
                                const glm::vec3& target, const std::string& variant, bool destroyActor,
                                const std::string& targetId, const GameContract::ActionResultSeq& results);
    void publishAbilityUpdated(const std::string& id, const glm::vec3& position, Ice::Byte abilityIndex,
                               const glm::vec3& target, const GameContract::ActionResultSeq& results);

private:
    // Whether a bad value may be logged; false after one was.
    bool shouldLogBadValue();

    LevelTopic* m_topic; // not owning: the topic outlives its views
    // The update being built carries a bad value.
    bool m_badValueInUpdate;
    // The last update published carried a bad value, and it was logged.
    bool m_badValueLogged;
};

// The level's own view; the level (and its lobby) publish level-wide changes through it.
class LevelView : public View {
public:
    LevelView(LevelTopic& topic, LevelI& level);
    ~LevelView() override;

    // The level fills the level-wide fields of the snapshot.
    void initSubscriber(SubscriberInitializer& initializer) override;

    void addEntityEffects(const std::string& entityId, const GameContract::EntityEffectSeq& effects);
    void addLevelEffects(const GameContract::LevelEffectSeq& effects);
    void removeEffects(const Ice::StringSeq& ids);
    void startCameraPan(const std::string& id, bool flag, const glm::vec3& target, float zoom,
                        bool disableInteractions, bool disableDamage);
    void stopCameraPan(const std::string& id);
    void removeAura(const std::string& id);
    void removePlayer(const std::string& playerId);
    void unlockLevel();
    void monsterDied(const std::string& monsterId);

private:
    LevelI* m_level; // not owning
};

// A scene object's view. Scene objects reach new players through the snapshot only, so the
// view announces nothing when it is made or leaves.
class SceneObjectView : public View {
public:
    SceneObjectView(LevelTopic& topic, SceneObject& sceneObject, const std::string& id);
    ~SceneObjectView() override;

    // The scene object appends its SceneObjectInfo.
    void initSubscriber(SubscriberInitializer& initializer) override;

    virtual void setHealth(int32_t totalHealth, int32_t health);
    virtual void setCurrentHealth(int32_t health, const std::string& reason);

    void actionPerformed(const glm::vec3& position, Ice::Byte abilityIndex, const glm::vec3& target,
                         const std::string& variant, bool destroyActor, const std::string& targetId,
                         const GameContract::ActionResultSeq& results);
    void abilityUpdated(const glm::vec3& position, Ice::Byte abilityIndex, const glm::vec3& target,
                        const GameContract::ActionResultSeq& results);
    void stateChange(const std::string& state, bool canInteract, bool locked, bool dynamicEnabled);
    // SASceneObjectMoved: from and to packed, the speed as a rate byte (0: standing at from).
    void move(float speed, const glm::vec3& from, const glm::vec3& to);

    const std::string& getId() const { return m_id; }

private:
    SceneObject* m_sceneObject; // not owning
    std::string m_id;
};

// The view of an entity that has a node in the scene.
class EntityView : public View {
public:
    ~EntityView() override;

    // The topic forgets the view, the removal is announced where the class does so, and the
    // entity's node leaves the scene.
    void detach() override;

    virtual void setHealth(int32_t totalHealth, int32_t health);
    virtual void setCurrentHealth(int32_t health, const std::string& reason);

    const std::string& getId() const { return m_id; }
    const eng::Handle<Scene>& getScene() const { return m_scene; }
    const eng::Handle<SceneNode>& getNode() const { return m_node; }

protected:
    // The scene is the topic's.
    EntityView(LevelTopic& topic, const std::string& id);

    void setNode(const eng::Handle<SceneNode>& node) { m_node = node; }
    // Takes the view's node out of the scene, unless the scene has meanwhile filed another node
    // under the id (an entity that joined again under the same id keeps its new node).
    void removeNode();

private:
    eng::Handle<Scene> m_scene;
    std::string m_id;
    eng::Handle<SceneNode> m_node;
};

class BeingView : public EntityView {
public:
    ~BeingView() override;

    // SAEmote {id, name}.
    virtual void emote(const std::string& name);
    // Publishes the being's current move; nothing for a plain being.
    virtual void moved(GameContract::MovementType type);

    // The being's current position after turning towards the target, the ability, the target,
    // the variant the client sent (empty for the default), whether the actor goes, the
    // targeted entity's id (or empty), and the results.
    void actionPerformed(const glm::vec3& position, Ice::Byte abilityIndex, const glm::vec3& target,
                         const std::string& variant, bool destroyActor, const std::string& targetId,
                         const GameContract::ActionResultSeq& results);
    void abilityUpdated(const glm::vec3& position, Ice::Byte abilityIndex, const glm::vec3& target,
                        const GameContract::ActionResultSeq& results);
    void abilityEnded(Ice::Byte abilityIndex);
    // SASetOrientation {id, x and z of the position, the heading, flag, false}.
    void setOrientation(float heading, const glm::vec3& position, bool flag);
    void setStatus(const std::string& status);
    // SATeleport {id, position, the time as a rate byte, flag}.
    void teleport(float time, const glm::vec3& position, bool flag);

    // Whether leaving the level publishes the being's removal; false at creation.
    bool getAnnounceOnRemoval() const { return m_announceOnRemoval; }
    void setAnnounceOnRemoval(bool announce) { m_announceOnRemoval = announce; }
    const eng::Handle<Path>& getPath() const { return m_path; }

protected:
    BeingView(LevelTopic& topic, Being& being, const std::string& id);

private:
    bool m_announceOnRemoval;
    eng::Handle<Path> m_path;
};

class CharacterView : public BeingView {
public:
    // Adds the character's node to the scene. The topic publishes SAAddCharacter afterwards.
    CharacterView(LevelTopic& topic, const eng::Handle<Character>& character, const std::string& id);
    ~CharacterView() override;

    // The character appends its LevelPlayerInfo.
    void initSubscriber(SubscriberInitializer& initializer) override;
    // SARemoveCharacter {id, removal flag} when the removal is to be announced.
    void announceRemoval() override;

    // SAAddCharacter; the topic calls it once, right after registering the view.
    void addCharacter(const GameContract::LevelPlayerInfo& info);
    // SADashed for type DASH, SAMoved otherwise, from the path's move state; to every other
    // player only, so the moving player never receives its own movement.
    void moved(GameContract::MovementType type) override;
    // SAResurrectCharacter; the health percent travels in its low 8 bits.
    virtual void resurrect(const glm::vec3& position, int32_t healthPercent, const GameContract::EntityEffectPtr& effect);
    virtual void swap(const GameContract::LevelPlayerInfo& info, bool external);
    virtual void removeConsumable(const std::string& name);
    virtual void setResurrectable(bool resurrectable);

    // Handed down to SARemoveCharacter; false at creation.
    bool getRemovalFlag() const { return m_removalFlag; }
    void setRemovalFlag(bool flag) { m_removalFlag = flag; }

private:
    Character* m_character; // not owning
    bool m_removalFlag;
};

class MonsterView : public BeingView {
public:
    // Adds the monster's node to the scene. The topic publishes SAAddMonster afterwards.
    MonsterView(LevelTopic& topic, const eng::Handle<Monster>& monster, const std::string& id);
    ~MonsterView() override;

    // The monster appends its MonsterInfo.
    void initSubscriber(SubscriberInitializer& initializer) override;
    // SARemoveMonster {id, "", 0} when the removal is to be announced.
    void announceRemoval() override;

    // SAAddMonster, the spawn duration as a rate byte; the topic calls it once, right after
    // registering the view.
    void addMonster(const GameContract::MonsterInfo& info, const std::string& spawnAnimation, float spawnDuration);
    // SAMonsterMoved from the path's move state, to everybody. Monsters ride nothing: the
    // ride object id goes empty.
    void moved(GameContract::MovementType type) override;
    // SAMonsterMovedDirect: from the position to the end of the current move.
    virtual void movedDirect(GameContract::MovementType type);
    // SARemoveMonster with the animation and the duration as a rate byte. The monster then
    // leaves without a second announcement: the despawn stands for the removal.
    void despawn(const std::string& animation, float duration);
    void showHealthBar(bool enable);
    void setAggroTarget(const std::string& targetId, bool lockOn);
    void setVulnerable(bool vulnerable);
    void setAlignment(bool evil);

private:
    Monster* m_monster; // not owning
};

class LevelPropView : public EntityView {
public:
    // Adds the prop's node to the scene. The topic publishes SAAddProp afterwards when the prop
    // is announced.
    LevelPropView(LevelTopic& topic, const eng::Handle<Prop>& prop, const std::string& id);
    ~LevelPropView() override;

    // The prop appends its PropInfo, when it is announced.
    void initSubscriber(SubscriberInitializer& initializer) override;
    // SARemoveProp {id, ""} while the prop is announced.
    void announceRemoval() override;

    // SAAddProp {info, the parent's entity id}.
    void addProp(const GameContract::PropInfo& info, const std::string& parentId);
    // An action that destroys the prop shows it going: no removal follows.
    void actionPerformed(const glm::vec3& position, Ice::Byte abilityIndex, const glm::vec3& target,
                         const std::string& variant, bool destroyActor, const std::string& targetId,
                         const GameContract::ActionResultSeq& results);
    // SARemoveProp {id, the picker's entity id}; the prop's node leaves the scene at once. The
    // view stays registered, and announces no second removal.
    void pickedUp(const std::string& by);
    // SAUpdateProp {id, targetable}.
    void setTargetable(bool targetable);
    // Leaves the level; `announce` false suppresses the removal update.
    void detachProp(bool announce);

    // Whether the players were told about the prop and not yet about its going.
    bool isAnnounced() const { return m_announced; }

private:
    Prop* m_prop; // not owning
    bool m_announced;
};

} // namespace LevelServer

#endif
