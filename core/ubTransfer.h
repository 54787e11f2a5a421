// The packet transport of the serial logger families.
//
// TComTransfer sends a packet whose last byte is the CRC-8 of the others,
// receives the fixed-length answer and checks it. It hides a lossy link
// from the command layer with wake-up packets, retries, a fall-back to 9600
// baud and the return to the wanted rate. Two modes change the retry rules
// for the commands that read or change the recording state, where a
// repeated or lost answer has consequences:
//   - status-reading mode (ReadStatus): at most four exchanges, and a stale
//     answer to an earlier attempt is never taken for this one;
//   - write-recording mode (WriteRecording): one exchange, and the caller
//     learns whether the command went out.
// In normal mode an unanswered request is repeated, but only up to
// kNormalMaxFailures failed exchanges or kNormalDeadlineMs, so that a
// logger that has gone silent ends the order with tecCOMMAND_ANSWER instead
// of holding it for ever.
//
// The transport neither opens nor closes the port: it borrows the handle of
// the controller's port record (openComport2) for the length of an order.
#pragma once
#include <cstdint>
#include <functional>

#include "core/ubClasses.h"
#include "core/ubComport.h"
#include "core/ubPacket.h"

namespace zuv {

// Asks the logger to switch to a baud-rate index; Result tells whether the
// request went out.
using TTxBaudrateProc = std::function<void(std::uint8_t idxBaudrate, bool& Result)>;

class TTransfer : public TBaseTransfer {};

class TComTransfer : public TTransfer {
 public:
  static constexpr int kNormalMaxFailures = 12;
  static constexpr std::int64_t kNormalDeadlineMs = 30000;

  TComTransfer();
  ~TComTransfer() override;

  // Takes over an opened port (not owned): target and current rate index 0
  // (9600, the rate of identification), last exchange counted as good.
  void openComport2(TComHandle* hPort);
  TComHandle* getFHPort() const { return FhPort; }
  void setTxBaudrateProc(TTxBaudrateProc proc) { FOnTxBaudrate = std::move(proc); }

  // Tells the logger (through the callback), then the port. With
  // bSetBaudrate the index also becomes the target.
  bool changeBaudrate(std::uint8_t idxBaudrate, bool bSetBaudrate);
  // Changes the port's rate alone, without telling the logger.
  bool ChangePortBaudrate(std::uint32_t Baudrate);

  // Empties both buffers and writes the whole packet; EZuv(tecPORT_ERROR)
  // on any failure.
  virtual void txBytes(TPacket& packet);
  // One read of up to the packet's length within the port's read time-out;
  // the count (0 when nothing came). EZuv(tecPORT_ERROR) on a read error.
  virtual int rxBytes(TPacket& packet);
  // Sends a packet that gets no answer (CRC into the last byte).
  virtual void txPacket(TPacket& SourcePacket);
  // Sends SourcePacket and returns with DestPacket holding a valid answer
  // of DestPacket's length, or raises. StatusBytes leading answer bytes make
  // up the answer's status (0, negative or more than the length: all).
  virtual void txRxPacket(TPacket& SourcePacket, TPacket& DestPacket, int StatusBytes);
  // Eight zero bytes, without CRC handling: the logger takes them as a wake-up.
  virtual void wakeUp();

  // Runs ReadState in status-reading mode (switched off again also when it
  // raises).
  void ReadStatus(const std::function<void()>& ReadState);
  // Runs WriteCommand in write-recording mode; Dispatched tells afterwards,
  // also when it raised, whether the command packet was written.
  void WriteRecording(const std::function<void()>& WriteCommand, bool& Dispatched);

  std::uint8_t IdxBaudrate() const { return FIdxBaudrate; }
  std::uint8_t IdxCurrentBaudrate() const { return FIdxCurrentBaudrate; }
  bool LastExchangeOK() const { return FbOK; }

 protected:
  bool terminated() const;
  // One send and receive; true when the answer is valid.
  bool exchange(TPacket& SourcePacket, TPacket& DestPacket);
  void prepare(TPacket& SourcePacket);

  TComHandle* FhPort = nullptr;
  std::uint8_t FIdxBaudrate = 0;
  std::uint8_t FIdxCurrentBaudrate = 0;
  bool FbOK = true;
  bool FReadingStatus = false;
  bool FWritingRecording = false;
  bool FRecordingSent = false;
  TPacket FPacketWakeUp{8};
  TTxBaudrateProc FOnTxBaudrate;
};

// An answer is valid when it has the full length, its CRC-8 over all bytes
// is 0 and not every byte is 0.
bool IsValidAnswer(const std::uint8_t* data, std::size_t received, std::size_t expected);

}  // namespace zuv
