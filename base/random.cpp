#include "qbase/random.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace qbase {

namespace {
long defaultRandom() { return random(); }
RandomFn g_source = defaultRandom;

// Batches of the default source are drawn straight from random()'s own state
// table: setstate() hands out the table that was in use (its first word then
// holds the rear index, times 5, plus the generator type), the additive
// generator of degree 31 and separation 3 runs on it here, and setstate()
// takes it back with the new rear index. A check at first use compares this
// against random() itself on a private table and falls back to one call per
// value when the C library keeps its state in another way.
constexpr int kDegree = 31, kSeparation = 3, kTypeAdditive31 = 3, kTypes = 5;
alignas(8) int32_t g_scratch[kDegree + 1];

void runAdditive(int32_t *table, long *out, size_t n) {
    int32_t *state = table + 1;
    int rear = table[0] / kTypes;
    int front = (rear + kSeparation) % kDegree;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t v = uint32_t(state[front]) + uint32_t(state[rear]);
        state[front] = int32_t(v);
        out[i] = long(v >> 1);
        if (++front == kDegree) front = 0;
        if (++rear == kDegree) rear = 0;
    }
    table[0] = rear * kTypes + kTypeAdditive31;
}

bool tableUsable(const int32_t *table) {
    return table[0] >= 0 && table[0] % kTypes == kTypeAdditive31 && table[0] / kTypes < kDegree;
}

bool checkDirectTable() {
    alignas(8) int32_t probe[kDegree + 1];
    alignas(8) int32_t mirror[kDegree + 1];
    char *used = initstate(20261213u, reinterpret_cast<char *>(probe), sizeof probe);
    if (!used) return false;
    setstate(used);  // the probe's rear index is now in its first word
    std::memcpy(mirror, probe, sizeof probe);
    constexpr int kValues = 200;
    long byCall[kValues], byTable[kValues];
    setstate(reinterpret_cast<char *>(probe));
    for (long &v : byCall) v = random();
    setstate(used);
    if (!tableUsable(mirror)) return false;
    runAdditive(mirror, byTable, kValues);
    return std::memcmp(byCall, byTable, sizeof byCall) == 0 && std::memcmp(mirror, probe, sizeof probe) == 0;
}

bool directTableWorks() {
    static const bool works = [] {
        // The scratch table random() is parked on while a batch runs.
        char *used = initstate(1u, reinterpret_cast<char *>(g_scratch), sizeof g_scratch);
        if (!used) return false;
        setstate(used);
        return checkDirectTable();
    }();
    return works;
}
}  // namespace

namespace {
thread_local ThreadRandom *t_random = nullptr;
static_assert(sizeof(random_data) <= 64, "random_data fits ThreadRandom");
}  // namespace

ThreadRandom::ThreadRandom(unsigned seed) : table_{}, data_{}, previous_(t_random) {
    auto *d = reinterpret_cast<random_data *>(data_);
    initstate_r(seed, table_, sizeof table_, d);
    t_random = this;
}

ThreadRandom::~ThreadRandom() { t_random = previous_; }

long qRandom() {
    if (t_random && g_source == defaultRandom) {
        int32_t v = 0;
        random_r(reinterpret_cast<random_data *>(t_random->data_), &v);
        return v;
    }
    return g_source();
}

void qRandomBatch(long *out, size_t n) {
    if (n == 0) return;
    if (g_source != defaultRandom || !directTableWorks()) {
        for (size_t i = 0; i < n; ++i) out[i] = g_source();
        return;
    }
    char *used = setstate(reinterpret_cast<char *>(g_scratch));
    int32_t *table = reinterpret_cast<int32_t *>(used);
    if (!used || !tableUsable(table)) {
        if (used) setstate(used);
        for (size_t i = 0; i < n; ++i) out[i] = random();
        return;
    }
    runAdditive(table, out, n);
    setstate(used);
}

namespace {
long long defaultClock() { return (long long)time(nullptr); }
ClockFn g_clock = defaultClock;
}  // namespace

long long qClockSeconds() { return g_clock(); }
void setClockSource(ClockFn fn) { g_clock = fn ? fn : defaultClock; }

void setRandomSource(RandomFn fn) { g_source = fn ? fn : defaultRandom; }
void seedRandom(unsigned seed) {
    if (t_random) {
        srandom_r(seed, reinterpret_cast<random_data *>(t_random->data_));
        return;
    }
    srandom(seed);
    srand(seed);
    srand48(seed);
}

}  // namespace qbase
