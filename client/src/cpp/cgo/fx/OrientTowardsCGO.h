// "cgo/fx/orientTowards": keeps a scene node turned towards a point (a turret towards its target,
// a head towards the player): whenever the node moves, it is turned about one axis so that its
// forward axis points at the target as far as that turn allows. Naming a sub-skeleton root picks
// a second form that finds the joint and follows it but turns nothing.
#ifndef GAMECLIENT_CGO_FX_ORIENTTOWARDSCGO_H
#define GAMECLIENT_CGO_FX_ORIENTTOWARDSCGO_H

#include "cgo/FXCGO.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <string>

namespace GameClient {

class OrientTowardsCGO : public FXCGO {
public:
    // Ends when withdrawn from outside unless "withdrawType" says otherwise.
    OrientTowardsCGO();
    // "orientToAttachmentType" (taken when its kind is not none), "rotationAxis", "forwardAxis",
    // "subSkeletonRoot".
    void read(LuaInputCapsule& capsule) override;

    // The point to turn towards.
    AttachmentType orientToAttachmentType;
    glm::vec3 rotationAxis = glm::vec3(0.0f, 1.0f, 0.0f);
    // The node's forward direction in its own frame.
    glm::vec3 forwardAxis = glm::vec3(0.0f, 0.0f, 1.0f);
    // Not empty: the skeleton joint of the sub-skeleton form.
    std::string subSkeletonRoot;

protected:
    eng::Handle<FXController> buildImpl(const eng::Handle<LevelScene>& levelScene, const eng::Handle<SceneSpatial>& node,
                                        const AttachmentType& attachment,
                                        const eng::Handle<FXContext>& context) override;
};

// The orientation (relative to the parent) that turns a node at `position` towards `target`, or
// false when it is left as it is: the node is at the origin, on the target, or already points
// within about 8.1 degrees of it. `parentRotation` is the world rotation of the node's parent.
bool orientTowards(const OrientTowardsCGO& definition, const glm::vec3& position, const glm::vec3& target,
                   const glm::quat& parentRotation, glm::quat& orientation);

} // namespace GameClient

#endif
