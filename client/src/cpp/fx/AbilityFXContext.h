// The context of one use of an attack ability: the acting being is the source, and the ability's
// targeting outcome gives the target, chosen by the definition's virtual target type. For some
// types the context makes a target node of its own (a point in the world the FX aim at).
#ifndef GAMECLIENT_FX_ABILITYFXCONTEXT_H
#define GAMECLIENT_FX_ABILITYFXCONTEXT_H

#include "fx/EntityTargetFXContext.h"

#include <cstdint>

namespace GameClient {

class AbilityTarget;
class BeingNode;

class AbilityFXContext : public EntityTargetFXContext {
public:
    // As the attack ability definition reads "virtualTargetType".
    enum VirtualTargetType : int32_t {
        AttackerDestination = 0,
        Centroid = 1,
        DistanceOfFarthest = 2,
        Farthest = 3,
        First = 4,
        Nearest = 5,
        Random = 6
    };

    // Computes the direction and, where the type asks for one, the target node; a Random type
    // with target entities draws its pick from the shared thread-safe generator.
    AbilityFXContext(const std::string& abilityName, const eng::Handle<BeingNode>& sourceNode,
                     const eng::Handle<AbilityTarget>& abilityTarget, const glm::vec3& targetPoint, bool slowCharacter,
                     float targetHeightAdjustment, int32_t virtualTargetType);
    ~AbilityFXContext() override;

    // From the source to the aim point, not normalised; a ranged emission sets its own.
    glm::vec3 getDirection() const override;
    // Built from the same values (so it chooses its target the same way) with this direction.
    eng::Handle<FXContext> clone() const override;
    eng::Handle<SceneSpatial> getSource() const override;
    eng::Handle<SceneSpatial> getTarget() const override;
    // The aim point, always.
    bool getTargetPosition(glm::vec3& out) const override;
    eng::Handle<EntityNode> getSourceEntity() const override;
    eng::Handle<EntityNode> getTargetEntity() const override;

    void setDirection(const glm::vec3& value) { direction = value; }

    const std::string& getAbilityName() const { return abilityName; }
    const eng::Handle<BeingNode>& getSourceNode() const { return sourceNode; }
    const eng::Handle<AbilityTarget>& getAbilityTarget() const { return abilityTarget; }
    int32_t getVirtualTargetType() const { return virtualTargetType; }
    // The node the context made, or null.
    const eng::Handle<SceneSpatial>& getTargetNode() const { return targetNode; }
    float getRandomPick() const { return randomPick; }
    const glm::vec3& getTargetPoint() const { return targetPoint; }
    bool isSlowCharacter() const { return slowCharacter; }
    float getTargetHeightAdjustment() const { return targetHeightAdjustment; }

private:
    void makeTargetNode();
    // The target entity that the type chooses, or null; the node case aside.
    eng::Handle<EntityNode> chooseEntity(bool forTarget) const;
    glm::vec3 aimPoint() const;
    // The entity at that index of the ability target, or null (an index of -1 names none).
    eng::Handle<EntityNode> entityAt(int32_t index) const;

    std::string abilityName;
    eng::Handle<BeingNode> sourceNode;
    eng::Handle<AbilityTarget> abilityTarget;
    int32_t virtualTargetType;
    eng::Handle<SceneSpatial> targetNode;
    float randomPick;
    glm::vec3 targetPoint;
    bool slowCharacter;
    float targetHeightAdjustment;
    glm::vec3 direction;
};
typedef eng::Handle<AbilityFXContext> AbilityFXContextPtr;

} // namespace GameClient

#endif
