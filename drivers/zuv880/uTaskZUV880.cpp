/*
 * Carries out the orders for a ZUV880 by running tool commands through Cmd() and turning their
 * JSON answers into fields of the work model. Execute handles sensor refreshes, storing a
 * configuration and setup transfers itself and leaves the other orders to TTask. Results reach the
 * models the user sees through HandOverWork, HandBack or OnGuiThread. The record-state methods
 * carry the startup fields from one read to the next, so the order of reads matters. Writing a
 * setup builds on the settings JSON kept by an earlier ReadSettings, and its change flags fall
 * only after the logger has been read back.
 */
#include "drivers/zuv880/uTaskZUV880.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <limits>

#include "core/ubController.h"
#include "core/ubExceptions.h"
#include "core/ubFileWriter.h"
#include "core/ubThread.h"
#include "core/ucZuvDlg.h"
#include "drivers/zuv880/uCliZUV880.h"
#include "drivers/zuv880/uConfigZUV880.h"
#include "drivers/zuv880/uControllerZUV880.h"
#include "drivers/zuv880/uSettingsFileZUV880.h"
#include "drivers/zuv880/uSettingsZUV880.h"
#include "core/ubFileUtils.h"
#include "core/ucLanguage.h"

namespace zuv {

using Json = nlohmann::json;

namespace {

// The loop stops at the end of the shorter text, and the last line demands that both have ended,
// so "measure" does not equal "measurement". The casts are needed because tolower is undefined for
// negative char values.
bool EqualsNoCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return i == a.size() && !b[i];
}

// Null for a value that is no object as well as for a missing key, so callers can look into any
// answer without checking its kind first. A member that holds JSON null still gives a pointer. The
// pointer refers into o and must not outlive it.
const Json* Member(const Json& o, const char* key) {
  if (!o.is_object()) return nullptr;
  const auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

// A missing member and one of another kind both give the empty text; a caller that must tell them
// apart asks Member first.
std::string Text(const Json& o, const char* key) {
  const Json* m = Member(o, key);
  return m && m->is_string() ? m->get<std::string>() : std::string();
}

// An unsigned 32-bit member (serial numbers, channel numbers).
bool U32(const Json& o, const char* key, std::uint32_t& out) {
  const Json* m = Member(o, key);
  // A floating-point number such as 5.0 is refused too. Whenever the result is false, out keeps
  // the value the caller gave it.
  if (!m || !m->is_number_integer()) return false;
  // The library stores non-negative numbers it parses as unsigned and negative ones as signed, so
  // each kind is fetched as its own type and checked against 0 to 4294967295 before the narrowing
  // cast.
  if (m->is_number_unsigned()) {
    const auto v = m->get<std::uint64_t>();
    if (v > 0xFFFFFFFFu) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
  }
  const auto v = m->get<std::int64_t>();
  if (v < 0 || v > 0xFFFFFFFFll) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

// As with U32, out is untouched on failure, so a caller can preset a default such as -1.
bool I64(const Json& o, const char* key, std::int64_t& out) {
  const Json* m = Member(o, key);
  if (!m || !m->is_number_integer()) return false;
  // An unsigned value above the signed maximum would turn negative in the conversion below.
  if (m->is_number_unsigned() && m->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
    return false;
  out = m->get<std::int64_t>();
  return true;
}

// The controller's transfer, open for a step and closed on every way out.
class TTransferScope880 {
 public:
  // When openTransfer throws, the object was never built and the destructor does not run, so
  // closeTransfer is called only after a successful opening.
  explicit TTransferScope880(TController& c) : FController(c) { FController.openTransfer(); }
  ~TTransferScope880() {
    // The destructor may run while another exception is under way, and one leaving it would end
    // the program; a failure to close is therefore dropped.
    try {
      FController.closeTransfer();
    } catch (...) {
    }
  }
  // A copy would close the same transfer a second time.
  TTransferScope880(const TTransferScope880&) = delete;
  TTransferScope880& operator=(const TTransferScope880&) = delete;

 private:
  TController& FController;
};

// A tool answer as the settings rules take it.
TJsonZUV880 AsSettingsJson(const Json& v) { return TJsonZUV880::parse(v.dump()); }

}  // namespace

// The cast to a reference throws std::bad_cast when the work model is of another kind, so callers
// get a usable ZUV880 model or none at all.
TZUV880& TTaskZUV880::W() const { return dynamic_cast<TZUV880&>(Work()); }

// A missing command object and one of another kind are both reported as a port that is not open.
TCommandZUV880& TTaskZUV880::Cmd() const {
  auto* c = dynamic_cast<TCommandZUV880*>(FController->CMDBase());
  if (!c) throw EZuv(tecPORT_OPEN);
  return *c;
}

void TTaskZUV880::startProgress(int max) {
  if (TZuvThread* w = Worker()) w->startProgress(max);
}

// Fails only when there is no answer or no identity in it, and the model is then unchanged. A
// missing settings version does not fail the call; it shows in versionRead alone, which callers
// that go on to settings must check as well.
bool TTaskZUV880::ReadDeviceInfo(bool* versionRead) {
  if (versionRead) *versionRead = false;
  auto info = Cmd().GetInfo();
  TZuvPortIdentity id;
  if (!info || !ParseInfoIdentity(&*info, id)) return false;
  TZUV880& w = W();
  w.SN = id.SN;
  // The identity a setup draft and a configuration file are matched with.
  w.ID.MCLASS = id.ClassID;
  w.ID.VER = id.Version;
  w.ID.VER_PC = id.Version;
  // An answer without a name keeps the one known; one without a storage
  // size knows none.
  if (const Json* name = Member(*info, "name"); name && name->is_string()) w.ZUVNAME = name->get<std::string>();
  w.FFirmwareVersion = Text(*info, "sw_version");
  std::int64_t v = 0;
  // A number missing from the answer leaves the model's earlier value standing, so
  // FSettingsVersion by itself does not tell whether it came from this answer.
  if (I64(*info, "interface_version", v)) w.FInterfaceVersion = static_cast<int>(v);
  if (I64(*info, "hw_number", v)) w.FHwNumber = static_cast<int>(v);
  if (I64(*info, "settings_version", v) && v >= 0 && v <= 0xFFFFFFFFLL) {
    w.FSettingsVersion = static_cast<std::uint32_t>(v);
    if (versionRead) *versionRead = true;
  }
  w.FStorageSize = I64(*info, "internal_storage_size", v) && v >= 0 ? static_cast<std::uint64_t>(v) : 0;
  std::int64_t t = 0;
  // 0 stands for a configuration time that is missing or cannot be read.
  w.FConfigTime = ParseIsoTimeNs(Text(*info, "config_time"), t) ? LocalTimeOfNs(t) : 0;
  return true;
}

// The old list is cleared only once a usable array has arrived. Entries without a valid channel
// number are skipped, and an empty array counts as success.
bool TTaskZUV880::ReadInternalChannels() {
  auto ch = Cmd().GetInternalSensorChannels();
  if (!ch || !ch->is_array()) return false;
  TZUV880& w = W();
  w.FInternalChannelList.Clear();
  for (const auto& c : *ch) {
    std::uint32_t n = 0;
    if (!U32(c, "channel", n)) continue;
    w.FInternalChannelList.Add({static_cast<int>(n), Text(c, "symbol"), Text(c, "name"), Text(c, "unit")});
  }
  return true;
}

// BuildChannels comes last because it uses the serial number and the internal channel list read by
// the two calls before it. Its result is ignored: a logger without sensors is no error here.
void TTaskZUV880::ReadInfo() {
  if (!ReadDeviceInfo()) throw EZuv(tecSETUP_READ_FAILED);
  if (!ReadInternalChannels()) throw EZuv(tecSETUP_READ_FAILED);
  BuildChannels();
}

// Puts the internal channels first, under the logger's own serial number, then those of the Vamo
// sensors. When the sensor query gives no array the result is false, but the list already holds
// the internal channels and can be used.
bool TTaskZUV880::BuildChannels() {
  TZUV880& w = W();
  w.Channels().Clear();
  auto add = [&](std::uint32_t serial, const std::string& hash, int channel, const std::string& name,
                 const std::string& unit, bool vamo) {
    auto ch = std::make_unique<TChannelZUV880>();
    // 0 marks an internal channel; Serial is set for both kinds.
    ch->VamoChannelSN = vamo ? serial : 0;
    ch->Serial = serial;
    ch->Hash = hash;
    ch->ChannelNo = channel;
    ch->sName = name;
    ch->sUnit = unit;
    ch->Enabled = true;
    w.Channels().Add(std::move(ch));
  };
  for (int i = 0; i < w.FInternalChannelList.Count(); ++i) {
    const TInternalChannelZUV880& c = w.FInternalChannelList[i];
    add(w.SN, "", c.Channel, c.Name, c.Unit, false);
  }
  // Vamo sensors are optional: a logger without any still works.
  auto vamo = Cmd().GetVamoSensorChannels();
  if (!vamo || !vamo->is_array()) return false;
  for (const auto& s : *vamo) {
    const Json* uid = Member(s, "uid");
    const Json* chans = Member(s, "channels");
    std::uint32_t serial = 0;
    // A sensor without a valid serial number or a channel array is left out as a whole, whereas a
    // bad channel entry below costs only that channel.
    if (!uid || !U32(*uid, "serial", serial) || !chans || !chans->is_array()) continue;
    const std::string hash = Text(*uid, "hash");
    for (const auto& c : *chans) {
      std::uint32_t n = 0;
      if (!U32(c, "channel", n)) continue;
      add(serial, hash, static_cast<int>(n), Text(c, "name"), Text(c, "unit"), true);
    }
  }
  return true;
}

// Stores each value in the channel ParseMeasurement finds for it and marks that index in fresh.
// Entries that cannot be assigned are skipped, so true means that an array arrived, not that every
// channel got a value.
bool TTaskZUV880::ReadValues(std::uint64_t Deadline, std::vector<bool>* fresh) {
  auto a = Cmd().GetRealtimeValues(Deadline);
  if (!a || !a->is_array()) return false;
  TZUV880& w = W();
  for (const auto& e : *a) {
    TMeasurementZUV880 m;
    if (!ParseMeasurement(w, e, m)) continue;
    w.Channel(m.Index)->SetMeasurement(m.TimeNs, m.Value);
    if (fresh && m.Index < static_cast<int>(fresh->size())) (*fresh)[static_cast<std::size_t>(m.Index)] = true;
  }
  return true;
}

bool TTaskZUV880::Cancelled() const { return Controller().RealtimeRefreshCancelled() || isTerminated(); }

// Makes the work model the current one while holding the realtime lock. The lock is taken inside
// the copy, so it belongs to whichever thread runs it.
void TTaskZUV880::HandOverWork() {
  TController& c = Controller();
  auto copy = [&] {
    std::lock_guard<std::mutex> lk(c.RealtimeLock());
    Current().copyFrom(Work());
  };
  // Without a GUI thread (headless use) the lock alone guards the copy.
  TZuvThread* w = Worker();
  // Synchronize can refuse because the worker is being ended, which becomes a cancel, or for
  // another reason, in which case the copy is made on this thread.
  if (!w || !w->Synchronize(copy)) {
    if (w && w->isTerminated()) throw EZuv(tecCANCEL);
    copy();
  }
}

namespace {

// The channels a refresh waits for and the fresh values of "online".
class TOnlineMeasurements {
 public:
  // Indexes out of range and repeated ones are ignored, so FPending counts each channel once: {2,
  // 2, 9} in a model of five channels waits for one. If nothing remains, Complete() is true from
  // the start.
  TOnlineMeasurements(TZUV880& model, const std::vector<int>& channels) : FZUV(model) {
    FWaiting.assign(static_cast<std::size_t>(model.Channels().Count()), false);
    for (int i : channels) {
      if (i < 0 || i >= model.Channels().Count() || FWaiting[static_cast<std::size_t>(i)]) continue;
      FWaiting[static_cast<std::size_t>(i)] = true;
      ++FPending;
      // Stays set until Receive gets a fresh value, so a channel that delivers nothing is still
      // marked when the stream ends.
      model.Channel(i)->RTSkipPoint = true;
    }
  }
  // Takes one event of the stream; anything but a well-formed measurement of a known channel is
  // ignored.
  void Receive(const Json& event) {
    const Json* type = Member(event, "type");
    if (!type || !type->is_string() || type->get<std::string>() != "measurement") return;
    const Json* data = Member(event, "data");
    TMeasurementZUV880 m;
    if (!data || !ParseMeasurement(FZUV, *data, m)) return;
    const auto i = static_cast<std::size_t>(m.Index);
    TChannelZUV880* ch = FZUV.Channel(m.Index);
    // Only a value newer than the one the channel has is accepted, so a repeated old measurement
    // does not end the wait. After its first fresh value a channel no longer waits, and its later
    // values are passed over.
    if (!FWaiting[i] || ch->MeasureTimeUTC >= m.TimeNs) return;
    ch->SetMeasurement(m.TimeNs, m.Value);
    ch->RTSkipPoint = false;
    FWaiting[i] = false;
    --FPending;
    ++FFreshCount;
  }
  bool Complete() const { return FPending == 0; }
  int FreshCount() const { return FFreshCount; }

 private:
  TZUV880& FZUV;
  std::vector<bool> FWaiting;
  int FPending = 0;
  int FFreshCount = 0;
};

}  // namespace

// Dispatches the orders that need ZUV880 handling. UpdateSensorData and TransferRecordingSetup
// open the transfer themselves.
bool TTaskZUV880::Execute(TOrder order) {
  TController& c = Controller();
  switch (order) {
    case orderUpdateSensorData:
    case orderUpdateSensorDataWait:
      return UpdateSensorData(order == orderUpdateSensorDataWait);
    case orderStoreConfig:
      // A file of the setup copy: the logger is not asked.
      Work().copyFrom(Setup());
      sendText(rsSaving);
      return StoreConfiguration();
    case orderWriteSetup:
    case orderWriteSetupAndStart: {
      const TOrderConfigurationPtr cfg = c.OrderConfiguration();
      const auto* requested = cfg ? dynamic_cast<const TZUV880*>(cfg->GetSettings()) : nullptr;
      if (requested) return TransferRecordingSetup(*requested, order == orderWriteSetupAndStart);
      // Starting needs the setup it was asked with.
      if (order == orderWriteSetupAndStart) return false;
      // A plain write without a ZUV880 configuration of its own goes the general way of the base
      // class.
      return TTask::Execute(order);
    }
    case orderReadSetup: {
      // Decided before the order runs, because ReadSetup clears the readSetup flag of the work
      // model. The condition matches the one there, so the hand-back below happens only after a
      // full read.
      const bool full = dynamic_cast<TZUV880&>(Setup()).ConfigSections().readSetup || c.SetupDraft() != nullptr;
      const bool r = TTask::Execute(order);
      if (r && full) {
        HandBack([this](const TBaseZUV&) {
          TController& ctl = Controller();
          auto& setup = dynamic_cast<TZUV880&>(Setup());
          dynamic_cast<TZUV880&>(Current()).FRecordStoreMode = setup.FRecordStoreMode;
          // Returning before TakeSetupDraft leaves the draft with the controller when the logger's
          // settings version is not the one that can be edited.
          if (setup.FSettingsVersion != 1) return;
          std::unique_ptr<TBaseZUV> draft = ctl.TakeSetupDraft();
          if (const auto* d = dynamic_cast<const TZUV880*>(draft.get())) MergeSetupDraft(setup, *d);
        });
      }
      return r;
    }
    default:
      return TTask::Execute(order);
  }
}

// The plain kind reads values, then the record state, then the online stream under one deadline,
// and publishes whatever it has along the way. The waiting kind reads the state first, then the
// values, and hands over only a finished result. Both work on a copy of the current model and
// check for cancellation between commands.
bool TTaskZUV880::UpdateSensorData(bool wait) {
  if (Cancelled()) return false;
  TController& c = Controller();
  TTransferScope880 transfer(c);
  TTransferZUV880& link = Cmd().Transfer();
  // The time one refresh may take, and the waiting kind's stream below: tool
  // limits, stretched with the others where tests set a scale.
  std::uint64_t deadline = wait ? 0 : link.CommandTickCount() + TCliZUV880::Scaled(900);
  {
    // The lock covers the copy only, so the slow tool commands below run without holding it.
    std::lock_guard<std::mutex> lk(c.RealtimeLock());
    Work().copyFrom(Current());
  }
  TZUV880& w = W();
  const int n = w.Channels().Count();
  std::vector<bool> fresh(static_cast<std::size_t>(n), false);
  if (!wait && !ReadValues(deadline, &fresh)) return false;
  if (Cancelled()) return false;
  bool recState = false;
  try {
    recState = ReadRecordState(deadline);
  } catch (const EZuv& e) {
    // Only the plain kind has values at this point. Channels that got none in this run are marked
    // to be skipped, and the error still goes on to the caller.
    if (!wait && e.ExceptionCode == tecPORT_ERROR && !Cancelled()) {
      // The values read just before are still worth showing.
      for (int i = 0; i < n; ++i) w.Channel(i)->RTSkipPoint = !fresh[static_cast<std::size_t>(i)];
      HandOverWork();
      if (std::find(fresh.begin(), fresh.end(), true) != fresh.end() && Worker()) Worker()->PublishRealtimeValues();
    }
    throw;
  }
  if (Cancelled()) return false;
  if (wait && (!ReadValues(0, nullptr) || Cancelled())) return false;
  // During a recording the values just read are the result, and the online stream is not opened.
  if (w.getRecordActive()) {
    for (int i = 0; i < n; ++i) w.Channel(i)->RTSkipPoint = false;
    HandOverWork();
    return true;
  }
  // The waiting kind's limit starts here, so the time spent on the commands above does not shorten
  // the stream.
  if (wait) deadline = link.CommandTickCount() + TCliZUV880::Scaled(2500);
  if (!wait) {
    // Only channels that never had a value are skipped; an older value stays visible until the
    // stream brings a newer one.
    for (int i = 0; i < n; ++i) w.Channel(i)->RTSkipPoint = w.Channel(i)->MeasureTimeUTC == 0;
    HandOverWork();
    if (Worker()) Worker()->PublishRealtimeValues();
  }
  // Without a known record state the stream is not opened. The plain kind has handed over its
  // values already and succeeds; the waiting kind has nothing to show and fails.
  if (!recState) return !wait;
  auto* zc = dynamic_cast<TControllerZUV880*>(&c);
  TOnlineMeasurements m(w, zc ? zc->RealtimeChannels() : std::vector<int>{});
  if (m.Complete()) return false;
  const TCliReceiveResult r = link.ReceiveOnline([&m](const Json& v) { m.Receive(v); }, [&m] { return m.Complete(); },
                                                 [this] { return Cancelled(); }, deadline);
  // Cancelled() is asked once more because a cancel may arrive just as the stream ends for another
  // reason.
  if (r == rrCancel || Cancelled()) throw EZuv(tecCANCEL);
  if (!wait) {
    // Fresh values of the stream go into the model and out to the viewer
    // too, instead of being dropped after the run.
    if (m.FreshCount() > 0) {
      HandOverWork();
      if (Worker()) Worker()->PublishRealtimeValues();
    }
    // Running out of time is a normal end here, since the stream gets only what the earlier
    // commands left of the deadline.
    return r == rrSuccess || r == rrTimeout;
  }
  // One fresh channel is enough; the others go out still marked to be skipped.
  if (m.FreshCount() >= 1) {
    HandOverWork();
    return true;
  }
  return false;
}

bool TTaskZUV880::ReadRecordState(std::uint64_t Deadline) {
  return ApplyRecordState(Cmd().GetRecordState(Deadline), false, Deadline);
}

// Checks active, start_time and end_time before it writes any state field, so an unusable answer
// leaves the last known state in place and resets only the usage. justStarted tells that the
// answer belongs to an immediate start; the FRecord... fields link this read to the previous one.
bool TTaskZUV880::ApplyRecordState(const std::optional<Json>& answer, bool justStarted, std::uint64_t Deadline) {
  TZUV880& w = W();
  auto fail = [&] {
    // The startup limit survives a failed read only while the model still shows the running
    // recording it was worked out for.
    const bool same = w.FRecState && w.FRecStartTime == LocalTimeOfNs(FRecordStartupTime);
    w.SetRecordUsage(-1, same ? FRecordStartupCapacityUntil : 0);
    return false;
  };
  if (!answer || !answer->is_object()) return fail();
  const Json& o = *answer;
  const Json* activeV = Member(o, "active");
  if (!activeV || !activeV->is_boolean()) return fail();
  const bool active = activeV->get<bool>();
  const Json* startV = Member(o, "start_time");
  const std::string startText = Text(o, "start_time");
  std::int64_t startTime = 0;
  if (!ParseIsoTimeNs(startText, startTime)) {
    // For an inactive logger a missing or null start time means that nothing is scheduled, but any
    // other unreadable value makes the answer unusable. An active recording is accepted without a
    // readable start time.
    if (!active && startV && !startV->is_null()) return fail();
    startTime = 0;
  }
  // An inactive logger with a start time is armed only if end_time is missing or null; with a
  // readable end_time the recording is over, and with an unreadable one the answer is rejected.
  bool armed = !active && startTime > 0;
  if (armed) {
    // A scheduled recording that has an end has run already.
    const Json* endV = Member(o, "end_time");
    if (endV && !endV->is_null()) {
      std::int64_t end = 0;
      if (!endV->is_string() || !ParseIsoTimeNs(endV->get<std::string>(), end)) return fail();
      armed = false;
    }
  }
  w.setRecordStateUnknown(false);
  w.FRecState = active;
  w.FRecStartTime = LocalTimeOfNs(startTime);
  w.FRecArmed = armed;
  std::int64_t noPages = -1;
  const Json* pagesV = Member(o, "no_pages");
  // -1 means that the number of pages is not known. It is taken only from an active recording and
  // only as an integer.
  if (!active || !pagesV || !pagesV->is_number() || !I64(o, "no_pages", noPages)) noPages = -1;
  // Chooses the tick count up to which a running recording counts as just started while its pages
  // are unknown. Known pages or no recording clear it, an immediate start sets it 10000 ms ahead,
  // an armed recording that has begun gets an estimate, and another start time clears it. The same
  // recording read again falls through all branches and keeps its limit.
  if (!active || noPages != -1) {
    FRecordStartupCapacityUntil = 0;
  } else if (justStarted) {
    FRecordStartupCapacityUntil = GetTickCount64() + 10000;
    FRecordStartupTime = startTime;
  } else if (FRecordWasArmed && startTime == FRecordStartupTime) {
    // The scheduled recording has begun since the last read.
    FRecordStartupCapacityUntil = EstimateStartupCapacityUntil(startText, Deadline);
  } else if (startTime != FRecordStartupTime) {
    FRecordStartupCapacityUntil = 0;
  }
  // Stored only now, because the branch above needs the value of the previous read.
  FRecordWasArmed = armed;
  // Remembered so that a later read can recognise this recording once it is active.
  if (armed) FRecordStartupTime = startTime;
  w.SetRecordUsage(noPages, FRecordStartupCapacityUntil);
  return true;
}

// Works out what is left of the 10000 ms after a scheduled start that was noticed late, using the
// logger's clock for both times. 0 means that no limit applies: a time is unreadable, the start
// lies in the future, or the span has passed.
std::uint64_t TTaskZUV880::EstimateStartupCapacityUntil(const std::string& startText, std::uint64_t Deadline) {
  std::int64_t start = 0, now = 0;
  if (!ParseIsoTimeNs(startText, start)) return 0;
  auto t = Cmd().GetTime(Deadline);
  if (!t || !t->is_object() || !ParseIsoTimeNs(Text(*t, "time"), now)) return 0;
  const std::int64_t diff = now - start;
  // Nanoseconds are rounded to the nearest millisecond: 2300600000 gives 2301, so the limit lies
  // 7699 ms after the command's start. A clock 400000 ns before the start rounds to 0 and still
  // counts.
  const std::int64_t e = (diff >= 0 ? diff + 500000 : diff - 500000) / 1000000;
  if (e < 0 || e >= 10000) return 0;
  // Counts from the start of the command rather than from now, so the tool's running time is not
  // added to the limit.
  return Cmd().Transfer().LastCommandStartedAt() - static_cast<std::uint64_t>(e) + 10000;
}

// The fallback sentence keeps an error box from ending in an empty explanation.
std::string TTaskZUV880::ToolMessagesText() const {
  std::string text;
  for (const auto& m : Cmd().Messages()) {
    if (!text.empty()) text += "\r\n";
    text += m;
  }
  return text.empty() ? std::string("The command line tool gave no usable answer.") : text;
}

// Does nothing without a worker. If the box could not be shown because the worker is being ended,
// the order turns into a cancel; any other refusal is passed over.
void TTaskZUV880::ShowError(const std::string& text) {
  TZuvThread* w = Worker();
  if (!w) return;
  if (!w->Synchronize([&text] { ZuvDlg().ShowErrMsg(text); }) && w->isTerminated()) throw EZuv(tecCANCEL);
}

// A single start or stop is always carried out. In an order for several loggers the state is read
// first, so that one already in the wanted state can be left alone.
bool TTaskZUV880::RecordingChangeNeeded() {
  const TOrder o = RunningOrder();
  if (o != orderStartMultiple && o != orderStopMultiple) return true;
  return IsRecordingChangeNeeded([this](TStatusReadPurpose) {
    // A failed read is repeated once before it becomes an error, and a cancel in between prevents
    // the second attempt.
    if (ReadRecordState(0)) return;
    if (isTerminated()) throw EZuv(tecCANCEL);
    if (ReadRecordState(0)) return;
    throw EZuv(isTerminated() ? tecCANCEL : tecCOMMAND_ANSWER);
  });
}

// True without any command to the tool when no change is needed. The time 0 asks for an immediate
// start.
bool TTaskZUV880::StartLogger() { return RecordingChangeNeeded() ? ChangeRecording(true, 0) : true; }
bool TTaskZUV880::StopLogger() { return RecordingChangeNeeded() ? ChangeRecording(false, 0) : true; }

// For a single logger the tool's answer decides, and a failed start is explained in a box. In an
// order for several loggers an unclear answer is followed by a strict read, so the result is
// either confirmed or thrown as an error.
bool TTaskZUV880::ChangeRecording(bool start, TDateTime startAt) {
  startProgress(1);
  const TOrder o = RunningOrder();
  const bool multiple = o == orderStartMultiple || o == orderStopMultiple;
  TTransferZUV880& link = Cmd().Transfer();
  std::optional<Json> answer;
  try {
    answer = start ? Cmd().GetRecordStart(startAt) : Cmd().GetRecordStop();
    // A command that was never launched cannot have changed the logger. Throwing here leads into
    // the handler below, which passes that fact on to the rollback.
    if (multiple && !link.CommandLaunched()) throw EZuv(tecRECORD_STATUS_FAILED);
  } catch (...) {
    if (multiple) RollbackRecordingChange(link.CommandLaunched());
    throw;
  }
  // A start time at or below 0 is an immediate start, which opens the startup span in
  // ApplyRecordState.
  bool r = ApplyRecordState(answer, start && startAt <= 0, 0);
  const bool startFailed = start && !r;
  // Put together before the strict read below runs another tool command, so that it holds the
  // messages of the start itself.
  std::string text;
  if (startFailed)
    text = "The recording could not be started. If a scheduled start was selected, check that the start time is "
           "still in the future.\r\n\r\n" +
           ToolMessagesText();
  if (multiple) {
    if (!r) ReadRecordStateStrict(start);
    if (startFailed) {
      // The start may have worked although its answer was unusable; if the check against the
      // target gives 1, the order succeeds and no box appears.
      r = CheckRecordingTarget() == 1;
    } else {
      ConfirmRecordingChange();
      r = true;
    }
  }
  if (startFailed && !r) ShowError(text);
  incProgress(1);
  return r;
}

// Returns true or throws, never false, so the caller may ignore the result. Before any exception
// leaves, the current model is marked as unconfirmed.
bool TTaskZUV880::ReadRecordStateStrict(bool start) {
  try {
    if (!isTerminated() && ApplyRecordState(Cmd().GetRecordState(0), start, 0)) return true;
    throw EZuv(isTerminated() ? tecCANCEL : tecRECORD_STATUS_FAILED);
  } catch (const EZuv& e) {
    HandBack([this](const TBaseZUV&) { Current().RecordingStatus = rsChangeUnconfirmed; });
    // Only the failed status read gets the more exact code; a cancel and other errors keep theirs.
    if (e.ExceptionCode == tecRECORD_STATUS_FAILED) throw EZuv(tecRECORD_CHANGE_UNCONFIRMED);
    throw;
  } catch (...) {
    HandBack([this](const TBaseZUV&) { Current().RecordingStatus = rsChangeUnconfirmed; });
    throw;
  }
}

bool TTaskZUV880::FormatLogger() {
  if (Controller().isRecordRunning(Work())) {
    // The current model shows the running state the order met.
    HandOverWork();
    throw EZuv(tecRECORD_RUNNING);
  }
  startProgress(1);
  // -1 means that no total is known yet; OnToolProgress starts the percentage bar with the first
  // report that has one.
  FProgressTotal = -1;
  Cmd().FormatMemory([this](const std::string& id, std::int64_t cur, std::int64_t tot) { OnToolProgress(id, cur, tot); });
  ReadDeviceInfo();
  incProgress(1);
  return true;
}

// Device information, internal channels and record state are required, and a failure throws. The
// settings are an extra: without a usable answer the store mode stays unknown and the order still
// succeeds.
bool TTaskZUV880::ReadInit() {
  startProgress(3);
  ReadInfo();
  incProgress(1);
  if (!ReadRecordState(0)) throw EZuv(tecRECORD_STATUS_FAILED);
  // The tile shows what the logger does when its memory is full.
  TZUV880& w = W();
  w.FRecordStoreMode = rsmUnknown;
  if (auto s = Cmd().GetSettings(); s && s->is_object()) w.FRecordStoreMode = ReadRecordStoreMode(AsSettingsJson(*s));
  incProgress(1);
  return true;
}

bool TTaskZUV880::UpdateLoggerState() {
  startProgress(1);
  const bool r = ReadRecordState(0);
  incProgress(1);
  return r;
}

bool TTaskZUV880::ReadRecordInfoOnly() {
  startProgress(3);
  // Cleared before the command, so no entries of an earlier read remain if it fails.
  if (auto* list = Controller().RecordInfoList()) list->Clear();
  Cmd().GetRecordList([this](const Json& v) { OnRecordListOutput(v); });
  incProgress(1);
  return true;
}

// Rebuilds the record list on each output, last entry of the tool's array first. Entries with
// missing or mistyped fields are skipped, while impossible page numbers or an unreadable time end
// the order with an error.
void TTaskZUV880::OnRecordListOutput(const Json& value) {
  TRecordInfoList* list = Controller().RecordInfoList();
  if (!list) return;
  list->Clear();
  if (!value.is_array()) return;
  // The index is unsigned, so it is compared before it is lowered: the body sees size - 1 down to
  // 0, and an empty array never enters it.
  for (std::size_t k = value.size(); k-- > 0;) {
    const Json& e = value[k];
    const std::string start = Text(e, "start_time");
    std::int64_t startPage = 0, pages = 0;
    if (!Member(e, "start_time") || !Member(e, "start_time")->is_string() || !I64(e, "start_page", startPage) ||
        !I64(e, "no_pages", pages))
      continue;
    // Page numbers come from outside: keep them within what a record holds.
    if (startPage < 0 || startPage > 0xFFFFFFFFll || pages < 1 || startPage + pages - 1 > 0xFFFFFFFFll)
      throw EZuv(tecCOMMAND_ANSWER);
    std::int64_t t = 0;
    if (!ParseIsoTimeNs(start, t)) throw EZuv(tecCOMMAND_ANSWER);
    // The page range includes its last page: start page 100 with 5 pages runs from 100 to 104.
    auto info = std::make_unique<TRecordInfoZUV880>();
    // The shared record list counts nanoseconds, as the data files do.
    info->setInfo(static_cast<std::uint32_t>(startPage), static_cast<std::uint32_t>(startPage + pages - 1),
                  static_cast<std::uint32_t>(startPage), t, t);
    // The tool's own number counts from 1 in array order and is what ReadRecordData asks with. Of
    // three records the list holds 3, 2, 1, so the position in the list must not be used instead.
    info->CliRecordNo = static_cast<int>(k + 1);
    list->Add(std::move(info));
  }
}

// Handles one output object while a record is read: a sensor description registers names and
// units, and a measurement goes to the file writer. Other types and incomplete objects are
// ignored.
void TTaskZUV880::OnRecordDataOutput(const Json& value) {
  if (!value.is_object()) return;
  const Json* type = Member(value, "type");
  if (!type || !type->is_string()) return;
  const std::string t = type->get<std::string>();
  const Json* data = Member(value, "data");
  if (!data || !data->is_object()) return;
  TZUV880& w = W();
  if (EqualsNoCase(t, "vamo-sensor")) {
    const Json* uid = Member(*data, "uid");
    const Json* channels = Member(*data, "channels");
    std::uint32_t serial = 0;
    if (!uid || !U32(*uid, "serial", serial) || !Member(*uid, "hash") || !Member(*uid, "hash")->is_string() ||
        !channels || !channels->is_object())
      return;
    const std::string hash = Text(*uid, "hash");
    for (auto it = channels->begin(); it != channels->end(); ++it) {
      const std::string& key = it.key();
      // At most nine digits keeps the number below 1000000000, so std::stoi cannot overflow or
      // throw. Keys such as "", "-1" or "12a" are skipped.
      if (key.empty() || key.size() > 9 || key.find_first_not_of("0123456789") != std::string::npos) continue;
      const Json& c = it.value();
      const Json* name = Member(c, "name");
      const Json* unit = Member(c, "unit");
      if (!name || !name->is_string() || !unit || !unit->is_string()) continue;
      // The serial number becomes part of the name to keep sensors apart: "Temp" of sensor 1234 is
      // saved as "X1234 Temp".
      w.FRecChannelList.SetChannel(serial, std::stoi(key), "X" + std::to_string(serial) + " " + name->get<std::string>(),
                                   unit->get<std::string>(), hash);
    }
  } else if (EqualsNoCase(t, "measurement")) {
    const Json* uid = Member(*data, "uid");
    std::uint32_t serial = 0, channel = 0;
    const Json* v = Member(*data, "value");
    std::int64_t ns = 0;
    if (!uid || !U32(*uid, "serial", serial) || !U32(*data, "channel", channel) || !v || !v->is_number() ||
        !ParseIsoTimeNs(Text(*data, "time"), ns))
      return;
    const int i = w.FRecChannelList.GetSaveIndex(serial, static_cast<int>(channel), Text(*uid, "hash"));
    // A negative index means that the channel has no place in the file, and the value is dropped.
    if (i >= 0) FController->FileWriter()->SaveValue(i, ns, static_cast<float>(v->get<double>()));
  }
}

// Turns the tool's counts into steps of a 100-part bar. The first positive total starts the bar
// and stays in force; with a total of 250, reports of 50 and then 125 add 20 and then 30.
void TTaskZUV880::OnToolProgress(const std::string& id, std::int64_t current, std::int64_t total) {
  if (!EqualsNoCase(id, "reading record") && !EqualsNoCase(id, "format record store")) return;
  if (FProgressTotal < 0 && total > 0) {
    FProgressTotal = total;
    FProgressCurrent = 0;
    startProgress(100);
  }
  // Past this line the total is positive, so the division below cannot be by zero.
  if (FProgressTotal < 0) return;
  const std::int64_t p = current * 100 / FProgressTotal;
  if (p != FProgressCurrent) {
    if (p > FProgressCurrent) incProgress(static_cast<double>(p - FProgressCurrent));
    FProgressCurrent = p;
  }
}

// Writes one file for each selected record: the data arrives through OnRecordDataOutput during the
// command, and names and units are added before the file is finished. Any exception aborts the
// save and goes on to the caller.
bool TTaskZUV880::ReadRecordData() {
  startProgress(100);
  FProgressTotal = -1;
  TController& c = Controller();
  TRecordInfoList* list = c.RecordInfoList();
  TBaseFileWriter& writer = *c.FileWriter();
  const std::string folder = ReadoutDataFolder(c);
  // Checked before the try block, so AbortSave is not called when no save was started.
  if (!list || list->getActiveRecCount() == 0) throw EZuv(tecRECORD_EMPTY_SELECTION);
  try {
    for (int k = 0; k < list->Count(); ++k) {
      auto* rec = dynamic_cast<TRecordInfoZUV880*>(list->GetItem(k));
      if (!rec || !rec->bSelected) continue;
      writer.StartSave(folder);
      // The channel list belongs to one file, so entries of the previous record must not carry
      // over.
      W().FRecChannelList.ClearAll();
      Cmd().GetRecordData(rec->CliRecordNo, [this](const Json& v) { OnRecordDataOutput(v); },
                          [this](const std::string& id, std::int64_t cur, std::int64_t tot) {
                            OnToolProgress(id, cur, tot);
                          });
      const TRecChannelListZUV880& map = W().FRecChannelList;
      for (int i = 0; i < map.Count(); ++i) {
        const auto& e = map[i];
        std::string name = e.Name, unit = e.Unit;
        // Channels under the logger's own serial number take name and unit from the internal
        // channel list; one that is not listed there, say 3, becomes "Internal 3" without a unit.
        if (e.Serial == W().SN) {
          if (const auto* ic = W().FInternalChannelList.GetChannel(e.Channel)) {
            name = ic->Name;
            unit = ic->Unit;
          } else {
            name = fmt::format("Internal {}", e.Channel);
            unit.clear();
          }
        }
        const int u = map.GetUpdateIndex(e.Serial, e.Channel, e.Hash);
        if (u >= 0) writer.UpdateChannel(u, name, unit);
      }
      writer.FinishSave();
    }
  } catch (...) {
    writer.AbortSave();
    throw;
  }
  return true;
}

// ---- setup orders -------------------------------------------------------------

void ApplyClockDiff(const std::optional<Json>& t, TZUV880& model) {
  // Stays false unless a usable difference follows, so FDiffTime may be read only when this flag
  // is true.
  model.FValidDiffTime = false;
  std::int64_t d = 0;
  if (!t || !I64(*t, "diff", d)) return;
  // Whole seconds with the sign turned round: 2500000000 ns gives 2 and is stored as -2.
  // Differences of ten days (864000 s) or more are not taken.
  const std::int64_t s = d / 1000000000;  // toward zero
  if (s <= -864000 || s >= 864000) return;
  model.FDiffTime = static_cast<std::int32_t>(-s);
  model.FValidDiffTime = true;
}

// Lays a setup the user prepared earlier over one freshly read from the logger. Only sections
// marked as changed in the draft are carried over; everything else keeps the fresh values.
void MergeSetupDraft(TZUV880& setup, const TZUV880& draft) {
  const TCfgManager& ds = draft.ConfigSections();
  if (ds.Device().isChanged) {
    setup.FSettingsDeviceName = draft.FSettingsDeviceName;
    setup.ConfigSections().Device().isChanged = true;
  }
  if (!ds.RecordSection().isChanged) return;
  TRecordStoreModeZUV880 mode = setup.FRecordStoreMode;
  if (mode != rsmUnknown && draft.FRecordStoreMode != rsmUnknown) {
    // Only a mode the user changed away from what the draft's logger said
    // overrides the freshly read one.
    const TJsonZUV880 j = ParseSettingsJson(draft.FSettingsJson);
    if (j.is_object()) {
      const TRecordStoreModeZUV880 read = ReadRecordStoreMode(j);
      // If the draft's JSON says ring and the draft itself linear, the user chose linear and it
      // wins. If both say ring, the fresh mode stays, even when the logger has meanwhile been set
      // to another.
      if (read != rsmUnknown && read != draft.FRecordStoreMode) mode = draft.FRecordStoreMode;
    }
  }
  // The draft is const, and its mode may have to give way to the one chosen above, so the record
  // setup is taken from an adjusted copy.
  auto copy = draft.createCopy();
  auto& d = dynamic_cast<TZUV880&>(*copy);
  d.FRecordStoreMode = mode;
  setup.CopyRecordSetup(d);
}

// Runs fn directly when there is no worker or no GUI to hand it to. A refused hand-over throws, so
// code after the call can rely on fn having run.
void TTaskZUV880::OnGuiThread(const std::function<void()>& fn) {
  TZuvThread* w = Worker();
  if (w == nullptr || GuiInvoker() == nullptr) {
    fn();
    return;
  }
  if (!w->Synchronize(fn)) throw EZuv(tecCANCEL);
}

// Never returns normally; callers go on without a return statement and depend on that.
void TTaskZUV880::raiseSetupFailed(const std::string& text, TZuvExceptionCode code) {
  ShowError(text);
  throw EZuv(code);
}

void TTaskZUV880::RaiseSetupReadFailed() {
  raiseSetupFailed("The settings could not be read from the datalogger:\r\n\r\n" + ToolMessagesText(),
                   tecSETUP_READ_FAILED);
}

void TTaskZUV880::RaiseSetupWriteFailed() {
  raiseSetupFailed("The settings could not be written to the datalogger:\r\n\r\n" + ToolMessagesText(),
                   tecSETUP_WRITE_FAILED);
}

// The dereference after the check is valid only because RaiseSetupReadFailed always throws.
Json TTaskZUV880::RequireObject(std::optional<Json> answer) {
  if (!answer || !answer->is_object()) RaiseSetupReadFailed();
  return std::move(*answer);
}

Json TTaskZUV880::RequireArray(std::optional<Json> answer) {
  if (!answer || !answer->is_array()) RaiseSetupReadFailed();
  return std::move(*answer);
}

// The identity and the settings version must come from this very read. The clock is optional: an
// unusable time answer only marks the difference as invalid.
void TTaskZUV880::ReadInfoAndClock() {
  bool version = false;
  if (!ReadDeviceInfo(&version) || !version) RaiseSetupReadFailed();
  auto t = Cmd().GetTime(0);
  ApplyClockDiff(t && t->is_object() ? t : std::nullopt, W());
}

void TTaskZUV880::ReadSettings() {
  ReadInfoAndClock();
  const Json s = RequireObject(Cmd().GetSettings());
  TZUV880& w = W();
  const TJsonZUV880 j = AsSettingsJson(s);
  // WriteSetup later edits this text and compares against it, so it must stay what the logger
  // reported and not take up the user's changes.
  w.FSettingsJson = CompactSettingsJson(j);
  const Json* device = Member(s, "device");
  w.FSettingsDeviceName = device ? Text(*device, "name") : std::string();
  w.FRecordStoreMode = ReadRecordStoreMode(j);
  std::string period;
  if (!ReadDefaultVamoSamplePeriod(j, period)) throw EZuv(tecSETUP_READ_FAILED);
  w.FDefaultVamoSamplePeriod = period;
  ReadSamplePeriodRules(j, w.FVamoPortRules, w.FVamoSensorRules);
}

// Reads the sensor list first and then asks for each sensor's details to get its sample period.
// Listed entries without a valid serial number are skipped, but one unusable details answer fails
// the whole read.
void TTaskZUV880::ReadVamoSensors() {
  TZUV880& w = W();
  w.FVamoSensors.Clear();
  const Json a = RequireArray(Cmd().GetVamosensorList());
  for (const auto& e : a) {
    const Json* uid = Member(e, "uid");
    std::uint32_t serial = 0;
    if (!uid || !U32(*uid, "serial", serial)) continue;
    TVamoSensorZUV880 v;
    v.sn = serial;
    v.sHash = Text(*uid, "hash");
    v.sName = Text(e, "name");
    std::int64_t port = -1;
    // -1 stands for no known port and replaces a missing, lower or too large number.
    v.port = I64(e, "port", port) && port >= -1 && port <= 0x7FFFFFFF ? static_cast<std::int32_t>(port) : -1;
    w.FVamoSensors.Add(std::move(v));
  }
  for (int i = 0; i < w.FVamoSensors.Count(); ++i) {
    const Json info = RequireObject(Cmd().GetVamosensorInfo(w.FVamoSensors[i].sn));
    const Json* p = Member(info, "sample_period");
    const TJsonZUV880 period = p ? AsSettingsJson(*p) : TJsonZUV880();
    w.FVamoSensors[i].sSamplePeriod = p ? SamplePeriodFromJson(&period) : std::string();
  }
}

// A full read happens on request or when a draft waits to be merged; otherwise only the channels
// and their values are refreshed.
bool TTaskZUV880::ReadSetup() {
  TZUV880& w = W();
  TCfgManager& cs = w.ConfigSections();
  const bool full = cs.readSetup || Controller().SetupDraft() != nullptr;
  startProgress(full ? 3 : 1);
  if (full) {
    ReadSettings();
    incProgress(1);
    ReadVamoSensors();
    incProgress(1);
    // After a full read the model mirrors the logger, so the planned start and all change marks
    // are reset.
    w.FStartAt = 0;
    cs.readSetup = false;
    cs.ResetChangedStatus();
  }
  BuildChannels();
  // The values are an extra, and their absence does not fail the order.
  ReadValues(0, nullptr);
  incProgress(1);
  return true;
}

bool TTaskZUV880::ReadRealTime() {
  startProgress(1);
  BuildChannels();
  incProgress(1);
  return true;
}

// With strict set, any missing part raises the setup error. Without it, the result tells only
// about the record state, and a failed information read goes unreported.
bool TTaskZUV880::ReadLoggerState(bool strict) {
  startProgress(1);
  const bool b = ReadRecordState(0);
  if (strict && !b) RaiseSetupReadFailed();
  bool version = false;
  const bool info = ReadDeviceInfo(&version) && version;
  if (strict && !info) RaiseSetupReadFailed();
  incProgress(1);
  return b;
}

// Only version 1 may be written; any other ends in an error. With publish set, the controller
// first learns the version on the GUI thread.
void TTaskZUV880::RequireWritableSettingsVersion(std::uint32_t version, bool publish) {
  if (version == 1) return;
  if (publish) {
    auto* zc = dynamic_cast<TControllerZUV880*>(&Controller());
    if (zc) OnGuiThread([zc, version] { zc->PublishSettingsVersion(static_cast<int>(version)); });
  }
  raiseSetupFailed(FormatLangString(rsSettingsVersionNotEditable, static_cast<int>(version), 1),
                   tecSETUP_WRITE_FAILED);
}

// The version is checked twice: the known one first, which spares the tool commands, then the one
// ReadLoggerState has just read. That read also refreshes the recording state WriteSetup relies
// on.
bool TTaskZUV880::PrepareWriteSetup() {
  TZUV880& w = W();
  const TCfgManager& cs = w.ConfigSections();
  if (!cs.Device().isChanged && !cs.RecordSection().isChanged) return TTask::PrepareWriteSetup();
  RequireWritableSettingsVersion(w.FSettingsVersion, false);
  ReadLoggerState(true);
  RequireWritableSettingsVersion(w.FSettingsVersion, true);
  return true;
}

namespace {

// Whether the tool said it could not write that block for missing rights.
bool Refused(const std::vector<std::string>& messages, const std::string& block) {
  // The whole message must be equal; one that merely contains this text does not count.
  const std::string text = "no permission to write: " + block;
  return std::find(messages.begin(), messages.end(), text) != messages.end();
}

}  // namespace

// Checks the input, edits the logger's own JSON, then validates, writes, applies, sets the clock
// and reads everything back. The change flags are cleared only at the end, so a failure at any
// step leaves the changes pending.
bool TTaskZUV880::WriteSetup() {
  TZUV880& w = W();
  TCfgManager& cs = w.ConfigSections();
  const bool device = cs.Device().isChanged, record = cs.RecordSection().isChanged;
  if (!device && !record) return false;
  if (Controller().isRecordRunning(w)) throw EZuv(tecRECORD_RUNNING);
  if (device && !IsValidDeviceName(w.FSettingsDeviceName))
    raiseSetupFailed(FormatLangString(rsTheDeviceNameMustNot, kMaxDeviceNameBytes), tecSETUP_WRITE_FAILED);
  if (record) {
    // The empty default makes every port without an active period of its own fail the check below;
    // a port set to "0s" fails likewise.
    const TJsonZUV880 o = BuildVamoPortObject(w.FVamoPortRules, std::string());
    if (!IsValidRecordSection(&o))
      raiseSetupFailed(std::string(LoadLangString(rsChooseVamoPortRates)), tecSETUP_WRITE_FAILED);
  }
  startProgress(6);
  TJsonZUV880 json = ParseSettingsJson(w.FSettingsJson);
  if (!json.is_object()) throw EZuv(tecJSON_INVALID);
  const TRecordStoreModeZUV880 deviceMode = ReadRecordStoreMode(json);
  // The mode is written only when both sides are known and differ, so a change of periods alone
  // does not touch the device block.
  const bool modeChange =
      record && deviceMode != rsmUnknown && w.FRecordStoreMode != rsmUnknown && deviceMode != w.FRecordStoreMode;
  NormalizeSettingsSamplePeriods(json);
  if (device || modeChange) {
    // Member access with a key throws on a value that is neither an object nor null, so anything
    // else in this place is replaced by an empty object first.
    if (!json.contains("device") || !json["device"].is_object()) json["device"] = TJsonZUV880::object();
    if (device) json["device"]["name"] = w.FSettingsDeviceName;
    if (modeChange) json["device"]["record_store_mode"] = RecordStoreModeText(w.FRecordStoreMode);
  }
  if (record) {
    MergeVamoPortRules(json, "vamo_port", w.FVamoPortRules);
    // Per-sensor rules are removed with every record change, so no rule for a single sensor stands
    // beside the port rules just merged.
    json["vamo_sensor"] = TJsonZUV880::array();
  }
  {
    // The file lives only while the tool reads it, on every way out.
    TSettingsFileZUV880 file(CompactSettingsJson(json));
    incProgress(1);
    // Validation comes first, so settings the tool rejects are never written to the logger.
    if (!Cmd().ValidateSettings(file.Path())) RaiseSetupWriteFailed();
    incProgress(1);
    if (!Cmd().WriteSettings(file.Path())) RaiseSetupWriteFailed();
    // The write can report success and still have left out a block, so its messages are searched
    // before the settings are applied.
    const std::vector<std::string> messages = Cmd().Messages();
    auto refusedSection = [&](const TConfigSection& section) {
      raiseSetupFailed("The datalogger did not write the section \"" + section.Caption +
                           "\" because of missing permissions. The changes stay pending.\r\n\r\n" +
                           ToolMessagesText(),
                       tecSETUP_WRITE_FAILED);
    };
    if (device && Refused(messages, "device")) refusedSection(cs.Device());
    // The store mode sits in the device block, so a refusal of that block also concerns the record
    // section when the mode was to change.
    if ((record && (Refused(messages, "vamo_port") || Refused(messages, "vamo_sensor"))) ||
        (modeChange && Refused(messages, "device")))
      refusedSection(cs.RecordSection());
    incProgress(1);
  }
  if (!Cmd().ApplySettings()) RaiseSetupWriteFailed();
  incProgress(1);
  if (!Cmd().SetTime()) RaiseSetupWriteFailed();
  incProgress(1);
  // The model then shows what the logger really holds, not what was sent. Sensor details are read
  // again only after a record change.
  ReadSettings();
  if (record) ReadVamoSensors();
  cs.Device().isChanged = false;
  cs.RecordSection().isChanged = false;
  incProgress(1);
  return true;
}

// Writes the requested sections and, if asked, starts the recording in the same transfer. False
// from ApplySetup ends the order with nothing published.
bool TTaskZUV880::TransferRecordingSetup(const TZUV880& Requested, bool Start) {
  TController& c = Controller();
  TTransferScope880 transfer(c);
  OnGuiThread([&] {
    Work().copyFrom(Setup());
    TZUV880& w = W();
    TCfgManager& cs = w.ConfigSections();
    // Other pending edits in the setup are not part of this order; without their marks they are
    // not written.
    cs.ResetChangedStatus();
    if (Requested.ConfigSections().Device().isChanged) {
      w.FSettingsDeviceName = Requested.FSettingsDeviceName;
      cs.Device().isChanged = true;
    }
    if (Requested.ConfigSections().RecordSection().isChanged) w.CopyRecordSetup(Requested);
  });
  bool r = ApplySetup();
  if (!r) return false;
  // Kept for the hand-over, which may run after the order's configuration
  // is gone.
  std::shared_ptr<const TBaseZUV> requested = Requested.createCopy();
  auto publish = [this, requested] {
    HandBack([this, requested](const TBaseZUV& work) {
      PublishTransferredSetup(dynamic_cast<const TZUV880&>(*requested), dynamic_cast<const TZUV880&>(work));
    });
  };
  // The settings are in the logger by now, so they are published whether the start succeeds, fails
  // or throws.
  try {
    if (Start) {
      sendText(rsStarting);
      r = ChangeRecording(true, W().FStartAt);
    }
  } catch (...) {
    publish();
    throw;
  }
  publish();
  return r;
}

// Makes the written state both the current model and the setup, but keeps edits the user made
// while the order ran. If "A" was requested and the setup now says "B", the current model shows
// "A" and "B" stays pending.
void TTaskZUV880::PublishTransferredSetup(const TZUV880& Requested, const TZUV880& written) {
  auto& setup = dynamic_cast<TZUV880&>(Setup());
  const TCfgManager& ss = setup.ConfigSections();
  const TCfgManager& rs = Requested.ConfigSections();
  const bool keepName = ss.Device().isChanged &&
                        (!rs.Device().isChanged || setup.FSettingsDeviceName != Requested.FSettingsDeviceName);
  const std::string pendingName = setup.FSettingsDeviceName;
  // Copied before setup is overwritten below, and only when the pending record setup differs from
  // the one just written.
  std::unique_ptr<TBaseZUV> kept;
  if (ss.RecordSection().isChanged && !(rs.RecordSection().isChanged && setup.SameRecordSetup(Requested)))
    kept = setup.createCopy();
  Current().copyFrom(written);
  setup.copyFrom(written);
  if (keepName) {
    setup.FSettingsDeviceName = pendingName;
    setup.ConfigSections().Device().isChanged = true;
  }
  if (auto* k = dynamic_cast<TZUV880*>(kept.get())) {
    // An unknown mode on either side cannot count as a user's choice, so the written one is used.
    if (setup.FRecordStoreMode == rsmUnknown || k->FRecordStoreMode == rsmUnknown)
      k->FRecordStoreMode = setup.FRecordStoreMode;
    setup.CopyRecordSetup(*k);
  }
}

// Saves the setup copy that Execute put into the work model. Without a file name the result is
// false; the extension is replaced by the ZUV880 one, whatever the given name ends in.
bool TTaskZUV880::StoreConfiguration() {
  TController& c = Controller();
  if (c.SettingsFile.empty()) return false;
  startProgress(1);
  const std::string target = ChangeFileExtension(c.SettingsFile, kConfigExt880);
  const bool r = SaveConfigurationFileZUV880(
      target, W(), [this] { return isTerminated(); },
      [this](const std::string& text, TZuvExceptionCode code) { raiseSetupFailed(text, code); });
  incProgress(1);
  return r;
}

// Loads into the work model only. Errors reach the user through the same box and exception as
// setup errors, and progress advances only on success.
bool TTaskZUV880::LoadConfiguration() {
  startProgress(1);
  const bool r = LoadConfigurationFileZUV880(
      Controller().SettingsFile, W(),
      [this](const std::string& text, TZuvExceptionCode code) { raiseSetupFailed(text, code); });
  if (r) incProgress(1);
  return r;
}

}  // namespace zuv
