// The card reader's writers against plain baselines in the same run: a
// decoded recording of 8 channels (ZUV_BENCH_VALUES values each, default
// 2,000,000) saved in every format. The data file is compared with zlib at
// level 1 deflating the same row bytes into a file, the record file with
// raw deflate at the container's level over its 12-byte records, the
// MAT-file and the binary files with a plain buffered write of the same
// bytes. Every baseline writes a temporary file and ends with fsync and a
// rename, as the writers do. Goal: each ratio (writer / baseline) within 1.5.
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

#include "sillek/buffers/uBuffers.h"
#include "sillek/card/uRecInfo.h"
#include "sillek/common/uTicks.h"
#include "sillek/common/uTools.h"
#include "sillek/model/uZUV.h"
#include "sillek/writers/uSaveThread.h"

namespace fs = std::filesystem;
using namespace sillek;
using Clock = std::chrono::steady_clock;

namespace {

class TBenchZUV : public TZUV {
 public:
  float CalcChValue(std::uint32_t, std::int16_t x) override { return x * 0.01f; }
  // A channel on a line converts a block in one loop, as the loggers' models do.
  void CalcChValues(std::uint32_t, const std::int16_t* x, float* y, std::size_t n) override {
    for (std::size_t i = 0; i < n; ++i) y[i] = x[i] * 0.01f;
  }
  std::string GetChName(std::uint32_t ch) override { return "Ch" + std::to_string(ch); }
};

double Seconds(const std::function<void()>& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// As the writers make a safe file: a temporary beside the target, fsync,
// then the rename over the target.
void WriteFile(const std::string& name, const std::function<void(std::FILE*)>& body) {
  const std::string tmp = name + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) std::exit(1);
  std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
  body(f);
  std::fflush(f);
  ::fsync(::fileno(f));
  std::fclose(f);
  std::rename(tmp.c_str(), name.c_str());
}

// Deflates the bytes into a file.
void DeflateToFile(const std::string& name, const std::vector<std::uint8_t>& in, int level, int windowBits) {
  WriteFile(name, [&](std::FILE* f) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::vector<std::uint8_t> out(1 << 18);
    std::size_t done = 0;
    while (done < in.size()) {
      const std::size_t n = std::min<std::size_t>(in.size() - done, 1 << 16);
      z.next_in = const_cast<Bytef*>(in.data() + done);
      z.avail_in = static_cast<uInt>(n);
      done += n;
      const int flush = done == in.size() ? Z_FINISH : Z_NO_FLUSH;
      do {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        std::fwrite(out.data(), 1, out.size() - z.avail_out, f);
      } while (z.avail_out == 0);
    }
    deflateEnd(&z);
  });
}

std::int16_t Raw(std::int64_t k, int ch) { return static_cast<std::int16_t>(2000 + 500 * std::sin(k * 0.001 + ch)); }

}  // namespace

int main() {
  const char* env = std::getenv("ZUV_BENCH_VALUES");
  const std::int64_t N = env ? std::atoll(env) : 2'000'000;
  constexpr int kChannels = 8;
  const fs::path dir = fs::temp_directory_path() / ("bench_cardsave_" + std::to_string(::getpid()));
  fs::create_directories(dir);

  TBenchZUV zuv;
  TBufferDataList read(true), save(false);
  TRecInfoList rec;
  rec.SetMaxSize(0xFFFFFFF0u);
  read.SetActiveZUV(&zuv);
  for (std::int64_t k = 0; k < N; ++k)
    for (int ch = 0; ch < kChannels; ++ch) read.AddIntData(static_cast<std::uint32_t>(ch), k * kTicksPerSecond, Raw(k, ch));
  read.EndRead();

  auto runWriter = [&](TSaveThreadClass cls, const std::string& file) {
    for (int i = 0; i < read.Count(); ++i) save.Add(read.GetItem(i));
    SplitFileName(save.FileNameEx, (dir / file).string());
    int failed = 0;
    auto t = CreateSaveThread(
        cls, [&](int kind, std::int64_t) { failed |= kind == smkFailed || kind == smkNoValues; }, {}, {});
    t->SaveList = &save;
    t->ReadList = &read;
    t->RecList = &rec;
    const double s = Seconds([&] { t->Execute(); });
    if (failed) {
      std::printf("save of %s failed\n", file.c_str());
      std::exit(1);
    }
    return s;
  };

  // The baselines' bytes, made before any timing.
  const std::size_t n = static_cast<std::size_t>(N);
  const std::size_t rowBytes = 8 + 4 * kChannels;
  std::vector<std::uint8_t> rowsBytes(n * rowBytes), recBytes(n * kChannels * 12);
  for (std::size_t k = 0; k < n; ++k) {
    const double d = TicksToDays(static_cast<std::int64_t>(k) * kTicksPerSecond);
    std::memcpy(&rowsBytes[k * rowBytes], &d, 8);
    for (int ch = 0; ch < kChannels; ++ch) {
      const float v = Raw(static_cast<std::int64_t>(k), ch) * 0.01f;
      std::memcpy(&rowsBytes[k * rowBytes + 8 + 4 * static_cast<std::size_t>(ch)], &v, 4);
      const std::int64_t ns = static_cast<std::int64_t>(k) * 1'000'000'000;
      std::uint8_t* r = &recBytes[(static_cast<std::size_t>(ch) * n + k) * 12];
      std::memcpy(r, &ns, 8);
      std::memcpy(r + 8, &v, 4);
    }
  }

  struct Row {
    const char* name;
    double writer, base;
  };
  std::vector<Row> rows;

  rows.push_back({".zuv vs zlib level 1", runWriter(TSaveThreadClass::Base, "a.zuv"),
                  Seconds([&] { DeflateToFile((dir / "base.z").string(), rowsBytes, 1, MAX_WBITS); })});
  rows.push_back({".zuvrec vs raw deflate", runWriter(TSaveThreadClass::ZuvRec, "a.zuvrec"),
                  Seconds([&] {
                    DeflateToFile((dir / "base.d").string(), recBytes, Z_DEFAULT_COMPRESSION, -MAX_WBITS);
                  })});
  std::vector<std::uint8_t> block(1 << 20, 0x5A);
  auto plain = [&](const std::string& name, std::size_t total) {
    WriteFile((dir / name).string(), [&](std::FILE* f) {
      for (std::size_t done = 0; done < total;) {
        const std::size_t k = std::min(total - done, block.size());
        std::fwrite(block.data(), 1, k, f);
        done += k;
      }
    });
  };
  rows.push_back({".mat vs buffered write", runWriter(TSaveThreadClass::Matlab, "a.mat"),
                  Seconds([&] { plain("base.mat", n * (kChannels + 1) * 8); })});
  rows.push_back({".bin vs buffered write", runWriter(TSaveThreadClass::Bin, "a.bin"), Seconds([&] {
                    for (int ch = 0; ch < kChannels; ++ch) plain("base" + std::to_string(ch) + ".bin", n * 2);
                  })});
  rows.push_back({".bin2 vs buffered write", runWriter(TSaveThreadClass::Bin2, "a.bin2"), Seconds([&] {
                    for (int ch = 0; ch < kChannels; ++ch) plain("base" + std::to_string(ch) + ".bin2", n * 12);
                  })});

  // What every writer pays before it writes a byte: the values read back
  // from the sample buffers in time order.
  const double readOnly = Seconds([&] {
    for (int i = 0; i < read.Count(); ++i) save.Add(read.GetItem(i));
    save.BeginSave();
    std::int64_t sum = 0;
    for (int i = 0; i < save.Count(); ++i) {
      TBufferBaseData* b = save.GetItem(i);
      std::int16_t raw;
      for (std::int64_t t; (t = b->GetSaveTime()) >= 0;)
        if (b->GetSaveIntValue(t, raw)) sum += raw;
    }
    save.ClearAll();
    if (sum == 42) std::printf(" ");
  });

  std::printf("cardsave: %d channels x %lld values\n", kChannels, static_cast<long long>(N));
  std::printf("  %-26s %7.3f s (part of every writer's time)\n", "sample buffers read alone", readOnly);
  for (const auto& r : rows) {
    const double ratio = r.writer / r.base;
    std::printf("  %-26s writer %7.3f s  baseline %7.3f s  ratio %5.2f%s\n", r.name, r.writer, r.base, ratio,
                ratio <= 1.5 ? "" : "  (goal 1.5)");
  }
  read.ClearAll();
  fs::remove_all(dir);
  return 0;
}
