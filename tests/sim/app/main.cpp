// Runs a simulated serial logger on a pseudo-terminal until killed:
//   zuv_serial_sim [--class 0x6617] [--version 0x021C] [--version-pc 0x0205]
//                  [--serial 123456] [--max-baud 5] [--verbose]
//                  [--zuv610c]   (a ZUV610C with its command set; the other
//                                 flags then change its identity)
//                  [--recordings N] (with --zuv610c: N recordings of a day
//                                 each, one value a minute per channel)
//                  [--zuv6x0wxd] (a ZUV6x0WxD with WLAN, 12 channels and one
//                                 recording whose first page names a plug-in
//                                 sensor channel)
//                  [--ble]       (with --zuv6x0wxd: a BLE module instead)
//                  [--armed-timed | --recording] (with either family: armed
//                                 with start and stop times, or recording)
// It prints the device path to open on its first line.
#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include "tests/sim/SerialLoggerSim.h"
#include "tests/sim/SimZUV610C.h"
#include "tests/sim/SimZUV6x0WxD.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

bool ParseNumber(const char* text, unsigned long max, unsigned long& out) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 0);
  if (errno != 0 || *end != '\0' || v > max) return false;
  out = v;
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: zuv_serial_sim [--class N] [--version N] [--version-pc N] [--serial N] "
               "[--max-baud 0..5] [--verbose] [--zuv610c [--recordings N] [--config-word N] | --zuv6x0wxd [--ble]] "
               "[--armed-timed | --recording]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  zuv::sim::SimLogger logger;
  bool verbose = false;
  bool zuv610c = false;
  bool zuv6x0wxd = false;
  unsigned long recordings610 = 0;
  long configWord610 = -1;
  bool armedTimed = false, recording = false, ble = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--zuv610c") {
      zuv610c = true;
      logger = zuv::sim::SimZUV610C::Identity();
    }
    if (std::string(argv[i]) == "--zuv6x0wxd") {
      zuv6x0wxd = true;
      logger = zuv::sim::SimZUV6x0WxD::Identity();
    }
  }
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    unsigned long v = 0;
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--verbose") {
      verbose = true;
      continue;
    }
    if (a == "--zuv610c" || a == "--zuv6x0wxd") continue;
    if (a == "--ble") {
      ble = true;
      continue;
    }
    if (a == "--armed-timed" || a == "--recording") {
      (a == "--recording" ? recording : armedTimed) = true;
      continue;
    }
    if (a == "--class" && ParseNumber(next, 0xFFFF, v)) logger.classId = static_cast<std::uint16_t>(v);
    else if (a == "--version" && ParseNumber(next, 0xFFFF, v)) logger.version = static_cast<std::uint16_t>(v);
    else if (a == "--version-pc" && ParseNumber(next, 0xFFFF, v)) logger.versionPC = static_cast<std::uint16_t>(v);
    else if (a == "--serial" && ParseNumber(next, 0xFFFFFFFFul, v)) logger.serial = static_cast<std::uint32_t>(v);
    else if (a == "--max-baud" && ParseNumber(next, 5, v)) logger.maxBaudIndex = static_cast<std::uint8_t>(v);
    else if (a == "--recordings" && ParseNumber(next, 20, v)) recordings610 = v;
    else if (a == "--config-word" && ParseNumber(next, 0xFFFF, v)) configWord610 = static_cast<long>(v);
    else return Usage();
    ++i;
  }
  // The handlers come before the path is printed: whoever reads the path
  // may stop us at once, and must get a clean exit.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  zuv::sim::SerialLoggerSim sim(logger);
  zuv::sim::SimZUV610C* live610 = nullptr;
  if (zuv610c) {
    auto& set = zuv::sim::SimZUV610C::Attach(sim);
    live610 = &set;
    // Recordings of a day each from 2025-01-01, one value a minute per channel.
    std::vector<zuv::sim::Sim610Recording> recs;
    for (unsigned long r = 0; r < recordings610; ++r) {
      const std::int64_t start = 512LL * 86400 * (9132 + static_cast<std::int64_t>(r));
      zuv::sim::Sim610Recording rec{start, {}};
      for (int k = 0; k < 1440 * 3; ++k)
        rec.samples.push_back({k % 3, start + 512LL * 60 * (k / 3), static_cast<std::int16_t>(2000 + (k * 37) % 500)});
      recs.push_back(std::move(rec));
    }
    if (!recs.empty()) set.loadRecordings(recs);
    if (configWord610 >= 0) set.setConfigWord(static_cast<std::uint16_t>(configWord610));
    if (armedTimed) set.armTimed(865036800, 865123200);  // 2027-05-31 and 2027-06-01, 00:00 UTC
    if (recording) set.setRecordCtrl(2);
  }
  if (zuv6x0wxd) {
    auto& set = zuv::sim::SimZUV6x0WxD::Attach(sim);
    // An hour of one value per channel every ten seconds, from 2025-01-01.
    const std::int64_t start = 1024LL * 86400 * 9132;
    zuv::sim::Sim6Recording rec{start, {}, {{3, 12345, "T12345", "\xB0" "C"}}};
    for (int k = 0; k < 360; ++k)
      for (int ch = 0; ch < 12; ++ch)
        rec.samples.push_back({ch, start + 10240LL * k, 20.0f + static_cast<float>(ch) + 0.5f * static_cast<float>(k % 7)});
    set.loadRecordings({rec});
    if (ble) set.setModule(1, 0x0004);
    if (armedTimed) {
      // 2027-05-31 and 2027-06-01, 00:00 UTC, in seconds since 2000.
      zuv::sim::Sim6Settings s = set.settings();
      s.startMode = s.stopMode = 2;
      s.startTime = 865036800;
      s.stopTime = 865123200;
      s.recOpt = 1;
      set.setSettings(s);
      set.setRecordCtrl(1);
    }
    if (recording) set.setRecordCtrl(2);
  }
  if (!sim.start()) {
    std::perror("zuv_serial_sim: cannot create a pseudo-terminal");
    return 1;
  }
  std::printf("%s\n", sim.path().c_str());
  std::fflush(stdout);
  std::size_t shown = 0;
  for (unsigned tick = 0; g_stop == 0; ++tick) {
    ::usleep(100 * 1000);
    // Live values move slowly, a little apart per channel, so that a live
    // view shows a curve.
    for (int ch = 0; live610 != nullptr && ch < 8; ++ch) {
      try {
        live610->setLive(ch, 20.0f + static_cast<float>(ch) + 2.0f * std::sin(0.05f * static_cast<float>(tick) + ch));
      } catch (const std::out_of_range&) {
        break;
      }
    }
    if (!verbose) continue;
    const auto frames = sim.frames();
    for (; shown < frames.size(); ++shown) {
      static const char* kKinds[] = {"wake-up", "request", "bad-crc", "baud-mismatch", "fragment"};
      std::fprintf(stderr, "%-13s @%6u:", kKinds[frames[shown].kind], frames[shown].baud);
      for (auto b : frames[shown].bytes) std::fprintf(stderr, " %02X", b);
      std::fprintf(stderr, "\n");
    }
  }
  sim.stop();
  return 0;
}
