// The level's auras: areas that act on the player's character while it stands in them. The level
// scene drives its countdown and lets it test the auras every 0.1 s. So far the countdown; the
// auras themselves join with the player control. Main thread only.
#ifndef GAMECLIENT_CLIENT_AURACONTROLLER_H
#define GAMECLIENT_CLIENT_AURACONTROLLER_H

#include <eng/Handle>
#include <eng/Logger>

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace GameClient {

class Level;

class AuraController : public virtual EngObject {
public:
    explicit AuraController(Level* level) : level(level) {}

    // Tests the auras against the main character and sets the countdown back to 0.1 s.
    virtual void updateTime() {
        ++tests;
        countdown = 0.1f;
    }

    // An aura over a polygon (only x and z of the points count), following the entity when the
    // entity id is not empty. A second aura of an id is refused.
    virtual void addPolygonAura(const std::string& id, const std::string& entityId,
                                const std::vector<glm::vec3>& vertices) {
        ENG_LOG_DEBUG(logger(), "addPolygonAura: `%s' entityId=`%s'", id, entityId);
        insert(id, Aura{entityId, vertices, 0.0f, 0.0f, false});
    }
    // An aura of `radius` round the entity, `angle` degrees wide.
    virtual void addEntityAura(const std::string& id, const std::string& entityId, float radius, int32_t angle) {
        ENG_LOG_DEBUG(logger(), "addEntityAura: `%s' entityId=`%s'", id, entityId);
        insert(id, Aura{entityId, std::vector<glm::vec3>(), radius * radius,
                        static_cast<float>(angle) * 0.017453292f * 0.5f, false});
    }
    virtual void removeAura(const std::string& id) {
        ENG_LOG_DEBUG(logger(), "remove aura: `%s'", id);
        auras.erase(id);
    }
    virtual void forceToAura(const std::string& id) {
        ENG_LOG_DEBUG(logger(), "force to aura: `%s'", id);
        const auto found = auras.find(id);
        if (found != auras.end()) found->second.forced = true;
    }

    // What the controller keeps of an aura until the auras' own classes join.
    struct Aura {
        std::string entityId;
        std::vector<glm::vec3> vertices;
        float radiusSquared;
        float halfAngle;
        bool forced;
    };
    std::map<std::string, Aura> auras;

    Level* level;
    // Seconds until the next test; the level scene counts it down.
    float countdown = 0.0f;
    // How many times the auras were tested.
    int32_t tests = 0;

private:
    void insert(const std::string& id, const Aura& aura) {
        if (!auras.insert(std::make_pair(id, aura)).second) ENG_LOG_ERROR(logger(), "Duplicate aura id found!");
    }
    static eng::Logger& logger() {
        static eng::Logger instance("com.corvane.client.AuraController", __FILE__);
        return instance;
    }
};
typedef eng::Handle<AuraController> AuraControllerPtr;

} // namespace GameClient

#endif
