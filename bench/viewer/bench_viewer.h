// Sections of the viewer benchmark. A section measures against a baseline
// of its own in the same run and hands its ratios to the report, which the
// main prints after every section has run. A new section is a .cpp in this
// folder with one ZUV_VIEWER_BENCH_SECTION line.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace zuv::bench {

class TViewerBenchReport {
 public:
  // A ratio (or a figure per unit) with its goal: the line reads
  // "ratio <text>: <value> (goal <= <goal>)".
  void Ratio(std::string text, double value, double goal) { FRatios.push_back({std::move(text), value, goal}); }
  struct TRatio {
    std::string Text;
    double Value, Goal;
  };
  const std::vector<TRatio>& Ratios() const { return FRatios; }

 private:
  std::vector<TRatio> FRatios;
};

using TViewerBenchSection = void (*)(TViewerBenchReport&);
// Sections run in the order of their names.
bool RegisterViewerBenchSection(const char* name, TViewerBenchSection section);

#define ZUV_VIEWER_BENCH_SECTION(name, fn) \
  static const bool fn##_registered = ::zuv::bench::RegisterViewerBenchSection(name, fn)

inline double SecondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The resident memory of this process in bytes (from /proc/self/statm).
std::size_t ResidentBytes();

}  // namespace zuv::bench
