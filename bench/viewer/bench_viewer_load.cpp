// The loading section: (2) a data file of 10 M values loaded into a series
// with its pyramid, as a loader thread of the viewer does, against a bare
// read of the same values through the data-file reader.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "bench/viewer/bench_viewer.h"
#include "core/ubZuvZip.h"
#include "datafiles/viewer/ubViewerFileLoad.h"

namespace zuv::bench {
namespace {

constexpr std::int64_t kValues = 10'000'000;

double BareRead(const std::string& path, double& sink) {
  const auto t0 = std::chrono::steady_clock::now();
  TZuvZipReadFile reader;
  reader.OpenFile(path);
  reader.ReadChannels();
  TZuvZipChannel& channel = *reader.Channel(0);
  channel.BeginReadout();
  std::int64_t t = 0;
  float v = 0;
  bool block = false;
  double sum = 0;
  while (channel.GetNextValue(t, v, block)) sum += static_cast<double>(v) + static_cast<double>(t & 1);
  sink += sum;
  return SecondsSince(t0);
}

double ViewerLoad(const std::string& path, double& sink) {
  auto logger = std::make_shared<datafiles::TViewerSensorList>(0, path);
  datafiles::TZuvViewerSensor* sensor = logger->Add(std::make_unique<datafiles::TZuvViewerSensor>(0, "T", "°C", "0.##"));
  const auto t0 = std::chrono::steady_clock::now();
  datafiles::TZuvZipFileAddToViewer loader(nullptr, path, logger, nullptr, -1, -1);
  const std::string error = loader.Load();
  const double seconds = SecondsSince(t0);
  if (!error.empty() || sensor->LineSeries->Size() != static_cast<std::size_t>(kValues))
    std::printf("load failed: %s\n", error.c_str());
  float lo = 0, hi = 0;
  sensor->LineSeries->ValueRange(lo, hi);
  sink += hi;
  return seconds;
}

void FileLoad(TViewerBenchReport& report) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zuvbench.XXXXXX").string();
  const std::string dir = mkdtemp(tmpl.data());
  const std::string path = dir + "/10M.zuvrec";
  {
    TZuvZipWriteFile w;
    w.OpenFile(path);
    TZuvZipChannel* ch = w.AddChannel(0);
    ch->SetName("T");
    ch->SetUnit("°C");
    for (std::int64_t i = 0; i < kValues; ++i)
      ch->AddValue(i * 1'000'000'000LL, static_cast<float>((i * 7919) % 1000) / 10.0f);
    w.CloseFile();
  }
  double sink = 0, bare = std::numeric_limits<double>::max(), load = bare;
  // Alternating runs, the best of each, so a warm cache serves both alike.
  for (int run = 0; run < 3; ++run) {
    bare = std::min(bare, BareRead(path, sink));
    load = std::min(load, ViewerLoad(path, sink));
  }
  std::printf("bare read %.3f s, load into series and pyramid %.3f s (%g)\n", bare, load, sink > 0 ? 1.0 : 0.0);
  report.Ratio("10 M-value file load / bare read", load / bare, 1.3);
  std::filesystem::remove_all(dir);
}

ZUV_VIEWER_BENCH_SECTION("2 file load", FileLoad);

}  // namespace
}  // namespace zuv::bench
