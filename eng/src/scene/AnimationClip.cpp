/*
 * Groups the channels of one animation and samples them together into a pose. Both constructors
 * end in measure(), which finds the latest key time and the highest joint; APSPlay sizes its pose
 * from that joint. Channels that cannot play are reported but kept, and AnimationChannel::sample
 * skips them.
 */
#include <eng/AnimationClip>

#include <eng/IOConvert>
#include <eng/IOModel.h>
#include <eng/Logger>

#include <algorithm>
#include <ostream>

static eng::Logger animationClipLogger("com.corvane.eng.animation.AnimationClip", __FILE__);

namespace eng {

AnimationClip::AnimationClip(const IO::AnimationClipPtr& asset) : m_name(asset->name), m_maxTime(0), m_maxJoint(0) {
    m_channels.reserve(asset->channels.size());
    for (const IO::AnimationChannelPtr& channel : asset->channels) m_channels.push_back(createAnimationChannel(channel));
    measure();
}

AnimationClip::AnimationClip(const std::string& name, const std::vector<Handle<AnimationChannel> >& channels)
    : m_name(name), m_channels(channels), m_maxTime(0), m_maxJoint(0) {
    measure();
}

void AnimationClip::measure() {
    for (const Handle<AnimationChannel>& channel : m_channels) {
        if (channel->getJoint() < 0) {
            ENG_LOG_WARN(animationClipLogger, "clip %s: channel %s drives no joint and is not played", m_name, channel->getName());
        } else if (channel->getKeyCount() == 0) {
            ENG_LOG_WARN(animationClipLogger, "clip %s: channel %s has no keys and is not played", m_name, channel->getName());
        }
        m_maxTime = std::max(m_maxTime, channel->getLastTime());
        // The maximum starts at 0, so a channel with joint -1 does not lower it, and a clip
        // without a playable channel still reports joint 0.
        m_maxJoint = std::max(m_maxJoint, channel->getJoint());
    }
}

void AnimationClip::sample(PoseSample& sample) const {
    // If two channels drive the same joint, the later one in the list overwrites the earlier one's
    // result.
    for (const Handle<AnimationChannel>& channel : m_channels) channel->sample(sample);
}

void AnimationClip::print(std::ostream& os) const {
    os << "AnimationClip [channel count=" << m_channels.size() << ", max time=" << m_maxTime << "]";
}

} // namespace eng
