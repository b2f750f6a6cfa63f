/*
 * Holds a joint hierarchy as a flat list and computes poses from it. Both Skeleton constructors
 * end in validate, which guarantees that parents come before their children. SkeletonPose relies
 * on that order: one forward pass turns local transforms into global ones and then into skin
 * matrices. Callers change localTransforms and call update, which recomputes what may have changed
 * and tells the listeners.
 */
#include <eng/Skeleton>

#include <eng/Exception>
#include <eng/IOConvert>
#include <eng/IOModel.h>
#include <eng/Logger>

#include <algorithm>
#include <limits>
#include <ostream>

static eng::Logger skeletonLogger("com.corvane.eng.Skeleton", __FILE__);

namespace eng {

namespace {

// Refuses a value that the cast would change silently: 40000 would typically turn into -25536 and
// look like a bad parent.
int16_t narrowJointIndex(int value, const std::string& skeleton, const std::string& joint, const char* what) {
    if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max()) {
        ENG_LOG_ERROR(skeletonLogger, "skeleton %s: joint %s has %s %d, which does not fit in 16 bits", skeleton, joint, what,
                      value);
        throw IllegalArgumentException(__FILE__, __LINE__,
                                       formatString("skeleton %s: joint %s has %s %d", skeleton, joint, what, value));
    }
    return static_cast<int16_t>(value);
}

// The inverse of a transform with unit scale; the scale is kept as it is.
EngTransform inverseKeepingScale(const EngTransform& t) {
    const glm::quat& q = t.rotation;
    // Dividing the conjugate by the squared length gives the inverse even if the quaternion has
    // drifted from unit length.
    const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    EngTransform inverse;
    inverse.scale = t.scale;
    inverse.rotation = glm::quat(q.w / n, -q.x / n, -q.y / n, -q.z / n);
    inverse.translation = -(t.scale * (inverse.rotation * t.translation));
    return inverse;
}

} // namespace

// Puts a on the left of b, as in multiply(parent, child).
EngTransform multiply(const EngTransform& a, const EngTransform& b) {
    EngTransform result = b;
    result.preMultiply(a);
    return result;
}

Skeleton::Skeleton(const IO::SkeletonPtr& asset) : m_name(asset->name) {
    m_joints.reserve(asset->joints.size());
    for (const IO::Joint& joint : asset->joints) {
        Joint j;
        j.inverseBind = fromIOTransform(joint.inverseBindPose);
        j.name = joint.name;
        j.index = narrowJointIndex(joint.index, m_name, joint.name, "index");
        // A parent index is a position in this list; the joint's own index field is only stored
        // and passed on.
        j.parentIndex = narrowJointIndex(joint.parentIndex, m_name, joint.name, "parent index");
        m_joints.push_back(j);
    }
    validate();
}

Skeleton::Skeleton(const std::string& name, const std::vector<Joint>& joints) : m_name(name), m_joints(joints) {
    validate();
}

void Skeleton::validate() const {
    // The pose computes joints in list order from their parents' results, so a parent must come
    // first; anything else would read a transform not yet computed, or outside the list.
    for (size_t i = 0; i < m_joints.size(); ++i) {
        const int parent = m_joints[i].parentIndex;
        // Tested before the range check so that roots are accepted. There may be several roots, or
        // no joints at all.
        if (parent == Joint::NO_PARENT) continue;
        // Joint 2 may have parent 0 or 1, but not itself or a later joint, which also rules out
        // cycles.
        if (parent < 0 || static_cast<size_t>(parent) >= i) {
            ENG_LOG_ERROR(skeletonLogger, "skeleton %s: joint %d (%s) has parent %d, which does not come before it", m_name,
                          static_cast<int>(i), m_joints[i].name, parent);
            throw IllegalArgumentException(
                __FILE__, __LINE__,
                formatString("skeleton %s: joint %d has parent %d, which does not come before it", m_name,
                             static_cast<int>(i), parent));
        }
    }
}

// A linear search: the first of several equal names wins, and -1 means not found.
int32_t Skeleton::findJoint(const std::string& jointName) const {
    for (size_t i = 0; i < m_joints.size(); ++i) {
        if (m_joints[i].name == jointName) return static_cast<int32_t>(i);
    }
    return -1;
}

// Sets 1 for the joint and its descendants and 0 for the rest. With parents (none, 0, 1, 0) and
// joint 1, the weights become 0, 1, 1, 0. An index out of range, such as findJoint's -1, leaves
// all of them 0.
void Skeleton::markSubtree(int32_t jointIndex, std::vector<float>& weights) const {
    weights.assign(m_joints.size(), 0.0f);
    if (jointIndex < 0 || static_cast<size_t>(jointIndex) >= m_joints.size()) return;
    weights[jointIndex] = 1.0f;
    // Children follow their parents, so one pass in list order reaches every descendant.
    for (size_t i = jointIndex + 1; i < m_joints.size(); ++i) {
        const int parent = m_joints[i].parentIndex;
        // The exact comparison works because only 0 and 1 are ever stored here.
        if (parent != Joint::NO_PARENT && weights[parent] == 1.0f) weights[i] = 1.0f;
    }
}

IO::SkeletonPtr Skeleton::createIOObject() const {
    IO::JointSeq joints;
    joints.reserve(m_joints.size());
    for (const Joint& j : m_joints) {
        IO::Joint joint;
        joint.name = j.name;
        joint.index = j.index;
        joint.parentIndex = j.parentIndex;
        joint.inverseBindPose = toIOTransform(j.inverseBind);
        joints.push_back(joint);
    }
    return new IO::Skeleton(m_name, joints);
}

void Skeleton::print(std::ostream& os) const {
    os << "Skeleton: name: `" << m_name << "'\n" << m_joints.size() << " joints\n";
    for (const Joint& j : m_joints) {
        os << "joint: `" << j.name << "' index: " << j.index << " parent index: " << j.parentIndex << "\n";
    }
}

// The arrays need their full size before initBindPose, which writes them by index.
SkeletonPose::SkeletonPose(const Handle<Skeleton>& skeleton) : m_skeleton(skeleton), m_forceNotify(false) {
    const size_t n = m_skeleton->getJointCount();
    localTransforms.resize(n);
    m_previousTransforms.resize(n);
    m_globalTransforms.resize(n);
    m_skinMatrices.resize(n, glm::mat4(1.0f));
    initBindPose();
}

SkeletonPose::~SkeletonPose() {}

void SkeletonPose::initBindPose() {
    const std::vector<Joint>& joints = m_skeleton->getJoints();
    for (size_t i = 0; i < joints.size(); ++i) {
        // Inverting the inverse bind gives the joint's bind transform in model space. Multiplying
        // by the parent's inverse bind then makes it relative to the parent. At unit scale the
        // skin matrices therefore come out as identity, apart from rounding.
        localTransforms[i] = inverseKeepingScale(joints[i].inverseBind);
        const int parent = joints[i].parentIndex;
        if (parent != Joint::NO_PARENT) localTransforms[i] = multiply(joints[parent].inverseBind, localTransforms[i]);
        computeJoint(i);
    }
    notifyListeners();
}

// Needs the parent's global transform to be up to date, so joints must be computed in list order.
// It also records the local transform that update compares against.
void SkeletonPose::computeJoint(size_t i) {
    const Joint& joint = m_skeleton->getJoints()[i];
    m_previousTransforms[i] = localTransforms[i];
    m_globalTransforms[i] = localTransforms[i];
    if (joint.parentIndex != Joint::NO_PARENT) {
        m_globalTransforms[i] = multiply(m_globalTransforms[joint.parentIndex], m_globalTransforms[i]);
    }
    // The inverse bind takes a vertex into the joint's space, and the global transform then
    // carries it to the posed position.
    multiply(m_globalTransforms[i], joint.inverseBind).toMatrix(m_skinMatrices[i]);
}

void SkeletonPose::update() {
    const size_t n = localTransforms.size();
    size_t first = 0;
    while (first < n && localTransforms[first] == m_previousTransforms[first]) ++first;
    // Joints before the first changed one cannot depend on it, but later ones may. If joint 2 of 5
    // changed, joints 2, 3 and 4 are computed again.
    for (size_t i = first; i < n; ++i) computeJoint(i);
    // first equals n when nothing changed; listeners are then told only if one was added since the
    // last notification.
    if (first == n && !m_forceNotify) return;
    notifyListeners();
}

void SkeletonPose::notifyListeners() {
    // A listener may add or remove listeners while it is told.
    const std::vector<PoseListener*> listeners = m_listeners;
    for (PoseListener* listener : listeners) {
        // Looked up in the live list because a listener removed during this loop is still in the
        // copy and may already be destroyed.
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end()) listener->poseUpdated(*this);
    }
    m_forceNotify = false;
}

// The pose keeps a plain pointer and does not own the listener, which must be removed before it is
// destroyed. One added twice is called twice.
void SkeletonPose::addListener(PoseListener* listener) {
    m_listeners.push_back(listener);
    // Makes the next update reach the new listener even if no joint has moved.
    m_forceNotify = true;
}

void SkeletonPose::removeListener(PoseListener* listener) {
    std::vector<PoseListener*>::iterator it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    // Removes one registration at most; an unknown listener is ignored.
    if (it != m_listeners.end()) m_listeners.erase(it);
}

} // namespace eng
