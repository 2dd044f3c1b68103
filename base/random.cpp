#include "qbase/random.h"

#include <cstdlib>

namespace qbase {

namespace {
long defaultRandom() { return random(); }
RandomFn g_source = defaultRandom;
}  // namespace

long qRandom() { return g_source(); }
void setRandomSource(RandomFn fn) { g_source = fn ? fn : defaultRandom; }
void seedRandom(unsigned seed) {
    srandom(seed);
    srand(seed);
    srand48(seed);
}

}  // namespace qbase
