// The progress of long operations.
#include "workprogress.h"

#include <QtCore/QElapsedTimer>

#include <algorithm>

namespace {

// Keeps one state for the whole process, shared by nested WorkProgress objects through a depth
// count. The outermost constructor resets it and starts the clock, step passes a percentage to the
// display once the delay is over and the number has changed, and the outermost destructor hides
// what was shown. Nothing is locked, so the calls belong on one thread.
struct State {
    int depth = 0;
    int delayMs = 400;
    bool shown = false;
    int phase = 0, phases = 0;  // phases 0: no phase named
    int lastPercent = -1;
    QElapsedTimer clock;
    WorkProgress::Display display;
};

State &state()
{
    static State s;
    return s;
}

}  // namespace

WorkProgress::WorkProgress()
{
    State &s = state();
    if (s.depth++ > 0) return;
    s.shown = false;
    s.lastPercent = -1;
    s.phase = s.phases = 0;
    s.clock.start();
}

WorkProgress::~WorkProgress()
{
    State &s = state();
    if (--s.depth > 0) return;
    if (s.shown && s.display.hide) s.display.hide();
    s.shown = false;
}

void WorkProgress::step(std::int64_t done, std::int64_t total, int phase, int phases)
{
    State &s = state();
    if (s.depth == 0 || !s.display.show || s.clock.elapsed() < s.delayMs) return;
    phases = std::max(phases, 1);
    const double part = total > 0 ? std::clamp(double(done) / double(total), 0.0, 1.0) : 1.0;
    // Each phase gets an equal share: half of phase 1 of 4 gives 100 * 1.5 / 4 = 37.5, cut to 37.
    const int percent = int(100.0 * (std::clamp(phase, 0, phases - 1) + part) / phases);
    if (s.shown && percent == s.lastPercent) return;
    s.shown = true;
    s.lastPercent = percent;
    s.display.show(percent);
}

void WorkProgress::setPhase(int phase, int phases)
{
    State &s = state();
    if (s.depth == 0) return;
    s.phase = phase;
    s.phases = std::max(phases, 1);
    // Reports the start of the phase at once; phase 2 of 4 gives 50.
    step(0, 1, phase, s.phases);
}

void WorkProgress::phaseStep(std::int64_t done, std::int64_t total)
{
    const State &s = state();
    if (s.depth == 0 || s.phases == 0) return;
    step(done, total, s.phase, s.phases);
}

void WorkProgress::setDisplay(Display display) { state().display = std::move(display); }

WorkProgress::Display WorkProgress::display() { return state().display; }

void WorkProgress::setDelay(int milliseconds) { state().delayMs = std::max(milliseconds, 0); }

int WorkProgress::delay() { return state().delayMs; }
