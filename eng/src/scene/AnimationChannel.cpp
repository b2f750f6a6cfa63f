/*
 * Plays the keyframes of one joint into a PoseSample. The constructors cut times, translations and
 * rotations to a common length, which the indexing in apply relies on. For a given time, sample
 * checks that the channel can write to the pose, finds the key pair around the time with findKey
 * and lets apply copy or blend the two keys. The search position is kept in the sample's joint
 * entry and not in the channel, so several samples can play one channel at their own times.
 */
#include <eng/AnimationChannel>

#include <eng/IOModel.h>
#include <eng/Logger>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

static eng::Logger animationChannelLogger("com.corvane.eng.animation.AnimationChannel", __FILE__);

namespace eng {

namespace {
const char JOINT_PREFIX[] = "_jnt";
}

// In JointBlend mode this mixes two transforms by weight; in other modes it applies B within the
// frame of A and ignores the weights.
void blendJointTransforms(const glm::vec3& tA, const glm::vec3& tB, int mode, const glm::quat& qA,
                          const glm::quat& qB, float wA, float wB, glm::vec3& translation, glm::quat& rotation) {
    const float sum = wA + wB;
    // Makes the weights sum to 1: 1 and 3 become 0.25 and 0.75. A sum of 0 is left alone to avoid
    // dividing by it.
    if (sum != 0.0f) {
        wA /= sum;
        wB /= sum;
    }
    if (mode != JointBlend) {
        rotation = qA * qB;
        translation = tA + qA * tB;
        return;
    }
    translation = tA * wA + tB * wB;
    const float dot = qA.x * qB.x + qA.y * qB.y + qA.z * qB.z + qA.w * qB.w;
    // q and -q are the same rotation, so flipping one weight takes the shorter way round. With
    // (1,0,0,0) and (-1,0,0,0) at 0.5 each, the sum would otherwise be zero.
    if (dot < 0.0f) wB = -wB;
    const glm::quat q(qB.w * wB + qA.w * wA, qB.x * wB + qA.x * wA, qB.y * wB + qA.y * wA, qB.z * wB + qA.z * wA);
    const float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (lengthSquared > 0.0f) {
        const float length = std::sqrt(lengthSquared);
        rotation = glm::quat(q.w / length, q.x / length, q.y / length, q.z / length);
    } else {
        // No direction is left to normalize, for example when both weights are 0, so the rotation
        // falls back to identity.
        rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
}

// Gives the number after the prefix, or -1 for no joint: "_jnt12" gives 12, "_jnt7abc" gives 7,
// and "_jnt-3" or a number above MAX_JOINT gives -1.
int32_t AnimationChannel::jointFromName(const std::string& name) {
    const size_t prefix = sizeof JOINT_PREFIX - 1;
    if (name.compare(0, prefix, JOINT_PREFIX) != 0) return -1;
    // Read as a C integer conversion reads it: no digits give 0.
    const long joint = std::strtol(name.c_str() + prefix, nullptr, 10);
    if (joint < 0 || joint > MAX_JOINT) return -1;
    return static_cast<int32_t>(joint);
}

AnimationChannel::AnimationChannel(const IO::AnimationChannelPtr& asset) : m_name(asset->name), m_joint(-1) {
    m_joint = jointFromName(m_name);
    // Copied rather than taken over, so the same asset can be built again.
    const std::vector<float>& times = asset->times;
    const size_t translationKeys = asset->translations ? asset->translations->limit() / 3 : 0;
    const size_t rotationKeys = asset->rotations ? asset->rotations->limit() / 4 : 0;
    size_t keys = times.size();
    // At least one count is below the number of times here, so the smaller of the two fits all
    // three arrays. With 10 times, 27 translation floats and 40 rotation floats the counts are 9
    // and 10, and 9 keys are kept. A missing buffer counts as 0 keys, so the loop below does not
    // touch it.
    if (translationKeys < keys || rotationKeys < keys) {
        keys = std::min(translationKeys, rotationKeys);
        ENG_LOG_WARN(animationChannelLogger, "channel %s: %u key times but translations for %u and rotations for %u keys; %u kept",
                     m_name, static_cast<unsigned>(times.size()), static_cast<unsigned>(translationKeys),
                     static_cast<unsigned>(rotationKeys), static_cast<unsigned>(keys));
    }
    m_times.assign(times.begin(), times.begin() + keys);
    m_translations.reserve(keys);
    m_rotations.reserve(keys);
    for (size_t k = 0; k < keys; ++k) {
        const float* t = asset->translations->data() + 3 * k;
        const float* r = asset->rotations->data() + 4 * k;
        m_translations.push_back(glm::vec3(t[0], t[1], t[2]));
        m_rotations.push_back(glm::quat(r[0], r[1], r[2], r[3])); // stored w, x, y, z
    }
}

AnimationChannel::AnimationChannel(const std::string& name, const std::vector<float>& times,
                                   const std::vector<glm::vec3>& translations, const std::vector<glm::quat>& rotations)
    : m_name(name), m_joint(jointFromName(name)), m_times(times), m_translations(translations), m_rotations(rotations) {
    const size_t keys = std::min(times.size(), std::min(translations.size(), rotations.size()));
    m_times.resize(keys);
    m_translations.resize(keys);
    m_rotations.resize(keys);
}

bool AnimationChannel::drives(const PoseSample& sample) const {
    return m_joint >= 0 && static_cast<size_t>(m_joint) < sample.joints.size() && !m_times.empty();
}

// The search resumes at the stored cursor and moves forward only, so steady playback costs few
// steps. When time goes back, keyCursor has to be lowered before the next call.
uint32_t AnimationChannel::findKey(PoseSample& sample, float time) const {
    JointSample& entry = sample.joints[m_joint];
    uint32_t cursor = entry.keyCursor;
    const uint32_t last = static_cast<uint32_t>(m_times.size() - 1);
    if (cursor > last) cursor = last;
    while (cursor < last && time > m_times[cursor + 1]) ++cursor;
    entry.keyCursor = cursor;
    return cursor;
}

void AnimationChannel::apply(float fraction, uint32_t keyIndex, PoseSample& sample) const {
    JointSample& entry = sample.joints[m_joint];
    entry.set = true;
    entry.joint = m_joint;
    // The last key has no successor to blend with, so it is copied whatever the fraction.
    if (fraction == 0.0f || keyIndex + 1 >= m_times.size()) {
        entry.translation = m_translations[keyIndex];
        entry.rotation = m_rotations[keyIndex];
    } else if (fraction == 1.0f) {
        entry.translation = m_translations[keyIndex + 1];
        entry.rotation = m_rotations[keyIndex + 1];
    } else {
        blendJointTransforms(m_translations[keyIndex], m_translations[keyIndex + 1], JointBlend, m_rotations[keyIndex],
                             m_rotations[keyIndex + 1], 1.0f - fraction, fraction, entry.translation, entry.rotation);
    }
}

void AnimationChannel::sample(PoseSample& sample) const {
    if (!drives(sample)) return;
    const float t = sample.time;
    const size_t n = m_times.size();
    if (t < 0.0f || n == 1) {
        apply(0.0f, 0, sample);
    } else if (t >= m_times[n - 1]) {
        apply(0.0f, static_cast<uint32_t>(n - 1), sample);
    } else {
        const uint32_t k = findKey(sample, t);
        const float span = m_times[k + 1] - m_times[k];
        // Equal key times would divide by zero; the earlier key holds until the later one.
        const float fraction = span > 0.0f ? (t - m_times[k]) / span : 0.0f;
        apply(fraction, k, sample);
    }
}

} // namespace eng
