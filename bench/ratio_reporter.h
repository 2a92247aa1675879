// The benchmarks' shared reporter: prints Google Benchmark's console report and keeps each
// benchmark's CPU time per iteration (the median when repeated), so a benchmark program can print
// the ratio of a hot path to its plain reference measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace quorin::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Iteration && !times_.count(r.run_name.function_name))
        times_[r.run_name.function_name] = r.GetAdjustedCPUTime();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        times_[r.run_name.function_name] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double time(const std::string& name) const {
    auto it = times_.find(name);
    return it == times_.end() ? 0 : it->second;
  }
  // Prints "ratio A / B = x" when both ran; `target` (when above 0) is printed beside it.
  void print_ratio(const std::string& a, const std::string& b, double target = 0) const {
    const double ta = time(a), tb = time(b);
    if (ta <= 0 || tb <= 0) return;
    if (target > 0)
      std::printf("ratio %s / %s (median CPU time) = %.2f (target <= %.2f)\n", a.c_str(), b.c_str(), ta / tb, target);
    else
      std::printf("ratio %s / %s (median CPU time) = %.2f\n", a.c_str(), b.c_str(), ta / tb);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace quorin::bench
