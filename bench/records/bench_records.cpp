// Read-out of a full 64 MiB store: page parsing into a record against a
// plain pass that only reads the same bytes through the same byte reader
// (and, for scale, a sum straight from memory),
// and writing the record archive against zlib deflating the same JSON
// bytes. Prints times and ratios; the parse goal is at least 0.3 of the
// plain pass.
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tarnic/pkg/zuv880/record/pageparser.h"
#include "tarnic/pkg/zuv880/record/record.h"
#include "tarnic/pkg/zuvlib/bytes/reader.h"

using namespace tarnic;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kPages = 16384;  // 64 MiB

void Put(std::vector<std::uint8_t>& b, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
void PutF(std::vector<std::uint8_t>& b, float f) {
  std::uint32_t x;
  std::memcpy(&x, &f, 4);
  Put(b, x, 4);
}

// One recording over the whole store: rows of two internal channels and one
// Vamo channel every second.
std::vector<std::uint8_t> Image() {
  std::vector<std::uint8_t> img;
  img.reserve(kPages * kPage);
  std::uint32_t row = 0;
  const std::uint32_t start = 36000000;
  for (std::size_t p = 0; p < kPages; ++p) {
    std::vector<std::uint8_t> pg;
    const std::uint32_t pageTime = start + row;
    pg.push_back(0x80);
    pg.push_back(1);
    Put(pg, (p == 0 ? 1 : 0) | (1 << 13), 2);
    Put(pg, start, 4);
    Put(pg, 0, 4);
    Put(pg, pageTime, 4);
    pg.push_back(0xB0);
    pg.push_back(100);
    Put(pg, 1234, 4);
    Put(pg, 0x04030201, 4);
    pg.push_back(0);
    bool firstRow = true;
    while (pg.size() + 19 < kPage) {
      const int step = firstRow ? 0 : 10;
      firstRow = false;
      pg.push_back(std::uint8_t(step >> 8));
      pg.push_back(std::uint8_t(step));
      pg.push_back(0);
      PutF(pg, 20.0f + float(row % 100) * 0.01f);
      pg.push_back(1);
      PutF(pg, 40.0f + float(row % 37));
      pg.push_back(100);
      PutF(pg, float(row) * 0.5f);
      pg.push_back(0xFF);
      ++row;
    }
    pg.resize(kPage, 0xFF);
    img.insert(img.end(), pg.begin(), pg.end());
  }
  return img;
}

double Secs(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

}  // namespace

int main() {
  const std::vector<std::uint8_t> img = Image();
  const double mb = double(img.size()) / (1024.0 * 1024.0);

  // Plain pass: every byte once through the byte reader.
  auto t0 = Clock::now();
  std::uint64_t sum = 0;
  for (std::size_t p = 0; p < kPages; ++p) {
    zuvlib::Reader r(img.data() + p * kPage, kPage);
    for (;;) {
      auto b = r.ReadUint8();
      if (!b) break;
      sum += b.value;
    }
  }
  auto t1 = Clock::now();

  // For scale: the same bytes summed straight from memory.
  std::uint64_t raw = 0;
  auto r0 = Clock::now();
  for (std::uint8_t b : img) raw += b;
  auto r1 = Clock::now();
  asm volatile("" : : "r"(raw) : "memory");

  // Parse into a record, as record read does.
  record::Record rec("BENCH", 1, "bench");
  record::PageParser parser;
  std::size_t values = 0;
  for (std::size_t p = 0; p < kPages; ++p) {
    parser.SetPageData(std::string_view(reinterpret_cast<const char*>(img.data()) + p * kPage, kPage));
    record::RecordHdr h;
    if (parser.GetHeader(h)) return 1;
    Error e = parser.GetData(
        [&](std::uint32_t s, std::uint8_t ch, std::int64_t t, const std::optional<zuv880::VamoSensorId>& id, float v) {
          ++values;
          if (id) rec.AddVamoData(s, ch, t, v, id->Hash);
          else rec.AddInternalData(1, ch, t, v);
        },
        [&](const zuv880::Event& ev) { rec.AddEvent(ev); }, [&](const zuv880::VamoSensor& s) { rec.AddVamoSensor(s); });
    if (e && !e.IsEof()) return 1;
  }
  rec.Finalize();
  auto t2 = Clock::now();

  std::string zip;
  if (!rec.WriteZip(zip).empty()) return 1;
  auto t3 = Clock::now();

  // Baseline: the JSON of the same entries, made and deflated by zlib.
  std::size_t jsonBytes = 0, deflated = 0;
  // The archive's entries are deflated at level 9; the plain baseline at
  // zlib's default level; the second pass below uses the archive's level.
  int level = Z_DEFAULT_COMPRESSION;
  auto deflateAll = [&](const std::string& s) {
    jsonBytes += s.size();
    uLongf n = compressBound(uLong(s.size()));
    std::vector<Bytef> out(n);
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
    z.avail_in = uInt(s.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    deflated += z.total_out;
    deflateEnd(&z);
  };
  auto baseline = [&] {
  for (const auto& [n, c] : rec.data().Internal) {
    deflateAll(record::DumpJson(c.ToJson()));
    deflateAll(record::ValuesJson(c.Value, c.Time));
    deflateAll(record::StatsJson(record::ComputeStats(c)));
    const auto ov = record::Overview(c, 3000);
    deflateAll(record::ValuesJson(ov.Value, ov.Time));
  }
  for (const auto& [id, s] : rec.data().Vamo)
    for (const auto& [n, c] : s.Channels) {
      deflateAll(record::ValuesJson(c.Value, c.Time));
      const auto ov = record::Overview(c, 3000);
      deflateAll(record::ValuesJson(ov.Value, ov.Time));
    }
  };
  auto t4 = Clock::now();
  baseline();
  auto t5 = Clock::now();
  const std::size_t deflated6 = deflated;
  jsonBytes = deflated = 0;
  level = 9;
  auto t6 = Clock::now();
  baseline();
  auto t7 = Clock::now();

  const double plain = Secs(t0, t1), parse = Secs(t1, t2), write = Secs(t2, t3), base = Secs(t4, t5);
  std::printf("image: %.0f MiB, %zu values (checksum %llu)\n", mb, values, (unsigned long long)(sum & 0xFFFF));
  std::printf("memory sum:       %8.1f MB/s (no reader, for scale)\n", mb / Secs(r0, r1));
  std::printf("plain read pass:  %8.1f MB/s (every byte through the byte reader)\n", mb / plain);
  std::printf("page parsing:     %8.1f MB/s  ratio %.2f (goal >= 0.30)\n", mb / parse, plain / parse);
  std::printf("archive write:    %8.2f s (%zu bytes zip of %zu JSON bytes)\n", write, zip.size(), jsonBytes);
  const double base9 = Secs(t6, t7);
  std::printf("zlib level 9:     %8.2f s (JSON made and deflated at the archive's level, %zu bytes)\n", base9,
              deflated);
  std::printf("zlib baseline:    %8.2f s (JSON made and deflated, %zu bytes)\n", base, deflated6);
  std::printf("archive write ratio: %.2f to the zlib baseline, %.2f to zlib at the archive's level 9\n", write / base,
              write / base9);
  return 0;
}
