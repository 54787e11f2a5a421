// Decoding a ZUV610 card (PC version 3.06 pages) into the sample buffers,
// against a plain sequential read of the same image in the same run, with
// 4 and with 15 channels; then a ZUV710 card of the newer pages, each page
// a row of standard values and three acceleration bursts; last a card of
// the channel-list family (a ZUV610WD with four channels of physical
// values). Prints samples per second, the bytes of the
// temporary buffer files, the peak resident memory and the ratio of the
// decode's throughput to the plain read's (goal: at least 0.25x, memory
// independent of the card size). The card images are made before the clock
// starts; the scan (the recording list) and the decode of the recordings
// into the buffers are timed apart, and the ratio is printed for the decode
// alone and for both together.
//
// ZUV_BENCH_CARD_MIB sets the image size (default 1024); ZUV_BENCH_CARDS
// picks the cards (a list of "4", "15", "710" and "list", default all).
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sillek/buffers/uBuffers.h"
#include "sillek/card/uExtCard.h"
#include "sillek/model/uZUV.h"
#include "sillek/threads/uCardThreads.h"
#include "tests/sillek/card/CardImages.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace cardfixture;

// Writes out what the image making and earlier decodes left in the page
// cache, so that the kernel's writeback of those files does not run
// beside the timed read or decode and take its turns on the disk.
void Settle() { ::sync(); }

double PlainRead(const std::string& path) {
  Settle();
  const auto t0 = Clock::now();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<char> buf(1 << 20);
  unsigned sum = 0;
  for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;) sum += static_cast<unsigned char>(buf[0]);
  ::close(fd);
  if (sum == 1) std::printf(" ");
  return std::chrono::duration<double>(Clock::now() - t0).count();
}


struct TDecodeRun {
  double secs = 0;      // scan and decode
  double scanSecs = 0;  // the scan alone
  double decodeCpu = 0; // processor time (user and system) of the decode
  std::int64_t samples = 0, temp = 0;
  bool ok = false;
};

// The process's processor time: while the decode runs, the main thread
// only waits, so its growth is the decode's own, less disturbed by other
// work on the machine than the wall time.
double CpuSeconds() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

TDecodeRun DecodeCard(const std::string& path) {
  TDecodeRun r;
  sillek::TExtCard card;
  card.Add(path);
  sillek::TRecInfoList list;
  sillek::ZUVList().Clear();
  auto& buffers = sillek::ReadBufferList();
  buffers.ClearAll();
  buffers.SetUseFileStream(true);
  Settle();
  const auto t0 = Clock::now();
  sillek::ScanCard(card, list);
  r.scanSecs = std::chrono::duration<double>(Clock::now() - t0).count();
  for (int i = 0; i < list.Count(); ++i) list.GetItem(i)->Selected = true;
  int failed = -1;
  sillek::TReadCardDataThread decode(card, list, [&](int, int kind, std::int64_t v) {
    if (kind == sillek::cmkFailed) failed = static_cast<int>(v);
  });
  const double cpu0 = CpuSeconds();
  decode.Start();
  decode.WaitFor();
  r.decodeCpu = CpuSeconds() - cpu0;
  r.secs = std::chrono::duration<double>(Clock::now() - t0).count();
  if (failed >= 0) {
    std::printf("decode failed: %s\n", decode.LastError().c_str());
    return r;
  }
  for (int i = 0; i < buffers.Count(); ++i) {
    r.samples += buffers.GetItem(i)->Cnt();
    std::error_code ec;
    r.temp += static_cast<std::int64_t>(std::filesystem::file_size(buffers.GetItem(i)->ExtFileName(), ec));
  }
  buffers.ClearAll();
  sillek::ZUVList().Clear();
  r.ok = true;
  return r;
}

// The last lines of a card: the decode's throughput against the plain read.
void PrintRatio(std::int64_t mib, double read, const TDecodeRun& r) {
  const double decode = r.secs - r.scanSecs;
  std::printf("             scan %.3f s, decode %.3f s (processor %.3f s); plain read %.0f MiB/s, scan and decode %.0f MiB/s, decode %.0f "
              "MiB/s\n",
              r.scanSecs, decode, r.decodeCpu, mib / read, mib / r.secs, mib / decode);
  std::printf("             ratio: scan and decode %.3f, decode %.3f (goal >= 0.25)\n", read / r.secs, read / decode);
}

bool Wanted(const char* card) {
  const char* env = std::getenv("ZUV_BENCH_CARDS");
  if (!env || !*env) return true;
  const std::string list = std::string(",") + env + ",";
  return list.find(std::string(",") + card + ",") != std::string::npos;
}

double PeakRssMiB() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss / 1024.0;
}

}  // namespace

int main() {
  const char* env = std::getenv("ZUV_BENCH_CARD_MIB");
  const std::int64_t mib = env ? std::max(1L, std::atol(env)) : 1024;
  const std::int64_t clusters = mib * 1024 * 1024 / static_cast<std::int64_t>(sillek::kClusterSize);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("zuv-carddecode-" + std::to_string(::getpid()) + ".dat")).string();

  for (int channels : {4, 15}) {
    if (!Wanted(channels == 4 ? "4" : "15")) continue;
    MakeImage610(path, clusters, channels);
    PlainRead(path);  // warm the cache
    const double read = PlainRead(path);
    const TDecodeRun r = DecodeCard(path);
    if (!r.ok) return 1;
    std::printf("%2d channels: %lld MiB card, %lld samples in %.2f s (scan and decode), %.1f M samples/s\n", channels,
                static_cast<long long>(mib), static_cast<long long>(r.samples), r.secs, r.samples / r.secs / 1e6);
    std::printf("             temporary files %.1f MiB, peak RSS %.1f MiB\n", r.temp / 1048576.0, PeakRssMiB());
    PrintRatio(mib, read, r);
  }

  // The ZUV710 card with bursts; its peak memory is measured against a
  // quarter-size card decoded first, so a growth with the card would show.
  if (Wanted("710")) {
    MakeImage710(path, std::max<std::int64_t>(1, clusters / 4));
    const TDecodeRun small = DecodeCard(path);
    const double rssSmall = PeakRssMiB();
    MakeImage710(path, clusters);
    PlainRead(path);
    const double read = PlainRead(path);
    const TDecodeRun r = DecodeCard(path);
    if (!small.ok || !r.ok) return 1;
    std::printf("ZUV710 bursts: %lld MiB card, %lld samples in %.2f s (scan and decode), %.1f M samples/s\n",
                static_cast<long long>(mib), static_cast<long long>(r.samples), r.secs, r.samples / r.secs / 1e6);
    std::printf("             temporary files %.1f MiB, peak RSS %.1f MiB after a quarter-size card, %.1f MiB after "
                "the full card\n",
                r.temp / 1048576.0, rssSmall, PeakRssMiB());
    PrintRatio(mib, read, r);
  }

  // The channel-list card, its memory again against a quarter-size card.
  if (Wanted("list")) {
    MakeImageChannelList(path, std::max<std::int64_t>(1, clusters / 4));
    const TDecodeRun smallList = DecodeCard(path);
    const double rssSmallList = PeakRssMiB();
    MakeImageChannelList(path, clusters);
    PlainRead(path);
    const double readList = PlainRead(path);
    const TDecodeRun list = DecodeCard(path);
    if (!smallList.ok || !list.ok) return 1;
    std::printf("channel list: %lld MiB card, %lld samples in %.2f s (scan and decode), %.1f M samples/s\n",
                static_cast<long long>(mib), static_cast<long long>(list.samples), list.secs,
                list.samples / list.secs / 1e6);
    std::printf("             temporary files %.1f MiB, peak RSS %.1f MiB after a quarter-size card, %.1f MiB after "
                "the full card\n",
                list.temp / 1048576.0, rssSmallList, PeakRssMiB());
    PrintRatio(mib, readList, list);
  }
  std::filesystem::remove(path);
  sillek::RemoveTempFolder();
  return 0;
}
