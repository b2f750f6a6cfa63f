/*
 * Turns the hero's ground position into enter and leave requests to the level facade. updateTime
 * hands the position to update, which asks the aura's own contains and compares the answer with
 * the one kept from the last test. The entity kinds share a lookup that is repeated until the
 * entity exists, so they may be added before it. update also records the last position inside, and
 * forceTo depends on that record.
 */
#include "client/AuraController.h"

#include "client/ClientConstants.h"
#include "client/LevelFacade.h"
#include "client/LevelInstance.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "scene/node/MainCharacterNode.h"

#include <eng/Logger>
#include <eng/Spatial>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

namespace GameClient {

namespace {

eng::Logger auraControllerLogger(LoggerNames::AuraController, __FILE__);

LevelScene* auraLevelScene(Level* level) { return level ? level->getLevelScene().get() : nullptr; }

// Even-odd crossing test on the ground plane: heights are ignored.
bool auraPolygonContains(const std::vector<glm::vec3>& vertices, const glm::vec3& p) {
    bool result = false;
    const size_t n = vertices.size();
    // j trails i by one and starts at the last vertex, so the closing edge is tested too. With no
    // vertices n - 1 wraps round, but the loop body is not entered and the answer is false.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const glm::vec3& vi = vertices[i];
        const glm::vec3& vj = vertices[j];
        // The two z tests differ for edges that span the point's z, so an edge of constant z does
        // not reach the division. For the square (0,0), (4,0), (4,4), (0,4) and the point (1,2),
        // the edge at x = 4 flips the result and the edge at x = 0 does not: inside.
        if ((p.z < vi.z) != (p.z < vj.z) && p.x < (vj.x - vi.x) * (p.z - vi.z) / (vj.z - vi.z) + vi.x) result = !result;
    }
    return result;
}

// An aura whose entity is looked up in the scene the first time a test needs it; once found the
// node stays with the aura. Until then the aura contains nothing.
class EntityBoundAura : public AuraDefinition {
public:
    EntityBoundAura(Level* level, const std::string& id, const std::string& entityId)
        : AuraDefinition(level, id), entityId(entityId) {}

    EntityNode* findEntity() {
        // The scene is not asked again once the node is held, so a later entity with the same id
        // is not picked up.
        if (!entity) {
            LevelScene* scene = auraLevelScene(level);
            if (EntityNode* found = scene ? scene->findEntity(entityId) : nullptr) entity = found;
        }
        return entity.get();
    }

    std::string entityId;
    eng::Handle<EntityNode> entity;
};

class PolygonAura : public AuraDefinition {
public:
    PolygonAura(Level* level, const std::string& id, const std::vector<glm::vec3>& vertices)
        : AuraDefinition(level, id), vertices(vertices) {}
    bool contains(const glm::vec3& point) override { return auraPolygonContains(vertices, point); }

    std::vector<glm::vec3> vertices;
};

// The vertices are in the entity's own space and are placed anew for a test, so the region follows
// the entity as it moves, turns or scales.
class EntityPolygonAura : public EntityBoundAura {
public:
    EntityPolygonAura(Level* level, const std::string& id, const std::string& entityId,
                      const std::vector<glm::vec3>& vertices)
        : EntityBoundAura(level, id, entityId), vertices(vertices) {}

    bool contains(const glm::vec3& point) override {
        EntityNode* node = findEntity();
        if (!node) return false;
        const eng::Spatial& spatial = *node->getSpatial();
        std::vector<glm::vec3> placed;
        placed.reserve(vertices.size());
        for (const glm::vec3& v : vertices)
            placed.push_back(spatial.getWorldTranslation() + spatial.getWorldRotation() * (spatial.getWorldScale() * v));
        return auraPolygonContains(placed, point);
    }

    std::vector<glm::vec3> vertices;
};

class EntityAura : public EntityBoundAura {
public:
    EntityAura(Level* level, const std::string& id, const std::string& entityId, float radiusSquared, float halfAngle)
        : EntityBoundAura(level, id, entityId), radiusSquared(radiusSquared), halfAngle(halfAngle) {}

    bool contains(const glm::vec3& point) override {
        EntityNode* node = findEntity();
        if (!node) return false;
        const glm::vec3 e = node->getSpatial()->getWorldTranslation();
        const float dx = point.x - e.x, dz = point.z - e.z;
        if (dz * dz + dx * dx > radiusSquared) return false;
        if (!(halfAngle < 3.1415927f)) return true;
        // The direction is horizontal: the point's height must not narrow the aura on raised
        // ground. A point at the entity's own position counts as inside.
        const float length = std::sqrt(dx * dx + dz * dz);
        if (!(length > 0.0f)) return halfAngle > 0.0f;
        const glm::vec3 facing = node->getSpatial()->getWorldRotation() * glm::vec3(0.0f, 0.0f, 1.0f);
        const float c = facing.x * dx / length + facing.z * dz / length;
        // The right side runs from 0 straight ahead through pi/2 at the side to pi behind, linear
        // in the cosine and not in the angle. An aura of 180 degrees has a half angle of pi/2, so
        // it takes points with c above 0.
        return halfAngle > (1.0f - c) * 1.5707964f;
    }

    float radiusSquared;
    float halfAngle;
};

} // namespace

void AuraDefinition::update(const glm::vec3& position) {
    const bool in = contains(position);
    // The fields below change after the request, and they change without a facade too, so a
    // crossing that could not be sent is not sent later.
    if (in != inside) {
        LevelFacade* facade = level ? level->getLevelFacade() : nullptr;
        if (facade && in) facade->auraEnter(id, position);
        if (facade && !in) facade->auraLeave(id, position);
    }
    everEntered = everEntered || in;
    inside = in;
    if (in) lastInside = position;
}

void AuraDefinition::forceTo() {
    // Without an entry lastInside is still the origin, and the hero would be put there.
    if (!everEntered) return;
    LevelScene* scene = auraLevelScene(level);
    const eng::Handle<MainCharacterNode> hero = scene ? scene->getMainCharacter() : eng::Handle<MainCharacterNode>();
    if (!hero) return;
    // The hero stops where it stands (its walk toward a target ends with it) and is put back.
    hero->stopMoving(true);
    // The inside flag is left alone: if the hero was outside and the region still covers this
    // place, the next test sends auraEnter.
    hero->setPosition(lastInside);
}

void AuraController::addPolygonAura(const std::string& id, const std::string& entityId,
                                    const std::vector<glm::vec3>& vertices) {
    ENG_LOG_DEBUG(auraControllerLogger, "addPolygonAura: `%s' entityId=`%s'", id, entityId);
    if (entityId.empty())
        insert(new PolygonAura(level, id, vertices));
    else
        insert(new EntityPolygonAura(level, id, entityId, vertices));
}

void AuraController::addEntityAura(const std::string& id, const std::string& entityId, float radius, int32_t angle) {
    ENG_LOG_DEBUG(auraControllerLogger, "addEntityAura: `%s' entityId=`%s'", id, entityId);
    // Radius 5 and 90 degrees are stored as 25 and about 0.785. 360 degrees give a half angle of
    // about pi, at which contains skips the facing test.
    insert(new EntityAura(level, id, entityId, radius * radius, static_cast<float>(angle) * 0.017453292f * 0.5f));
}

void AuraController::removeAura(const std::string& id) {
    ENG_LOG_DEBUG(auraControllerLogger, "remove aura: `%s'", id);
    auras.erase(id);
}

void AuraController::forceToAura(const std::string& id) {
    ENG_LOG_DEBUG(auraControllerLogger, "force to aura: `%s'", id);
    const auto found = auras.find(id);
    if (found != auras.end()) found->second->forceTo();
}

void AuraController::updateTime() {
    checkCountdown = 0.1f;
    LevelScene* scene = auraLevelScene(level);
    const eng::Handle<MainCharacterNode> hero = scene ? scene->getMainCharacter() : eng::Handle<MainCharacterNode>();
    if (!hero) return;
    const glm::vec3 position = hero->getWorldPosition();
    // A copy: an aura's request may reach back into the controller.
    const std::map<std::string, AuraDefinitionPtr> current = auras;
    // An aura removed during this pass is still held by the copy, and is still tested if its turn
    // has not come.
    for (const auto& entry : current) entry.second->update(position);
}

void AuraController::insert(const AuraDefinitionPtr& aura) {
    if (!auras.insert(std::make_pair(aura->id, aura)).second)
        ENG_LOG_ERROR(auraControllerLogger, "Duplicate aura id found!");
}

} // namespace GameClient
