// Per-control animations, stepped once per frame by the canvas. The animation list owns every
// animation added to it: an animation is deleted after its first Finished() that answers true,
// or when its control's animations are cancelled (which the control's destruction does).
#ifndef GWEN_ANIM_H
#define GWEN_ANIM_H

#include <Gwen/Structures.h>

namespace Gwen {
namespace Anim {

class Animation {
public:
    Animation() : m_control(nullptr) {}
    virtual ~Animation() {}

    virtual void Think() = 0;
    virtual bool Finished() { return false; }
    // Whether the animation is changing what the screen shows on its way to a rest (a slide, a
    // fade). Endless ornaments that a picture comparison masks or ignores (a spinner, a pulse, a
    // caret's blink) and animations that draw nothing answer false.
    virtual bool Moving() const { return true; }

    Controls::Base* Control() const { return m_control; }

private:
    friend void Add(Controls::Base* control, Animation* animation);
    Controls::Base* m_control; // set when the animation is added; not owned
};

// Appends the animation to the control's list; the list owns it from then on.
void Add(Controls::Base* control, Animation* animation);
// Deletes every animation of the control, without their OnFinish. Safe from inside Think: an
// animation that is running is deleted once its Think has returned.
void Cancel(Controls::Base* control);
// One frame of every animation, controls in address order, each control's in list order.
void Think();
// Whether any animation of a visible control is Moving: while one is, the screen is not at rest.
bool AnyMoving();

// An animation over a length of time after a delay, with an eased progress.
class TimedAnimation : public Animation {
public:
    // Reads the toolkit clock once: the animation starts at clock + delay and ends length later.
    TimedAnimation(float length, float delay = 0.0f, float ease = 1.0f);

    void Think() override;
    bool Finished() override { return m_finished; }

protected:
    virtual void OnStart() {}
    virtual void Run(float progress) {}
    virtual void OnFinish() {}

private:
    bool m_started;
    bool m_finished;
    float m_start;
    float m_end;
    float m_ease;
};

namespace Size {

// Animates the control's height from start over change pixels; may hide it at the end.
class Height : public TimedAnimation {
public:
    Height(int startSize, int change, bool hide, float length, float delay = 0.0f, float ease = 1.0f)
        : TimedAnimation(length, delay, ease), m_startSize(startSize), m_change(change), m_hide(hide) {}

protected:
    void OnStart() override;
    void Run(float progress) override;
    void OnFinish() override;

private:
    int m_startSize;
    int m_change;
    bool m_hide;
};

class Width : public TimedAnimation {
public:
    Width(int startSize, int change, bool hide, float length, float delay = 0.0f, float ease = 1.0f)
        : TimedAnimation(length, delay, ease), m_startSize(startSize), m_change(change), m_hide(hide) {}

protected:
    void OnStart() override;
    void Run(float progress) override;
    void OnFinish() override;

private:
    int m_startSize;
    int m_change;
    bool m_hide;
};

} // namespace Size

} // namespace Anim
} // namespace Gwen

#endif
