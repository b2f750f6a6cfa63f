// The toolkit clock: seconds that advance with an engine clock, but never by more than a tenth
// of a second between two readings, so that a long pause (a loading screen, a dragged window)
// does not make animations and key repeats jump.
#ifndef GWEN_CLOCK_H
#define GWEN_CLOCK_H

#include <eng/Clock>
#include <eng/Handle>

namespace Gwen {

// The running total in seconds. The first reading after start-up (or after SetClock) counts as
// a step of 0.1; every later step is the clock's advance since the previous reading, at most 0.1.
float GetClockSeconds();

// Sets the clock the toolkit reads (the monotonic clock until then) and starts the total again
// from 0. Called at start-up; tests install an eng::ManualClock. A null handle restores the
// monotonic clock.
void SetClock(const eng::Handle<eng::Clock>& clock);

} // namespace Gwen

#endif
