/*
 * Exchanges packets with the logger and decides when a failed exchange is worth another try.
 * txRxPacket is the centre: it fills in the CRC, goes back to the wanted baud rate if the last
 * exchange was good, calls exchange, and after a failure wakes the logger and loops until an
 * answer is accepted or a limit raises. ReadStatus and WriteRecording set a flag around the
 * caller's procedure, and the txRxPacket calls made inside it follow that mode's rules.
 * openComport2 must come first, because sending without a port raises tecPORT_ERROR.
 */
#include "core/ubTransfer.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/ubExceptions.h"

namespace zuv {

namespace {

// Switches a mode flag on for one scope, and off again however it ends.
class ModeScope {
 public:
  // The end sets the flag to false instead of restoring its old value, so scopes on the same flag
  // must not be nested.
  explicit ModeScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~ModeScope() { flag_ = false; }
  ModeScope(const ModeScope&) = delete;
  ModeScope& operator=(const ModeScope&) = delete;

 private:
  bool& flag_;
};

// For a 16-byte answer, 4 gives 4, while 0, -1 and 20 all give 16.
std::size_t StatusCount(int StatusBytes, std::size_t length) {
  if (StatusBytes <= 0 || static_cast<std::size_t>(StatusBytes) > length) return length;
  return static_cast<std::size_t>(StatusBytes);
}

bool SameStatus(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::size_t n) {
  return a.size() >= n && b.size() >= n && std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin());
}

}  // namespace

bool IsValidAnswer(const std::uint8_t* data, std::size_t received, std::size_t expected) {
  if (expected == 0 || received != expected) return false;
  if (CalcCrc8(data, expected) != 0) return false;
  // An answer of zeros can have a CRC of 0 as well, so the CRC alone would let it pass.
  return std::any_of(data, data + expected, [](std::uint8_t b) { return b != 0; });
}

TComTransfer::TComTransfer() = default;
TComTransfer::~TComTransfer() = default;

void TComTransfer::openComport2(TComHandle* hPort) {
  FhPort = hPort;
  FIdxBaudrate = 0;
  FIdxCurrentBaudrate = 0;
  FbOK = true;
}

bool TComTransfer::terminated() const { return FThread != nullptr && FThread->isTerminated(); }

bool TComTransfer::changeBaudrate(std::uint8_t idxBaudrate, bool bSetBaudrate) {
  if (!FOnTxBaudrate) return false;
  bool result = false;
  // The logger is told at the old rate, before the port leaves it; if the request did not go out,
  // the port and both indexes stay as they are.
  FOnTxBaudrate(idxBaudrate, result);
  if (!result) return false;
  if (!SetComportBaudrate(FhPort, IndexToBaudrate(idxBaudrate))) return false;
  if (bSetBaudrate) FIdxBaudrate = idxBaudrate;
  FIdxCurrentBaudrate = idxBaudrate;
  return true;
}

bool TComTransfer::ChangePortBaudrate(std::uint32_t Baudrate) { return SetComportBaudrate(FhPort, Baudrate); }

void TComTransfer::txBytes(TPacket& packet) {
  if (FhPort == nullptr || !FhPort->ClearError() || !FhPort->Purge()) throw EZuv(tecPORT_ERROR);
  const ssize_t n = FhPort->Write(packet.Data.data(), packet.size());
  if (n < 0 || static_cast<std::size_t>(n) != packet.size()) throw EZuv(tecPORT_ERROR);
}

int TComTransfer::rxBytes(TPacket& packet) {
  if (FhPort == nullptr) throw EZuv(tecPORT_ERROR);
  const ssize_t n = FhPort->Read(packet.Data.data(), packet.size());
  // A count of 0 is no error here: exchange finds the answer too short and txRxPacket treats it as
  // a failed attempt.
  if (n < 0) throw EZuv(tecPORT_ERROR);
  return static_cast<int>(n);
}

void TComTransfer::prepare(TPacket& SourcePacket) {
  if (SourcePacket.size() < 8) throw EZuv("Length SourcePacket wrong");
  const std::size_t last = SourcePacket.size() - 1;
  // In an 8-byte packet the CRC of bytes 0 to 6 goes into byte 7.
  SourcePacket.Data[last] = CalcCrc8(SourcePacket.Data.data(), last);
}

void TComTransfer::txPacket(TPacket& SourcePacket) {
  prepare(SourcePacket);
  txBytes(SourcePacket);
}

void TComTransfer::wakeUp() {
  FPacketWakeUp.setSize(8);
  FPacketWakeUp.Clear();
  txBytes(FPacketWakeUp);
}

bool TComTransfer::exchange(TPacket& SourcePacket, TPacket& DestPacket) {
  txBytes(SourcePacket);
  // Set between write and read, so a command whose answer is lost counts as sent, while one whose
  // write raised does not.
  if (FWritingRecording) FRecordingSent = true;
  const int n = rxBytes(DestPacket);
  return IsValidAnswer(DestPacket.Data.data(), static_cast<std::size_t>(n), DestPacket.size());
}

void TComTransfer::txRxPacket(TPacket& SourcePacket, TPacket& DestPacket, int StatusBytes) {
  prepare(SourcePacket);
  const std::size_t statusCount = StatusCount(StatusBytes, DestPacket.size());
  int failures = 0;
  int pending = 0;  // answers of earlier failed attempts that may still come
  bool lastDrainEmpty = false;
  std::optional<std::vector<std::uint8_t>> saved;
  const std::int64_t start = static_cast<std::int64_t>(GetTickCount64());

  for (;;) {
    if (terminated()) throw EZuv(tecCANCEL);
    // After a fall-back FbOK stays false until an exchange succeeds at the low rate, so the return
    // to the target rate waits for the next call.
    if (FbOK && FIdxBaudrate != FIdxCurrentBaudrate) changeBaudrate(FIdxBaudrate, true);

    if (exchange(SourcePacket, DestPacket)) {
      bool bad = false;
      // A valid answer may belong to an earlier attempt, so one more answer is read for each
      // attempt still open, and their status bytes must agree.
      if (FReadingStatus && pending > 0) {
        TPacket scratch(DestPacket.size());
        while (pending > 0) {
          if (terminated()) throw EZuv(tecCANCEL);
          const int m = rxBytes(scratch);
          if (m == 0) {
            bad = true;
            // With nothing left to read, two equal answers in a row are needed. Example: attempt 1
            // gets no answer, so pending is 1; attempt 2 is valid but its drain is empty; attempt
            // 3 drains empty again and its status is saved; attempt 4 returns if its status
            // matches, otherwise it is the fourth failure and raises.
            if (lastDrainEmpty && pending == 1) {
              std::vector<std::uint8_t> status(DestPacket.Data.begin(),
                                               DestPacket.Data.begin() + static_cast<std::ptrdiff_t>(statusCount));
              if (saved && SameStatus(*saved, status, statusCount)) bad = false;
              else saved = std::move(status);
            }
            lastDrainEmpty = true;
            break;
          }
          --pending;
          lastDrainEmpty = false;
          saved.reset();
          if (!IsValidAnswer(scratch.Data.data(), static_cast<std::size_t>(m), scratch.size()) ||
              !SameStatus(scratch.Data, DestPacket.Data, statusCount)) {
            bad = true;
          } else if (statusCount < DestPacket.size()) {
            DestPacket.CopyFrom(scratch);  // the later answer wins
          }
        }
      }
      if (!bad) {
        FbOK = true;
        return;
      }
    } else if (FReadingStatus) {
      ++pending;
    }

    FbOK = false;
    if (FWritingRecording) throw EZuv(tecCOMMAND_ANSWER);
    ++failures;
    if (FReadingStatus && failures >= 4) {
      SleepMs(100);
      throw EZuv(tecCOMMAND_ANSWER);
    }
    if (!FReadingStatus && (failures >= kNormalMaxFailures ||
                            static_cast<std::int64_t>(GetTickCount64()) - start >= kNormalDeadlineMs)) {
      throw EZuv(tecCOMMAND_ANSWER);
    }
    // Reached in normal mode alone, as the other modes have raised by now. The target index is
    // kept; if the change fails, it is tried again after the next failure.
    if (failures > 3 && FIdxCurrentBaudrate != 0) {
      changeBaudrate(0, false);
      SleepMs(2000);
    }
    // Each wake-up also empties the port's buffers and can discard a late answer, so pending may
    // count answers that will not come.
    wakeUp();
    wakeUp();
  }
}

void TComTransfer::ReadStatus(const std::function<void()>& ReadState) {
  ModeScope scope(FReadingStatus);
  ReadState();
}

void TComTransfer::WriteRecording(const std::function<void()>& WriteCommand, bool& Dispatched) {
  FRecordingSent = false;
  try {
    ModeScope scope(FWritingRecording);
    WriteCommand();
  } catch (...) {
    // Set on this path too, so the caller can tell a command that went out unanswered from one
    // that was not written.
    Dispatched = FRecordingSent;
    throw;
  }
  Dispatched = FRecordingSent;
}

}  // namespace zuv
