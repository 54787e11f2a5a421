// Reads a full ZUV610C page ring (8192 pages of 1056 bytes, one recording
// the simulator encoded from samples) over the packet transport at the
// logger's highest rate, as a read-out does: one page-read exchange per
// page into the command layer's page buffer, then the page decoder hands
// every value to a file-writer sink. The baseline, measured in the same
// run, is the same page reads without decoding; the decoder's share of
// the read-out time is printed last.
//
// A second part runs the real read-out order of a ZUV610C controller (list
// the recordings, then read the recording into a .zuvrec file through the
// record reader and the data-file writer) and sets the time of decoding the
// same pages in memory against it, and the order's time against the bare
// page reads (printed last), the order run first with the blocks deflated
// on the writing thread, then on the archive's deflating threads. Beside it
// the order against the page reads plus the two baud-rate switches the
// order makes, each of which waits for the line before the port changes.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "core/ubComport.h"
#include "core/ubController.h"
#include "drivers/zuv610c/uControllerZUV610c.h"
#include "tests/core/framework_support.h"
#include "core/ubTransfer.h"
#include "core/ubZuvZip.h"
#include "drivers/zuv610c/uCommandZUV610C.h"
#include "drivers/zuv610c/uPageZUV610c.h"
#include "drivers/zuv610c/uZUV610c.h"
#include "tests/sim/SimZUV610C.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

class Sink : public zuv::TBaseFileWriter {
 public:
  explicit Sink(zuv::TBaseController* c) : TBaseFileWriter(c) {}
  void SaveValue(int, std::int64_t time, float value) override {
    ++count;
    check += time + static_cast<std::int64_t>(value);
  }
  std::uint64_t count = 0;
  std::int64_t check = 0;
};

class BenchController : public zuv::TBaseController {
 public:
  BenchController() : TBaseController(true) {}
  void showStatus(int, const std::string&) override {}
  void addDebugText(const std::string&) override {}
  void addDebugText(const std::vector<std::string>&) override {}
  void showDebugText(const std::string&) override {}
  zuv::TZuvRef getREF_ZUV() const override { return zuv::TZuvRef::of<zuv::TZUV610c>(); }
  zuv::TFileWriterRef getREF_FileWriter() const override { return zuv::TFileWriterRef::of<Sink>(); }
};

// The read-out order of a controller, end to end, into a data file.
int OrderReadout(const zuv::sim::Sim610Recording& rec, double bare, double switches) {
  namespace fs = std::filesystem;
  constexpr int kPages = zuv::sim::SimZUV610C::kPages;
  const fs::path dir = fs::temp_directory_path() / ("bench_readout610c_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto readout = std::make_shared<zuv::TReadoutConfiguration>(dir.string() + "/");
  zuv::RegisterZUV610c();

  zuv::sim::SerialLoggerSim sim(zuv::sim::SimZUV610C::Identity());
  auto& logger = zuv::sim::SimZUV610C::Attach(sim);
  logger.loadRecordings({rec});
  if (!sim.start()) return 1;
  zuv::TZuvPort port;
  port.comport = sim.path();
  port.id_class = sim.logger().classId;
  port.id_ver_pc = sim.logger().versionPC;
  port.id_sn = sim.logger().serial;
  port.comport_handle = zuv::OpenComport(sim.path(), 9600, 3, nullptr);
  if (!port.comport_handle) return 1;
  int rc = 0;
  {
    zuv::TControllerList list;
    zuv::test::GuiLoop gui([&](int id) -> zuv::TBaseController* { return list.findController(id); });
    zuv::MessageQueue& frame = gui.newWindow();
    bool isNew = false;
    zuv::TController* c = list.addZuv(port, isNew);
    if (c == nullptr) return 1;
    c->setActivePort(true);
    auto run = [&](zuv::TOrder o) {
      c->startOrder(o, frame.handle(), o == zuv::orderRecordsReadout ? readout : nullptr);
      gui.pumpUntil([&] { return !c->HasPendingWork(); }, 600000);
      const auto f = gui.at(frame.handle(), zuv::WM_ZUV_FINISHED);
      return !f.empty() && f.back().kind == zuv::msgOK;
    };
    if (!run(zuv::orderReadInitialInfo) || !run(zuv::orderRecordsList) || c->RecordInfoList()->Count() != 1) {
      std::fprintf(stderr, "listing failed\n");
      rc = 1;
    } else {
      c->RecordInfoList()->Items(0)->bSelected = true;
      const unsigned threads = zuv::ZuvZipDeflateThreads();
      zuv::SetZuvZipDeflateThreads(0);
      const auto s0 = Clock::now();
      const bool serialOk = run(zuv::orderRecordsReadout);
      const double serialOrder = Seconds(Clock::now() - s0);
      zuv::SetZuvZipDeflateThreads(threads);
      c->RecordInfoList()->Items(0)->bSelected = true;
      sim.clearLog();
      const auto t0 = Clock::now();
      const bool ok = run(zuv::orderRecordsReadout) && serialOk;
      const double order = Seconds(Clock::now() - t0);
      std::printf("read-out order, serial deflate: %.3f s (ratio %.3f)\n", serialOrder, serialOrder / bare);
      const int requests = sim.count(zuv::sim::SimFrame::request);
      const int pageReads = sim.countRequests(11, 0);
      if (!ok || c->ReadoutFileList().size() != 1) {
        std::fprintf(stderr, "read-out order failed\n");
        rc = 1;
      } else {
        // The same pages decoded in memory.
        auto bench = zuv::CreateObject<BenchController>();
        auto& model = dynamic_cast<zuv::TZUV610c&>(*bench->ZUV());
        for (int i = 0; i < 3; ++i) model.Channels().Add(zuv::CreateObject<zuv::TChannelZUV610c>());
        const auto pages = zuv::sim::SimZUV610C::EncodeRecording(rec, 0);
        const auto d0 = Clock::now();
        for (std::size_t p = 0; p < pages.size(); ++p) {
          zuv::TPageZUV610c page(bench.get());
          page.setLink(static_cast<std::uint32_t>(p), pages[p].data(), zuv::sim::SimZUV610C::kPageSize);
          page.readData(static_cast<std::uint32_t>(p));
        }
        const double decode = Seconds(Clock::now() - d0);
        std::printf("read-out order (data file):   %.3f s, %.0f pages/s, %.1f MB file, %u deflating threads\n", order, kPages / order,
                    static_cast<double>(fs::file_size(c->ReadoutFileList().back())) / 1e6, threads);
        std::printf("exchanges per page (order):   %.4f (%d requests, %d page reads)\n",
                    static_cast<double>(requests) / kPages, requests, pageReads);
        std::printf("decoder share of the order:   %.2f%% (goal < 5%%)\n", 100.0 * decode / order);
        std::printf("ratio order/(reads+switches): %.3f (switches %.3f s)\n", order / (bare + switches), switches);
        std::printf("ratio order/page reads:       %.3f (goal <= 1.3)\n", order / bare);
      }
    }
  }
  sim.stop();
  fs::remove_all(dir);
  return rc;
}

}  // namespace

int main() {
  constexpr int kPages = zuv::sim::SimZUV610C::kPages;
  zuv::sim::SerialLoggerSim sim(zuv::sim::SimZUV610C::Identity());
  auto& logger = zuv::sim::SimZUV610C::Attach(sim);
  // 262 records fill a page: one recording over the whole ring.
  zuv::sim::Sim610Recording rec{512LL * 86400 * 9000, {}};
  std::int64_t t = rec.startTime;
  for (int i = 0; i < kPages * 262; ++i) {
    t += 37;
    rec.samples.push_back({i % 3, t, static_cast<std::int16_t>(i & 0x7FFF)});
  }
  logger.loadRecordings({rec});
  if (logger.recordingPages().at(0).second != kPages - 1) {
    std::fprintf(stderr, "the recording does not fill the ring\n");
    return 1;
  }
  if (!sim.start()) {
    std::fprintf(stderr, "no pty\n");
    return 1;
  }
  zuv::THandle port = zuv::OpenComport(sim.path(), 9600, 3, nullptr);
  if (!port) return 1;
  zuv::TComTransfer transfer;
  zuv::TCommandZUV610c cmd;
  cmd.setTransfer(&transfer);
  transfer.openComport2(port.get());
  transfer.setTxBaudrateProc([&](std::uint8_t i, bool& r) { cmd.setBaudrate(i, r); });
  const auto u0 = Clock::now();
  if (!transfer.changeBaudrate(cmd.F1_2_GetMaxBaudrate(), true)) {
    std::fprintf(stderr, "baud switch failed\n");
    return 1;
  }
  auto controller = zuv::CreateObject<BenchController>();
  auto& model = dynamic_cast<zuv::TZUV610c&>(*controller->ZUV());
  for (int i = 0; i < 3; ++i) {
    auto ch = zuv::CreateObject<zuv::TChannelZUV610c>();
    ch->Info.dGain = 0.01f;
    model.Channels().Add(std::move(ch));
  }
  double switches = Seconds(Clock::now() - u0);
  cmd.setMemoryPageSize(zuv::sim::SimZUV610C::kPageSize + 2);

  // Baseline: the page reads alone.
  sim.clearLog();
  const auto b0 = Clock::now();
  for (int p = 0; p < kPages; ++p) cmd.readMemoryPage(static_cast<std::uint32_t>(p));
  const double bare = Seconds(Clock::now() - b0);

  // The read-out: read and decode every page.
  sim.clearLog();
  Clock::duration decode{};
  const auto r0 = Clock::now();
  for (int p = 0; p < kPages; ++p) {
    cmd.readMemoryPage(static_cast<std::uint32_t>(p));
    const auto d0 = Clock::now();
    zuv::TPageZUV610c page(controller.get());
    page.setLink(static_cast<std::uint32_t>(p), cmd.getMemoryPagePointer(), zuv::sim::SimZUV610C::kPageSize);
    page.readData(static_cast<std::uint32_t>(p));
    decode += Clock::now() - d0;
  }
  const double readout = Seconds(Clock::now() - r0);
  const int exchanges = sim.countRequests(11, 0);
  const int frames = static_cast<int>(sim.frames().size());
  const auto d0 = Clock::now();
  transfer.changeBaudrate(0, true);
  switches += Seconds(Clock::now() - d0);
  sim.stop();
  const auto& sink = dynamic_cast<Sink&>(*controller->FileWriter());
  if (sink.count != static_cast<std::uint64_t>(kPages) * 262) {
    std::fprintf(stderr, "decoded %llu values, expected %d\n", static_cast<unsigned long long>(sink.count),
                 kPages * 262);
    return 1;
  }

  std::printf("pages:                        %d of 1056 bytes at index %d (%u baud)\n", kPages,
              transfer.IdxCurrentBaudrate(), zuv::IndexToBaudrate(transfer.IdxCurrentBaudrate()));
  std::printf("values decoded:               %llu\n", static_cast<unsigned long long>(sink.count));
  std::printf("page reads alone (baseline):  %.3f s, %.0f pages/s\n", bare, kPages / bare);
  std::printf("read-out with decoding:       %.3f s, %.0f pages/s\n", readout, kPages / readout);
  std::printf("ratio read-out/baseline:      %.3f\n", readout / bare);
  std::printf("exchanges per page:           %.3f (%d page reads, %d frames in all; goal 1)\n",
              static_cast<double>(exchanges) / kPages, exchanges, frames);
  std::printf("decoder share of read-out:    %.2f%% (goal < 5%%)\n", 100.0 * Seconds(decode) / readout);
  return OrderReadout(rec, bare, switches);
}
