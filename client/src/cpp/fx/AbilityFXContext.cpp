/*
 * Decides where the effects of one ability use start and what they point at. The constructor takes
 * the direction from source to aim point and then runs makeTargetNode, which for some target types
 * and outcomes places a node of its own in the world. getTarget prefers that node and otherwise
 * lets chooseEntity pick among the ability target's entities, while getTargetEntity asks
 * chooseEntity alone and so can answer null where getTarget has a node. A clone goes through the
 * same constructor and then takes over the direction and network object.
 */
#include "fx/AbilityFXContext.h"

#include "cgo/AbstractModelCGO.h"
#include "cgo/EntityCGO.h"
#include "cgo/FXCGO.h"
#include "fx/AnimationFXController.h"
#include "scene/node/controllers/AnimationController.h"
#include "scene/node/SceneSpatial.h"
#include "scene/node/EntityNode.h"
#include "scene/node/LevelScene.h"
#include "contract/AbilityTarget.h"
#include "scene/node/BeingNode.h"

#include <eng/Node>
#include <eng/Random>
#include <eng/Spatial>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace GameClient {

namespace {

// A turn about the up axis that faces along (dx, dz).
glm::quat facing(const glm::vec3& towards) {
    // With x as the first argument, angle zero faces +z: (0, 0, 1) gives no turn and (1, 0, 0) a
    // quarter turn. Height is ignored, and a zero vector gives no turn.
    return glm::angleAxis(std::atan2(towards.x, towards.z), glm::vec3(0.0f, 1.0f, 0.0f));
}

} // namespace

AbilityFXContext::AbilityFXContext(const std::string& abilityName, const eng::Handle<BeingNode>& sourceNode,
                                   const eng::Handle<AbilityTarget>& abilityTarget, const glm::vec3& targetPoint,
                                   bool slowCharacter, float targetHeightAdjustment, int32_t virtualTargetType)
    : abilityName(abilityName), sourceNode(sourceNode), abilityTarget(abilityTarget),
      virtualTargetType(virtualTargetType), randomPick(0.0f), targetPoint(targetPoint), slowCharacter(slowCharacter),
      targetHeightAdjustment(targetHeightAdjustment), direction(0.0f) {
    // Without a source or an ability target the direction stays zero.
    if (sourceNode && abilityTarget) direction = aimPoint() - sourceNode->getSpatial()->getWorldTranslation();
    makeTargetNode();
}

AbilityFXContext::~AbilityFXContext() {}

glm::vec3 AbilityFXContext::aimPoint() const {
    return abilityTarget->getTargetPoint();
}

eng::Handle<EntityNode> AbilityFXContext::entityAt(int32_t index) const {
    const auto& entities = abilityTarget->entities;
    if (index < 0 || static_cast<size_t>(index) >= entities.size()) return eng::Handle<EntityNode>();
    return entities[static_cast<size_t>(index)];
}

void AbilityFXContext::makeTargetNode() {
    const bool haveEntities = abilityTarget && !abilityTarget->entities.empty();
    bool place = false;
    glm::vec3 position(0.0f);
    // Centroid and DistanceOfFarthest keep this identity turn; the other placed nodes face along
    // their aim.
    glm::quat orientation(1.0f, 0.0f, 0.0f, 0.0f);
    switch (virtualTargetType) {
    case AttackerDestination:
        place = true;
        position = targetPoint;
        orientation = facing(aimPoint() - targetPoint);
        break;
    case Centroid:
        place = true;
        if (haveEntities) {
            // Entities at x = 2 and x = 6 put the node at x = 4; with no entities the aim point
            // stands in, which also avoids dividing by zero.
            for (const auto& entity : abilityTarget->entities) position += entity->getWorldTranslation();
            position /= static_cast<float>(abilityTarget->entities.size());
        } else {
            position = aimPoint();
        }
        break;
    default:
        // With entities present, First, Nearest, Farthest and Random place no node, so getTarget
        // falls through to chooseEntity.
        if (haveEntities) {
            if (virtualTargetType == Random) {
                // Drawn once, so every question of this use answers the same entity.
                randomPick = static_cast<float>(eng::globalThreadSafeRandom().nextInt() * (1.0 / 4294967296.0));
            } else if (virtualTargetType == DistanceOfFarthest &&
                       abilityTarget->nearestIndex != abilityTarget->farthestIndex) {
                eng::Handle<EntityNode> farthest = entityAt(abilityTarget->farthestIndex);
                if (farthest) {
                    const glm::vec3 from = sourceNode->getWorldTranslation();
                    glm::vec3 along = aimPoint() - from;
                    float length = glm::length(along);
                    // An aim point on top of the source has no direction; the zero vector then
                    // leaves the node at the source instead of dividing by zero.
                    along = length > 0.0f ? along / length : glm::vec3(0.0f);
                    place = true;
                    // The node lies on the aim line, as far out as the farthest entity: source (0,
                    // 0, 0), aim (0, 0, 5) and farthest (6, 0, 8) give (0, 0, 10).
                    position = from + glm::length(farthest->getWorldTranslation() - from) * along;
                }
            }
        } else {
            place = true;
            const glm::vec3 aim = aimPoint();
            const glm::vec3 source = sourceNode->getSpatial()->getWorldTranslation();
            // The height comes from the source, not the aim point: source y = 2, adjustment 0.5
            // and aim (3, 9, 4) give (3, 2.5, 4).
            position = glm::vec3(aim.x, source.y + targetHeightAdjustment, aim.z);
            orientation = facing(aim - source);
        }
        break;
    }
    if (!place) return;
    eng::Handle<eng::Node> engineNode(new eng::Node(abilityName));
    targetNode = new SceneSpatial(sourceNode->getLevelScene(), engineNode);
    targetNode->setPosition(position);
    targetNode->setOrientation(orientation);
}

eng::Handle<EntityNode> AbilityFXContext::chooseEntity(bool forTarget) const {
    if (!abilityTarget) return eng::Handle<EntityNode>();
    const auto& entities = abilityTarget->entities;
    if (entities.empty()) return eng::Handle<EntityNode>();
    // A lone entity is the answer whatever the type, even for types that also made a node.
    if (entities.size() == 1 || virtualTargetType == First) return entities.front();
    switch (virtualTargetType) {
    case DistanceOfFarthest:
        // When nearest and farthest are the same entity, makeTargetNode placed no node, so
        // getTarget needs the entity itself; getTargetEntity gets null here.
        if (forTarget && abilityTarget->nearestIndex == abilityTarget->farthestIndex)
            return entityAt(abilityTarget->nearestIndex);
        return eng::Handle<EntityNode>();
    case Farthest: return entityAt(abilityTarget->farthestIndex);
    case Nearest: return entityAt(abilityTarget->nearestIndex);
    case Random: {
        const size_t count = entities.size();
        // Four entities and a pick of 0.6 give 2.4, so index 2. The modulo keeps a pick of exactly
        // 1.0 inside the list: 4 becomes 0.
        return entities[static_cast<size_t>(static_cast<double>(count) * randomPick) % count];
    }
    default: return eng::Handle<EntityNode>();
    }
}

glm::vec3 AbilityFXContext::getDirection() const {
    return direction;
}

eng::Handle<FXContext> AbilityFXContext::clone() const {
    eng::Handle<AbilityFXContext> copy(new AbilityFXContext(abilityName, sourceNode, abilityTarget, targetPoint,
                                                            slowCharacter, targetHeightAdjustment, virtualTargetType));
    // The constructor has just computed a fresh direction; one set through setDirection would be
    // lost without this copy.
    copy->direction = direction;
    copy->setNetworkObject(networkObject);
    return copy;
}

eng::Handle<SceneSpatial> AbilityFXContext::getSource() const {
    return sourceNode;
}

eng::Handle<SceneSpatial> AbilityFXContext::getTarget() const {
    if (targetNode) return targetNode;
    return chooseEntity(true);
}

bool AbilityFXContext::getTargetPosition(glm::vec3& out) const {
    out = aimPoint();
    return true;
}

eng::Handle<EntityNode> AbilityFXContext::getSourceEntity() const {
    return sourceNode;
}

eng::Handle<EntityNode> AbilityFXContext::getTargetEntity() const {
    return chooseEntity(false);
}

} // namespace GameClient
