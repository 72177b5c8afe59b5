// Keeps each benchmark's time per iteration, so that a run can print ours-to-OpenCV ratios.
//
// With repetitions (--benchmark_repetitions) a benchmark reports every repetition and then its
// aggregates (mean, median, deviation ...) under names that carry "/repeats:N" and the aggregate's
// suffix. A benchmark's time here is the median of its repetitions under its plain name (without
// the repetitions part): the reported median aggregate when there is one, else the median of the
// repetitions seen (one run without repetitions is its own median).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Each benchmark's median wall-clock time by its plain name.
    std::map<std::string, double> times;
    // The same in processor time (on a busy machine the wall clock also counts other programs).
    std::map<std::string, double> cpuTimes;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            benchmark::BenchmarkName plain = r.run_name;
            plain.repetitions.clear();
            const std::string key = plain.str();
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") {
                    medians_[key] = r.GetAdjustedRealTime();
                    cpuMedians_[key] = r.GetAdjustedCPUTime();
                }
            } else {
                samples_[key].push_back(r.GetAdjustedRealTime());
                cpuSamples_[key].push_back(r.GetAdjustedCPUTime());
            }
            times[key] = 0;
            cpuTimes[key] = 0;
        }
        for (auto& [key, t] : times) t = median(medians_, samples_, key);
        for (auto& [key, t] : cpuTimes) t = median(cpuMedians_, cpuSamples_, key);
        ConsoleReporter::ReportRuns(runs);
    }
    // The median wall-clock time per iteration of a benchmark by its plain name; 0 when it did
    // not run.
    double time(const std::string& name) const { return median(medians_, samples_, name); }
    // The median time of the first benchmark whose plain name is `name` or starts with `name/`
    // (names carry their options, "BM_write/min_time:2.000"); 0 when none ran. `cpu`: in
    // processor time.
    double timeOf(const std::string& name, bool cpu = false) const {
        auto matches = [&](const std::string& key) { return key == name || key.rfind(name + "/", 0) == 0; };
        for (const auto& [key, t] : cpu ? cpuTimes : times)
            if (matches(key)) return t;
        return 0.0;
    }
    // ours / reference, or 0 when either did not run (a filter left it out).
    double ratio(const char* ours, const char* reference) const {
        const double a = time(ours), b = time(reference);
        return (a > 0 && b > 0) ? a / b : 0.0;
    }

private:
    using Samples = std::map<std::string, std::vector<double>>;
    static double median(const std::map<std::string, double>& medians, const Samples& samples,
                         const std::string& name) {
        if (auto m = medians.find(name); m != medians.end()) return m->second;
        auto s = samples.find(name);
        if (s == samples.end() || s->second.empty()) return 0.0;
        std::vector<double> v = s->second;
        const std::size_t mid = v.size() / 2;
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(mid), v.end());
        if (v.size() % 2 == 1) return v[mid];
        const double upper = v[mid];
        return (*std::max_element(v.begin(), v.begin() + std::ptrdiff_t(mid)) + upper) / 2;
    }

    std::map<std::string, double> medians_, cpuMedians_;
    Samples samples_, cpuSamples_;
};
