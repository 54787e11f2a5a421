// The card scan against a plain sequential read of the same card image, in
// the same run and with the file in the page cache. Prints both
// throughputs, their ratio (goal: the scan at least 0.5x the read) and the
// peak resident memory (goal: under 64 MiB whatever the card size).
//
// ZUV_BENCH_CARD_MIB sets the image size (default 1024).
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

#include "sillek/card/uExtCard.h"
#include "tests/sillek/card/CardFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Writes the image a cluster at a time: recordings of two loggers, one a
// ZUV610 and one a ZUV610C (whose page times are turned into local time),
// with a damaged cluster now and then.
void MakeImage(const std::string& path, std::int64_t clusters) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::vector<std::uint8_t> block;
  block.reserve(cardfixture::kCluster * 512);
  std::int64_t t = std::int64_t{86400} * 9000 * 1'024'000;
  std::uint16_t page = 0;
  for (std::int64_t i = 0; i < clusters; ++i) {
    cardfixture::Cluster c;
    const bool c610 = (i / 50000) % 2 == 1;
    c.sn = c610 ? 2000 : 1000;
    c.verPc = c610 ? 0x0600 : 0x0306;
    c.ver = c.verPc;
    c.page = page;
    c.ticks = t;
    c.start = i % 50000 == 0;
    c.startPage = static_cast<std::uint16_t>((i / 50000) * 50000 % 0x2000);
    if (c.start) c.startPage = page;
    if (i % 10007 == 5000) c.endMark = 0xE002;
    const auto b = cardfixture::Make(c);
    block.insert(block.end(), b.begin(), b.end());
    if (block.size() >= cardfixture::kCluster * 512) {
      std::fwrite(block.data(), 1, block.size(), f);
      block.clear();
    }
    page = static_cast<std::uint16_t>((page + 1) % 0x2000);
    t += 8 * 2000;
  }
  std::fwrite(block.data(), 1, block.size(), f);
  std::fclose(f);
}

double PlainRead(const std::string& path, std::int64_t& bytes) {
  const auto t0 = Clock::now();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<char> buf(1 << 20);  // a plain reader's own block size
  bytes = 0;
  unsigned sum = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n <= 0) break;
    bytes += n;
    sum += static_cast<unsigned char>(buf[static_cast<std::size_t>(n) - 1]);  // touch what was read
  }
  ::close(fd);
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  if (sum == 1) std::printf(" ");
  return s;
}

double Scan(const std::string& path, int& recordings) {
  const auto t0 = Clock::now();
  sillek::TExtCard card;
  card.Add(path);
  sillek::TRecInfoList list;
  sillek::ScanCard(card, list);
  recordings = list.Count();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main() {
  const char* env = std::getenv("ZUV_BENCH_CARD_MIB");
  const std::int64_t mib = env ? std::max(1L, std::atol(env)) : 1024;
  const std::int64_t clusters = mib * 1024 * 1024 / static_cast<std::int64_t>(sillek::kClusterSize);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("zuv-cardscan-" + std::to_string(::getpid()) + ".dat")).string();
  ::setenv("TZ", "Europe/Berlin", 1);
  MakeImage(path, clusters);

  std::int64_t bytes = 0;
  int recordings = 0;
  PlainRead(path, bytes);  // warm the cache
  double bestRead = 1e9, bestScan = 1e9;
  for (int round = 0; round < 3; ++round) {
    bestRead = std::min(bestRead, PlainRead(path, bytes));
    bestScan = std::min(bestScan, Scan(path, recordings));
  }
  std::filesystem::remove(path);

  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
  std::printf("card image       %.0f MiB, %lld clusters, %d recordings\n", mb, static_cast<long long>(clusters),
              recordings);
  std::printf("plain read       %8.1f MiB/s\n", mb / bestRead);
  std::printf("card scan        %8.1f MiB/s\n", mb / bestScan);
  std::printf("peak RSS         %8.1f MiB (goal < 64)\n", static_cast<double>(ru.ru_maxrss) / 1024.0);
  std::printf("scan/read ratio  %8.2f (goal >= 0.5)\n", bestRead / bestScan);
  return 0;
}
