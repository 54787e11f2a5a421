// Writing a 1 MiB firmware image over the simulator's pseudo-terminal
// against 1,024 flash reads of 1 KiB on the same link: the same bytes in
// frames of the same size, the other way. The upgrade should be bound by the
// link, so the ratio read time / write time should stay at 0.8 or above.
// Rounds alternate the two so that load changes hit both.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "tarnic/pkg/serialcom/serial/serial.h"
#include "tarnic/pkg/zuv880/com/flash.h"
#include "tarnic/pkg/zuv880/com/fwupd.h"
#include "tests/sim/zuv880/fwupd/fwupdstore.h"

using namespace tarnic;
using Clock = std::chrono::steady_clock;

int main() {
  zuvsim::Simulator sim;
  zuvsim::FwupdAttachment store(sim);
  std::vector<std::uint8_t> page(1024);
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(i * 7);
  sim.SetHandler(30, [&page](const zuvsim::Frame&) {
    zuvsim::Frame f;
    f.payload = page;
    return std::optional<zuvsim::Frame>(f);
  });
  auto link = serialcom::SerialPort::Open(sim.Path(), serial::Open);
  if (!link) {
    std::fprintf(stderr, "open: %s\n", link.err.text().c_str());
    return 1;
  }
  const Context ctx = Context::Background();
  link.value->StartReader(ctx);
  std::vector<std::uint8_t> image(1u << 20);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);

  std::vector<double> writes, reads;
  for (int round = 0; round < 5; ++round) {
    auto t0 = Clock::now();
    if (Error e = zuv880::com::FwupdWriteFile(ctx, *link.value, 0, image)) {
      std::fprintf(stderr, "write: %s\n", e.text().c_str());
      return 1;
    }
    auto t1 = Clock::now();
    for (std::uint32_t i = 0; i < 1024; ++i) {
      zuv880::com::ReadFlashReq req;
      req.Address = i * 1024;
      req.Length = 1024;
      zuv880::com::ReadFlashRsp rsp;
      const auto x = link.value->SendRecv(ctx, req, &rsp);
      if (x.err || rsp.Data.size() != 1024) {
        std::fprintf(stderr, "read failed\n");
        return 1;
      }
    }
    auto t2 = Clock::now();
    writes.push_back(std::chrono::duration<double>(t1 - t0).count());
    reads.push_back(std::chrono::duration<double>(t2 - t1).count());
  }
  link.value->Close();
  std::sort(writes.begin(), writes.end());
  std::sort(reads.begin(), reads.end());
  const double w = writes[writes.size() / 2], r = reads[reads.size() / 2];
  const bool crcOk = store.State().crcFailures == 0 && store.State().images.at(0) == image;
  std::printf("1 MiB image write: %.1f ms (median of %zu), image %s\n", w * 1e3, writes.size(), crcOk ? "intact" : "CORRUPT");
  std::printf("1,024 flash reads of 1 KiB: %.1f ms\n", r * 1e3);
  std::printf("flash reads / image write: %.2f (goal >= 0.8)\n", r / w);
  return crcOk ? 0 : 1;
}
