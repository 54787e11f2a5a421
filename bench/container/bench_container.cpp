// Data-file container against plain zlib on the same record bytes.
//
// 10 million values are written and read through the container, once as one
// channel and once as 8 channels of 1.25 million; the baseline deflates the
// same 120 MB of 12-byte records as one zlib stream at the same level and
// inflates it again. Each phase runs in its own child process, so its peak
// RSS is its own. Goals: write and read within 1.3x of deflate and inflate,
// peak RSS of the container phases under 64 MiB. The last line is the
// largest of the time ratios.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/ubZuvZip.h"

namespace {

constexpr std::int64_t kTotalValues = 10'000'000;
constexpr std::int64_t kStep = 1'000'000'000;  // 1 s between values
constexpr int kLevel = Z_DEFAULT_COMPRESSION;  // the container's level

// A slowly varying sensor value in 0.01 steps, as loggers record them.
float ValueAt(std::int64_t i, int channel) {
  return std::round((20.0 + channel + 5.0 * std::sin(static_cast<double>(i) / 3000.0)) * 100.0) / 100.0f;
}

void PutRecord(std::uint8_t* p, std::int64_t t, float v) {
  const auto u = static_cast<std::uint64_t>(t);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
  std::uint32_t b;
  std::memcpy(&b, &v, 4);
  for (int i = 0; i < 4; ++i) p[8 + i] = static_cast<std::uint8_t>(b >> (8 * i));
}

struct Phase {
  double seconds;
  long peakKiB;
};

// Runs `work` in a child process: its wall time and its peak RSS.
Phase RunPhase(const std::function<void()>& work) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const auto t0 = std::chrono::steady_clock::now();
    work();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (write(fds[1], &s, sizeof s) != sizeof s) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  double s = -1;
  if (read(fds[0], &s, sizeof s) != sizeof s) s = -1;
  close(fds[0]);
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || s < 0) {
    std::fprintf(stderr, "a benchmark phase failed\n");
    std::exit(1);
  }
  return {s, ru.ru_maxrss};
}

// The record bytes of all channels, channel after channel, in 120,000-byte
// pieces.
void ForEachPiece(int channels, const std::function<void(const std::uint8_t*, std::size_t)>& sink) {
  const std::int64_t perChannel = kTotalValues / channels;
  std::vector<std::uint8_t> buf(zuv::kZuvZipBlockBytes);
  for (int c = 0; c < channels; ++c) {
    std::size_t used = 0;
    for (std::int64_t i = 0; i < perChannel; ++i) {
      PutRecord(buf.data() + used, i * kStep, ValueAt(i, c));
      used += zuv::kZuvZipRecordSize;
      if (used == buf.size()) {
        sink(buf.data(), used);
        used = 0;
      }
    }
    if (used > 0) sink(buf.data(), used);
  }
}

void ZlibDeflate(int channels, const std::string& out) {
  FILE* f = std::fopen(out.c_str(), "wb");
  z_stream z{};
  deflateInit(&z, kLevel);
  std::vector<std::uint8_t> obuf(1 << 16);
  auto pump = [&](int flush) {
    do {
      z.next_out = obuf.data();
      z.avail_out = static_cast<uInt>(obuf.size());
      deflate(&z, flush);
      std::fwrite(obuf.data(), 1, obuf.size() - z.avail_out, f);
    } while (z.avail_out == 0);
  };
  ForEachPiece(channels, [&](const std::uint8_t* p, std::size_t n) {
    z.next_in = const_cast<Bytef*>(p);
    z.avail_in = static_cast<uInt>(n);
    pump(Z_NO_FLUSH);
  });
  pump(Z_FINISH);
  deflateEnd(&z);
  std::fclose(f);
}

void ZlibInflate(const std::string& in) {
  FILE* f = std::fopen(in.c_str(), "rb");
  z_stream z{};
  inflateInit(&z);
  std::vector<std::uint8_t> ibuf(1 << 16), obuf(zuv::kZuvZipBlockBytes);
  double sum = 0;
  std::size_t carry = 0;
  int ret = Z_OK;
  while (ret != Z_STREAM_END) {
    z.avail_in = static_cast<uInt>(std::fread(ibuf.data(), 1, ibuf.size(), f));
    if (z.avail_in == 0) break;
    z.next_in = ibuf.data();
    do {
      z.next_out = obuf.data() + carry;
      z.avail_out = static_cast<uInt>(obuf.size() - carry);
      ret = inflate(&z, Z_NO_FLUSH);
      const std::size_t have = obuf.size() - z.avail_out;
      std::size_t p = 0;
      for (; p + 12 <= have; p += 12) {  // decode the values as a reader would
        float v;
        std::memcpy(&v, obuf.data() + p + 8, 4);
        sum += v;
      }
      carry = have - p;
      std::memmove(obuf.data(), obuf.data() + p, carry);
    } while (z.avail_out == 0 && ret == Z_OK);
  }
  inflateEnd(&z);
  std::fclose(f);
  if (sum == 0) std::fprintf(stderr, "no values\n");
}

void ContainerWrite(int channels, const std::string& out) {
  zuv::TZuvZipWriteFile w;
  w.OpenFile(out);
  std::vector<zuv::TZuvZipChannel*> ch;
  for (int c = 0; c < channels; ++c) ch.push_back(w.AddChannel(c));
  const std::int64_t perChannel = kTotalValues / channels;
  for (std::int64_t i = 0; i < perChannel; ++i)
    for (int c = 0; c < channels; ++c) ch[static_cast<std::size_t>(c)]->AddValue(i * kStep, ValueAt(i, c));
  w.CloseFile();
}

void ContainerRead(const std::string& in, std::int64_t expected) {
  zuv::TZuvZipReadFile r;
  if (!r.OpenFile(in)) std::exit(3);
  r.ReadChannels();
  r.BeginReadout();
  std::int64_t n = 0, t;
  float v;
  bool nb;
  double sum = 0;
  for (std::size_t c = 0; c < r.ChannelCount(); ++c)
    while (r.Channel(c)->GetNextValue(t, v, nb)) {
      sum += v;
      ++n;
    }
  if (n != expected || sum == 0) std::exit(4);
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/zuv-bench-container-XXXXXX";
  const char* base = std::getenv("ZUV_BENCH_DIR");
  std::string dir;
  if (base != nullptr) {
    dir = std::string(base) + "/zuv-bench-container";
    std::filesystem::create_directories(dir);
  } else {
    if (mkdtemp(tmpl) == nullptr) return 1;
    dir = tmpl;
  }
  double worst = 0;
  long worstRss = 0;
  for (const int channels : {1, 8}) {
    const std::string zfile = dir + "/plain.z", cfile = dir + "/values.zuvrec";
    const Phase deflate = RunPhase([&] { ZlibDeflate(channels, zfile); });
    const Phase write = RunPhase([&] { ContainerWrite(channels, cfile); });
    const Phase inflate = RunPhase([&] { ZlibInflate(zfile); });
    const Phase read = RunPhase([&] { ContainerRead(cfile, kTotalValues); });
    const double wr = write.seconds / deflate.seconds, rr = read.seconds / inflate.seconds;
    std::printf("%d channel(s) x %lld values, %lld MB of records, zlib level 6\n", channels,
                static_cast<long long>(kTotalValues / channels), static_cast<long long>(kTotalValues * 12 / 1'000'000));
    std::printf("  zlib deflate     %7.3f s  peak RSS %6.1f MiB  %6.1f MB\n", deflate.seconds, deflate.peakKiB / 1024.0,
                std::filesystem::file_size(zfile) / 1e6);
    std::printf("  container write  %7.3f s  peak RSS %6.1f MiB  %6.1f MB  ratio %.3f\n", write.seconds,
                write.peakKiB / 1024.0, std::filesystem::file_size(cfile) / 1e6, wr);
    std::printf("  zlib inflate     %7.3f s  peak RSS %6.1f MiB\n", inflate.seconds, inflate.peakKiB / 1024.0);
    std::printf("  container read   %7.3f s  peak RSS %6.1f MiB  ratio %.3f\n", read.seconds, read.peakKiB / 1024.0, rr);
    worst = std::max({worst, wr, rr});
    worstRss = std::max({worstRss, write.peakKiB, read.peakKiB});
    std::filesystem::remove(zfile);
    std::filesystem::remove(cfile);
  }
  std::filesystem::remove_all(dir);
  std::printf("goal: ratios <= 1.300, container peak RSS < 64 MiB (largest %.1f MiB): %s\n", worstRss / 1024.0,
              worst <= 1.3 && worstRss < 64 * 1024 ? "met" : "NOT met");
  std::printf("ratio %.3f\n", worst);
  return 0;
}
