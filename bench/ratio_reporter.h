// Keeps each benchmark's time per iteration, so that a run can print ours-to-OpenCV ratios.
#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // ours / reference, or 0 when either did not run (a filter left it out).
    double ratio(const char* ours, const char* reference) const {
        auto a = times.find(ours), b = times.find(reference);
        return (a != times.end() && b != times.end() && b->second > 0) ? a->second / b->second : 0.0;
    }
};
