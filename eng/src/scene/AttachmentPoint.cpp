/*
 * Makes a scene object follow one joint of a skeleton pose. The object's local transform at
 * construction becomes its offset, and each poseUpdated call places it anew from that offset and
 * the joint's global transform.
 */
#include <eng/AttachmentPoint>

#include <eng/Logger>
#include <eng/Spatial>

static eng::Logger attachmentPointLogger("com.corvane.eng.AttachmentPoint", __FILE__);

namespace eng {

AttachmentPoint::AttachmentPoint(const std::string& name, int32_t jointIndex, const Handle<Spatial>& spatial,
                                 bool positionOnly)
    : m_jointIndex(jointIndex), m_spatial(spatial), m_name(name), m_positionOnly(positionOnly),
      m_reportedBadJoint(false) {
    // Read just once, so the object should be in place beforehand; a later move or turn of it is
    // overwritten by the next pose update.
    if (m_spatial) m_offset = m_spatial->getLocalTransform();
}

AttachmentPoint::~AttachmentPoint() {}

void AttachmentPoint::poseUpdated(SkeletonPose& pose) {
    if (!m_spatial) return;
    const std::vector<EngTransform>& globals = pose.getGlobalTransforms();
    if (m_jointIndex < 0 || static_cast<size_t>(m_jointIndex) >= globals.size()) {
        // Pose updates come repeatedly, so the warning is given once and the object stays where it
        // was.
        if (!m_reportedBadJoint) {
            ENG_LOG_WARN(attachmentPointLogger, "attachment point %s: joint %d is not in a pose of %d joints", m_name, m_jointIndex,
                         static_cast<int>(globals.size()));
            m_reportedBadJoint = true;
        }
        return;
    }
    const EngTransform& joint = globals[m_jointIndex];
    EngTransform placed;
    if (m_positionOnly) {
        // The joint's rotation is left out, even for the offset: a joint at (0, 2, 0) and an
        // offset of (1, 0, 0) give (1, 2, 0) however the joint is turned.
        placed = EngTransform(m_offset.rotation, joint.translation + m_offset.translation, m_offset.scale);
    } else {
        placed = multiply(joint, m_offset);
    }
    // Saved before setTransform replaces it, so the object's current scale survives and the
    // joint's does not affect it.
    const glm::vec3 ownScale = m_spatial->getScale();
    m_spatial->setTransform(placed);
    m_spatial->editLocalTransform().scale = ownScale;
    // The scale was written directly into the local transform, so the change is announced after
    // it.
    m_spatial->markDirty(DirtyEvent::TransformChanged);
}

} // namespace eng
