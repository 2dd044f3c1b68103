// The progress of a long operation: the work says where it starts and ends
// (a WorkProgress on the stack) and how far it is (step); the window shows
// a progress bar once the work has taken longer than a short delay, and
// hides it when the work ends. Work inside other work adds nothing of its
// own: the outermost span is the one shown. Without a display nothing
// happens; a step costs a clock reading at most.
#pragma once

#include <cstdint>
#include <functional>

class WorkProgress {
public:
    WorkProgress();
    ~WorkProgress();
    WorkProgress(const WorkProgress &) = delete;
    WorkProgress &operator=(const WorkProgress &) = delete;

    // `done` of `total` units of the present phase; `phase` of `phases`
    // phases (the steps of later phases count after those of earlier ones).
    static void step(std::int64_t done, std::int64_t total, int phase = 0, int phases = 1);
    // Work made of phases done by helpers that know nothing of them: the
    // outermost work names the phase it enters, and a helper's
    // phaseStep counts within it. Without a phase named, phaseStep does
    // nothing (the helper's own count would not fit the work's).
    static void setPhase(int phase, int phases);
    static void phaseStep(std::int64_t done, std::int64_t total);

    // The display: show(percent) while the work runs past the delay (first
    // call: the bar appears), hide() when the outermost work ends.
    struct Display {
        std::function<void(int)> show;
        std::function<void()> hide;
    };
    static void setDisplay(Display display);
    static Display display();
    // The time the work runs before the bar appears (400 ms by default).
    static void setDelay(int milliseconds);
    static int delay();
};
