// Stand-in level objects for the tests of the views, the topic and the golden stream: a level,
// characters, monsters, props and scene objects that publish through their views the way the
// real ones will, each with a real path over a test grid where it moves.
#ifndef TESTS_SERVER_LISTENERS_STANDINS_H
#define TESTS_SERVER_LISTENERS_STANDINS_H

#include "level/Character.h"
#include "level/EntityBuilder.h"
#include "level/Monster.h"
#include "level/Path.h"
#include "level/Prop.h"
#include "level/SceneObject.h"
#include "listeners/LevelTopic.h"
#include "listeners/SubscriberInitializer.h"
#include "listeners/Views.h"
#include "scripting/LevelI.h"

#include <GameContract/Packing.h>

#include <eng/Clock>

#include <cmath>
#include <string>

namespace listenerstest {

class StandInBuilder : public LevelServer::EntityBuilder {
public:
    StandInBuilder(const std::string& id, int32_t totalHealth) : EntityBuilder(nullptr) {
        m_id = id;
        m_totalHealth = totalHealth;
    }
    void onScriptLoaded(const eng::Handle<LevelServer::LuaValueProxy>&) override {}
    void onScriptError(const std::string&) override {}
    void requestScript(const eng::Handle<LevelServer::ScriptLoader>&) override {}
};

// The level-wide part of the snapshot, as set by the test.
class StandInLevel : public LevelServer::LevelI {
public:
    // Fills only the level-wide fields. Characters, monsters, props and scene objects add their
    // own records through describeTo.
    void describeState(LevelServer::SubscriberInitializer& snapshot) override {
        snapshot.cameraZoom = cameraZoom;
        snapshot.timerSeconds = timerSeconds;
        snapshot.joinable = joinable;
        snapshot.destroyedProps = destroyedProps;
        // Lets a test check how many times the level was asked for its state.
        ++described;
    }

    float cameraZoom = 1.0f;
    int32_t timerSeconds = 0;
    bool joinable = true;
    Ice::StringSeq destroyedProps;
    int described = 0;
};

template <class Base>
class StandIn : public Base {
public:
    // The builder is a temporary that ends with this constructor call, so Base has to take what it
    // needs from it before returning.
    StandIn(const std::string& id, int32_t totalHealth) : Base(StandInBuilder(id, totalHealth)) {}

    bool isTargetable() const override { return true; }
    void initialize() override {}
    LevelServer::ScriptedObject* getScriptedObject() override { return nullptr; }
};

// A being that stands and walks on its path; its view publishes its health.
template <class Base, class ViewType>
class StandInBeing : public StandIn<Base> {
public:
    // The derived class chooses the health, path type and speed; the test supplies the path
    // finder, start point and clock.
    StandInBeing(const std::string& id, int32_t totalHealth, const eng::Handle<LevelServer::PathFinder>& pathFinder,
                 LevelServer::PathFinder::EntityType type, const glm::vec3& start, float speed,
                 const eng::Handle<eng::Clock>& clock)
        : StandIn<Base>(id, totalHealth) {
        // Base depends on the template parameter, so its members are found only through this->.
        // The same holds for the uses of m_path and the health fields below.
        this->m_path = new LevelServer::Path(id, type, pathFinder, start, 0.0f, speed, false, clock);
    }

    glm::vec3 getHeading() const override { return this->m_path->getFacing(); }
    // Angle in radians from the +z axis towards +x: facing (0, 0, 1) gives 0 and facing (1, 0, 0)
    // gives about 1.57. x is the first argument for that reason.
    float getOrientation() const override {
        const glm::vec3& f = this->m_path->getFacing();
        return std::atan2(f.x, f.z);
    }
    glm::vec3 getPosition() const override { return this->m_path->getPosition(); }
    float getSize() const override { return 0.5f; }
    float getCurrentSpeed() const override { return this->m_path->getSpeed(); }
    bool isMoving() const override { return this->m_path->isMoving(); }
    float getHeight() const override { return 2.0f; }
    // The test moves the being; its own per-pass work (a monster's steering) stays out.
    void updateSpeed(const eng::Handle<LevelServer::LuaBatchRequest>&, float) override {}
    // There is no view before the being enters the level or after leave, and health changes then
    // go unpublished.
    void publishHealth() override {
        if (view)
            view->setHealth(this->m_totalHealth, this->m_currentHealth);
    }
    void publishCurrentHealth(const std::string& reason) override {
        if (view)
            view->setCurrentHealth(this->m_currentHealth, reason);
    }

    // Stops where the being is, turns towards the point and starts a straight move there.
    void walkTo(const glm::vec3& to) {
        // The order matters: the old move is ended first, and the start point is read from the
        // path only in the last line. Nothing is published here; the move methods do that
        // afterwards.
        this->m_path->stop();
        this->m_path->faceTowards(to);
        this->m_path->startMove(getPosition(), to);
    }

    // Leaves the level: the view announces the removal when asked to and forgets the node.
    void leave(bool announce) {
        // Needs a view, so it may be called once per entry into the level. The flag is set ahead
        // of detach because detach is the removal it applies to, and clearing the handle turns
        // later health publishing into a no-op.
        view->setAnnounceOnRemoval(announce);
        view->detach();
        view = nullptr;
    }

    // Null until joinLevel or spawn sets it, and null again after leave.
    eng::Handle<ViewType> view;
};

class StandInCharacter : public StandInBeing<LevelServer::Character, LevelServer::CharacterView> {
public:
    StandInCharacter(const std::string& id, const std::string& playerId, const eng::Handle<LevelServer::PathFinder>& pf,
                     const glm::vec3& start, const eng::Handle<eng::Clock>& clock)
        : StandInBeing(id, 100, pf, LevelServer::PathFinder::CHARACTER, start, 6.0f, clock), playerId(playerId) {}

    // Built anew on each call from the present health and path, so the record given at joining and
    // the one in a later snapshot may differ.
    GameContract::LevelPlayerInfo info() const {
        // The parentheses value-initialise the record; fields not assigned below keep that state.
        GameContract::LevelPlayerInfo info = GameContract::LevelPlayerInfo();
        info.playerId = playerId;
        info.characterId = getId();
        info.playerName = "name of " + playerId;
        info.state.sgoId = "character.knight";
        info.state.maxHealth = m_totalHealth;
        info.state.health = m_currentHealth;
        info.state.scale = 1.0f;
        info.state.position = GameContract::packPosition(getPosition());
        // The angle in radians becomes a packed byte, and yaw copies it, so heading and yaw agree
        // in the text.
        info.state.heading = GameContract::packAngle(getOrientation());
        info.state.yaw = info.state.heading;
        info.state.rideObjectId = m_path->getLabel();
        return info;
    }

    void describeTo(LevelServer::SubscriberInitializer& snapshot) override { snapshot.characters.push_back(info()); }

    // Must come before move and leave, which use the view without checking it.
    void joinLevel(LevelServer::LevelTopic& topic) { view = topic.createCharacterView(this, info()); }

    // Walks or dashes and publishes the move, as the character does for its client's request.
    void move(const glm::vec3& to, GameContract::MovementType type) {
        walkTo(to);
        view->moved(type);
    }

    std::string playerId;
};

class StandInMonster : public StandInBeing<LevelServer::Monster, LevelServer::MonsterView> {
public:
    StandInMonster(const std::string& id, const eng::Handle<LevelServer::PathFinder>& pf, const glm::vec3& start,
                   const eng::Handle<eng::Clock>& clock)
        : StandInBeing(id, 50, pf, LevelServer::PathFinder::MONSTER, start, 4.0f, clock) {}

    // As with the character's record, position, angle and health are those of the moment of the
    // call, and the angle fills both direction and orientation.
    GameContract::MonsterInfo info() const {
        GameContract::MonsterInfo info = GameContract::MonsterInfo();
        info.id = getId();
        info.otherLabel = "monster.rat";
        info.floatValue = 1.0f;
        info.position = GameContract::packPosition(getPosition());
        info.direction = GameContract::packAngle(getOrientation());
        info.orientation = info.direction;
        info.maxHealth = m_totalHealth;
        info.health = m_currentHealth;
        return info;
    }

    void describeTo(LevelServer::SubscriberInitializer& snapshot) override { snapshot.monsters.push_back(info()); }

    // Must come before move, despawn and leave, which use the view unchecked. The animation and
    // time go to the view together with the record.
    void spawn(LevelServer::LevelTopic& topic, const std::string& animation, float time) {
        view = topic.createMonsterView(this, info(), animation, time);
    }

    // As a monster's despawn: the view shows it going, then the monster leaves without a second
    // announcement.
    void despawn(const std::string& animation, float time) {
        // Comes before leave, which clears the view. Passing false there keeps detach from
        // announcing the removal again.
        view->despawn(animation, time);
        leave(false);
    }

    void move(const glm::vec3& to) {
        walkTo(to);
        view->moved(GameContract::WALK);
    }
};

// Has no path: it stays at its given position and faces +z, which matches an orientation of 0. It
// publishes no health, and active decides whether snapshots list it.
class StandInProp : public StandIn<LevelServer::Prop> {
public:
    StandInProp(const std::string& id, const glm::vec3& position) : StandIn(id, 1), position(position) {}

    glm::vec3 getHeading() const override { return glm::vec3(0.0f, 0.0f, 1.0f); }
    float getOrientation() const override { return 0.0f; }
    glm::vec3 getPosition() const override { return position; }
    float getSize() const override { return 0.5f; }
    void publishHealth() override {}
    void publishCurrentHealth(const std::string&) override {}

    GameContract::PropInfo info() const {
        GameContract::PropInfo info = GameContract::PropInfo();
        info.id = getId();
        info.goId = "prop.coin";
        info.quantity = 5;
        info.position = GameContract::packPosition(position);
        // Three ones packed like a position, since the scale field holds a packed vector.
        info.scale = GameContract::packPosition(1.0f, 1.0f, 1.0f);
        info.targetable = true;
        return info;
    }

    void describeTo(LevelServer::SubscriberInitializer& snapshot) override {
        // A prop that has no view yet, or was picked up or destroyed, is left out of the snapshot.
        if (active)
            snapshot.props.push_back(info());
    }

    // Sets the view and active together, as pickup and destroy clear them together; keep the two
    // in step, or snapshots and updates will disagree.
    void createView(LevelServer::LevelTopic& topic, bool announce, const std::string& parentId) {
        view = topic.createPropView(this, info(), announce, parentId);
        active = true;
    }

    // Taken by the entity `by`.
    void pickup(const std::string& by) {
        // Needs the view from createView. The taker is passed on before the handle is dropped.
        view->pickedUp(by);
        view = nullptr;
        active = false;
    }

    // Like pickup but without a taker; the caller decides whether the removal is announced.
    void destroy(bool announce) {
        view->detachProp(announce);
        view = nullptr;
        active = false;
    }

    glm::vec3 position;
    bool active = false;
    eng::Handle<LevelServer::LevelPropView> view;
};

// Stands at the origin with 10 health. Unlike the others, its view is made from the object and its
// id, without a record.
class StandInSceneObject : public StandIn<LevelServer::SceneObject> {
public:
    explicit StandInSceneObject(const std::string& id) : StandIn(id, 10) {}

    glm::vec3 getHeading() const override { return glm::vec3(0.0f, 0.0f, 1.0f); }
    float getOrientation() const override { return 0.0f; }
    glm::vec3 getPosition() const override { return glm::vec3(0.0f); }
    float getSize() const override { return 1.0f; }
    void publishHealth() override {
        if (view)
            view->setHealth(m_totalHealth, m_currentHealth);
    }
    void publishCurrentHealth(const std::string& reason) override {
        if (view)
            view->setCurrentHealth(m_currentHealth, reason);
    }
    bool update(const eng::Handle<LevelServer::LuaBatchRequest>&, float) override { return false; }
    bool isObstructionEnabled() const override { return true; }

    void describeTo(LevelServer::SubscriberInitializer& snapshot) override {
        GameContract::SceneObjectInfo info = GameContract::SceneObjectInfo();
        info.id = getId();
        info.state = state;
        info.canInteract = true;
        info.totalHealth = m_totalHealth;
        info.health = m_currentHealth;
        // Standing: from is where it stands, speed 0.
        info.from = GameContract::packPosition(getPosition());
        // Both ends are equal, so a client that joins sees an object at rest.
        info.to = info.from;
        snapshot.sceneObjects.push_back(info);
    }

    void createView(LevelServer::LevelTopic& topic) { view = topic.createSceneObjectView(*this, getId()); }

    // Read when a snapshot is built. Assigning it publishes nothing by itself.
    std::string state = "closed";
    eng::Handle<LevelServer::SceneObjectView> view;
};

} // namespace listenerstest

#endif
