// The benchmarks' shared reporter: prints Google Benchmark's console report and keeps each
// benchmark's CPU time per iteration and its counters (the median when repeated), so a benchmark
// program can print the ratio of a hot path to its plain reference measured in the same run.
//
// A program declares the ratios it stands for with their targets, before or after running, and
// prints them at its end as one table, e.g.
//
//   reporter.add_ratio("late-bound call", "frame/late_bound_call", "frame/direct_call", 15);
//   reporter.add_ratio_per_size("retrieve", "dw/retrieve", "dw/raw_retrieve", {10'000, 100'000, 1'000'000}, 1.5);
//   reporter.report("memory per row", bytes_held / payload, 2.5);   // a ratio computed by hand
//   ...
//   benchmark::RunSpecifiedBenchmarks(&reporter);
//   reporter.print_summary();
//
// prints "late-bound call: 14.10 (target 15)" and "retrieve 100k: 1.42 (target 1.5)", with
// "above target" after a ratio that misses its target. Sized benchmarks are registered with
// ->Arg(rows) on both sides; their times are found as "name/rows". Not a test: a ratio above its
// target is reported, never failed.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quorin::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.error_occurred) continue;
      const std::string full = r.run_name.args.empty() ? r.run_name.function_name
                                                       : r.run_name.function_name + "/" + r.run_name.args;
      if (r.run_type == Run::RT_Iteration) {
        // The first repetition stands until the median comes (a benchmark run once has none).
        if (!times_.count(full)) keep(full, r);
        if (!times_.count(r.run_name.function_name)) keep(r.run_name.function_name, r);
      }
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        keep(full, r);
        if (r.run_name.args.empty() || first_args_[r.run_name.function_name] == r.run_name.args)
          keep(r.run_name.function_name, r);
      }
      if (!first_args_.count(r.run_name.function_name)) first_args_[r.run_name.function_name] = r.run_name.args;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The CPU time per iteration of a benchmark ("name", or "name/arg" for one registered with
  // ->Arg; a bare name with arguments gives its first size); 0 when it did not run.
  double time(const std::string& name) const {
    auto it = times_.find(name);
    return it == times_.end() ? 0 : it->second;
  }
  // A user counter of a benchmark (state.counters[...]), as Google Benchmark reports it; 0 when
  // absent.
  double counter(const std::string& name, const std::string& counter_name) const {
    auto it = counters_.find(name);
    if (it == counters_.end()) return 0;
    auto c = it->second.find(counter_name);
    return c == it->second.end() ? 0 : c->second;
  }

  // Prints "ratio A / B = x" at once when both ran; `target` (when above 0) is printed beside it.
  void print_ratio(const std::string& a, const std::string& b, double target = 0) const {
    const double ta = time(a), tb = time(b);
    if (ta <= 0 || tb <= 0) return;
    if (target > 0)
      std::printf("ratio %s / %s (median CPU time) = %.2f (target <= %.2f)\n", a.c_str(), b.c_str(), ta / tb, target);
    else
      std::printf("ratio %s / %s (median CPU time) = %.2f\n", a.c_str(), b.c_str(), ta / tb);
  }

  // A ratio of the summary: the time of `measured` over the time of `reference`, which should be
  // at most `target`.
  void add_ratio(std::string label, std::string measured, std::string reference, double target) {
    lines_.push_back(Line{std::move(label), std::move(measured), std::move(reference), target, 0});
  }
  // The same ratio at each size (rows): `measured`/size over `reference`/size, labelled
  // "label 10k", "label 100k", "label 1M" ...
  void add_ratio_per_size(const std::string& label, const std::string& measured, const std::string& reference,
                          const std::vector<std::int64_t>& sizes, double target) {
    for (std::int64_t n : sizes) {
      const std::string arg = "/" + std::to_string(n);
      add_ratio(label + " " + size_label(n), measured + arg, reference + arg, target);
    }
  }
  // A ratio the program computed itself (bytes held per row against the payload ...).
  void report(std::string label, double ratio, double target) {
    lines_.push_back(Line{std::move(label), {}, {}, target, ratio});
  }

  // Prints every declared ratio with its target, one a line, after a heading; a ratio whose
  // benchmarks did not run (filtered out) is left out. Answers how many missed their target.
  int print_summary() const {
    int missed = 0;
    bool heading = false;
    for (const Line& l : lines_) {
      double ratio = l.ratio;
      if (!l.measured.empty()) {
        const double tm = time(l.measured), tr = time(l.reference);
        if (tm <= 0 || tr <= 0) continue;
        ratio = tm / tr;
      }
      if (!heading) {
        std::printf("ratios (median CPU time against the plain reference; target: at most)\n");
        heading = true;
      }
      const bool above = ratio > l.target;
      missed += above ? 1 : 0;
      std::printf("  %s: %.2f (target %g)%s\n", l.label.c_str(), ratio, l.target, above ? " above target" : "");
    }
    std::fflush(stdout);
    return missed;
  }

  // "10k", "300k", "1M", "3M"; other numbers as they are.
  static std::string size_label(std::int64_t n) {
    if (n >= 1'000'000 && n % 1'000'000 == 0) return std::to_string(n / 1'000'000) + "M";
    if (n >= 1'000 && n % 1'000 == 0) return std::to_string(n / 1'000) + "k";
    return std::to_string(n);
  }

 private:
  struct Line {
    std::string label;
    std::string measured, reference;  // empty for a ratio computed by the program
    double target = 0;
    double ratio = 0;
  };

  void keep(const std::string& key, const Run& r) {
    times_[key] = r.GetAdjustedCPUTime();
    auto& c = counters_[key];
    c.clear();
    for (const auto& [name, counter] : r.counters) c[name] = counter.value;
  }

  std::map<std::string, double> times_;
  std::map<std::string, std::map<std::string, double>> counters_;
  std::map<std::string, std::string> first_args_;  // each function's first size, for bare names
  std::vector<Line> lines_;
};

// The program's arguments with the repetitions of its benchmarks interleaved at random, unless
// the caller says otherwise: a measured side and its reference then share the machine's load
// over the run, instead of one running while the machine is busier than for the other.
inline std::vector<char*> interleaved(int argc, char** argv) {
  static char flag[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> out(argv, argv + argc);
  bool given = false;
  for (int i = 1; i < argc; ++i)
    given = given || std::string(argv[i]).rfind("--benchmark_enable_random_interleaving", 0) == 0;
  if (!given) out.insert(out.begin() + (argc > 0 ? 1 : 0), flag);
  out.push_back(nullptr);
  return out;
}

}  // namespace quorin::bench
