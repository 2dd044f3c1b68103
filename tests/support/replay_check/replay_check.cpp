// A fuzz target for the replays themselves: REPLAY_TAG tells its builds
// apart, and each input starts with the digit of the build that must read it,
// so that an input replayed through another build's entry aborts the replay.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#ifndef REPLAY_TAG
#error "REPLAY_TAG: the digit of this build"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0 || data[0] != '0' + REPLAY_TAG) {
        std::fprintf(stderr, "input for build %c replayed through build %d\n", size ? data[0] : '?', REPLAY_TAG);
        std::abort();
    }
    return 0;
}
