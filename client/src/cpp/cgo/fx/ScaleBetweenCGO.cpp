/*
 * Lays a node along the segment between two attachment points and grows it there over time.
 * buildImpl wraps the prototype's spatial in a new node and hands it to a controller with both
 * attachments. Showing the controller attaches the node, resets its clock, registers it for timed
 * updates and runs a first update. Each update resolves the ends and moves the node to the start
 * point; from the start time on it also sets scale and rotation, through the two free functions
 * that hold the maths.
 */
#include "cgo/fx/ScaleBetweenCGO.h"

#include "cgo/AttachmentDefinition.h"
#include "cgo/FXNodeController.h"
#include "cgo/fx/FXKindSupport.h"
#include "cgo/fx/ScaleCGO.h"
#include "fx/FXControllerManager.h"
#include "lua/LuaInputCapsule.h"
#include "scene/node/SceneSpatial.h"

#include <eng/EngTransform>
#include <eng/Exception>
#include <eng/Logger>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace GameClient {

namespace {

eng::Logger scaleBetweenCGOLogger("com.corvane.client.cgo.fx.ScaleBetweenCGO", __FILE__);

CGOFactory<ScaleBetweenCGO> scaleBetweenFactory("cgo/fx/scaleBetween");

// Without a nested "endAttachmentType" the definition keeps the end it already has.
void readEndAttachment(LuaInputCapsule& capsule, ScaleBetweenCGO& definition) {
    AttachmentDefinition attachment;
    if (capsule.readNested("endAttachmentType", attachment)) definition.endAttachmentType = attachment.toAttachmentType();
}

const FXFieldTable<ScaleBetweenCGO>& scaleBetweenFields() {
    static const FXFieldTable<ScaleBetweenCGO> table =
        FXFieldTable<ScaleBetweenCGO>()
            .add([](LuaInputCapsule& capsule, ScaleBetweenCGO& d) { readEndAttachment(capsule, d); })
            .add("startTime", &ScaleBetweenCGO::startTime)
            .add("matureTime", &ScaleBetweenCGO::matureTime)
            .add("startScaleRatioAlong", &ScaleBetweenCGO::startScaleRatioAlong)
            .add("matureScaleRatioAlong", &ScaleBetweenCGO::matureScaleRatioAlong)
            .add("startScaleRatioTransverse", &ScaleBetweenCGO::startScaleRatioTransverse)
            .add("matureScaleRatioTransverse", &ScaleBetweenCGO::matureScaleRatioTransverse)
            .add("maxScaleTransverse", &ScaleBetweenCGO::maxScaleTransverse)
            .add("forceUpAxis", &ScaleBetweenCGO::forceUpAxis);
    return table;
}

const glm::vec3 UP(0.0f, 1.0f, 0.0f);
const glm::vec3 FORWARD(0.0f, 0.0f, 1.0f);

// Builds the quaternion from half the angle, w first. The axis must have unit length, or the
// result is no pure rotation: a half turn about x gives w near 0 and v near (1, 0, 0).
glm::quat aboutAxis(const glm::vec3& axis, float angle) {
    const glm::vec3 v = axis * std::sin(angle * 0.5f);
    return glm::quat(std::cos(angle * 0.5f), v.x, v.y, v.z);
}

class ScaleBetweenController : public FXKindController<FXNodeController> {
public:
    // The node itself hangs in the world: it is placed at the start point's world translation,
    // which under a parent would be offset by the parent's own transform.
    ScaleBetweenController(const eng::Handle<ScaleBetweenCGO>& definition, const eng::Handle<SceneSpatial>& parent,
                           const eng::Handle<SceneSpatial>& node, const AttachmentType& start,
                           const AttachmentType& end, const eng::Handle<FXContext>& context)
        : FXKindController<FXNodeController>(definition->name, node, parent, AttachmentType::WORLD, definition,
                                             context),
          definition(definition), start(start), end(end), elapsed(0.0f) {
        // A withdraw type of kind Self becomes a time to live of matureTime, so the effect ends
        // when its growth is due to be complete. Other kinds are left as the definition set them.
        if (getWithdrawType()->kind == WithdrawType::Self) setWithdrawType(WithdrawType::createTime(definition->matureTime));
    }

    FXUpdateResult updateTime(float dt) override {
        FXUpdateResult result;
        if (timeToLiveEnded(dt, result)) return result;
        update(dt);
        return FXUpdateResult::Keep;
    }

protected:
    bool attachAndShowImpl() override {
        if (!definition) return false;
        // A node that is already attached is only shown again. A failed attach returns before the
        // clock is reset and before the controller is registered.
        if (!m_attached) {
            const eng::Handle<SpatialFXController> self(this);
            if (!m_attachment.attach(m_anchor, m_node, m_context, self)) return false;
        }
        m_node->setAlpha(definition->fadeInTime, 0.01f, 1.0f);
        m_node->fireKeyframe(SceneSpatial::KEYFRAME_SHOW);
        // Must come before the update below: an elapsed time of 0 is what makes it resolve both
        // ends, world ends included. That update also places the node at once instead of leaving
        // it to the first timed one.
        elapsed = 0.0f;
        if (getManager()) getManager()->addTimed(this);
        update(0.0f);
        return true;
    }

private:
    void update(float dt) {
        // World ends are resolved once, the others follow their points every frame.
        if (elapsed == 0.0f || start.kind != AttachmentType::World) start.resolveTransform(m_anchor, m_context, startTransform);
        // The test reads the clock before dt is added, so the first timed update after a show
        // still finds 0 and resolves a world end again; after that its transform stays fixed.
        if (elapsed == 0.0f || end.kind != AttachmentType::World) end.resolveTransform(m_anchor, m_context, endTransform);
        const glm::vec3 delta = endTransform.translation - startTransform.translation;
        eng::Spatial& spatial = *m_node->getSpatial();
        // Set ahead of the start time check, so the node follows its start point even while the
        // growth has not begun. Until then its scale and rotation are left alone.
        spatial.setTranslation(startTransform.translation);
        elapsed += dt;
        if (elapsed < definition->startTime) return;
        const float f = scaleProgress(elapsed, definition->startTime, definition->matureTime);
        const float length = glm::length(delta);
        spatial.setScale(scaleBetweenScale(*definition, length, f));
        // Two ends at the same point would divide by zero; the zero vector makes
        // scaleBetweenRotation return the identity instead.
        const glm::vec3 d = length > 0.0f ? delta / length : glm::vec3(0.0f);
        spatial.setRotation(scaleBetweenRotation(d, definition->forceUpAxis));
    }

    eng::Handle<ScaleBetweenCGO> definition;
    AttachmentType start;
    AttachmentType end;
    eng::EngTransform startTransform;
    eng::EngTransform endTransform;
    float elapsed;
};

} // namespace

glm::quat scaleBetweenRotation(const glm::vec3& d, bool forceUpAxis) {
    // No segment: no direction to lay the node along.
    if (!(glm::dot(d, d) > 0.0f)) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    glm::quat q(1.0f, 0.0f, 0.0f, 0.0f);
    // The axis is perpendicular to both up and d, and the angle is the one between them. For d =
    // (1, 0, 0) the axis is (0, 0, -1) and the angle 90 degrees, which takes +y to +x.
    const glm::vec3 axis = glm::cross(UP, d);
    const float axisLength = glm::length(axis);
    if (axisLength > 0.0f) {
        q = aboutAxis(axis / axisLength, clampedAcos(glm::dot(d, UP)));
    } else if (d.y < 0.0f) {
        q = aboutAxis(glm::vec3(1.0f, 0.0f, 0.0f), 3.14159265f);
    }
    if (!forceUpAxis) return q;
    // The angle between the turned +z and up carries no sign, so the twist is tried both ways and
    // the one whose +z points higher wins. For d = (1, 0, 0) the angle is 90 degrees: the first
    // twist sends +z to -y, the second to +y, so the second is returned.
    const float e = clampedAcos(glm::dot(q * FORWARD, UP));
    const glm::quat first = aboutAxis(d, e) * q;
    const glm::quat second = aboutAxis(d, -e) * q;
    return glm::dot(first * FORWARD, UP) > glm::dot(second * FORWARD, UP) ? first : second;
}

glm::vec3 scaleBetweenScale(const ScaleBetweenCGO& definition, float length, float f) {
    // With length 10, f 0.5, a start ratio of 0.2 and a mature ratio of 0.1, across is 10 * 0.5 *
    // 0.1 + 0.2 = 0.7; a maximum of 0.6 would cut it to 0.6. The start ratio is added in full at
    // every f.
    float across = length * f * definition.matureScaleRatioTransverse + definition.startScaleRatioTransverse;
    if (definition.maxScaleTransverse > 0.0f) across = std::min(across, definition.maxScaleTransverse);
    // Here the start ratio is blended out instead. With length 10, a mature ratio of 1 and a start
    // ratio of 2, along is 2 at f 0, (10 - 2) * 0.5 + 2 = 6 at f 0.5 and 10 at f 1.
    const float along = (definition.matureScaleRatioAlong * length - definition.startScaleRatioAlong) * f +
                        definition.startScaleRatioAlong;
    return glm::vec3(across, along, across);
}

ScaleBetweenCGO::ScaleBetweenCGO() { withdrawType = WithdrawType::external(); }

void ScaleBetweenCGO::read(LuaInputCapsule& capsule) {
    FXNodeCGO::read(capsule);
    scaleBetweenFields().read(capsule, *this);
}

eng::Handle<FXController> ScaleBetweenCGO::buildImpl(const eng::Handle<LevelScene>& levelScene,
                                                     const eng::Handle<SceneSpatial>& node,
                                                     const AttachmentType& attachment,
                                                     const eng::Handle<FXContext>& context) {
    if (!levelScene || !node) throw eng::NullHandleException(__FILE__, __LINE__);
    const eng::Handle<eng::Spatial> spatial = initializeSpatial();
    if (!spatial) throw eng::NullHandleException(__FILE__, __LINE__);
    // The name is prefixed with that of the node the effect is built for, though the new node
    // hangs in the world and not under it.
    spatial->setName(node->getName() + "/" + spatial->getName());
    eng::Handle<SceneSpatial> stretched(new SceneSpatial(levelScene, spatial));
    return eng::Handle<FXController>(new ScaleBetweenController(eng::Handle<ScaleBetweenCGO>(this), node, stretched,
                                                                attachment, endAttachmentType, context));
}

} // namespace GameClient
