// The toolkit clock and animations: clamped steps, timed progress with easing, and animations
// that change the animation list while it is being stepped (run under ASan too).
#include "support/GwenFixture.h"

#include <Gwen/Anim.h>
#include <Gwen/Clock.h>
#include <Gwen/Controls/Base.h>

#include <gtest/gtest.h>

#include <vector>

using namespace Gwen;

namespace {

class Animations : public gwentest::GwenTest {};

// Records what a timed animation was told.
class AnimProbe : public Anim::TimedAnimation {
public:
    AnimProbe(float length, float delay, float ease, std::vector<float>& runs, int& starts, int& finishes)
        : TimedAnimation(length, delay, ease), m_runs(runs), m_starts(starts), m_finishes(finishes) {}

protected:
    void OnStart() override { ++m_starts; }
    void Run(float progress) override { m_runs.push_back(progress); }
    void OnFinish() override { ++m_finishes; }

private:
    std::vector<float>& m_runs;
    int& m_starts;
    int& m_finishes;
};

// Finished on its first check; counts its Thinks.
class AnimOneShot : public Anim::Animation {
public:
    explicit AnimOneShot(int& thinks) : m_thinks(thinks) {}
    void Think() override { ++m_thinks; }
    bool Finished() override { return true; }

private:
    int& m_thinks;
};

} // namespace

TEST_F(Animations, ClockStepsAreClampedToATenth) {
    // The first reading after the clock is set counts as a step of 0.1.
    EXPECT_FLOAT_EQ(0.1f, GetClockSeconds());
    advance(5.0);
    EXPECT_FLOAT_EQ(0.2f, GetClockSeconds());
    advance(0.02);
    EXPECT_NEAR(0.22f, GetClockSeconds(), 1e-6);
    // Readings without time passing do not move it.
    EXPECT_NEAR(0.22f, GetClockSeconds(), 1e-6);
}

TEST_F(Animations, TimedAnimationWaitsStartsRunsAndFinishesOnce) {
    std::vector<float> runs;
    int starts = 0, finishes = 0;
    Controls::Base* control = new Controls::Base(canvas);
    Anim::Add(control, new AnimProbe(1.0f, 0.5f, 1.0f, runs, starts, finishes));

    for (int step = 0; step < 4; ++step) { // 0.4 s: still in the delay
        advance(0.1);
        Anim::Think();
    }
    EXPECT_EQ(0, starts);
    EXPECT_TRUE(runs.empty());
    for (int step = 0; step < 14; ++step) {
        advance(0.1);
        Anim::Think();
    }
    EXPECT_EQ(1, starts);
    EXPECT_EQ(1, finishes);
    ASSERT_GE(runs.size(), 9u);
    for (std::size_t i = 1; i < runs.size(); ++i)
        EXPECT_GT(runs[i], runs[i - 1]);
    EXPECT_FLOAT_EQ(1.0f, runs.back());
}

TEST_F(Animations, EasingShapesTheProgress) {
    struct Case {
        float ease;
        float atHalf;
    };
    for (const Case& c : {Case{1.0f, 0.5f}, Case{2.0f, 0.25f}, Case{-1.0f, 0.25f}}) {
        std::vector<float> runs;
        int starts = 0, finishes = 0;
        Controls::Base* control = new Controls::Base(canvas);
        // Constructed at clock t; the first Think reads t + 0.05 (the length is 0.1).
        Anim::Add(control, new AnimProbe(0.1f, 0.0f, c.ease, runs, starts, finishes));
        advance(0.05);
        Anim::Think();
        ASSERT_EQ(1u, runs.size());
        EXPECT_NEAR(c.atHalf, runs[0], 1e-3) << "ease " << c.ease;
        delete control;
    }
}

TEST_F(Animations, DeletingAControlDeletesItsAnimationsWithoutFinishing) {
    std::vector<float> runs;
    int starts = 0, finishes = 0;
    Controls::Base* control = new Controls::Base(canvas);
    Anim::Add(control, new AnimProbe(1.0f, 0.0f, 1.0f, runs, starts, finishes));
    Anim::Add(control, new AnimProbe(2.0f, 0.0f, 1.0f, runs, starts, finishes));
    advance(0.1);
    Anim::Think();
    delete control;
    advance(5.0);
    for (int i = 0; i < 30; ++i) {
        advance(0.1);
        Anim::Think();
    }
    EXPECT_EQ(2, starts);
    EXPECT_EQ(0, finishes);
}

TEST_F(Animations, AnAnimationFinishedAtOnceStillThinksOnce) {
    int thinks = 0;
    Controls::Base* control = new Controls::Base(canvas);
    Anim::Add(control, new AnimOneShot(thinks));
    Anim::Think();
    Anim::Think();
    EXPECT_EQ(1, thinks);
}

namespace {

// Deletes a control (its own, or another) from its Think, and can add an animation there.
class AnimDisruptor : public Anim::Animation {
public:
    Controls::Base* victim = nullptr;
    Controls::Base* addTo = nullptr;
    int* addedThinks = nullptr;
    int* thinks = nullptr;

    void Think() override {
        if (thinks)
            ++*thinks;
        if (addTo) {
            Anim::Add(addTo, new AnimOneShot(*addedThinks));
            addTo = nullptr;
        }
        if (victim) {
            Controls::Base* v = victim;
            victim = nullptr;
            delete v;
        }
    }
};

} // namespace

TEST_F(Animations, AThinkThatDeletesControlsOrAddsAnimationsLeavesThePassSound) {
    Controls::Base* self = new Controls::Base(canvas);
    Controls::Base* other = new Controls::Base(canvas);
    Controls::Base* receiver = new Controls::Base(canvas);

    int otherThinks = 0, addedThinks = 0, selfThinks = 0;
    AnimDisruptor* selfDeleting = new AnimDisruptor;
    selfDeleting->victim = self; // cancels its own animation while it runs
    selfDeleting->thinks = &selfThinks;
    Anim::Add(self, selfDeleting);

    AnimDisruptor* otherDeleting = new AnimDisruptor;
    otherDeleting->victim = other;
    otherDeleting->addTo = receiver;
    otherDeleting->addedThinks = &addedThinks;
    Anim::Add(receiver, otherDeleting);

    AnimDisruptor* victimAnimation = new AnimDisruptor;
    victimAnimation->thinks = &otherThinks;
    Anim::Add(other, victimAnimation);

    Anim::Think();
    Anim::Think();
    EXPECT_EQ(1, selfThinks);
    // The animation added during the pass ran once (this pass or the next) and was then deleted.
    EXPECT_EQ(1, addedThinks);
    EXPECT_LE(otherThinks, 1);
    delete receiver;
    Anim::Think();
}

TEST_F(Animations, SizeAnimationsGrowAndShrinkTheControl) {
    Controls::Base* control = new Controls::Base(canvas);
    control->SetSize(80, 40);
    control->AnimateWidthIn(0.5f);
    EXPECT_EQ(0, control->Width());
    control->AnimateHeightOut(0.5f, true);
    EXPECT_EQ(40, control->Height());
    for (int i = 0; i < 8; ++i) {
        advance(0.1);
        Anim::Think();
    }
    EXPECT_EQ(80, control->Width());
    EXPECT_EQ(0, control->Height());
    EXPECT_TRUE(control->IsHidden());
}
