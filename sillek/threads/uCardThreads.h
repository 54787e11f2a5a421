// The two card workers: the scan builds the recording list from every
// cluster of the card; the decode walks the selected recordings and turns
// their pages into samples in the read list. One runs at a time. They report
// through a callback (started, progress in percent, done, failed) and stop
// at a terminate request before the next cluster.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "sillek/common/uZuvError.h"

namespace sillek {

class TExtCard;
class TRecInfoList;
class TBufferDataList;
class TZUVList;

constexpr int kMsgCardDir = 0x403;
constexpr int kMsgCardData = 0x404;
enum TCardMsgKind { cmkStarted = 0, cmkDone = 1, cmkFailed = 2, cmkProgress = 11 };

// (message, kind, value): value is the percent for progress, the error
// number for a failure (0 for an error without one).
using TCardReport = std::function<void(int msg, int kind, std::int64_t value)>;

// The classes whose pages the card reader decodes.
bool IsDecodedClass(std::uint16_t cls);

class TCardThread {
 public:
  virtual ~TCardThread();
  void Start();
  void Terminate() { FTerminated = true; }
  void WaitFor();
  bool Terminated() const { return FTerminated; }
  // The text of the failure reported last.
  const std::string& LastError() const { return FLastError; }

 protected:
  TCardThread(int msg, TCardReport report) : FMsg(msg), FReport(std::move(report)) {}
  virtual void Work() = 0;
  void CheckTerminated() const;
  const std::atomic<bool>* TerminateFlag() const { return &FTerminated; }
  void PostProgress(std::int64_t n);
  std::int64_t FSize = 0;
  std::int64_t FLast = -1;

 private:
  void Run();
  // The counts from FSpanFrom up to FSpanTo give FSpanPercent for FSpanSize.
  std::int64_t FSpanFrom = 0, FSpanTo = 0, FSpanPercent = -2, FSpanSize = 0;
  int FMsg;
  TCardReport FReport;
  std::atomic<bool> FTerminated{false};
  std::thread FThread;
  std::string FLastError;
};

class TReadCardDirThread : public TCardThread {
 public:
  TReadCardDirThread(TExtCard& card, TRecInfoList& list, TCardReport report)
      : TCardThread(kMsgCardDir, std::move(report)), FCard(card), FList(list) {}

 protected:
  void Work() override;

 private:
  TExtCard& FCard;
  TRecInfoList& FList;
};

// Decodes the selected recordings. Each recording gets a model object of
// its own (added to the model list, so it is the active one while its pages
// are decoded), filled from its own first valid cluster; the model class,
// the header parser and the page decoder all follow its PC version word.
// A cancelled decode empties the read list, so no temporary file stays.
class TReadCardDataThread : public TCardThread {
 public:
  // The page decoders work on the program-wide model and read lists.
  TReadCardDataThread(TExtCard& card, TRecInfoList& list, TCardReport report);

 protected:
  void Work() override;

 private:
  TExtCard& FCard;
  TRecInfoList& FList;
  TZUVList& FModels;
  TBufferDataList& FBuffers;
};

}  // namespace sillek
