// The packet transport and the command layer fed with arbitrary answers.
//
// Input: byte 0 picks the mode (normal, status reading, write recording)
// and the status-byte count, byte 1 the answer length; the rest is a run of
// answers, each a length byte and that many bytes, handed out one per read.
// Whatever comes back, an exchange either raises or returns a valid answer,
// and the modes keep their exchange limits.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "core/ubClasses.h"
#include "core/ubCommand.h"
#include "core/ubExceptions.h"
#include "core/ubTransfer.h"

namespace {

class ScriptedTransfer : public zuv::TComTransfer {
 public:
  ScriptedTransfer(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  void txBytes(zuv::TPacket& packet) override {
    if (packet.size() >= 8 && std::any_of(packet.Data.begin(), packet.Data.end(), [](auto b) { return b != 0; }))
      ++requests;
    if (FWritingRecording) FRecordingSent = true;
  }
  int rxBytes(zuv::TPacket& packet) override {
    if (pos_ >= size_) return 0;
    std::size_t n = data_[pos_++];
    n = std::min(n, size_ - pos_);
    const std::size_t take = std::min(n, packet.size());
    if (take > 0) std::memcpy(packet.Data.data(), data_ + pos_, take);
    pos_ += n;
    return static_cast<int>(take);
  }

  int requests = 0;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

struct QuietClock {
  QuietClock() {
    zuv::SetSleepProc([](int) {});
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QuietClock quiet;
  if (size < 2) return 0;
  const int mode = data[0] % 3;
  const int statusBytes = (data[0] >> 2) % 10 - 1;
  const std::size_t answerLen = 8 + data[1] % 32;
  ScriptedTransfer t(data + 2, size - 2);
  zuv::TPacket tx(8), rx(answerLen);
  tx.SetByte(0, 0x81);
  try {
    if (mode == 0) {
      t.txRxPacket(tx, rx, statusBytes);
    } else if (mode == 1) {
      t.ReadStatus([&] { t.txRxPacket(tx, rx, statusBytes); });
    } else {
      bool dispatched = false;
      t.WriteRecording([&] { t.txRxPacket(tx, rx, statusBytes); }, dispatched);
    }
    if (!zuv::IsValidAnswer(rx.Data.data(), rx.size(), rx.size())) std::abort();
  } catch (const zuv::EZuv&) {
  }
  if (mode == 1 && t.requests > 4) std::abort();
  if (mode == 2 && t.requests > 1) std::abort();
  if (t.requests > zuv::TComTransfer::kNormalMaxFailures) std::abort();

  // The command layer's decoding of whatever answer is left.
  zuv::TComCommand cmd;
  ScriptedTransfer again(data + 2, size - 2);
  cmd.setTransfer(&again);
  std::uint16_t c = 0, v = 0, p = 0;
  (void)cmd.DetectZUV(c, v, p);
  return 0;
}
