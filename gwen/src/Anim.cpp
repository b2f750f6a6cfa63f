#include <Gwen/Anim.h>

#include <Gwen/Clock.h>
#include <Gwen/Controls/Base.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace Gwen {
namespace Anim {

namespace {

struct ControlAnimations {
    // Null slots are animations deleted during a pass; they are dropped when the pass ends.
    std::vector<Animation*> animations;
    // Cancelled during a pass: the entry is erased when the pass ends, unless animations were
    // added again meanwhile.
    bool cancelled = false;
};

struct AnimationState {
    std::map<Controls::Base*, ControlAnimations> controls;
    bool thinking = false;
    Animation* running = nullptr;  // the animation whose Think is under way
    bool runningCancelled = false; // its control's animations were cancelled meanwhile
};

AnimationState& state() {
    static AnimationState* s = new AnimationState;
    return *s;
}

void deleteAll(ControlAnimations& entry) {
    AnimationState& s = state();
    for (Animation*& animation : entry.animations) {
        if (!animation)
            continue;
        if (animation == s.running)
            s.runningCancelled = true; // deleted once its Think has returned
        else
            delete animation;
        animation = nullptr;
    }
}

} // namespace

void Add(Controls::Base* control, Animation* animation) {
    animation->m_control = control;
    ControlAnimations& entry = state().controls[control];
    entry.cancelled = false;
    entry.animations.push_back(animation);
}

void Cancel(Controls::Base* control) {
    AnimationState& s = state();
    auto it = s.controls.find(control);
    if (it == s.controls.end())
        return;
    deleteAll(it->second);
    if (s.thinking)
        it->second.cancelled = true; // the pass may be walking this entry
    else
        s.controls.erase(it);
}

void Think() {
    AnimationState& s = state();
    if (s.thinking)
        return;
    s.thinking = true;
    // Map nodes are never erased during the pass, so the iterator stays valid while animations
    // add entries or cancel them; each list is read by index, as adding may reallocate it.
    for (auto it = s.controls.begin(); it != s.controls.end(); ++it) {
        for (std::size_t i = 0; i < it->second.animations.size(); ++i) {
            Animation* animation = it->second.animations[i];
            if (!animation)
                continue;
            s.running = animation;
            s.runningCancelled = false;
            animation->Think();
            s.running = nullptr;
            if (s.runningCancelled) {
                delete animation; // its slot was cleared by the cancel
                continue;
            }
            if (animation->Finished()) {
                it->second.animations[i] = nullptr;
                delete animation;
            }
        }
    }
    s.thinking = false;
    for (auto it = s.controls.begin(); it != s.controls.end();) {
        std::vector<Animation*>& list = it->second.animations;
        list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
        if (it->second.cancelled && list.empty())
            it = s.controls.erase(it);
        else
            ++it;
    }
}

bool AnyMoving() {
    for (const auto& entry : state().controls) {
        if (entry.second.cancelled || !entry.first->IsVisible())
            continue;
        for (const Animation* animation : entry.second.animations)
            if (animation && animation->Moving())
                return true;
    }
    return false;
}

TimedAnimation::TimedAnimation(float length, float delay, float ease)
    : m_started(false), m_finished(false), m_ease(ease) {
    const float now = GetClockSeconds();
    m_start = now + delay;
    m_end = now + delay + length;
}

void TimedAnimation::Think() {
    if (m_finished)
        return;
    float t = GetClockSeconds() - m_start;
    if (t < 0)
        return;
    if (!m_started) {
        m_started = true;
        OnStart();
    }
    const float length = m_end - m_start;
    // A zero length ends at once rather than dividing by nothing.
    t = length > 0 ? t / length : 1.0f;
    if (t < 0)
        t = 0;
    if (t > 1)
        t = 1;
    float progress;
    if (m_ease < 0)
        progress = (std::cos(3.14159f * t) - 1.0f) * (-0.5f * t);
    else
        progress = std::pow(t, m_ease);
    Run(progress);
    if (t == 1.0f) {
        m_finished = true;
        OnFinish();
    }
}

namespace Size {

void Height::OnStart() { Control()->SetHeight(m_startSize); }
void Height::Run(float progress) { Control()->SetHeight(static_cast<int>(m_change * progress + m_startSize)); }
void Height::OnFinish() {
    Control()->SetHeight(m_startSize + m_change);
    Control()->SetHidden(m_hide);
}

void Width::OnStart() { Control()->SetWidth(m_startSize); }
void Width::Run(float progress) { Control()->SetWidth(static_cast<int>(m_change * progress + m_startSize)); }
void Width::OnFinish() {
    Control()->SetWidth(m_startSize + m_change);
    Control()->SetHidden(m_hide);
}

} // namespace Size

} // namespace Anim
} // namespace Gwen
