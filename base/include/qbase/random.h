// The one random source of the suite. It behaves like random() unless a test
// installs another source; seeding goes to srandom() as well.
#pragma once

#include <cstddef>

namespace qbase {

using RandomFn = long (*)();

long qRandom();
// The next n values of qRandom(), in order; with the default source the same
// values random() would give, drawn in one go (random() continues after them).
// Not for use while another thread draws from random().
void qRandomBatch(long *out, size_t n);
void setRandomSource(RandomFn fn);  // null restores random()
void seedRandom(unsigned seed);     // srandom(seed) and srand48(seed)

// While one of these lives, qRandom() and seedRandom() on the thread that made
// it draw from and seed a random() state of that thread alone (the same
// sequence random() gives after the same seed), so that worker threads do not
// share one sequence. A source installed by setRandomSource still wins.
class ThreadRandom {
public:
    explicit ThreadRandom(unsigned seed = 1);
    ~ThreadRandom();
    ThreadRandom(const ThreadRandom &) = delete;
    ThreadRandom &operator=(const ThreadRandom &) = delete;

private:
    alignas(8) char table_[128];
    alignas(8) char data_[64];  // the C library's random_data
    ThreadRandom *previous_;
    friend long qRandom();
    friend void seedRandom(unsigned);
};

// The clock in whole seconds as time(nullptr) gives it, unless a test
// installs another clock (double clicks, tooltips and slideshows read it).
using ClockFn = long long (*)();
long long qClockSeconds();
void setClockSource(ClockFn fn);  // null restores time()

}  // namespace qbase
