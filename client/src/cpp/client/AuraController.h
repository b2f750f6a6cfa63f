// The level's auras: invisible regions that the level server declares (a polygon on the ground, a
// polygon that moves with an entity, or a radius and view angle around an entity). The client
// tests its own hero against every aura at most ten times a second and tells the server when the
// hero enters or leaves one; on the server's order it puts the hero back where it last stood
// inside. Nothing of an aura is drawn. Main thread only.
#ifndef GAMECLIENT_CLIENT_AURACONTROLLER_H
#define GAMECLIENT_CLIENT_AURACONTROLLER_H

#include <eng/Handle>

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace GameClient {

class Level;

// One aura and what the hero did in it. The kinds of aura are private to the controller.
class AuraDefinition : public virtual EngObject {
public:
    AuraDefinition(Level* level, const std::string& id) : level(level), id(id) {}

    // Whether the world point lies in the aura (heights aside).
    virtual bool contains(const glm::vec3& point) = 0;

    // Tests the hero's position: "auraEnter" or "auraLeave" when the answer changed since the last
    // test, with the tested position.
    void update(const glm::vec3& position);
    // Puts the hero back where it last stood inside; nothing when it never entered.
    void forceTo();

    Level* level;
    std::string id;
    // The hero was found inside at least once.
    bool everEntered = false;
    // The hero was inside at the last test.
    bool inside = false;
    // The last tested position that was inside.
    glm::vec3 lastInside{0.0f, 0.0f, 0.0f};
};
typedef eng::Handle<AuraDefinition> AuraDefinitionPtr;

class AuraController : public virtual EngObject {
public:
    // The level is not owned; the auras reach its scene and its level facade through it.
    explicit AuraController(Level* level) : level(level) {}

    // An aura over a polygon (only x and z of the vertices count), relative to the entity when the
    // entity id is not empty. A second aura of an id is refused (the first stays).
    virtual void addPolygonAura(const std::string& id, const std::string& entityId,
                                const std::vector<glm::vec3>& vertices);
    // An aura of `radius` round the entity, `angle` degrees wide about its facing (360 or more a
    // full disc).
    virtual void addEntityAura(const std::string& id, const std::string& entityId, float radius, int32_t angle);
    // Unknown ids are ignored; no "auraLeave" is sent.
    virtual void removeAura(const std::string& id);
    virtual void forceToAura(const std::string& id);

    // Tests the hero against every aura in id order and sets the countdown back to 0.1 s; the
    // level scene calls it when its countdown falls below 0, only while it has a hero.
    virtual void updateTime();

    Level* level;
    std::map<std::string, AuraDefinitionPtr> auras;
    // Seconds until the next test; the level scene counts it down.
    float checkCountdown = 0.0f;

private:
    void insert(const AuraDefinitionPtr& aura);
};
typedef eng::Handle<AuraController> AuraControllerPtr;

} // namespace GameClient

#endif
