// The WLAN module link on a pseudo-terminal at 57600 baud:
//  - 1,000 long frames of 1,498 data bytes received through TKE, against
//    reading the same bytes from the port in frame-sized reads;
//  - the CPU time of a silent receive (10 s until its time-out) against
//    the same wait on the bare port.
// Both pairs run in the same process, one after the other; the ratios are
// printed last.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/ubComport.h"
#include "core/ubExceptions.h"
#include "drivers/zuv6x0wxd/ucKE.h"
#include "platform/Pty.h"
#include "tests/sim/SimZUV6x0WxDModule.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrames = 1000;
constexpr std::size_t kData = 1498;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n > 0) off += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main() {
  zuv::PseudoTerminal pty;
  if (!pty.open()) {
    std::fprintf(stderr, "no pseudo-terminal\n");
    return 1;
  }
  zuv::THandle port = zuv::OpenComport(pty.slavePath(), 57600, 3, nullptr);
  if (!port) {
    std::fprintf(stderr, "cannot open %s\n", pty.slavePath().c_str());
    return 1;
  }
  std::vector<std::uint8_t> data(kData);
  for (std::size_t i = 0; i < kData; ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<std::uint8_t> stream;
  const std::vector<std::uint8_t> frame = zuv::sim::SimKEModule::Frame(15, data);
  for (int i = 0; i < kFrames; ++i) stream.insert(stream.end(), frame.begin(), frame.end());

  // Bare port: the same bytes in reads of one frame's size. Each pair runs
  // five times; the best of each counts.
  double bare = 1e9, framed = 1e9;
  for (int round = 0; round < 5; ++round) {
    std::thread writer([&] { WriteAll(pty.masterFd(), stream); });
    std::vector<std::uint8_t> buf(frame.size());
    const auto t0 = Clock::now();
    std::size_t got = 0;
    while (got < stream.size()) {
      std::size_t off = 0;
      while (off < buf.size()) {
        const ssize_t n = port->Read(buf.data() + off, buf.size() - off);
        if (n <= 0) {
          std::fprintf(stderr, "bare read failed\n");
          return 1;
        }
        off += static_cast<std::size_t>(n);
      }
      got += off;
    }
    bare = std::min(bare, Seconds(Clock::now() - t0));
    writer.join();
  }

  for (int round = 0; round < 5; ++round) {
    std::thread writer([&] { WriteAll(pty.masterFd(), stream); });
    zuv::TKE ke(port.get());
    const auto t0 = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
      if (ke.receive() != frame.size()) {
        std::fprintf(stderr, "frame %d has the wrong length\n", i);
        return 1;
      }
    }
    framed = std::min(framed, Seconds(Clock::now() - t0));
    writer.join();
  }

  // Silence: the receive runs into its 10 s time-out; the bare port waits
  // as long with the same reads.
  double cpuKE = 0, cpuBare = 0, wallKE = 0;
  // The first exception of a process loads the unwinder: paid before the
  // measurement, it is no cost of the receive.
  try {
    throw zuv::EZuv(zuv::tecKE_TIMEOUT);
  } catch (const zuv::EZuv&) {
  }
  {
    zuv::TKE ke(port.get());
    const double c0 = CpuSeconds();
    const auto t0 = Clock::now();
    try {
      ke.receive();
      std::fprintf(stderr, "a silent line delivered a frame\n");
      return 1;
    } catch (const zuv::EZuv& e) {
      if (e.ExceptionCode != zuv::tecKE_TIMEOUT) {
        std::fprintf(stderr, "silence ended with code %d\n", e.ExceptionCode);
        return 1;
      }
    }
    wallKE = Seconds(Clock::now() - t0);
    cpuKE = CpuSeconds() - c0;
  }
  {
    std::uint8_t b[2];
    const double c0 = CpuSeconds();
    const auto t0 = Clock::now();
    while (Seconds(Clock::now() - t0) < wallKE) port->Read(b, 2);
    cpuBare = CpuSeconds() - c0;
  }

  std::printf("bare port reads:              %.3f s for %d frames of %zu bytes\n", bare, kFrames, frame.size());
  std::printf("TKE frames:                   %.3f s\n", framed);
  std::printf("silent receive:               %.2f s wall, %.4f s CPU\n", wallKE, cpuKE);
  std::printf("same wait on the bare port:   %.4f s CPU\n", cpuBare);
  std::printf("ratio frames/bare reads:      %.3f (goal <= 1.2)\n", framed / bare);
  // A floor of 1 ms each: both waits cost next to nothing.
  const double floorCpu = 0.001;
  std::printf("ratio silent CPU/bare wait:   %.3f (goal <= 1.5)\n",
              (cpuKE > floorCpu ? cpuKE : floorCpu) / (cpuBare > floorCpu ? cpuBare : floorCpu));
  return 0;
}
