// The rules of the Dataloggers view and its tiles, without widgets: which
// command buttons are enabled, the connection-log lines, the tile's info
// and memory lines, the bookkeeping of the read-out requests across several
// loggers, and which failed orders the user is told of.
#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "core/ubController.h"
#include "core/ubExceptions.h"
#include "core/ubZuvPort.h"

namespace zuv::shell {

// ---- command buttons ---------------------------------------------------------

// What the view knows of one selected logger that accepts orders.
struct TButtonInput {
  bool isVirtual = false;
  bool busy = false;            // runs an order other than the two background polls
  bool busyForeground = false;  // busy, and not with a live-value poll
  bool canAccess = false;       // CanAccessPhysicalLogger
  bool recordRunning = false;
  bool recordStateKnown = true;
  bool hasChanges = false;      // the setup copy has unapplied sections
  bool canRead = false;         // read-out eligibility rfeAllowed
};

struct TButtonStates {
  bool Start = false, Stop = false, Apply = false, Virtual = true, RealTime = false, Setup = false,
       Readout = false, Format = false;
  bool operator==(const TButtonStates&) const = default;
};

TButtonStates ComputeButtonStates(const std::vector<TButtonInput>& selected);
// The input of one controller (selected, accepting orders).
TButtonInput ButtonInputOf(const TController& c);
// The view's own polling orders (orderUpdateLoggerState and
// orderCheckProtection), which run beside whatever the user does.
bool IsPollingOrder(TOrder order);
// Busy in the sense of the view: running an order other than a polling one.
bool IsBusyWithForegroundWork(const TController& c);

// ---- connection log ------------------------------------------------------------

// The log line of a port event at local time `when`.
std::string ConnectionLogLine(const std::tm& when, const TZuvPort& port, bool removal);

// ---- tile lines ------------------------------------------------------------------

// Text from the logger inside the label markup: a '[' is followed by a
// zero-width space so no tag can start there.
std::string MarkupLiteral(const std::string& text);
// "[B]caption:[/B]" and, with a value, " " and the value (as literal text).
std::string FormatInfoLine(const std::string& caption, const std::string& value);
// The memory line: the text followed by " free" unless it is empty or
// "Unknown" (in any case).
std::string FormatMemoryLine(const std::string& text);

// ---- read-out requests -----------------------------------------------------------

enum TRecordingWarning : std::uint8_t { rwNone, rwPending, rwShown };

// One press of Readout.
struct TRecordListRequest {
  std::vector<int> Waiting;          // recording list still being read
  std::vector<int> Ready;            // list arrived; may be read out
  std::vector<int> QueuedDownloads;  // read-out order queued behind another order
  TRecordingWarning RecordingWarning = rwNone;

  // The warning that a recording logger is left out is given at most once
  // per request. A logger of the request whose list arrived: whether it
  // goes into the record selection; a recording one makes the warning due.
  bool OfferList(TReadoutFormatEligibility e);
  // A logger chosen in the record selection: whether its read-out starts;
  // a recording one with ticked records makes the warning due.
  bool StartAfterSelection(TReadoutFormatEligibility e, bool recordsTicked);
  // True when the warning is due; it then counts as given.
  bool TakeRecordingWarning();
};

// How startOrder took a read-out order.
enum class TStartOutcome { launched, queued, merged, refused };
// Started with `started` = startOrder's result; `queueBefore` and
// `queueAfter` the controller's queue length around the call, `duplicate`
// whether an equal request waits in the queue afterwards.
TStartOutcome ClassifyStart(bool started, std::size_t queueBefore, std::size_t queueAfter, bool duplicate);

// A failed read-out of one logger in the current batch.
struct TReadoutFailure {
  std::uint32_t SN = 0;
  std::string Reason;
};

// What the end of a batch shows.
struct TReadoutFinal {
  std::vector<TReadoutFailure> Failures;  // an error box when not empty
  bool AskSwitch = false;                 // the question about the Data Files view
  bool AllSucceeded = false;              // its "all read out" form
};

class TReadoutQueue {
 public:
  // A press: for each id (eligible, in order), returns whether its recording
  // list is to be read now. An id still waiting in an earlier request moves
  // to this one; ids ready in earlier requests are taken out of them.
  std::vector<int> Press(const std::vector<int>& ids);
  // The recording list of `id` arrived (`ok`), failed, or was not started.
  // Returns true when the request it belonged to has nothing left waiting.
  bool ListCompleted(int id, bool ok, bool notStarted, bool recording, bool allowed);
  // Takes out the first request with nothing waiting or queued.
  std::optional<TRecordListRequest> TakeNext();
  void PutBack(TRecordListRequest r) { FRequests.push_back(std::move(r)); }
  // A read-out order of `id` finished (`notStarted`: answered as refused
  // from the queue). `files` is whether it wrote data files.
  void ReadoutCompleted(int id, bool notStarted, bool recording, bool files);
  // A read-out order was started (launched or queued).
  void ReadoutStarted() { ++FCounterSelectedRecords; }
  // Books how startOrder took the read-out of `id` for `request`: launched
  // and queued orders are awaited (a queued one keeps its request), a
  // merged one is already awaited, a refused one never completes and is
  // not counted. True when the refusal is to be reported.
  bool ReadoutStartOutcome(TRecordListRequest& request, int id, TStartOutcome outcome);
  void AddFailure(TReadoutFailure f) { FFailures.push_back(std::move(f)); }

  bool Empty() const { return FRequests.empty(); }
  bool NothingToDo() const { return FRequests.empty() && !FReadoutHasNewRecord && FFailures.empty(); }
  // The end of the batch when no request is left and no read-out runs;
  // clears what it reports.
  std::optional<TReadoutFinal> Finish();

  const std::vector<TRecordListRequest>& Requests() const { return FRequests; }
  int CounterSelectedRecords() const { return FCounterSelectedRecords; }
  bool ReadoutHasNewRecord() const { return FReadoutHasNewRecord; }

 private:
  std::vector<TRecordListRequest> FRequests;
  int FCounterSelectedRecords = 0;
  bool FReadoutHasNewRecord = false;
  std::vector<TReadoutFailure> FFailures;
};

// ---- live start ------------------------------------------------------------------

// The live start of the selected loggers: the choice of channels follows
// once every logger started has answered, when at least one of them runs.
class TLiveStart {
 public:
  void Begin() {
    FPending = 0;
    FAnyRunning = false;
  }
  void Started() { ++FPending; }
  // A logger answered (`running`: it sends live values). True when the
  // choice of channels is to be shown now.
  bool Completed(bool running);

 private:
  int FPending = 0;
  bool FAnyRunning = false;
};

// ---- failed orders ---------------------------------------------------------------

// Why an order failed, for the user: the worker's own `reason` when it gave
// one (a file that cannot be written, say), else the text of its code.
std::string ExceptionCodeText(std::uint16_t code, const std::string& reason = {});

// The error box of a failed order the user started from the view, or none:
// background polls and the initial read stay silent, as do a cancel and the
// recording warnings the frame base shows. `caption` is the caption of the
// command's button; `reason` the worker's reason (see ExceptionCodeText).
std::optional<std::string> FailedOrderMessage(TOrder order, std::uint16_t code, std::uint32_t sn,
                                              const std::string& caption, const std::string& reason = {});

}  // namespace zuv::shell
