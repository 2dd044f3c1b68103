#include "simulation/render/support.h"

#include "fabric/fabric_state.h"
#include "simulation/view/view_state.h"

#include <cmath>

int invertPercentageBits = 0;

void setRedrawSuspended(int on) { viewRedrawSuspended = on ? 1 : 0; }
int isRedrawSuspended() { return viewRedrawSuspended; }

namespace {
// 100 / (100 - x) for a finished-length percentage; 1 when that has no
// finite positive value.
double finishedFactor(double x) {
    const double d = 100.0 - x;
    if (!(d > 0.0)) return 1.0;
    const double f = 100.0 / d;
    return std::isfinite(f) ? f : 1.0;
}
double loomFactor(double x) {
    const double f = (100.0 + x) / 100.0;
    return std::isfinite(f) ? f : 1.0;
}
}  // namespace

double weavingShrinkageFactor() {
    const double x = fabricProperties.weavingShrinkage;
    return (invertPercentageBits & 0x10) ? finishedFactor(x) : loomFactor(x);
}
double finishingShrinkageFactor() {
    const double x = fabricProperties.finishingShrinkage;
    return (invertPercentageBits & 0x20) ? finishedFactor(x) : loomFactor(x);
}
double inverseFinishingShrinkageFactor() {
    const double x = fabricProperties.finishingShrinkage;
    if (invertPercentageBits & 0x20) {
        const double d = x + 100.0;
        return d > 0.0 && std::isfinite(100.0 / d) ? 100.0 / d : 1.0;
    }
    const double f = (100.0 - x) / 100.0;
    return std::isfinite(f) ? f : 1.0;
}
double finishingWeightFactor() {
    const double x = double(fabricProperties.finishingShrinkage) + fabricProperties.finishingWeightChange;
    return (invertPercentageBits & 0x20) ? finishedFactor(x) : loomFactor(x);
}
