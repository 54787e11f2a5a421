/*
 * Decides which command buttons are usable, what the log, tile and error lines say, and how
 * read-outs requested by several presses are kept apart. TReadoutQueue carries the state for the
 * last part. Press opens a request, ListCompleted settles its devices one by one, and TakeNext
 * hands it out when nothing is outstanding. ReadoutStartOutcome and ReadoutCompleted then track
 * the downloads, and Finish reports once the queue has run dry.
 */
#include "shell/ubDataloggers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/ucLanguage.h"

namespace zuv::shell {
namespace {

bool Contains(const std::vector<int>& v, int id) { return std::find(v.begin(), v.end(), id) != v.end(); }
bool Remove(std::vector<int>& v, int id) {
  const auto it = std::find(v.begin(), v.end(), id);
  if (it == v.end()) return false;
  v.erase(it);
  return true;
}
std::string Lang(TLangString rec) { return std::string(LoadLangString(rec)); }

}  // namespace

// ---- command buttons ---------------------------------------------------------

TButtonStates ComputeButtonStates(const std::vector<TButtonInput>& selected) {
  bool canStart = false, canStop = false, hasChanges = false, canRead = false, busy = false, busyFg = false;
  for (const TButtonInput& s : selected) {
    busy = busy || s.busy;
    busyFg = busyFg || s.busyForeground;
    // A virtual device still counts for the busy flags above, but cannot enable Start, Stop,
    // Apply, Readout or Format.
    if (s.isVirtual) continue;
    canStop = canStop || s.canAccess;
    canStart = canStart || (s.canAccess && !s.recordRunning && s.recordStateKnown);
    hasChanges = hasChanges || s.hasChanges;
    canRead = canRead || s.canRead;
  }
  TButtonStates b;
  // Start and Stop look at busyFg, so a running sensor-data order, which sets busy alone, does not
  // block them.
  b.Start = canStart && !busyFg;
  b.Stop = canStop && !busyFg;
  b.Apply = hasChanges && !busy;
  b.Virtual = true;
  b.RealTime = !selected.empty() && !busy;
  b.Setup = selected.size() == 1;
  b.Readout = canRead && !busy;
  b.Format = canRead;
  return b;
}

bool IsPollingOrder(TOrder order) { return order == orderUpdateLoggerState || order == orderCheckProtection; }

// Polling does not count, otherwise the buttons would be blocked during a routine state or
// protection check.
bool IsBusyWithForegroundWork(const TController& c) { return c.isOrderExecuting() && !IsPollingOrder(c.ActiveOrder()); }

TButtonInput ButtonInputOf(const TController& c) {
  TButtonInput s;
  s.isVirtual = c.IsVirtual();
  s.busy = IsBusyWithForegroundWork(c);
  s.busyForeground =
      s.busy && c.ActiveOrder() != orderUpdateSensorData && c.ActiveOrder() != orderUpdateSensorDataWait;
  s.canAccess = c.CanAccessPhysicalLogger();
  // ZUV() may be null; the two record fields then keep their defaults.
  if (const TBaseZUV* m = c.ZUV()) {
    s.recordRunning = c.isRecordRunning(*m);
    s.recordStateKnown = m->RecordingStatus == rsKnown;
  }
  if (const TZUV* setup = c.ZUVSetup()) s.hasChanges = setup->ConfigSections().Changed();
  s.canRead = c.ReadoutFormatEligibility() == rfeAllowed;
  return s;
}

// ---- connection log ------------------------------------------------------------

std::string ConnectionLogLine(const std::tm& when, const TZuvPort& port, bool removal) {
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "[%04d/%02d/%02d-%02d:%02d:%02d]: ", when.tm_year + 1900, when.tm_mon + 1,
                when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
  std::string s = stamp;
  if (port.id_sn != 0)
    s += Lang(rsSerialNumber) + "-" + std::to_string(port.id_sn) + " (" + port.comport + "): ";
  else
    s += Lang(rsCOMPort) + " " + port.comport + ": ";
  // A removal is reported as such, whatever error the port last had.
  if (removal) return s + Lang(rsCOMPortDisconnectedDeviceWill);
  auto retries = [&](TLangString what) {
    std::string t = Lang(what);
    // A counter of 9 still reads as retrying, 10 and up as given up.
    if (port.retry_counter <= 9)
      t += " (" + Lang(rsRetrying) + ":" + std::to_string(port.retry_counter) + ")";
    else
      t += " " + Lang(rsMaximumNumberOfAttemptsReached);
    return t;
  };
  switch (port.error) {
    case mpeUNKNOWN: return s + Lang(rsUnknownError);
    case mpePORT: return s + retries(rsCouldNotOpenCOMPort);
    case mpeCOM: return s + retries(rsUnknownError);
    case mpeCLASS: return s + Lang(rsUnsupportedDeviceType) + " (" + std::to_string(port.id_class) + ")!";
    case mpeOK: return s + Lang(rsConnectedSuccessfully);
  }
  return s + Lang(rsUnknownError);
}

// ---- tile lines ------------------------------------------------------------------

std::string MarkupLiteral(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    // The zero-width space after the bracket keeps a value such as "[B]" from being taken for a
    // markup tag, while it still looks the same.
    if (c == '[') out += "\u200B";
  }
  return out;
}

std::string FormatInfoLine(const std::string& caption, const std::string& value) {
  std::string s = "[B]" + caption + ":[/B]";
  // Only the value is made literal; the caption goes in as it is, so a bracket there can act as
  // markup.
  if (!value.empty()) s += " " + MarkupLiteral(value);
  return s;
}

std::string FormatMemoryLine(const std::string& text) {
  std::string lower = text;
  // The cast matters: std::tolower is undefined for most negative values, and the bytes of a UTF-8
  // text can be negative as char.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string t = text;
  if (!text.empty() && lower != "unknown") t += " " + Lang(rsFree);
  return FormatInfoLine(Lang(rsMemory), t);
}

// ---- read-out requests -----------------------------------------------------------

TStartOutcome ClassifyStart(bool started, std::size_t queueBefore, std::size_t queueAfter, bool duplicate) {
  // Order matters: a started order wins over a grown queue, and duplicate is asked only when the
  // queue did not grow.
  if (started) return TStartOutcome::launched;
  if (queueAfter > queueBefore) return TStartOutcome::queued;
  if (duplicate) return TStartOutcome::merged;
  return TStartOutcome::refused;
}

bool TRecordListRequest::OfferList(TReadoutFormatEligibility e) {
  // Leaves rwNone once per request, so a second recording device does not raise the warning again
  // after it was shown.
  if (e == rfeRecording && RecordingWarning == rwNone) RecordingWarning = rwPending;
  return e == rfeAllowed;
}

bool TRecordListRequest::StartAfterSelection(TReadoutFormatEligibility e, bool recordsTicked) {
  if (e == rfeRecording && recordsTicked && RecordingWarning == rwNone) {
    RecordingWarning = rwPending;
    return false;
  }
  return e == rfeAllowed;
}

bool TRecordListRequest::TakeRecordingWarning() {
  if (RecordingWarning != rwPending) return false;
  // Pending to shown is one way, so a request answers true once.
  RecordingWarning = rwShown;
  return true;
}

std::vector<int> TReadoutQueue::Press(const std::vector<int>& ids) {
  TRecordListRequest request;
  std::vector<int> start;
  for (int id : ids) {
    request.Waiting.push_back(id);
    bool waitingEarlier = false;
    for (TRecordListRequest& earlier : FRequests) {
      // A device belongs to the newest press. After {1, 2} and then {2, 3}, the first request
      // waits for 1 alone and the second call returns just 3: the list of 2 is already on order,
      // and its completion will go to the new request.
      Remove(earlier.Ready, id);
      if (Remove(earlier.Waiting, id)) {
        waitingEarlier = true;
        break;
      }
    }
    if (!waitingEarlier) start.push_back(id);
  }
  // Added after the loop, so a request does not search itself.
  if (!request.Waiting.empty()) FRequests.push_back(std::move(request));
  return start;
}

bool TReadoutQueue::ListCompleted(int id, bool ok, bool notStarted, bool recording, bool allowed) {
  for (TRecordListRequest& r : FRequests) {
    if (!Remove(r.Waiting, id)) continue;
    // A failed read just stops the waiting. One that was not started can raise the recording
    // warning, but only a good and allowed list makes the device ready.
    if (ok || notStarted) {
      if (recording && r.RecordingWarning == rwNone) r.RecordingWarning = rwPending;
      if (allowed && ok && !Contains(r.Ready, id)) r.Ready.push_back(id);
    }
    // True tells the caller that this request waits for no further list.
    return r.Waiting.empty();
  }
  return false;
}

std::optional<TRecordListRequest> TReadoutQueue::TakeNext() {
  for (auto it = FRequests.begin(); it != FRequests.end(); ++it) {
    // A request with work outstanding is passed over, so a later one can overtake it.
    if (!it->Waiting.empty() || !it->QueuedDownloads.empty()) continue;
    TRecordListRequest r = std::move(*it);
    FRequests.erase(it);
    return r;
  }
  return std::nullopt;
}

void TReadoutQueue::ReadoutCompleted(int id, bool notStarted, bool recording, bool files) {
  // Guarded so that a completion without a counted start cannot take the counter below zero.
  if (FCounterSelectedRecords > 0) --FCounterSelectedRecords;
  for (TRecordListRequest& r : FRequests) {
    if (!Remove(r.QueuedDownloads, id)) continue;
    if (notStarted && recording && r.RecordingWarning == rwNone) r.RecordingWarning = rwPending;
    break;
  }
  if (!notStarted && files) FReadoutHasNewRecord = true;
}

bool TReadoutQueue::ReadoutStartOutcome(TRecordListRequest& request, int id, TStartOutcome outcome) {
  // Returns true for a refused start. A queued download is noted in the request; while that sits
  // in the queue, the note keeps TakeNext from handing it out until ReadoutCompleted removes it.
  switch (outcome) {
    case TStartOutcome::launched: ReadoutStarted(); return false;
    case TStartOutcome::queued:
      ReadoutStarted();
      request.QueuedDownloads.push_back(id);
      return false;
    case TStartOutcome::merged: return false;
    case TStartOutcome::refused: return true;
  }
  return true;
}

std::optional<TReadoutFinal> TReadoutQueue::Finish() {
  // Both must be settled: a request in the queue or a counted read-out means more results can
  // come.
  if (!FRequests.empty() || FCounterSelectedRecords != 0) return std::nullopt;
  if (!FReadoutHasNewRecord && FFailures.empty()) return std::nullopt;
  TReadoutFinal f;
  f.Failures = std::move(FFailures);
  // A moved-from vector has unspecified content, so it is emptied for the next round.
  FFailures.clear();
  f.AskSwitch = FReadoutHasNewRecord;
  f.AllSucceeded = f.Failures.empty();
  FReadoutHasNewRecord = false;
  return f;
}

// ---- live start ------------------------------------------------------------------

bool TLiveStart::Completed(bool running) {
  --FPending;
  if (running) FAnyRunning = true;
  // With three starts pending, results false, true, false return true at the third: one answer per
  // round, given if at least one device runs.
  if (FPending > 0 || !FAnyRunning) return false;
  FAnyRunning = false;
  return true;
}

// ---- failed orders ---------------------------------------------------------------

std::string ExceptionCodeText(std::uint16_t code, const std::string& reason) {
  if (!reason.empty()) return reason;
  switch (code) {
    case tecPORT_ERROR:
    case tecCOMMAND_ANSWER:
    case tecRECORD_STATUS_FAILED: return Lang(rsErrCommunication);
    case tecPORT_OPEN: return Lang(rsErrPortOpen);
    case tecCANCEL: return Lang(rsErrCanceled);
    case tecRECORD_EMPTY_SELECTION: return Lang(rsErrNoRecordingSelected);
    case tecRECORD_RUNNING:
    case tecRECORD_RUNNING_WLAN: return Lang(rsErrRecordingActive);
    case tecSETUP_READ_FAILED:
    case tecCHANNEL_READ_FAILED: return Lang(rsErrSetupRead);
    case tecSETUP_WRITE_FAILED: return Lang(rsErrSetupWrite);
    case tecFORMAT: return Lang(rsErrFormat);
    case tecLOGGER_LOCKED: return Lang(rsErrLoggerLocked);
    case tecRECORD_CHANGE_UNCONFIRMED: return Lang(rsRecordingStateUnconfirmed);
    default: return FormatLangString(rsErrCode, static_cast<int>(code));
  }
}

std::optional<std::string> FailedOrderMessage(TOrder order, std::uint16_t code, std::uint32_t sn,
                                              const std::string& caption, const std::string& reason) {
  const int n = static_cast<int>(sn);
  const bool multi = order == orderStartMultiple || order == orderStopMultiple || order == orderFormatMultiple;
  const bool userStarted = multi || order == orderReadSetup || order == orderApplyConfigStopDevice ||
                           order == orderWriteSetup;
  if (!userStarted) return std::nullopt;
  // A cancel is the user's own doing; the recording warnings come from the
  // frame base (and once per press for a format).
  if (code == tecCANCEL || code == tecRECORD_RUNNING || code == tecRECORD_RUNNING_WLAN) return std::nullopt;
  // Codes not listed here, such as tecLOGGER_LOCKED, fall through to the general message, as do
  // the other user-started orders.
  if (multi) {
    if (code == tecRECORD_STATUS_FAILED) return FormatLangString(rsSNTheCommandWasNot, n, caption);
    if (code == tecRECORD_CHANGE_UNCONFIRMED) return FormatLangString(rsSNCouldNotConfirmWhether, n, caption);
    if (code == tecRECORD_CHANGE_FAILED) return FormatLangString(rsSNAbortedTheCommand, n, caption);
  }
  return FormatLangString(rsSNCommandFailed, n, caption, ExceptionCodeText(code, reason));
}

}  // namespace zuv::shell
