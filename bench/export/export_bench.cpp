// Export throughput: 8 channels x N values to CSV and to XLSX (the sheet
// deflated by as many threads as the export takes, and by one), against
// formatting the same numbers with fmt into a buffer in the same run, and
// the peak memory of an export of 1 M and 10 M values (each in a child
// process of its own, so the figures do not mix).
#include <fmt/format.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "datafiles/ubZuvExport.h"

using namespace zuv::datafiles;
namespace fs = std::filesystem;

namespace {

constexpr int kChannels = 8;

// Values made up on the fly: the export reads them block by block as it
// would from a data file, and nothing is held in memory.
class SyntheticFile : public IExportDataFile {
 public:
  SyntheticFile(std::int64_t values, int channels) : values_(values), channels_(channels), pos_(channels, 0) {}
  std::vector<TExportChannelDesc> ReadChannels() override {
    std::vector<TExportChannelDesc> out;
    for (int c = 0; c < channels_; ++c) {
      TExportChannelDesc d;
      d.ID = c;
      d.Name = "CH" + std::to_string(c);
      d.Unit = "°C";
      d.ZuvName = "Bench";
      d.ZuvSN = "1";
      d.HasRange = true;
      d.Amount = values_;
      d.StartNs = 0;
      d.EndNs = (values_ - 1) * kStep;
      out.push_back(d);
    }
    return out;
  }
  bool GetRangeInfo(std::int64_t& a, std::int64_t& t0, std::int64_t& t1) override {
    a = values_ * channels_;
    t0 = 0;
    t1 = (values_ - 1) * kStep;
    return true;
  }
  std::int64_t CountDataInfos(std::size_t) override { return (values_ + 9999) / 10000; }
  bool BeginReadout() override { return true; }
  bool GetNextValue(std::size_t ch, std::int64_t& t, float& v, bool& nb) override {
    std::int64_t& p = pos_[ch];
    if (p >= values_) return false;
    nb = p % 10000 == 0;
    t = p * kStep;
    v = Value(p, static_cast<int>(ch));
    ++p;
    return true;
  }
  static float Value(std::int64_t i, int ch) { return static_cast<float>((i % 1000) * 0.37 + ch * 10.0 - 50.0); }
  static constexpr std::int64_t kStep = 100'000'000;  // 10 Hz

 private:
  std::int64_t values_;
  int channels_;
  std::vector<std::int64_t> pos_;
};

double Seconds(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

double Export(TZuvExportFormat format, std::int64_t values, const std::string& dir, int channels = kChannels,
              int deflateThreads = 0) {
  TZuvExportOptions o = format == TZuvExportFormat::mefCSV ? TZuvExportOptions::CreateDefaultCSV()
                                                           : TZuvExportOptions::CreateDefaultXLSX(TZuvSystemFormats{});
  o.OutputDirectory = dir;
  TZuvExportJob job(o);
  job.XlsxDeflateThreads = deflateThreads;
  job.Source.Exists = [](const std::string&) { return true; };
  job.Source.Open = [values, channels](const std::string&) { return std::make_unique<SyntheticFile>(values, channels); };
  job.Files().AddFile("synthetic.zuvrec");
  std::string error;
  job.OnFinished = [&](TZuvExportJob&, const std::string& e) { error = e; };
  const auto t0 = std::chrono::steady_clock::now();
  job.ExecuteSync();
  const double s = Seconds(t0);
  if (!error.empty()) {
    std::fprintf(stderr, "export failed: %s\n", error.c_str());
    std::exit(1);
  }
  fs::remove(job.OutputPath());
  return s;
}

double PlainFormatting(std::int64_t values) {
  std::string buf;
  buf.reserve(1 << 17);
  std::size_t total = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (std::int64_t i = 0; i < values; ++i) {
    fmt::format_to(std::back_inserter(buf), "{:.6f}", static_cast<double>(i) / 10.0);
    for (int c = 0; c < kChannels; ++c) {
      buf += ';';
      fmt::format_to(std::back_inserter(buf), "{:.3f}", static_cast<double>(SyntheticFile::Value(i, c)));
    }
    buf += "\r\n";
    if (buf.size() > (1 << 16)) {
      total += buf.size();
      buf.clear();
    }
  }
  const double s = Seconds(t0);
  std::printf("  (plain formatting wrote %zu bytes)\n", total + buf.size());
  return s;
}

// Peak RSS of one export in a child process; `channels` x `rows` values.
long PeakRssKiB(TZuvExportFormat format, std::int64_t rows, int channels, const std::string& dir) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    Export(format, rows, dir, channels);
    _exit(0);
  }
  int status = 0;
  struct rusage ru{};
  wait4(pid, &status, 0, &ru);
  return ru.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t values = 1'000'000;
  if (argc > 1) values = std::atoll(argv[1]);
  std::string tmpl = (fs::temp_directory_path() / "zuvbench.XXXXXX").string();
  const std::string dir = mkdtemp(tmpl.data());

  std::printf("export of %d channels x %lld values\n", kChannels, static_cast<long long>(values));
  const double plain = PlainFormatting(values);
  const double csv = Export(TZuvExportFormat::mefCSV, values, dir);
  const double xlsx = Export(TZuvExportFormat::mefXLSX, values, dir);
  const double xlsx1 = Export(TZuvExportFormat::mefXLSX, values, dir, kChannels, 1);
  std::printf("plain fmt formatting: %.0f rows/s (%.3f s)\n", values / plain, plain);
  std::printf("CSV export:           %.0f rows/s (%.3f s)\n", values / csv, csv);
  std::printf("XLSX export:          %.0f rows/s (%.3f s)\n", values / xlsx, xlsx);
  std::printf("XLSX, 1 deflater:     %.0f rows/s (%.3f s)\n", values / xlsx1, xlsx1);

  // 10 M values in one sheet need more than 8 columns: a sheet holds at
  // most 1,048,576 rows.
  const long csv1 = PeakRssKiB(TZuvExportFormat::mefCSV, 1'000'000 / kChannels, kChannels, dir);
  const long csv10 = PeakRssKiB(TZuvExportFormat::mefCSV, 10'000'000 / kChannels, kChannels, dir);
  const long x1 = PeakRssKiB(TZuvExportFormat::mefXLSX, 100'000, 10, dir);
  const long x10 = PeakRssKiB(TZuvExportFormat::mefXLSX, 1'000'000, 10, dir);
  std::printf("peak RSS CSV:  1 M values %ld KiB, 10 M values %ld KiB\n", csv1, csv10);
  std::printf("peak RSS XLSX: 1 M values %ld KiB, 10 M values %ld KiB\n", x1, x10);
  fs::remove_all(dir);
  std::printf("ratio CSV/plain rate: %.2f (goal >= 0.5), XLSX/plain rate: %.2f (goal >= 0.5; %.2f with one deflating thread)\n",
              plain / csv, plain / xlsx, plain / xlsx1);
  return 0;
}
