// Read-out of a full ZUV6x0WxD page ring (8192 pages of 1056 bytes, one
// recording of 12 channels the simulator encoded) by the controller's
// read-out order into a .zuvrec file, against the same page reads at the
// same baud rate without decoding or writing (goal: ratio <= 1.3). The
// order runs twice: with the blocks deflated on the writing thread, then on
// the archive's deflating threads. Beside it the order against the page
// reads plus the two baud-rate switches the order makes.
//
// Second, the page decoder against the ZUV610C page decoder on the same
// number of values, both in memory (goal: ratio <= 1.5).
//
// The ratios are printed last.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "core/ubComport.h"
#include "core/ubController.h"
#include "core/ubRecordInfo.h"
#include "core/ubTransfer.h"
#include "core/ubZuvZip.h"
#include "drivers/zuv610c/uPageZUV610c.h"
#include "drivers/zuv610c/uZUV610c.h"
#include "drivers/zuv6x0wxd/uControllerZUV6x0WxD.h"
#include "tests/core/framework_support.h"
#include "tests/sim/SimZUV610C.h"
#include "tests/sim/SimZUV6x0WxD.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
constexpr int kPages = zuv::sim::SimZUV6x0WxD::kPages;
constexpr int kPageSize = zuv::sim::SimZUV6x0WxD::kPageSize;
// Start time shared by the simulated ring in both read-out measurements and by the ZUV6x0WxD
// samples of the decoder comparison.
constexpr std::int64_t kStart = 1024LL * 86400 * 9000;

// Stands in for the data-file writer so that decoding can be timed without file output. The
// ZUV6x0WxD pages get an instance directly, hence the default null controller; the ZUV610C pages
// reach theirs through Controller610.
class Sink : public zuv::TBaseFileWriter {
 public:
  explicit Sink(zuv::TBaseController* c = nullptr) : TBaseFileWriter(c) {}
  void SaveValue(int, std::int64_t time, float value) override {
    ++count;
    // The cast drops the fraction, so a value of 123.9 adds 123 to the sum.
    check += time + static_cast<std::int64_t>(value);
  }
  std::uint64_t count = 0;
  std::int64_t check = 0;
};

// The least controller a ZUV610C page decoder can work on: it names the device model and Sink as
// the file writer, and leaves every display hook empty.
class Controller610 : public zuv::TBaseController {
 public:
  Controller610() : TBaseController(true) {}
  void showStatus(int, const std::string&) override {}
  void addDebugText(const std::string&) override {}
  void addDebugText(const std::vector<std::string>&) override {}
  void showDebugText(const std::string&) override {}
  zuv::TZuvRef getREF_ZUV() const override { return zuv::TZuvRef::of<zuv::TZUV610c>(); }
  zuv::TFileWriterRef getREF_FileWriter() const override { return zuv::TFileWriterRef::of<Sink>(); }
};

// The page reads alone, at the logger's highest rate; the time of switching
// there and back to 9600 goes to `switches`.
double BarePageReads(double& switches) {
  // Returns the seconds for the page reads alone, or -1 if the simulator, the port or the switch
  // to the higher rate fails.
  zuv::sim::SerialLoggerSim sim(zuv::sim::SimZUV6x0WxD::Identity());
  auto& logger = zuv::sim::SimZUV6x0WxD::Attach(sim);
  logger.fillRing(12, kStart);
  if (!sim.start()) return -1;
  zuv::THandle port = zuv::OpenComport(sim.path(), 9600, 3, nullptr);
  if (!port) return -1;
  zuv::TComTransfer transfer;
  zuv::TCommandZUV6x0WxD cmd;
  cmd.setTransfer(&transfer);
  transfer.openComport2(port.get());
  // Command layer and transport need each other: cmd sends its requests through transfer, and
  // transfer calls back into cmd to request a new rate. Both links must be in place before
  // changeBaudrate.
  transfer.setTxBaudrateProc([&](std::uint8_t i, bool& r) { cmd.setBaudrate(i, r); });
  std::uint8_t idx = 0;
  // Asked while the line still runs at the opening rate; the answer is the index to switch to.
  cmd.F1_2_getMaxBaudrateIndex(idx);
  const auto u0 = Clock::now();
  if (!transfer.changeBaudrate(idx, true)) return -1;
  switches = Seconds(Clock::now() - u0);
  // The command layer is set to two bytes more than a page, so 1058 for a page of 1056.
  cmd.setMemoryPageSize(kPageSize + 2);
  const auto t0 = Clock::now();
  for (int p = 0; p < kPages; ++p) cmd.readMemoryPage(static_cast<std::uint32_t>(p));
  const double s = Seconds(Clock::now() - t0);
  // The way back is added to the way there, so switches holds both changes and neither counts in
  // the page-read time.
  const auto d0 = Clock::now();
  transfer.changeBaudrate(0, true);
  switches += Seconds(Clock::now() - d0);
  zuv::CloseComport(port);
  sim.stop();
  return s;
}

// The read-out order of a controller into a data file.
double OrderReadout(double& fileMB) {
  // The process id keeps parallel runs apart. The directory is removed at the end of each call, so
  // the second order starts with an empty one.
  const fs::path dir = fs::temp_directory_path() / ("bench_readout6x0wxd_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto readout = std::make_shared<zuv::TReadoutConfiguration>(dir.string() + "/");
  zuv::RegisterZUV6x0WxD();
  zuv::sim::SerialLoggerSim sim(zuv::sim::SimZUV6x0WxD::Identity());
  auto& logger = zuv::sim::SimZUV6x0WxD::Attach(sim);
  logger.fillRing(12, kStart);
  // Stays -1 unless every step succeeds. Failures fall through instead of returning early, so that
  // the directory is still removed.
  double seconds = -1;
  if (sim.start()) {
    zuv::TZuvPort port;
    port.comport = sim.path();
    port.id_class = sim.logger().classId;
    port.id_ver_pc = sim.logger().versionPC;
    port.id_sn = sim.logger().serial;
    port.comport_handle = zuv::OpenComport(sim.path(), 9600, 3, nullptr);
    zuv::TControllerList list;
    zuv::test::GuiLoop gui([&](int id) -> zuv::TBaseController* { return list.findController(id); });
    zuv::MessageQueue& frame = gui.newWindow();
    bool isNew = false;
    zuv::TController* c = port.comport_handle ? list.addZuv(port, isNew) : nullptr;
    if (c != nullptr) {
      c->setActivePort(true);
      // Starts an order and pumps messages until the controller has no work left. Success needs a
      // finish message, the last of which must be msgOK; no message at all counts as failure.
      auto run = [&](zuv::TOrder o) {
        c->startOrder(o, frame.handle(), o == zuv::orderRecordsReadout ? readout : nullptr);
        gui.pumpUntil([&] { return !c->HasPendingWork(); }, 600000);
        const auto f = gui.at(frame.handle(), zuv::WM_ZUV_FINISHED);
        return !f.empty() && f.back().kind == zuv::msgOK;
      };
      // The order matters: the recordings are listed before one can be selected, and listing stays
      // outside the timed part.
      if (run(zuv::orderReadInitialInfo) && run(zuv::orderRecordsList) && c->RecordInfoList()->Count() == 1) {
        c->RecordInfoList()->Items(0)->bSelected = true;
        const auto t0 = Clock::now();
        const bool ok = run(zuv::orderRecordsReadout);
        seconds = Seconds(Clock::now() - t0);
        // The time only counts if the order left exactly one file; fileMB is then in units of a
        // million bytes.
        if (!ok || c->ReadoutFileList().size() != 1)
          seconds = -1;
        else
          fileMB = static_cast<double>(fs::file_size(c->ReadoutFileList()[0])) / 1e6;
      }
    }
    // The controllers go while the simulator is still running and before the directory is deleted.
    list.Clear();
    sim.stop();
  }
  fs::remove_all(dir);
  return seconds;
}

}  // namespace

int main() {
  double switches = 0;
  const double bare = BarePageReads(switches);
  double fileMB = 0;
  // The thread count is saved before it is set to 0 for the serial run and restored for the
  // second, whose file size replaces the first one's.
  const unsigned threads = zuv::ZuvZipDeflateThreads();
  zuv::SetZuvZipDeflateThreads(0);
  const double serialOrder = OrderReadout(fileMB);
  zuv::SetZuvZipDeflateThreads(threads);
  const double order = OrderReadout(fileMB);
  if (bare <= 0 || order <= 0) {
    std::fprintf(stderr, "read-out failed\n");
    return 1;
  }

  // Decoders on the same number of values: pages of each family encoded
  // by its simulator.
  constexpr int kValues = 2000000;
  zuv::sim::Sim6Recording r6{kStart, {}, {}};
  zuv::sim::Sim610Recording r610{512LL * 86400 * 9000, {}};
  r6.samples.reserve(kValues);
  r610.samples.reserve(kValues);
  for (int i = 0; i < kValues; ++i) {
    // Twelve channels share each time step: i = 25 gives channel 1, time kStart + 2 and value 25.
    r6.samples.push_back({i % 12, kStart + i / 12, static_cast<float>(i % 1000)});
    // Three channels share each time step here, so i = 25 gives channel 1 at start + 8. The mask
    // keeps the raw value within a non-negative 16-bit integer: i = 40000 becomes 7232.
    r610.samples.push_back({i % 3, r610.startTime + i / 3, static_cast<std::int16_t>(i & 0x7FFF)});
  }
  const auto pages6 = zuv::sim::SimZUV6x0WxD::EncodeRecording(r6, 0);
  const auto pages610 = zuv::sim::SimZUV610C::EncodeRecording(r610, 0);

  Sink sink6;
  const auto a0 = Clock::now();
  for (std::size_t p = 0; p < pages6.size(); ++p) {
    zuv::TPageZUV6x0WxD page(nullptr);
    // Writer and channel count are set by hand because this page has no controller to take them
    // from.
    page.Writer = &sink6;
    page.ChannelCount = 12;
    page.setLink(static_cast<std::uint32_t>(p), pages6[p].data(), kPageSize);
    page.readData(0);
  }
  const double dec6 = Seconds(Clock::now() - a0);

  auto c610 = zuv::CreateObject<Controller610>();
  auto& m610 = dynamic_cast<zuv::TZUV610c&>(*c610->ZUV());
  // One channel object for each of the numbers 0 to 2 used in the samples, added before the clock
  // starts.
  for (int i = 0; i < 3; ++i) {
    auto ch = zuv::CreateObject<zuv::TChannelZUV610c>();
    ch->Info.dGain = 0.01f;
    m610.Channels().Add(std::move(ch));
  }
  const auto b0 = Clock::now();
  for (std::size_t p = 0; p < pages610.size(); ++p) {
    zuv::TPageZUV610c page(c610.get());
    page.setLink(static_cast<std::uint32_t>(p), pages610[p].data(), zuv::sim::SimZUV610C::kPageSize);
    page.readData(0);
  }
  const double dec610 = Seconds(Clock::now() - b0);
  const auto& sink610 = dynamic_cast<Sink&>(*c610->FileWriter());
  // Both decoders must have delivered all 2,000,000 values, or the ratio would compare unequal
  // work.
  if (sink6.count != kValues || sink610.count != kValues) {
    std::fprintf(stderr, "decoded %llu and %llu values, expected %d\n",
                 static_cast<unsigned long long>(sink6.count), static_cast<unsigned long long>(sink610.count),
                 kValues);
    return 1;
  }

  std::printf("page reads alone (baseline):  %.3f s for %d pages\n", bare, kPages);
  std::printf("read-out order, serial deflate: %.3f s (ratio %.3f)\n", serialOrder, serialOrder / bare);
  std::printf("read-out order (.zuvrec):     %.3f s, %.1f MB file, %u deflating threads\n", order, fileMB, threads);
  std::printf("ZUV6x0WxD decoder:            %.3f s for %d values (%zu pages)\n", dec6, kValues, pages6.size());
  std::printf("ZUV610C decoder:              %.3f s for %d values (%zu pages)\n", dec610, kValues, pages610.size());
  std::printf("ratio order/(reads+switches): %.3f (switches %.3f s)\n", order / (bare + switches), switches);
  std::printf("ratio read-out/page reads:    %.3f (goal <= 1.3)\n", order / bare);
  // The value counts are equal, so this is also the ratio per value, even where the page counts
  // differ.
  std::printf("ratio decoder/ZUV610C:        %.3f (goal <= 1.5)\n", dec6 / dec610);
  return 0;
}
