// The viewer's benchmark main: runs the registered sections (all, or those
// whose names are given as arguments) and prints their ratios last.
#include "bench/viewer/bench_viewer.h"

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>

namespace zuv::bench {

namespace {
std::map<std::string, TViewerBenchSection>& Sections() {
  static std::map<std::string, TViewerBenchSection> sections;
  return sections;
}
}  // namespace

bool RegisterViewerBenchSection(const char* name, TViewerBenchSection section) {
  Sections()[name] = section;
  return true;
}

std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace zuv::bench

int main(int argc, char** argv) {
  // The chart draws into images; no screen is needed.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  std::vector<std::string> only(argv + 1, argv + argc);
  zuv::bench::TViewerBenchReport report;
  for (const auto& [name, section] : zuv::bench::Sections()) {
    if (!only.empty() && std::find(only.begin(), only.end(), name) == only.end()) continue;
    std::printf("== %s\n", name.c_str());
    std::fflush(stdout);
    section(report);
  }
  // A missed goal is a figure to look at, not a failed run.
  for (const auto& r : report.Ratios())
    std::printf("ratio %s: %.3f (goal <= %.2f)%s\n", r.Text.c_str(), r.Value, r.Goal, r.Value <= r.Goal ? "" : "  MISSED");
  return 0;
}
