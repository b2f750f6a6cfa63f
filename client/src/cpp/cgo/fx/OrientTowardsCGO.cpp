/*
 * Turns a node towards a resolved attachment point, in one of two forms chosen by buildImpl. The
 * usual form is driven by events: a listener on the node's spatial recomputes the orientation at
 * each transform notification, using orientTowards for the geometry. The sub-skeleton form is
 * driven by time: it looks up a joint once, then refreshes the parent joint's and the target's
 * transforms every frame. Both forms dereference the node while they are constructed, so buildImpl
 * checks it first.
 */
#include "cgo/fx/OrientTowardsCGO.h"

#include "cgo/AttachmentDefinition.h"
#include "cgo/fx/FXKindSupport.h"
#include "fx/FXControllerManager.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/SceneSpatial.h"
#include "util/SpatialUtil.h"

#include <eng/EngTransform>
#include <eng/Exception>
#include <eng/Logger>
#include <eng/Skeleton>
#include <eng/SkinnedMesh>
#include <eng/Spatial>

#include <glm/geometric.hpp>

#include <cmath>

namespace GameClient {

namespace {

eng::Logger orientTowardsCGOLogger("com.corvane.client.cgo.fx.OrientTowardsCGO", __FILE__);

CGOFactory<OrientTowardsCGO> orientTowardsFactory("cgo/fx/orientTowards");

// Turns the node at every notification; the transform it is told is not used, the node is read.
class OrientTowardTransformListener : public eng::TransformListener {
public:
    OrientTowardTransformListener(const eng::Handle<OrientTowardsCGO>& definition,
                                  const eng::Handle<FXContext>& context, const eng::Handle<SceneSpatial>& node)
        : definition(definition), context(context), node(node) {}

    void transformInitialized(const eng::EngTransform&) override { orient(); }
    void transformUpdated(const eng::EngTransform&) override { orient(); }

private:
    // Resolves the target afresh each time, so a target that has moved is picked up at the node's
    // next notification. Of the resolved transform only the translation is used.
    void orient() {
        if (!definition || !node) throw eng::NullHandleException(__FILE__, __LINE__);
        eng::EngTransform target;
        definition->orientToAttachmentType.resolveTransform(node, context, target);
        const eng::Spatial& spatial = *node->getSpatial();
        // A node that hangs nowhere turns against the world's axes.
        const eng::Spatial* parent = spatial.getParent();
        // The quaternion takes w first, so this fallback is the identity rotation.
        const glm::quat parentRotation = parent ? parent->getWorldRotation() : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
        glm::quat orientation;
        // On false the orientation has not been written, so the node must not receive it.
        if (orientTowards(*definition, spatial.getWorldTranslation(), target.translation, parentRotation, orientation))
            node->setOrientation(orientation);
    }

    eng::Handle<OrientTowardsCGO> definition;
    eng::Handle<FXContext> context;
    eng::Handle<SceneSpatial> node;
};

// Holds one listener for its whole life, so that the withdraw removes the very object the deploy
// registered.
class OrientationTowardCGOController : public FXController {
public:
    OrientationTowardCGOController(const eng::Handle<OrientTowardsCGO>& definition,
                                   const eng::Handle<SceneSpatial>& node, const eng::Handle<FXContext>& context)
        : FXController(node->getLevelScene(), definition->name, definition->withdrawType), definition(definition),
          node(node), listener(new OrientTowardTransformListener(definition, context, node)) {}

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    // Ends the tracking only; nothing here restores the orientation the node had before.
    void withdrawCallback() override { node->getSpatial()->removeTransformListener(listener); }
    // Registering tells the listener the transform at once: the node is turned at deploy.
    void deployCallback() override { node->getSpatial()->addTransformListener(listener); }

private:
    eng::Handle<OrientTowardsCGO> definition;
    eng::Handle<SceneSpatial> node;
    eng::Handle<eng::TransformListener> listener;
};

// Finds the joint and, every frame, where its parent joint and the target are; it turns nothing.
class SubSkeletonOrientTowardController : public FXKindController<FXController> {
public:
    SubSkeletonOrientTowardController(const eng::Handle<LevelScene>& scene,
                                      const eng::Handle<OrientTowardsCGO>& definition,
                                      const eng::Handle<SceneSpatial>& node, const eng::Handle<FXContext>& context)
        : FXKindController<FXController>(scene, definition->name, definition->withdrawType), definition(definition),
          context(context), node(node), joint(-1), parentJoint(-1) {
        mesh = eng::Handle<eng::SkinnedMesh>(SpatialUtil::findSkinnedMesh(node->getSpatial().get()));
        const eng::Skeleton* skeleton = skeletonOf(mesh);
        // Without a skinned mesh, pose or skeleton both joint indices stay -1, and the first
        // update withdraws the FX.
        if (!skeleton) return;
        // For example, a joint found at index 5 whose parentIndex is 2 gives joint 5 and
        // parentJoint 2. A joint found at index 0 leaves parentJoint at -1.
        joint = skeleton->findJoint(definition->subSkeletonRoot);
        // The root joint has no parent to turn against: it counts as not found.
        if (joint > 0) parentJoint = skeleton->getJoints()[static_cast<size_t>(joint)].parentIndex;
    }

    eng::Handle<FXCGO> getCGO() const override { return definition; }

    void deployCallback() override {
        // A joint that was not found is also dealt with in updateTime, so that case needs the
        // timed list too.
        if (getManager()) getManager()->addTimed(this);
    }

    FXUpdateResult updateTime(float dt) override {
        FXUpdateResult result;
        if (timeToLiveEnded(dt, result)) return result;
        // Past this line the mesh is known to exist, because the indices are only set after a
        // skeleton was found through it.
        if (joint < 0 || parentJoint < 0) return FXUpdateResult::Withdraw;
        const eng::Handle<eng::SkeletonPose>& pose = mesh->getCurrentPose();
        // When the pose is missing or has too few joints, parentWorld keeps the value of an
        // earlier frame.
        if (pose && static_cast<size_t>(parentJoint) < pose->getGlobalTransforms().size()) {
            parentWorld = pose->getGlobalTransforms()[static_cast<size_t>(parentJoint)];
            // The pose gives the joint within the model; putting the node's world transform in
            // front takes it to world space.
            parentWorld.preMultiply(node->getSpatial()->getWorldTransform());
        }
        // Starts from a fresh transform, so nothing from the previous frame remains if resolving
        // leaves parts of it unwritten.
        target = eng::EngTransform();
        definition->orientToAttachmentType.resolveTransform(node, context, target);
        return FXUpdateResult::Keep;
    }

private:
    static const eng::Skeleton* skeletonOf(const eng::Handle<eng::SkinnedMesh>& mesh) {
        if (!mesh || !mesh->getCurrentPose()) return nullptr;
        return mesh->getCurrentPose()->getSkeleton().get();
    }

    eng::Handle<OrientTowardsCGO> definition;
    eng::Handle<FXContext> context;
    eng::Handle<SceneSpatial> node;
    int32_t joint;
    int32_t parentJoint;
    eng::Handle<eng::SkinnedMesh> mesh;
    // What each frame finds; kept for whoever turns the sub-skeleton one day.
    eng::EngTransform parentWorld;
    eng::EngTransform target;
};

} // namespace

// Finds the angle between the parent's forward direction and the direction to the target, then
// builds a turn by that angle about rotationAxis. Both axes are used as given, so they must have
// unit length for the cosine and the quaternion to be right. On false, orientation is not written.
bool orientTowards(const OrientTowardsCGO& definition, const glm::vec3& position, const glm::vec3& target,
                   const glm::quat& parentRotation, glm::quat& orientation) {
    if (position == glm::vec3(0.0f)) return false;
    const glm::vec3 d = target - position;
    const float squared = glm::dot(d, d);
    // Guards the division below: a squared distance this small means the points are less than
    // about 1.5e-8 apart and give no usable direction.
    if (squared <= 2.220446e-16f) return false;
    const glm::vec3 n = d / std::sqrt(squared);
    // The forward axis is turned by the parent's rotation only, not by the node's own, so the
    // result is a full orientation relative to the parent and not a step added to the current one.
    const glm::vec3 forward = parentRotation * definition.forwardAxis;
    const float c = glm::dot(n, forward);
    if (c >= 0.99f) return false;
    // The test above keeps c below 0.99 and the clamp keeps it from rounding below -1, so acos
    // stays within its domain.
    float angle = std::acos(std::max(c, -1.0f));
    // acos gives no side, only 0 to pi, so the sign comes from the target's x direction. With the
    // default axes, an unrotated parent and a target straight along +x, c is 0 and the angle 90
    // degrees, giving the quaternion (0.707, 0, 0.707, 0); a target along -x gives -90 degrees and
    // a y of -0.707.
    if (n.x < 0.0f) angle = -angle;
    // A quaternion holds the half angle: its sine scales the axis and its cosine is w.
    const glm::vec3 v = definition.rotationAxis * std::sin(angle * 0.5f);
    orientation = glm::quat(std::cos(angle * 0.5f), v.x, v.y, v.z);
    return true;
}

OrientTowardsCGO::OrientTowardsCGO() { withdrawType = WithdrawType::external(); }

void OrientTowardsCGO::read(LuaInputCapsule& capsule) {
    FXCGO::read(capsule);
    // Read into a local first, so that a definition of kind None leaves the current attachment
    // type in place.
    AttachmentDefinition attachment;
    if (capsule.readNested("orientToAttachmentType", attachment)) {
        const AttachmentType read = attachment.toAttachmentType();
        if (read.kind != AttachmentType::None) orientToAttachmentType = read;
    }
    capsule.getState().getVec3("rotationAxis", rotationAxis);
    capsule.getState().getVec3("forwardAxis", forwardAxis);
    capsule.readString("subSkeletonRoot", subSkeletonRoot);
}

eng::Handle<FXController> OrientTowardsCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                      const eng::Handle<SceneSpatial>& node, const AttachmentType&,
                                                      const eng::Handle<FXContext>& context) {
    if (!node) throw eng::NullHandleException(__FILE__, __LINE__);
    const eng::Handle<OrientTowardsCGO> self(this);
    // A sub-skeleton root selects the timed form, and the listener form is then not created.
    if (!subSkeletonRoot.empty())
        return eng::Handle<FXController>(new SubSkeletonOrientTowardController(levelScene, self, node, context));
    return eng::Handle<FXController>(new OrientationTowardCGOController(self, node, context));
}

} // namespace GameClient
