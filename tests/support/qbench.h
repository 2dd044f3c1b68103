// Helpers of the benchmark programs: a console reporter that also keeps the
// time of every run, so that a program can compare runs made side by side in
// one process (our reader against an outside tool, one size against another)
// and print the figure with its goal at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qbench {

class Collect : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            seconds[r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args)] =
                r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds of one iteration of the run named "function/args", or -1 when it
    // did not run (filtered out, or failed).
    double time(const std::string &name) const
    {
        auto it = seconds.find(name);
        return it == seconds.end() ? -1 : it->second;
    }

    std::map<std::string, double> seconds;
};

// The slope of log(seconds) over log(size), least squares: 1 for a linear
// algorithm. NaN with fewer than two points.
inline double growthExponent(const std::vector<std::pair<double, double>> &sizeSeconds)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (auto [size, s] : sizeSeconds) {
        if (size <= 0 || s <= 0) continue;
        const double x = std::log(size), y = std::log(s);
        n++;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    if (n < 2 || n * sxx - sx * sx == 0) return NAN;
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

// Runs the registered benchmarks into `collect`; false when the arguments
// were not understood.
inline bool run(int argc, char **argv, Collect &collect)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks(&collect);
    benchmark::Shutdown();
    return true;
}

// Prints one figure and its goal, marked "met" or "NOT met".
inline void goal(const char *what, double value, const char *relation, double target)
{
    if (std::isnan(value) || value < 0) {
        printf("%s: not measured (goal %s %.2f)\n", what, relation, target);
        return;
    }
    const bool met = std::string(relation) == "<=" ? value <= target : value >= target;
    printf("%s: %.2f (goal %s %.2f): %s\n", what, value, relation, target, met ? "met" : "NOT met");
}

}  // namespace qbench
