// The one random source of the suite. It behaves like random() unless a test
// installs another source; seeding goes to srandom() as well.
#pragma once

namespace qbase {

using RandomFn = long (*)();

long qRandom();
void setRandomSource(RandomFn fn);  // null restores random()
void seedRandom(unsigned seed);     // srandom(seed) and srand48(seed)

}  // namespace qbase
