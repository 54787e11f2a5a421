// Frame throughput of the link's parser against the bare checksum over the
// same bytes, measured in the same run: the ratio shows what framing costs
// on top of the CRC (a flash sector is 4096 bytes).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "platform/crc.h"
#include "tarnic/pkg/serialcom/frame.h"

namespace {

using namespace tarnic;
using namespace tarnic::serialcom;

// A request whose payload is one flash sector of equal bytes. Size and Pack both go by `data`, so
// the length put into the header agrees with the bytes written.
class Sector : public Request {
 public:
  std::uint16_t Cmd() const override { return 0x4014; }
  std::size_t Size() const override { return data.size(); }
  Error Pack(ByteWriter& w) const override { return w.Write(data.data(), data.size()); }
  std::vector<std::uint8_t> data = std::vector<std::uint8_t>(4096, 0x5A);
};

// Serves a finished frame from memory, so reading costs a copy and no device time. It keeps a
// reference, so the vector must outlive it, and it cannot rewind: each pass needs a new one.
class Mem : public ByteSource {
 public:
  explicit Mem(const std::vector<std::uint8_t>& b) : b_(b) {}
  std::size_t Read(std::uint8_t* buf, std::size_t len, Error& err) override {
    const std::size_t n = std::min(len, b_.size() - pos_);
    if (n) std::memcpy(buf, b_.data() + pos_, n);
    pos_ += n;
    // A short read returns what was left and also sets Eof: with 10 bytes left and 16 asked for,
    // it returns 10. A full read leaves err untouched.
    if (n < len) err = Error::Eof();
    return n;
  }

 private:
  const std::vector<std::uint8_t>& b_;
  std::size_t pos_ = 0;
};

std::vector<std::uint8_t> Frame() {
  Sector s;
  PkgHeader h;
  h.Cmd = s.Cmd();
  h.Length = static_cast<std::uint16_t>(s.Size());
  BufWriter w;
  WritePkg(w, h, s);
  return w.b;
}

void BM_BareCrc(benchmark::State& st) {
  const auto f = Frame();
  // Runs over the whole frame, header included, so one pass covers the same bytes as one ReadPkg.
  for (auto _ : st) benchmark::DoNotOptimize(zuv::Crc16CcittFalse(f.data(), f.size()));
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * f.size()));
}

void BM_ReadPkg(benchmark::State& st) {
  const auto f = Frame();
  for (auto _ : st) {
    Mem m(f);
    auto p = ReadPkg(m);
    benchmark::DoNotOptimize(p.value.Payload.data());
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * f.size()));
}

void BM_WritePkg(benchmark::State& st) {
  Sector s;
  PkgHeader h;
  h.Cmd = s.Cmd();
  h.Length = static_cast<std::uint16_t>(s.Size());
  for (auto _ : st) {
    BufWriter w;
    // Room for the 4105 bytes of a frame, 4096 of payload and 9 around it, so growing the buffer
    // is not timed.
    w.b.reserve(4200);
    WritePkg(w, h, s);
    benchmark::DoNotOptimize(w.b.data());
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * (s.Size() + 9)));
}

BENCHMARK(BM_BareCrc);
BENCHMARK(BM_ReadPkg);
BENCHMARK(BM_WritePkg);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  struct Ratio : benchmark::ConsoleReporter {
    std::map<std::string, double> t;
    // Prints the usual table first, then keeps each time under its benchmark's name, which main
    // looks up below. A later run of the same name replaces the earlier one.
    void ReportRuns(const std::vector<Run>& runs) override {
      ConsoleReporter::ReportRuns(runs);
      for (const auto& r : runs) t[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
  } rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  const double base = rep.t["BM_BareCrc"];
  // A benchmark left out by a filter reads as 0 from the map, so this avoids dividing by zero.
  if (base > 0) {
    std::printf("ReadPkg / bare CRC: %.2f\nWritePkg / bare CRC: %.2f\n", rep.t["BM_ReadPkg"] / base,
                rep.t["BM_WritePkg"] / base);
  }
  return 0;
}
