// 10,000 echo exchanges through the packet transport against the logger
// simulator on a pty at 230400 baud, compared with bare 8-byte round trips
// to the same simulator measured in the same run. A pty does not delay the
// bytes, so the difference is the link's own cost per exchange; it is
// printed last.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/ubCommand.h"
#include "core/ubComport.h"
#include "core/ubTransfer.h"
#include "platform/crc.h"
#include "tests/sim/SerialLoggerSim.h"

namespace {

constexpr int kExchanges = 10000;  // through the transport, and as many bare ones
constexpr int kRounds = 10;

class BenchCommand : public zuv::TComCommand {
 public:
  bool sendBaudrate(std::uint8_t idx) override {
    TxBaudrateRequest(idx);
    return true;
  }
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
  zuv::sim::SerialLoggerSim sim;
  if (!sim.start()) {
    std::fprintf(stderr, "no pty\n");
    return 1;
  }
  zuv::THandle port = zuv::OpenComport(sim.path(), 9600, 3, nullptr);
  if (!port) {
    std::fprintf(stderr, "cannot open %s\n", sim.path().c_str());
    return 1;
  }
  zuv::TComTransfer transfer;
  BenchCommand cmd;
  cmd.setTransfer(&transfer);
  transfer.openComport2(port.get());
  transfer.setTxBaudrateProc([&](std::uint8_t i, bool& r) { cmd.setBaudrate(i, r); });
  if (!transfer.changeBaudrate(5, true)) {
    std::fprintf(stderr, "baud switch failed\n");
    return 1;
  }

  // Baseline: the same request and answer with bare writes and reads. The
  // two alternate in rounds, and each keeps its fastest round, so that load
  // from elsewhere on the machine hits both alike.
  std::uint8_t req[8] = {0x80, 1, 2, 3, 4, 5, 6, 0};
  req[7] = zuv::Crc8Maxim(req, 7);
  std::uint8_t ans[8];
  double bare = 1e9, link = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    const auto b0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kExchanges / kRounds; ++i) {
      if (port->Port.write(req, 8, 1000) != 8 || port->Port.read(ans, 8, 1000) != 8) {
        std::fprintf(stderr, "bare exchange %d failed\n", i);
        return 1;
      }
    }
    bare = std::min(bare, Seconds(std::chrono::steady_clock::now() - b0) / (kExchanges / kRounds));

    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kExchanges / kRounds; ++i) {
      cmd.PacketTx().Clear();
      for (std::uint8_t k = 1; k <= 6; ++k) cmd.PacketTx().SetByte(k, k);
      cmd.TransferCommand(0, cmd.PacketTx(), cmd.PacketRx(), 0);
    }
    link = std::min(link, Seconds(std::chrono::steady_clock::now() - t0) / (kExchanges / kRounds));
  }
  const int extra = sim.count(zuv::sim::SimFrame::wakeUp);
  sim.stop();

  const double wire = 16 * 10 / 230400.0;  // request and answer, 10 bits a byte
  std::printf("exchanges:                 %d at 230400 baud (wire time on a real line %.3f ms each)\n", kExchanges,
              wire * 1e3);
  std::printf("bare round trip (baseline): %.4f ms (fastest of %d rounds)\n", bare * 1e3, kRounds);
  std::printf("transport exchange:         %.4f ms\n", link * 1e3);
  std::printf("ratio transport/baseline:   %.2f\n", link / bare);
  std::printf("wake-ups sent:              %d (no retries on the success path)\n", extra);
  std::printf("link overhead per exchange: %.4f ms (goal < 0.2 ms)\n", (link - bare) * 1e3);
  return 0;
}
