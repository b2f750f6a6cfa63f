/*
 * Turns changes of a level, its scene objects, characters, monsters and props into contract state
 * actions and hands them to the level topic. A publishing method fills a value-initialised
 * structure, packs coordinates, angles and rates through View's checking helpers, and ends in
 * View's publish or publishToOthers, which also closes the bad-value bookkeeping for that update.
 * Entity views add a scene node when constructed; detaching unregisters the view, announces the
 * removal if one is still due, and then removes the node. For a new subscriber, the topic has each
 * registered view add its part to the snapshot.
 */
#include "listeners/Views.h"

#include "level/Being.h"
#include "level/Character.h"
#include "level/Monster.h"
#include "level/Path.h"
#include "level/Prop.h"
#include "level/SceneObject.h"
#include "levelscene/EntityNodes.h"
#include "levelscene/Scene.h"
#include "listeners/LevelTopic.h"
#include "listeners/SubscriberInitializer.h"
#include "scripting/LevelI.h"

#include <GameContract/Packing.h>

#include <eng/Logger>

#include <cmath>

static eng::Logger viewsLogger("com.corvane.server.listeners.Views", __FILE__);

namespace LevelServer {

namespace {

// The returned pointer may point into the caller's string, so it is good only while that string
// lives; the callers use it within one log statement. An empty owner stands for values of the
// level itself, such as a camera target.
const char* describeOwner(const std::string& owner) { return owner.empty() ? "level" : owner.c_str(); }

// End of the current move: the start plus the remaining distance along the heading, on the
// ground plane.
glm::vec3 moveEnd(const Path::MoveState& state) {
    // Heading 0 points along +z and a quarter turn along +x, so sine goes with x and cosine with
    // z. From (10, 0, 5) with heading pi/2 and 4 left to go, the end is (14, 0, 5). The height is
    // that of the start.
    return glm::vec3(state.position.x + state.remainingDistance * std::sin(state.heading), state.position.y,
                     state.position.z + state.remainingDistance * std::cos(state.heading));
}

} // namespace

View::View(LevelTopic& topic) : m_topic(&topic), m_badValueInUpdate(false), m_badValueLogged(false) {}

View::~View() {}

// The view leaves the topic before its removal is announced, so it is already out of the set that
// snapshots are gathered from. Detaching again is harmless: the topic ignores an unknown view, and
// the overrides of announceRemoval clear their flag when they publish.
void View::detach() {
    eng::Handle<View> self(this); // the topic may hold the last other reference
    m_topic->removeView(self);
    announceRemoval();
}

// The default for views whose going needs no update of its own. Character, monster and prop views
// override it.
void View::announceRemoval() {}

// The total comes first in the parameters but the current health comes first in the action. Both
// are int32_t, so a swapped call would compile.
void View::publishHealthOf(int32_t totalHealth, int32_t health, const std::string& id) {
    GameContract::SASetHealth action = GameContract::SASetHealth();
    action.id = id;
    action.health = health;
    action.maxHealth = totalHealth;
    publish(makePublisherUpdate(action));
}

void View::publishCurrentHealthOf(int32_t health, const std::string& reason, const std::string& id) {
    GameContract::SASetCurrentHealth action = GameContract::SASetCurrentHealth();
    action.id = id;
    action.health = health;
    action.sourceId = reason;
    publish(makePublisherUpdate(action));
}

void View::publish(const eng::Handle<PublisherUpdate>& update) {
    // Decides whether the next bad value is logged, and must run before the flag below is cleared.
    // A bad update logs and leaves m_badValueLogged true; a second bad one in a row stays silent
    // and keeps it true; an update with only good values resets it, so the next bad one logs
    // again. This works only if all packing for an update is done before it is published.
    m_badValueLogged = m_badValueInUpdate && m_badValueLogged;
    m_badValueInUpdate = false;
    m_topic->publish(update);
}

void View::publishToOthers(const std::string& entityId, const eng::Handle<PublisherUpdate>& update) {
    // The same bookkeeping as in publish, since this path does not go through it.
    m_badValueLogged = m_badValueInUpdate && m_badValueLogged;
    m_badValueInUpdate = false;
    m_topic->publishToOthers(entityId, update);
}

// Called once for each bad value while an update is being packed. Only the first call logs, so an
// update with three bad coordinates gives one line.
bool View::shouldLogBadValue() {
    // An entity that stays outside the level would otherwise log at every move it publishes.
    m_badValueInUpdate = true;
    const bool log = !m_badValueLogged;
    m_badValueLogged = true;
    return log;
}

Ice::Short View::packCoordinate(float value, const std::string& owner) {
    // This test must come first: NaN compares false with both bounds and would pass the range
    // check below as if it were in range.
    if (!std::isfinite(value)) {
        if (shouldLogBadValue())
            ENG_LOG_WARN(viewsLogger, "%s: coordinate %f is not finite, sent as 0", describeOwner(owner), value);
        value = 0.0f;
    } else if (value < GameContract::kMinCoordinate || value > -GameContract::kMinCoordinate) {
        const float clamped =
            value < GameContract::kMinCoordinate ? GameContract::kMinCoordinate : GameContract::kMaxCoordinate;
        if (shouldLogBadValue())
            ENG_LOG_WARN(viewsLogger, "%s: coordinate %f is outside the level, sent as %f", describeOwner(owner), value,
                         clamped);
        value = clamped;
    }
    return GameContract::packCoordinate(value);
}

// The axes are packed in the order x, y, z. If several are bad, the log names the first of them
// and the others are corrected silently.
GameContract::Vector View::packPosition(const glm::vec3& position, const std::string& owner) {
    GameContract::Vector packed;
    packed.x = packCoordinate(position.x, owner);
    packed.y = packCoordinate(position.y, owner);
    packed.z = packCoordinate(position.z, owner);
    return packed;
}

// Only finiteness is checked. A finite angle of any size goes on to the contract's packing, which
// alone decides how it maps to a byte.
Ice::Byte View::packAngle(float radians, const std::string& owner) {
    if (!std::isfinite(radians)) {
        if (shouldLogBadValue())
            ENG_LOG_WARN(viewsLogger, "%s: angle %f is not finite, sent as 0", describeOwner(owner), radians);
        return 0;
    }
    return GameContract::packAngle(radians);
}

// Used for speeds, but also for durations and remaining distances: whatever the contract sends as
// a one-byte rate.
Ice::Byte View::packRate(float value, const std::string& owner) {
    if (!std::isfinite(value)) {
        if (shouldLogBadValue())
            ENG_LOG_WARN(viewsLogger, "%s: rate %f is not finite, sent as 0", describeOwner(owner), value);
        return 0;
    }
    return GameContract::packRate(value);
}

// Shared by the scene object, being and prop views, which have no closer common base than View;
// each passes its own id. The actor's id also names both positions in the log, the target's
// included.
void View::publishActionPerformed(const std::string& id, const glm::vec3& position, Ice::Byte abilityIndex,
                                  const glm::vec3& target, const std::string& variant, bool destroyActor,
                                  const std::string& targetId, const GameContract::ActionResultSeq& results) {
    GameContract::SAActionPerformed action = GameContract::SAActionPerformed();
    action.actorId = id;
    action.position = packPosition(position, id);
    action.abilityIndex = abilityIndex;
    action.targetPosition = packPosition(target, id);
    action.variation = variant;
    action.destroyActor = destroyActor;
    action.targetId = targetId;
    action.effects = results;
    publish(makePublisherUpdate(action));
}

// Unlike SAActionPerformed, this action carries no variation, target id or destroy flag.
void View::publishAbilityUpdated(const std::string& id, const glm::vec3& position, Ice::Byte abilityIndex,
                                 const glm::vec3& target, const GameContract::ActionResultSeq& results) {
    GameContract::SAAbilityUpdated action = GameContract::SAAbilityUpdated();
    action.actorId = id;
    action.position = packPosition(position, id);
    action.abilityIndex = abilityIndex;
    action.targetPosition = packPosition(target, id);
    action.effects = results;
    publish(makePublisherUpdate(action));
}

// Level view.

LevelView::LevelView(LevelTopic& topic, LevelI& level) : View(topic), m_level(&level) {}

LevelView::~LevelView() {}

// The level has no adding update, so a client learns its standing state from the snapshot and
// later changes from the updates below.
void LevelView::initSubscriber(SubscriberInitializer& initializer) { m_level->describeState(initializer); }

void LevelView::addEntityEffects(const std::string& entityId, const GameContract::EntityEffectSeq& effects) {
    GameContract::SAAddEntityEffects action = GameContract::SAAddEntityEffects();
    action.entityId = entityId;
    action.effects = effects;
    publish(makePublisherUpdate(action));
}

void LevelView::addLevelEffects(const GameContract::LevelEffectSeq& effects) {
    GameContract::SAAddLevelEffects action = GameContract::SAAddLevelEffects();
    action.effects = effects;
    publish(makePublisherUpdate(action));
}

// Only effect ids are sent, with no entity id beside them, so the ids alone must tell receivers
// which effects to drop.
void LevelView::removeEffects(const Ice::StringSeq& ids) {
    GameContract::SARemoveEffects action = GameContract::SARemoveEffects();
    action.ids = ids;
    publish(makePublisherUpdate(action));
}

void LevelView::startCameraPan(const std::string& id, bool flag, const glm::vec3& target, float zoom,
                               bool disableInteractions, bool disableDamage) {
    ENG_LOG_DEBUG(viewsLogger, "Start camera pan: %s", id);
    GameContract::SAStartCameraPan action = GameContract::SAStartCameraPan();
    action.id = id;
    action.flagA = flag;
    // The empty owner makes a bad target show up in the log as belonging to the level. The zoom
    // beside it is not packed and goes into the action as given.
    action.target = packPosition(target, std::string());
    action.zoom = zoom;
    action.disableInteractions = disableInteractions;
    action.disableDamage = disableDamage;
    publish(makePublisherUpdate(action));
}

void LevelView::stopCameraPan(const std::string& id) {
    ENG_LOG_DEBUG(viewsLogger, "Stop camera pan: %s", id);
    GameContract::SAStopCameraPan action = GameContract::SAStopCameraPan();
    action.id = id;
    publish(makePublisherUpdate(action));
}

void LevelView::removeAura(const std::string& id) {
    GameContract::SARemoveAura action = GameContract::SARemoveAura();
    action.id = id;
    publish(makePublisherUpdate(action));
}

void LevelView::removePlayer(const std::string& playerId) {
    GameContract::SARemovePlayer action = GameContract::SARemovePlayer();
    action.id = playerId;
    publish(makePublisherUpdate(action));
}

void LevelView::unlockLevel() {
    GameContract::SAUnlockLevel action = GameContract::SAUnlockLevel();
    action.number = 0; // carries no meaning; the receiver does not read it
    publish(makePublisherUpdate(action));
}

// Publishes the death and nothing more: the monster's view stays registered and keeps its node,
// and its removal is still announced by despawn or detach.
void LevelView::monsterDied(const std::string& monsterId) {
    GameContract::SAMonsterDied action = GameContract::SAMonsterDied();
    action.id = monsterId;
    publish(makePublisherUpdate(action));
}

// Scene object view.

SceneObjectView::SceneObjectView(LevelTopic& topic, SceneObject& sceneObject, const std::string& id)
    : View(topic), m_sceneObject(&sceneObject), m_id(id) {}

SceneObjectView::~SceneObjectView() {}

void SceneObjectView::initSubscriber(SubscriberInitializer& initializer) { m_sceneObject->describeTo(initializer); }

// Scene object views do not derive from EntityView, so they keep their own id and reach the shared
// health helpers directly.
void SceneObjectView::setHealth(int32_t totalHealth, int32_t health) { publishHealthOf(totalHealth, health, m_id); }

void SceneObjectView::setCurrentHealth(int32_t health, const std::string& reason) {
    publishCurrentHealthOf(health, reason, m_id);
}

void SceneObjectView::actionPerformed(const glm::vec3& position, Ice::Byte abilityIndex, const glm::vec3& target,
                                      const std::string& variant, bool destroyActor, const std::string& targetId,
                                      const GameContract::ActionResultSeq& results) {
    publishActionPerformed(m_id, position, abilityIndex, target, variant, destroyActor, targetId, results);
}

void SceneObjectView::abilityUpdated(const glm::vec3& position, Ice::Byte abilityIndex, const glm::vec3& target,
                                     const GameContract::ActionResultSeq& results) {
    publishAbilityUpdated(m_id, position, abilityIndex, target, results);
}

// All four values go out each time, not just the one that changed, so the caller must pass the
// current value of the others as well.
void SceneObjectView::stateChange(const std::string& state, bool canInteract, bool locked, bool dynamicEnabled) {
    GameContract::SASceneObjectStateChange action = GameContract::SASceneObjectStateChange();
    action.id = m_id;
    action.state = state;
    action.canInteract = canInteract;
    action.locked = locked;
    action.dynamicEnabled = dynamicEnabled;
    publish(makePublisherUpdate(action));
}

// Both ends are sent with their height, whereas character and monster moves send x and z only.
void SceneObjectView::move(float speed, const glm::vec3& from, const glm::vec3& to) {
    GameContract::SASceneObjectMoved action = GameContract::SASceneObjectMoved();
    action.id = m_id;
    action.from = packPosition(from, m_id);
    action.to = packPosition(to, m_id);
    action.speed = packRate(speed, m_id);
    publish(makePublisherUpdate(action));
}

// Entity views.

EntityView::EntityView(LevelTopic& topic, const std::string& id) : View(topic), m_scene(topic.getScene()), m_id(id) {}

EntityView::~EntityView() {}

void EntityView::detach() {
    // View::detach gives up its own handle when it returns, and that may have been the last one.
    // This handle keeps the view alive for removeNode.
    eng::Handle<View> self(this);
    View::detach();
    removeNode();
}

void EntityView::removeNode() {
    if (!m_node)
        return;
    // The scene looks nodes up by id, and another node may have been filed under the same id
    // since. Comparing the pointers ensures that only this view's node is removed and a
    // successor's is left alone.
    if (m_scene->findNode(m_id) == m_node.get())
        m_scene->removeNode(m_id);
    // Makes a second call return at once, as when a prop is picked up, which removes the node, and
    // is detached later.
    m_node = nullptr;
}

void EntityView::setHealth(int32_t totalHealth, int32_t health) { publishHealthOf(totalHealth, health, m_id); }

void EntityView::setCurrentHealth(int32_t health, const std::string& reason) {
    publishCurrentHealthOf(health, reason, m_id);
}

// Announcing starts switched off, so a being's view that is detached before anyone switches it on
// goes silently. The path is fetched from the being once, here, and the move methods of the
// derived views read their state from it.
BeingView::BeingView(LevelTopic& topic, Being& being, const std::string& id)
    : EntityView(topic, id), m_announceOnRemoval(false), m_path(being.getPath()) {}

BeingView::~BeingView() {}

void BeingView::emote(const std::string& name) {
    GameContract::SAEmote action = GameContract::SAEmote();
    action.id = getId();
    action.name = name;
    publish(makePublisherUpdate(action));
}

// Characters and monsters publish different actions for a move, so each overrides this; the base
// publishes nothing.
void BeingView::moved(GameContract::MovementType) {}

void BeingView::actionPerformed(const glm::vec3& position, Ice::Byte abilityIndex, const glm::vec3& target,
                                const std::string& variant, bool destroyActor, const std::string& targetId,
                                const GameContract::ActionResultSeq& results) {
    publishActionPerformed(getId(), position, abilityIndex, target, variant, destroyActor, targetId, results);
}

void BeingView::abilityUpdated(const glm::vec3& position, Ice::Byte abilityIndex, const glm::vec3& target,
                               const GameContract::ActionResultSeq& results) {
    publishAbilityUpdated(getId(), position, abilityIndex, target, results);
}

void BeingView::abilityEnded(Ice::Byte abilityIndex) {
    GameContract::SAAbilityEnded action = GameContract::SAAbilityEnded();
    action.actorId = getId();
    action.abilityIndex = abilityIndex;
    publish(makePublisherUpdate(action));
}

// The height is neither sent nor checked: a position with a bad y logs nothing here.
void BeingView::setOrientation(float heading, const glm::vec3& position, bool flag) {
    GameContract::SASetOrientation action = GameContract::SASetOrientation();
    action.id = getId();
    action.x = packCoordinate(position.x, getId());
    action.z = packCoordinate(position.z, getId());
    action.orientation = packAngle(heading, getId());
    action.flagA = flag;
    action.flagB = false; // no publisher gives it a meaning
    publish(makePublisherUpdate(action));
}

void BeingView::setStatus(const std::string& status) {
    GameContract::SAStatus action = GameContract::SAStatus();
    action.characterId = getId();
    action.status = status;
    publish(makePublisherUpdate(action));
}

// The full position is sent, height included, and the time goes out as a packed rate, so a time
// that is not finite is sent as 0.
void BeingView::teleport(float time, const glm::vec3& position, bool flag) {
    GameContract::SATeleport action = GameContract::SATeleport();
    action.id = getId();
    action.position = packPosition(position, getId());
    action.duration = packRate(time, getId());
    action.flag = flag;
    publish(makePublisherUpdate(action));
}

// Character view.

CharacterView::CharacterView(LevelTopic& topic, const eng::Handle<Character>& character, const std::string& id)
    : BeingView(topic, *character, id), m_character(character.get()), m_removalFlag(false) {
    // The scene handle was copied from the topic, whose close lets go of its own, so a view has to
    // be made before the topic is closed. The node returned is kept so that removeNode can later
    // tell it from another one with the same id.
    setNode(getScene()->addCharacterNode(character));
}

CharacterView::~CharacterView() {}

void CharacterView::initSubscriber(SubscriberInitializer& initializer) { m_character->describeTo(initializer); }

// Reached through detach. Without a prior setAnnounceOnRemoval(true) nothing is published.
void CharacterView::announceRemoval() {
    if (!getAnnounceOnRemoval())
        return;
    setAnnounceOnRemoval(false); // once
    GameContract::SARemoveCharacter action = GameContract::SARemoveCharacter();
    action.id = getId();
    action.flag = m_removalFlag;
    publish(makePublisherUpdate(action));
}

void CharacterView::addCharacter(const GameContract::LevelPlayerInfo& info) {
    GameContract::SAAddCharacter action = GameContract::SAAddCharacter();
    action.info = info;
    publish(makePublisherUpdate(action));
}

void CharacterView::moved(GameContract::MovementType type) {
    // One copy of the move state serves the whole update, so position, heading and speed belong to
    // the same moment.
    const Path::MoveState state = getPath()->getMoveState();
    const std::string& id = getId();
    if (type == GameContract::DASH) {
        // A dash is sent as two end points instead of a direction. From x 2, z 3 with heading 0
        // and 6 left to go, it ends at x 2, z 9.
        const glm::vec3 end = moveEnd(state);
        GameContract::SADashed action = GameContract::SADashed();
        action.id = id;
        action.fromX = packCoordinate(state.position.x, id);
        action.fromZ = packCoordinate(state.position.z, id);
        action.toX = packCoordinate(end.x, id);
        action.toZ = packCoordinate(end.z, id);
        action.speed = packRate(state.speed, id);
        action.rideObjectId = state.label;
        // The view's id is the character's id, so the observer of the player who controls this
        // character is passed over.
        publishToOthers(id, makePublisherUpdate(action));
    } else {
        GameContract::SAMoved action = GameContract::SAMoved();
        action.id = id;
        action.x = packCoordinate(state.position.x, id);
        action.z = packCoordinate(state.position.z, id);
        action.direction = packAngle(state.heading, id);
        action.speed = packRate(state.speed, id);
        action.type = type;
        action.rideObjectId = state.label;
        publishToOthers(id, makePublisherUpdate(action));
    }
}

void CharacterView::resurrect(const glm::vec3& position, int32_t healthPercent,
                              const GameContract::EntityEffectPtr& effect) {
    GameContract::SAResurrectCharacter action = GameContract::SAResurrectCharacter();
    action.id = getId();
    // Only the low eight bits are kept, so the percentage must lie between 0 and 255: 100 stays
    // 100, while 300 would go out as 44.
    action.healthPercent = static_cast<Ice::Byte>(healthPercent & 0xFF);
    action.position = packPosition(position, getId());
    // This copies a handle, not the effect. Encoding for delivery happens at the topic's flush, so
    // the effect must not be changed after this call.
    action.effect = effect;
    publish(makePublisherUpdate(action));
}

// Only tells the observers: this view keeps its id, its character and its scene node, whatever
// character the info describes.
void CharacterView::swap(const GameContract::LevelPlayerInfo& info, bool external) {
    GameContract::SASwapCharacter action = GameContract::SASwapCharacter();
    action.info = info;
    action.flag = external;
    publish(makePublisherUpdate(action));
}

void CharacterView::removeConsumable(const std::string& name) {
    GameContract::SARemoveConsumable action = GameContract::SARemoveConsumable();
    action.id = getId();
    action.consumableId = name;
    publish(makePublisherUpdate(action));
}

void CharacterView::setResurrectable(bool resurrectable) {
    GameContract::SASetResurrectable action = GameContract::SASetResurrectable();
    action.characterId = getId();
    action.resurrectable = resurrectable;
    publish(makePublisherUpdate(action));
}

// Monster view.

MonsterView::MonsterView(LevelTopic& topic, const eng::Handle<Monster>& monster, const std::string& id)
    : BeingView(topic, *monster, id), m_monster(monster.get()) {
    // As for characters, the node enters the scene before the topic registers the view and
    // publishes SAAddMonster.
    setNode(getScene()->addMonsterNode(monster));
}

MonsterView::~MonsterView() {}

void MonsterView::initSubscriber(SubscriberInitializer& initializer) { m_monster->describeTo(initializer); }

void MonsterView::announceRemoval() {
    if (!getAnnounceOnRemoval())
        return;
    setAnnounceOnRemoval(false); // once
    GameContract::SARemoveMonster action = GameContract::SARemoveMonster();
    action.id = getId();
    // A plain removal takes no time and leaves the animation empty; despawn is the way to send
    // either.
    action.time = 0;
    publish(makePublisherUpdate(action));
}

void MonsterView::addMonster(const GameContract::MonsterInfo& info, const std::string& spawnAnimation,
                             float spawnDuration) {
    GameContract::SAAddMonster action = GameContract::SAAddMonster();
    action.info = info;
    action.spawnName = spawnAnimation;
    // Only the duration is packed and checked here. The info goes out exactly as the caller filled
    // it.
    action.spawnTime = packRate(spawnDuration, getId());
    publish(makePublisherUpdate(action));
}

// Goes to every observer, unlike a character's move, since no player is to be spared the movement
// of a monster. It also carries the distance left, which SAMoved does not.
void MonsterView::moved(GameContract::MovementType type) {
    const Path::MoveState state = getPath()->getMoveState();
    const std::string& id = getId();
    GameContract::SAMonsterMoved action = GameContract::SAMonsterMoved();
    action.id = id;
    action.x = packCoordinate(state.position.x, id);
    action.z = packCoordinate(state.position.z, id);
    action.direction = packAngle(state.heading, id);
    action.speed = packRate(state.speed, id);
    action.maxDistance = packRate(state.remainingDistance, id);
    action.type = type;
    publish(makePublisherUpdate(action));
}

void MonsterView::movedDirect(GameContract::MovementType type) {
    const Path::MoveState state = getPath()->getMoveState();
    const std::string& id = getId();
    // Describes the move by its two end points, so neither the heading nor the remaining distance
    // is sent. Both enter through the computed end.
    const glm::vec3 end = moveEnd(state);
    GameContract::SAMonsterMovedDirect action = GameContract::SAMonsterMovedDirect();
    action.id = id;
    action.fromX = packCoordinate(state.position.x, id);
    action.fromZ = packCoordinate(state.position.z, id);
    action.toX = packCoordinate(end.x, id);
    action.toZ = packCoordinate(end.z, id);
    action.speed = packRate(state.speed, id);
    action.type = type;
    publish(makePublisherUpdate(action));
}

// The view stays registered and its node stays in the scene until detach. That later detach sends
// no second SARemoveMonster, because the flag is cleared here.
void MonsterView::despawn(const std::string& animation, float duration) {
    GameContract::SARemoveMonster action = GameContract::SARemoveMonster();
    action.id = getId();
    action.animation = animation;
    action.time = packRate(duration, getId());
    setAnnounceOnRemoval(false); // the despawn is the removal
    publish(makePublisherUpdate(action));
}

void MonsterView::showHealthBar(bool enable) {
    GameContract::SAShowHealthBar action = GameContract::SAShowHealthBar();
    action.id = getId();
    action.enable = enable;
    publish(makePublisherUpdate(action));
}

void MonsterView::setAggroTarget(const std::string& targetId, bool lockOn) {
    GameContract::SASetAggroTarget action = GameContract::SASetAggroTarget();
    action.id = getId();
    action.targetId = targetId;
    action.lockOn = lockOn;
    publish(makePublisherUpdate(action));
}

void MonsterView::setVulnerable(bool vulnerable) {
    GameContract::SASetVulnerable action = GameContract::SASetVulnerable();
    action.id = getId();
    action.vulnerable = vulnerable;
    publish(makePublisherUpdate(action));
}

void MonsterView::setAlignment(bool evil) {
    GameContract::SASetAlignment action = GameContract::SASetAlignment();
    action.id = getId();
    action.alignment = evil;
    publish(makePublisherUpdate(action));
}

// Prop view.

LevelPropView::LevelPropView(LevelTopic& topic, const eng::Handle<Prop>& prop, const std::string& id)
    : EntityView(topic, id), m_prop(prop.get()), m_announced(true) {
    // The view starts out marked as announced even when the topic publishes no SAAddProp for it,
    // so snapshots include the prop and its removal is published.
    setNode(getScene()->addPropNode(prop));
}

LevelPropView::~LevelPropView() {}

// A prop that was picked up or destroyed by its own action can stay registered until it is
// detached. The flag keeps it out of the snapshots of players who join in between.
void LevelPropView::initSubscriber(SubscriberInitializer& initializer) {
    if (m_announced)
        m_prop->describeTo(initializer);
}

// The flag is also cleared by a pickup and by an action that destroys the prop, so a detach after
// either of them publishes nothing.
void LevelPropView::announceRemoval() {
    if (!m_announced)
        return;
    m_announced = false; // once
    GameContract::SARemoveProp action = GameContract::SARemoveProp();
    action.id = getId();
    publish(makePublisherUpdate(action));
}

void LevelPropView::addProp(const GameContract::PropInfo& info, const std::string& parentId) {
    GameContract::SAAddProp action = GameContract::SAAddProp();
    action.info = info;
    action.parentId = parentId;
    publish(makePublisherUpdate(action));
}

void LevelPropView::actionPerformed(const glm::vec3& position, Ice::Byte abilityIndex, const glm::vec3& target,
                                    const std::string& variant, bool destroyActor, const std::string& targetId,
                                    const GameContract::ActionResultSeq& results) {
    // An action that leaves the prop standing must not touch the flag, or its real removal would
    // later go unannounced.
    if (destroyActor)
        m_announced = false; // the action itself shows the prop going
    publishActionPerformed(getId(), position, abilityIndex, target, variant, destroyActor, targetId, results);
}

void LevelPropView::pickedUp(const std::string& by) {
    GameContract::SARemoveProp action = GameContract::SARemoveProp();
    action.id = getId();
    action.collectorId = by;
    m_announced = false; // the pickup is the removal
    publish(makePublisherUpdate(action));
    // The node goes at once, while the view stays registered until it is detached. The later
    // removeNode then finds no node and returns.
    removeNode();
}

void LevelPropView::setTargetable(bool targetable) {
    GameContract::SAUpdateProp action = GameContract::SAUpdateProp();
    action.id = getId();
    action.flag = targetable;
    publish(makePublisherUpdate(action));
}

void LevelPropView::detachProp(bool announce) {
    // The argument can silence a removal but never bring one back: a prop already picked up stays
    // unannounced even when true is passed. An announced prop passed false is detached without
    // SARemoveProp.
    if (m_announced)
        m_announced = announce;
    detach();
}

} // namespace LevelServer
