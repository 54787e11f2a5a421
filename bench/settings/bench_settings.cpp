// A full settings document (every block, every slot used) read the way
// `settings write` reads it: one parse for the schema check and the
// collection, and every block packed. The baseline is nlohmann::json::parse
// of the same bytes, in the same run; the ratio is printed last.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include <nlohmann/json.hpp>

#include "tarnic/pkg/zuv880/config/config.h"
#include "tarnic/pkg/zuv880/config/schema.h"

namespace {

using namespace tarnic;
using namespace tarnic::zuv880;
using namespace tarnic::zuv880::config;

// Fills a collection in memory and lets ToJson write it, so the text has the shape that FromJson
// reads back in BM_ValidateReadPack. The values vary with the slot index, which keeps the entries
// from being copies of each other.
std::string FullDocument() {
  V1Collection c;
  c.Device = std::make_shared<V1Device>();
  c.Device->Name = "Cold store 12";
  c.Security.UserPermission = std::make_shared<V1SecurityPermissionUser>();
  c.Security.UserPermission->Active = true;
  c.Security.OperatorPermission = std::make_shared<V1SecurityPermissionOperator>();
  c.Security.OperatorPermission->SetAll();
  c.DefaultSamplePeriod = std::make_shared<V1DefaultSamplePeriod>();
  c.DefaultSamplePeriod->InternalSensor.v = 600;
  c.DefaultSamplePeriod->VamoSensor.v = 15;
  c.IntSensor = std::make_shared<V1IntSensor>();
  for (std::size_t i = 0; i < 16; ++i) c.IntSensor->Sensor[i].SamplePeriod.v = static_cast<std::uint32_t>(10 + i);
  c.VamoPort = std::make_shared<V1VamoPort>();
  // Port i gets 50 * (i + 1) and i + 1, so the last of the eight holds 400 and 8.
  for (std::size_t i = 0; i < 8; ++i) c.VamoPort->Port[i] = {DsDuration32{static_cast<std::uint32_t>(50 * (i + 1))}, static_cast<std::uint8_t>(i + 1)};
  c.VamoSensor = std::make_shared<V1VamoSensor>();
  // Even slots set the first number and leave the second 0, odd slots do the reverse: slot 2
  // starts {100002, 0}, slot 3 starts {0, 703}.
  for (std::size_t i = 0; i < 32; ++i)
    c.VamoSensor->Sensor[i] = {i % 2 ? 0u : static_cast<std::uint32_t>(100000 + i), static_cast<std::uint16_t>(i % 2 ? 700 + i : 0),
                               DsDuration32{static_cast<std::uint32_t>(600 * (i + 1))}, static_cast<std::uint8_t>(i % 8 + 1)};
  c.ChannelConfig = std::make_shared<V1ChannelConfig>();
  for (std::size_t i = 0; i < 32; ++i) {
    auto& e = c.ChannelConfig->Entry[i];
    // Four consecutive entries share a Gid and count through channels 0 to 3, so each pair occurs
    // once: entry 13 gets Gid 4 and channel 1, entry 31 gets Gid 8 and channel 3.
    e.Gid = static_cast<std::uint8_t>(i / 4 + 1);
    e.Channel = static_cast<std::uint8_t>(i % 4);
    e.SampleCacheSize = 8;
    e.Flags.v = i % 2 ? (V1ChannelConfig_Entry_Flags::Above | V1ChannelConfig_Entry_Flags::Sink)
                      : (V1ChannelConfig_Entry_Flags::Between | V1ChannelConfig_Entry_Flags::GlobalSource);
    // Steps of a quarter are exact in binary floating point, so no rounding tails lengthen the
    // numbers in the JSON; entry 13 gets 33.5 and 32.25.
    e.Threshold[0] = {20.5f + i, 19.25f + i};
    e.Threshold[1] = {-5.5f, -4.75f};
  }
  c.Csv = std::make_shared<V1Csv>();
  c.Csv->Delimiter = ";";
  c.Csv->DecimalPoint = ",";
  c.Csv->Newline = "\r\n";
  c.Ble = std::make_shared<V1Ble>();
  c.Ble->Mode.v = 1;
  c.Ble->Adv[0] = {160, 320, "north"};
  c.Ble->Adv[1] = {800, 1600, "south"};
  // Indented by two spaces, so the byte counts and both parsers' work include the whitespace.
  return c.ToJson().dump(2);
}

// Built on the first call and kept until exit, so both benchmarks and the size printed by main
// refer to the same bytes.
const std::string& Doc() {
  static const std::string d = FullDocument();
  return d;
}

void BM_NlohmannParse(benchmark::State& st) {
  const std::string& d = Doc();
  for (auto _ : st) {
    auto j = nlohmann::json::parse(d);
    // Keeps the otherwise unused result from being optimized away. The value is destroyed at the
    // end of each pass, so freeing the tree counts in the baseline too.
    benchmark::DoNotOptimize(j);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * d.size()));
}

void BM_ValidateReadPack(benchmark::State& st) {
  const std::string& d = Doc();
  SettingsSchema();  // compiled once, at start
  for (auto _ : st) {
    // One parsed value serves both the schema check and FromJson, so the text is parsed once per
    // pass.
    auto j = ParseJson(d);
    if (ValidateJsonValue(j.value)) st.SkipWithError("invalid");
    auto c = V1Collection::FromJson(j.value);
    if (!c) st.SkipWithError("unreadable");
    // A fresh writer per pass makes its one up-front allocation part of the measured time; the
    // blocks are then packed one after another into the same buffer.
    serialcom::BufWriter w;
    w.b.reserve(1200);
    for (const auto& b : c.value.Blocks()) b->Pack(w);
    benchmark::DoNotOptimize(w.b.data());
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * d.size()));
}

BENCHMARK(BM_NlohmannParse);
BENCHMARK(BM_ValidateReadPack);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Prints the usual console table and also stores each run's time under its benchmark name, from
  // which main forms the ratio after the runs.
  struct Ratio : benchmark::ConsoleReporter {
    std::map<std::string, double> t;
    void ReportRuns(const std::vector<Run>& runs) override {
      ConsoleReporter::ReportRuns(runs);
      for (const auto& r : runs) t[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
  } rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  // Looking up a name that did not run, for instance one left out by a command-line filter, yields
  // 0; the check below then skips the ratio rather than dividing by zero.
  const double base = rep.t["BM_NlohmannParse"];
  std::printf("document: %zu bytes\n", Doc().size());
  if (base > 0) std::printf("validate+read+pack / nlohmann::json::parse: %.2f (goal <= 3)\n", rep.t["BM_ValidateReadPack"] / base);
  return 0;
}
