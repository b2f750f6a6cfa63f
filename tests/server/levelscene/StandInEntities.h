// Stand-in entities for the scene's node, filter and listener tests: characters, monsters and
// props whose place, heading, size, height, flying and alive state the test sets directly.
#ifndef THQ_TESTS_SERVER_LEVELSCENE_STANDINENTITIES_H
#define THQ_TESTS_SERVER_LEVELSCENE_STANDINENTITIES_H

#include "level/Character.h"
#include "level/EntityBuilder.h"
#include "level/Monster.h"
#include "level/Prop.h"
#include "levelscene/LuaBatchRequest.h"
#include "scripting/LevelI.h"

#include <glm/vec3.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace leveltest {

class StandInBuilder : public LevelServer::EntityBuilder {
public:
    explicit StandInBuilder(const std::string& id) : EntityBuilder(nullptr) { m_id = id; }
    void onScriptLoaded(const eng::Handle<LevelServer::LuaValueProxy>&) override {}
    void onScriptError(const std::string&) override {}
    void requestScript(const eng::Handle<LevelServer::ScriptLoader>&) override {}
};

// What every stand-in answers as an entity.
template <class Base>
class StandIn : public Base {
public:
    explicit StandIn(const std::string& id) : Base(StandInBuilder(id)) {}

    glm::vec3 getHeading() const override { return glm::vec3(std::sin(orientation), 0.0f, std::cos(orientation)); }
    float getOrientation() const override { return orientation; }
    glm::vec3 getPosition() const override { return position; }
    float getSize() const override { return size; }
    bool isFlying() const override { return flying; }
    bool isTargetable() const override { return true; }
    void publishHealth() override {}
    void publishCurrentHealth(const std::string&) override {}
    void initialize() override {}
    LevelServer::ScriptedObject* getScriptedObject() override { return nullptr; }

    glm::vec3 position{0.0f};
    float orientation = 0.0f;
    float size = 0.0f;
    bool flying = false;
};

// A being that the test moves between passes; a jump is flagged as the being's jump report.
template <class Base>
class StandInBeing : public StandIn<Base> {
public:
    explicit StandInBeing(const std::string& id) : StandIn<Base>(id) {}

    float getHeight() const override { return height; }
    bool isAlive() const override { return alive; }
    void updateSpeed(const eng::Handle<LevelServer::LuaBatchRequest>&, float dt) override {
        ++updates;
        lastDt = dt;
    }
    bool consumeTeleported() override {
        const bool jumped = teleported;
        teleported = false;
        return jumped;
    }

    // Moves the being as a jump does.
    void jumpTo(const glm::vec3& point) {
        this->position = point;
        teleported = true;
    }

    float height = 2.0f;
    bool alive = true;
    bool teleported = false;
    int updates = 0;
    float lastDt = 0.0f;
};

class StandInCharacter : public StandInBeing<LevelServer::Character> {
public:
    explicit StandInCharacter(const std::string& id) : StandInBeing<LevelServer::Character>(id) {}

    glm::vec3 getLastKnownPosition() const override { return lastKnownPosition; }
    void setTrail(const std::vector<glm::vec3>& trail) { m_lastTrail = trail; }

    glm::vec3 lastKnownPosition{0.0f};
};

typedef StandInBeing<LevelServer::Monster> StandInMonster;
typedef StandIn<LevelServer::Prop> StandInProp;

} // namespace leveltest

#endif
