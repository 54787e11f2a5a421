// The ZUV6x0WxD part of the reports benchmark.
#pragma once
#include <filesystem>
#include <functional>

namespace zuv::bench {

// Times `runs` exports of a 64-channel ZUV6x0WxD report into `dir` against
// `plainPages` drawing the same number of pages, alternating so that a busy
// machine slows both alike; prints the times and returns the ratio of the
// medians.
double BenchReport6x0(const std::filesystem::path& dir, int runs, const std::function<void(int pages)>& plainPages);

}  // namespace zuv::bench
