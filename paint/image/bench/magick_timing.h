// Timing ImageMagick beside the kernels: one thread, with the time of reading
// the raw input and writing nothing taken off.
#pragma once

#include <qbase/process.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace magickbench {

// Wall time of one run of the program, or -1 when it failed.
inline double seconds(const std::vector<std::string> &argv)
{
    const auto t0 = std::chrono::steady_clock::now();
    if (!qbase::runProgram(argv).ok()) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Each iteration's time is the best of three runs of (read, op, null write)
// less the best of three of (read, null write). `input` is the raw image with
// its format prefix ("rgb:FILE", "gray:FILE") of width x height pixels.
// False, with the state marked, when ImageMagick could not run.
inline bool timeOperation(benchmark::State &state, int width, int height, const std::string &input,
                          const std::vector<std::string> &op)
{
    const std::string geometry = std::to_string(width) + "x" + std::to_string(height);
    const std::vector<std::string> base{"convert", "-limit", "thread", "1", "-size", geometry, "-depth", "8", input};
    std::vector<std::string> plain = base, work = base;
    plain.push_back("null:");
    work.insert(work.end(), op.begin(), op.end());
    work.push_back("null:");
    for (auto _ : state) {
        double readWrite = 1e9, all = 1e9;
        for (int i = 0; i < 3; ++i) {
            readWrite = std::min(readWrite, seconds(plain));
            all = std::min(all, seconds(work));
        }
        if (readWrite < 0 || all < 0) {
            state.SkipWithError("ImageMagick could not run");
            return false;
        }
        state.SetIterationTime(std::max(all - readWrite, 1e-6));
    }
    return true;
}

// The same on a square of size x size pixels.
inline bool timeOperation(benchmark::State &state, int size, const std::string &input,
                          const std::vector<std::string> &op)
{
    return timeOperation(state, size, size, input, op);
}

}  // namespace magickbench
