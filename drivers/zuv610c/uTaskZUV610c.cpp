/*
 * Carries out the orders for a connected logger: it reads state and settings into the work copy,
 * writes changed settings back, starts, stops and formats, and moves settings to and from
 * configuration files. An order is a chain of zuvRead or zuvWrite routines, which exchange
 * commands through Cmd() and keep the results in W(), with step() marking the progress between
 * them. The logger's settings are written by section: clear, send the values, activate. The first
 * contact creates the channel and task objects that later refreshes only fill in.
 */
#include "drivers/zuv610c/uTaskZUV610c.h"

#include <cmath>
#include <stdexcept>

#include "core/ubController.h"
#include "core/ubFileUtils.h"
#include "core/ubTransfer.h"
#include "drivers/zuv610c/uConfigZUV610c.h"
#include "platform/LoggerText.h"

namespace zuv {

namespace {
// Section numbers of the logger's settings.
enum : std::uint8_t {
  secCfgTime = 0,
  secRecord = 1,
  secNames = 2,
  secLimits = 3,
  secBase = 4,
  secCalibration = 5,
  secDisplay = 6,
  secRecordMode = 7,
};

// Commands take indexes as bytes, so an index must stay below 256; 256 itself would wrap to 0.
std::uint8_t u8(int i) { return static_cast<std::uint8_t>(i); }

// The texts the device section sends: the name within its length (in
// characters), and every text one the logger can hold, so that a write is
// refused before anything is sent rather than stopped half-way.
void checkDeviceTexts(const TZUV610c& w) {
  if (Utf8Length(w.ZUVNAME) > kZuvNameMaxLength)
    throw EZuv("The logger name \"" + w.ZUVNAME + "\" is longer than " + std::to_string(kZuvNameMaxLength) +
               " characters.");
  std::string bytes, error;
  auto check = [&](const std::string& text) {
    if (!TryUtf8ToLatin1(text, bytes, &error)) throw EZuv(error);
  };
  check(w.ZUVNAME);
  for (int k = 0; k < w.MTasks().Count(); ++k) check(w.MTasks()[k]->Name);
  for (int i = 0; i < w.Channels().Count(); ++i) {
    const TChannelZUV610c* ch = w.Channel(i);
    // Disabled channels are left out just as zuvWriteQuantities leaves them out, so a text that is
    // not going to be sent cannot block the write.
    if (ch == nullptr || !ch->Enabled) continue;
    for (const TZuvChannelInfo* info : {&ch->BaseInfo, &ch->DispInfo}) {
      check(info->sName);
      check(info->sUnit);
    }
  }
}
}  // namespace

// The reference casts here and in the two accessors below throw std::bad_cast when the object
// belongs to another family, so callers need no null test. FController must be set before Cmd() or
// Link() is used.
TZUV610c& TTaskZUV610c::W() const { return dynamic_cast<TZUV610c&>(Work()); }
TCommandZUV610c& TTaskZUV610c::Cmd() const { return dynamic_cast<TCommandZUV610c&>(*FController->CMDBase()); }
TComTransfer& TTaskZUV610c::Link() const { return dynamic_cast<TComTransfer&>(*FController->TransferBase()); }

void TTaskZUV610c::startProgress(int max) {
  // An order that runs without a worker thread goes on without progress display.
  if (TZuvThread* w = Worker()) w->startProgress(max);
}

// ---- reading routines ----------------------------------------------------------

bool TTaskZUV610c::zuvIsRecording() {
  // Asks the logger instead of the model, so a recording begun since the last status read is
  // noticed. Either of the two low bits counts: 2 means recording, 4 does not.
  std::uint8_t ctrl = 0;
  std::uint16_t page = 0, pos = 0;
  Cmd().F1_32_GetRecordState(ctrl, page, pos);
  return (ctrl & 3) != 0;
}

TDateTime TTaskZUV610c::zuvReadCfgTime() {
  TDateTime t = 0;
  Cmd().F3_1_getCfgTimeLocal(t);
  return t;
}

void TTaskZUV610c::zuvReadClass() {
  // The known identity goes in as the starting value, and the model takes the new one only after
  // detection has returned; if that throws, the old identity stays.
  std::uint16_t cls = W().ID.MCLASS, ver = W().ID.VER, pc = W().ID.VER_PC;
  Cmd().DetectZUV(cls, ver, pc);
  W().ID = {cls, ver, pc};
}

void TTaskZUV610c::zuvReadDevice() {
  TZUV610c& w = W();
  zuvReadClass();
  std::uint16_t app = 0;
  Cmd().F1_3_GetSN(w.SN, app);

  w.VALID_DIFFTIME = false;
  TDateTime clock = 0;
  Cmd().F3_16_GetRtcTimeLocal(clock);
  // Difference in seconds, positive when the logger's clock is ahead. Ten days or more (864000 s)
  // leave DIFFTIME untouched and VALID_DIFFTIME false; a clock 2.7 s behind is kept as -2, because
  // the fraction is cut toward zero.
  const double d = (clock - CurrentDateTime()) * 86400.0;
  if (std::fabs(d) < 864000) {
    w.DIFFTIME = static_cast<std::int32_t>(std::trunc(d));
    w.VALID_DIFFTIME = true;
  }
  w.CFG_TIME = zuvReadCfgTime();
  zuvReadName();
  std::uint16_t c0 = 0, c1 = 0, c2 = 0;
  Cmd().F1_4_0_getCfg(c0, c1, c2);
  w.INT_CFG = TSetIntCfgZUV610c::FromConfigWord(c0);
  w.ACCU_CAPACITY = Cmd().F1_4_2_getAccuInfo();
  zuvReadRecordMode();
  // Cleared first so that a logger without a card does not keep the value of an earlier read. The
  // other three card fields are left as they were in that case.
  w.SDCARD_CTRL = 0;
  if (w.hasSDCard()) Cmd().F1_20_GetSDInfo(w.SDCARD_INTERN, w.SDCARD_CTRL, w.SDCARD_CLASS, w.SDCARD_VERSION);
}

void TTaskZUV610c::zuvReadName() {
  std::string name;
  // The pieces are joined before blanks are trimmed, so a blank inside the name survives even
  // where two pieces meet.
  for (std::uint8_t off : {0, 6, 12, 18}) name += Cmd().F3_13_GetZuvName(off);
  W().ZUVNAME = TrimBlanks(name);
}

void TTaskZUV610c::zuvReadRecordMode() {
  TZUV610c& w = W();
  Cmd().F3_2_GetRecordMode(w.REC_STARTMODE, w.REC_STOPMODE, w.REC_OPT2);
  // The times are fetched only for mode 2; without the zeros a time from an earlier setup would
  // remain beside a mode that does not use it.
  w.REC_STARTTIME = 0;
  w.REC_STOPTIME = 0;
  if (w.REC_STARTMODE == 2) Cmd().F3_17_GetRtcStartTimeLocal(w.REC_STARTTIME);
  if (w.REC_STOPMODE == 2) Cmd().F3_18_GetRtcStopTimeLocal(w.REC_STOPTIME);
}

void TTaskZUV610c::zuvReadState(TStatusReadPurpose purpose) {
  ReadRecordingStatus(purpose, [this](TStatusReadPurpose) {
    TZUV610c& w = W();
    Cmd().F1_32_GetRecordStateCap(w.REC_CTRL, w.REC_CAP, w.REC_PAGE, w.REC_POS);
    // Reached only when the command has returned, so a failed read does not mark the record state
    // as known.
    w.setRecordStateUnknown(false);
  });
}

// With create, the lists are rebuilt from what the logger reports. Without it the existing objects
// are overwritten in place, so that limits and the Base and Display quantities, which are read by
// other routines, survive the refresh.
void TTaskZUV610c::zuvReadChannels(bool create) {
  TZUV610c& w = W();
  TCommandZUV610c& c = Cmd();
  if (create) {
    w.Channels().Clear();
    w.Limits().Clear();
  }
  const int n = c.F7_0_GetChannels();
  // A refresh works on the lists as they are: a logger that now reports
  // more than they hold is refused before anything is written past them.
  if (!create && n > w.Channels().Count())
    throw std::out_of_range("the logger reports " + std::to_string(n) + " channels, the model holds " +
                            std::to_string(w.Channels().Count()));
  for (int i = 0; i < n; ++i) {
    std::unique_ptr<TChannelZUV610c> fresh;
    TChannelZUV610c* ch = nullptr;
    if (create) {
      fresh = CreateObject<TChannelZUV610c>();
      // No task yet: the tasks are read further down and joined to the channels at the end.
      fresh->MTaskNo = -1;
      ch = fresh.get();
    } else {
      ch = w.Channel(i);
      if (ch == nullptr) throw std::out_of_range("channel " + std::to_string(i) + " is not a ZUV610C channel");
    }
    ch->Info.sName = c.F7_2_GetChannelName(u8(i));
    ch->Info.sUnit = c.F7_3_GetChannelUnit(u8(i));
    c.F7_4_GetChannelCtrlGain(u8(i), ch->Info.chID, ch->Enabled, ch->Math, ch->Info.dGain);
    c.F7_5_GetChannelOfs(u8(i), ch->Info.nDispFmt, ch->Info.nOption, ch->Info.dOfs);
    std::uint8_t mask = 0;
    c.F7_48_GetRecordCfgRate(u8(i), ch->Cfg, mask, ch->RecRateL, ch->RecRateH);
    ch->RecMask = TChannelZUV::ByteToMask(mask);
    // One set bit is enough: mask 4 makes the channel active, mask 0 does not.
    ch->RecActive = ch->RecMask.bits != 0;
    // The channel enters the list only after all its commands have succeeded, so no half-read
    // channel is left there. Its limit is added at the same moment, which keeps both lists equally
    // long.
    if (create) {
      w.Channels().Add(std::move(fresh));
      w.Limits().Add(std::make_unique<TZuvChannelLimit>());
    }
  }

  if (create) w.MTasks().Clear();
  const int tasks = c.F5_0_GetTasks();
  if (!create && tasks > w.MTasks().Count())
    throw std::out_of_range("the logger reports " + std::to_string(tasks) + " measuring tasks, the model holds " +
                            std::to_string(w.MTasks().Count()));
  for (int k = 0; k < tasks; ++k) {
    std::unique_ptr<TMTaskZUV610c> fresh;
    TMTaskZUV610c* t = nullptr;
    if (create) {
      fresh = CreateObject<TMTaskZUV610c>();
      t = fresh.get();
    } else {
      t = w.Task(k);
      if (t == nullptr) throw std::out_of_range("task " + std::to_string(k) + " is not a ZUV610C task");
    }
    std::uint8_t first = 0, count = 0;
    c.F5_1_GetTaskInfo(u8(k), t->ID, t->task_config, first, count);
    // The two halves are joined before trimming, for the same reason as in zuvReadName.
    t->Name = TrimBlanks(c.F5_16_GetTaskName1(u8(k)) + c.F5_17_GetTaskName2(u8(k)));
    c.F5_2_GetTaskConfigMeasRate(u8(k), t->reg_config, t->MeasRate);
    t->MeasRateMin = c.F5_3_GetTaskMeasRateMin(u8(k));
    t->PreTime = c.F5_4_GetTaskPreTime(u8(k));
    t->Options = 0;
    t->Options = c.F5_5_getTaskOptions(u8(k));
    // Ownership of the task passes to the model here, together with the channel range the logger
    // gave for it.
    if (create) addReadTask(w, std::move(fresh), first, count);
  }
  // Comes last because it needs both lists complete; a refresh links again, since the task data
  // has just been replaced.
  linkChannelsToTasks(w);
}

void TTaskZUV610c::zuvReadQuantities(TQuantity610 q) {
  TZUV610c& w = W();
  for (int i = 0; i < w.Channels().Count(); ++i) {
    TChannelZUV610c* ch = w.Channel(i);
    // A disabled channel keeps the quantities it had.
    if (ch == nullptr || !ch->Enabled) continue;
    TZuvChannelInfo& info = q == TQuantity610::Device ? ch->DeviceInfo : q == TQuantity610::Base ? ch->BaseInfo : ch->DispInfo;
    info.sName = Cmd().GetQuantityName(q, u8(i));
    info.sUnit = Cmd().GetQuantityUnit(q, u8(i));
    Cmd().GetQuantityGain(q, u8(i), info.chID, info.dGain);
    bool enabled = true;
    Cmd().GetQuantityOfs(q, u8(i), info.nDispFmt, info.nOption, enabled, info.dOfs);
    // The Device quantity's flag is read but not kept; only Base and Display can be switched.
    if (q != TQuantity610::Device) info.bEnabled = enabled;
  }
}

void TTaskZUV610c::zuvReadLimits() {
  TZUV610c& w = W();
  // One limit per channel, also for a model whose list fell short.
  while (w.Limits().Count() < w.Channels().Count()) w.Limits().Add(std::make_unique<TZuvChannelLimit>());
  for (int i = 0; i < w.Channels().Count(); ++i) {
    TZuvChannelLimit& l = *w.Limits()[i];
    std::uint8_t control = 0, control2 = 0;
    float l1 = 0;
    Cmd().F7_21_getLimitSettingsAndL1(u8(i), control, control2, l1);
    // Bits 0-2 hold the record condition, bits 3-5 the alarm condition and bit 6 the global
    // trigger: 0x4A gives record condition 2, alarm condition 1 and the trigger on. The second
    // control byte is not kept.
    l.rec_condition = control & 7;
    l.alarm_condition = (control >> 3) & 7;
    l.global_trigger_enabled = (control & 0x40) != 0;
    l.limit_L1 = l1;
    l.limit_L2 = Cmd().F7_22_getLimitL2(u8(i));
  }
}

void TTaskZUV610c::zuvReadCalibration() {
  TZUV610c& w = W();
  for (int i = 0; i < w.Channels().Count(); ++i) {
    TChannelZUV* ch = w.Channels()[i];
    if (!ch->Enabled) continue;
    Cmd().F7_32_GetChannelCalP1S(u8(i), ch->Cal.bEnabled, ch->Cal.P1S);
    ch->bCalAllowed = true;
    ch->Cal.P1I = Cmd().F7_33_GetChannelCalP1I(u8(i));
    ch->Cal.P2S = Cmd().F7_34_GetChannelCalP2S(u8(i));
    ch->Cal.P2I = Cmd().F7_35_GetChannelCalP2I(u8(i));
  }
}

void TTaskZUV610c::zuvReadMeasurements(TUpdateMode mode) {
  TZUV610c& w = W();
  auto read = [&] {
    for (int i = 0; i < w.Channels().Count(); ++i) {
      std::uint8_t status = 0;
      Cmd().F1_48_GetMeasurement(u8(i), status, w.Channels()[i]->fValue);
    }
  };
  // This mode starts the tasks and waits a second, so the values read are new ones. The other
  // modes read at once what the logger already has and then start the tasks, which saves the wait
  // and prepares the values for the next call.
  if (mode == updMODE_START_WAIT_READ) {
    zuvStartTasks(-1);
    SleepMs(1000);
    read();
  } else {
    read();
    zuvStartTasks(-1);
  }
}

// The number is a bit mask of tasks; -1 turns into 0xFFFF, which selects all sixteen bits.
void TTaskZUV610c::zuvStartTasks(int tasks) { Cmd().F2_6_StartTasks(static_cast<std::uint16_t>(tasks)); }

// ---- reading steps ----------------------------------------------------------------

bool TTaskZUV610c::ReadInit() {
  // One part for the class read here and four for the routines handed to firstContactSteps.
  startProgress(5);
  zuvReadClass();
  step();
  firstContactSteps({[this] { zuvReadDevice(); }, [this] { zuvReadState(srRefresh); },
                     [this] { zuvReadChannels(true); }, [this] { zuvStartTasks(-1); }});
  return true;
}

bool TTaskZUV610c::ReadSetup() {
  TCfgManager& sections = W().ConfigSections();
  // The long read runs only while readSetup is set. Its eight parts are six for the settings and
  // two for the state and the measured values, which are read in either case.
  if (sections.readSetup) {
    startProgress(8);
    zuvReadQuantities(TQuantity610::Device);
    step();
    zuvReadQuantities(TQuantity610::Base);
    step();
    zuvReadQuantities(TQuantity610::Display);
    step();
    zuvReadName();
    zuvReadChannels(false);
    step();
    zuvReadRecordMode();
    zuvReadLimits();
    step();
    zuvReadCalibration();
    step();
    // Cleared only after every read above has succeeded, so a broken-off read is repeated in full
    // by the next call. The changed marks fall with it, because the work copy now matches the
    // logger.
    W().ConfigSections().readSetup = false;
    W().ConfigSections().ResetChangedStatus();
  } else {
    startProgress(2);
  }
  zuvReadState(srRefresh);
  step();
  zuvReadMeasurements(updMODE_START_WAIT_READ);
  step();
  return true;
}

bool TTaskZUV610c::ReadRealTime() {
  SleepMs(100);
  return true;
}

bool TTaskZUV610c::ReadCaliValue() {
  TZUV610c& w = W();
  startProgress(2);
  // Only the tasks in calTaskMask are started, and the second of waiting lets them deliver before
  // the one channel is read.
  Cmd().F2_6_StartTasks(w.calTaskMask);
  SleepMs(1000);
  step();
  // A channel number outside the list, such as -1, ends the order here, before it is used as an
  // index.
  if (w.calTaskChannel < 0 || w.calTaskChannel >= w.Channels().Count()) throw EZuv(tecCHANNEL_INVALID);
  std::uint8_t status = 0;
  Cmd().F1_48_GetMeasurement(u8(w.calTaskChannel), status, w.Channels()[w.calTaskChannel]->fValue);
  step();
  return true;
}

bool TTaskZUV610c::UpdateLoggerState() {
  startProgress(1);
  zuvReadState(srRefresh);
  step();
  return true;
}

bool TTaskZUV610c::UpdateSensorReadings(TUpdateMode mode) {
  startProgress(1);
  zuvReadMeasurements(mode);
  step();
  return true;
}

bool TTaskZUV610c::ReadRecordInfoOnly() {
  startProgress(3);
  ReadRecordList(Controller(), Cmd(), W().MemInfo(), [this] { step(); });
  step();
  return true;
}

bool TTaskZUV610c::ReadRecordData() {
  TController& c = Controller();
  // Refused while the logger itself reports a running recording, before the page count is fetched.
  if (zuvIsRecording()) throw EZuv(tecRECORD_RUNNING);
  ReadLastPageNo(Cmd(), W().MemInfo());
  startProgress(SelectedReadoutSteps(c));
  const TZUV& current = dynamic_cast<const TZUV&>(Current());
  TReadoutHooks hooks;
  hooks.maxBaudrateIndex = [this] { return Cmd().F1_2_GetMaxBaudrate(); };
  // The channels written to the file come from the current model, not from the work copy. The
  // hooks capture local references, so they may be used only until this method returns.
  hooks.startRecording = [&current](TBaseFileWriter& writer) { AddModelChannels(writer, current); };
  ReadOutSelectedRecordings(c, Link(), hooks);
  return true;
}

// ---- configuration files ------------------------------------------------------------

bool TTaskZUV610c::StoreConfiguration() {
  startProgress(6);
  TController& c = Controller();
  // No file name ends this order quietly with false; LoadConfiguration treats the same case as an
  // error.
  if (c.SettingsFile.empty()) return false;
  return StoreConfigFile610(W(), c.SettingsFile, TConfigFileFacts::Current(c.ZuvPort().id_sn),
                            c.getConfigFileExtension(), [this] { step(); });
}

bool TTaskZUV610c::LoadConfiguration() {
  startProgress(6);
  const std::string& file = Controller().SettingsFile;
  if (file.empty() || !CheckFileExists(file))
    throw EZuv("The configuration file \"" + file + "\" was not found.");
  const std::string ext = GetFileExtension(file);
  TZUVIniFile ini;
  // Both of the family's extensions go through the configuration-file reader; a file with another
  // extension is read as plain INI text.
  if (ext == kConfigExt610 || ext == kConfigExt610c) {
    ini = ReadConfigFile610(file);
  } else if (!ini.LoadFromFile(file)) {
    throw EZuv("The configuration file \"" + file + "\" cannot be read.");
  }
  return LoadConfigIni610(W(), ini, [this] { step(); });
}

// ---- writing routines ------------------------------------------------------------------

void TTaskZUV610c::zuvWriteCfgTime() {
  // Clearing comes before the values and activation after them, as in the other section writers;
  // when a command in between throws, the section is not activated.
  Cmd().F2_17_ClearSection(secCfgTime);
  W().CFG_TIME = CurrentDateTime();
  Cmd().F4_1_setCfgTimeLocal(W().CFG_TIME);
  Cmd().F2_16_ActivateSection(secCfgTime);
}

void TTaskZUV610c::zuvWriteRecord() {
  TZUV610c& w = W();
  Cmd().F2_17_ClearSection(secRecord);
  for (int k = 0; k < w.MTasks().Count(); ++k) {
    TMTaskZUV610c* t = w.Task(k);
    // A skipped entry does not shift the numbering: k stays the logger's own task number.
    if (t == nullptr) continue;
    Cmd().F6_2_SetTaskMeasRate(u8(k), t->MeasRate);
    Cmd().F6_5_setTaskOptions(u8(k), t->Options);
  }
  for (int i = 0; i < w.Channels().Count(); ++i) {
    Cmd().F8_48_SetRecordCfg(u8(i), 0, w.Channels()[i]->RecActive ? 1 : 0);
    Cmd().F8_49_SetRecordRate(u8(i), 1, 1);
  }
  Cmd().F2_16_ActivateSection(secRecord);
}

void TTaskZUV610c::zuvWriteNames() {
  TZUV610c& w = W();
  // WriteSetup has made this check already, but repeating it keeps the clear command from going
  // out ahead of an unsendable text when the routine is called on its own.
  checkDeviceTexts(w);
  Cmd().F2_17_ClearSection(secNames);
  for (int k = 0; k < w.MTasks().Count(); ++k) {
    Cmd().F6_16_SetTaskName1(u8(k), w.MTasks()[k]->Name);
    Cmd().F6_17_SetTaskName2(u8(k), w.MTasks()[k]->Name);
  }
  for (std::uint8_t off : {0, 4, 8}) Cmd().F4_13_SetZuvName(off, w.ZUVNAME);
  Cmd().F2_16_ActivateSection(secNames);
}

void TTaskZUV610c::zuvWriteLimits() {
  TZUV610c& w = W();
  Cmd().F2_17_ClearSection(secLimits);
  // Stops at the shorter of the two lists; unlike zuvReadLimits it adds no missing limits, so
  // channels without one are not sent.
  for (int i = 0; i < w.Channels().Count() && i < w.Limits().Count(); ++i) {
    const TZuvChannelLimit& l = *w.Limits()[i];
    // Reverse of the unpacking in zuvReadLimits: record condition 2, alarm condition 1 and the
    // trigger give 2 + 8 + 0x40 = 0x4A. The masks keep an oversized condition from spilling into
    // its neighbour's bits.
    const auto control = static_cast<std::uint8_t>((l.rec_condition & 7) | ((l.alarm_condition * 8) & 0x38) |
                                                   (l.global_trigger_enabled ? 0x40 : 0));
    Cmd().F8_20_setLimitSettings(u8(i), control, 0);
    Cmd().F8_21_setLimitL1(u8(i), static_cast<float>(l.limit_L1));
    Cmd().F8_22_setLimitL2(u8(i), static_cast<float>(l.limit_L2));
  }
  Cmd().F2_16_ActivateSection(secLimits);
  Cmd().F2_20_refreshLimits();
}

void TTaskZUV610c::zuvWriteQuantities(TQuantity610 q) {
  TZUV610c& w = W();
  // Only Base and Display may be passed: any value other than Base clears and activates the
  // display section.
  const std::uint8_t section = q == TQuantity610::Base ? secBase : secDisplay;
  Cmd().F2_17_ClearSection(section);
  for (int i = 0; i < w.Channels().Count(); ++i) {
    TChannelZUV610c* ch = w.Channel(i);
    if (ch == nullptr || !ch->Enabled) continue;
    TZuvChannelInfo& info = q == TQuantity610::Base ? ch->BaseInfo : ch->DispInfo;
    Cmd().SetQuantityFormatName(q, u8(i), info.bEnabled, info.nDispFmt, info.sName);
    // A name that counts as empty is cleared after the format command has had it and before the
    // next command gets it. As info is a reference, the work copy changes too.
    if (w.isEmptyString(info.sName)) info.sName.clear();
    Cmd().SetQuantityCfgName(q, u8(i), ch->Cfg, info.sName);
    Cmd().SetQuantityUnit1(q, u8(i), info.sUnit);
    Cmd().SetQuantityUnit2(q, u8(i), info.sUnit);
    Cmd().SetQuantityGain(q, u8(i), info.dGain);
    Cmd().SetQuantityOfs(q, u8(i), info.dOfs);
  }
  Cmd().F2_16_ActivateSection(section);
}

void TTaskZUV610c::zuvWriteCalibration() {
  TZUV610c& w = W();
  Cmd().F2_17_ClearSection(secCalibration);
  for (int i = 0; i < w.Channels().Count(); ++i) {
    TChannelZUV* ch = w.Channels()[i];
    if (!ch->Enabled) continue;
    Cmd().F8_32_SetChannelCalP1S(u8(i), ch->Cal.P1S);
    Cmd().F8_33_SetChannelCalP1I(u8(i), ch->Cal.P1I);
    Cmd().F8_34_SetChannelCalP2S(u8(i), ch->Cal.P2S);
    // The enable flag goes out with the last of the four values, whereas the read receives it with
    // the first.
    Cmd().F8_35_36_SetChannelCalP2I(u8(i), ch->Cal.bEnabled, ch->Cal.P2I);
    // Turns false for a channel written with its calibration enabled; zuvReadCalibration sets it
    // true again.
    ch->bCalAllowed = !ch->Cal.bEnabled;
  }
  Cmd().F2_16_ActivateSection(secCalibration);
}

void TTaskZUV610c::zuvWriteRecordMode() {
  TZUV610c& w = W();
  Cmd().F2_17_ClearSection(secRecordMode);
  // A time is sent only for mode 2, and ahead of the mode command that refers to it.
  if (w.REC_STARTMODE == 2) Cmd().F4_17_SetRtcStartTimeLocal(w.REC_STARTTIME);
  if (w.REC_STOPMODE == 2) Cmd().F4_18_SetRtcStopTimeLocal(w.REC_STOPTIME);
  w.REC_START_RESULT = Cmd().F4_2_SetRecordMode(w.REC_STARTMODE, w.REC_STOPMODE, w.REC_OPT2);
  // A record mode the logger refused is not activated.
  if (w.REC_START_RESULT != 0) throw EZuv(tecSETUP_WRITE_FAILED);
  Cmd().F2_16_ActivateSection(secRecordMode);
}

void TTaskZUV610c::zuvResetLogger() {
  // The pauses belong to the reset, because WriteSetup sends its next command directly after this
  // routine returns.
  SleepMs(1000);
  Cmd().F2_128_Reset();
  SleepMs(1000);
}

void TTaskZUV610c::zuvFormatMemory() { eraseFlash(Cmd(), 20); }

// ---- writing steps ------------------------------------------------------------------------

bool TTaskZUV610c::WriteSetup() {
  TZUV610c& w = W();
  TCfgManager& s = w.ConfigSections();
  const bool dev = s.Device().isChanged, rec = s.RecordSection().isChanged, cal = s.Calibration().isChanged;
  // One part for the clock, three each for device and record, one for calibration, and four for
  // the closing work when there was a change. A changed device section alone gives 1 + 3 + 4 = 8,
  // no change gives 1.
  startProgress(1 + (dev ? 3 : 0) + (rec ? 3 : 0) + (cal ? 1 : 0) + ((dev || rec || cal) ? 4 : 0));
  if (zuvIsRecording()) throw EZuv(tecRECORD_RUNNING);
  // Refused before anything is sent, so nothing is cut.
  if (dev) checkDeviceTexts(w);
  Cmd().F4_16_SetRtcTimeLocal(CurrentDateTime());
  step();
  if (dev) {
    zuvWriteNames();
    step();
    zuvWriteQuantities(TQuantity610::Base);
    step();
    zuvWriteQuantities(TQuantity610::Display);
    step();
    // Each mark falls as soon as its own group has been sent, so after a failure in a later group
    // the next call sends only what is left.
    s.Device().isChanged = false;
  }
  if (rec) {
    zuvWriteRecord();
    step();
    zuvWriteRecordMode();
    step();
    zuvWriteLimits();
    step();
    s.RecordSection().isChanged = false;
  }
  if (cal) {
    zuvWriteCalibration();
    step();
    s.Calibration().isChanged = false;
  }
  // Without changes only the clock was set; the configuration time stays and the logger is not
  // reset.
  if (!dev && !rec && !cal) return false;
  zuvWriteCfgTime();
  step();
  zuvResetLogger();
  step();
  // After the reset the name, channels, tasks, record mode and limits are read back, so the work
  // copy shows what the logger really holds. The channel lists are refreshed, not rebuilt.
  zuvReadName();
  step();
  zuvReadChannels(false);
  zuvReadRecordMode();
  zuvReadLimits();
  step();
  return true;
}

bool TTaskZUV610c::StartLogger() {
  startProgress(2);
  // For orderStartMultiple the logger is not asked first and the start command is sent in any
  // case. Otherwise a recording that already runs ends the order with false.
  if (RunningOrder() != orderStartMultiple && zuvIsRecording()) {
    step();
    return false;
  }
  ExecuteRecordingCommand(
      [this] {
        // The result is stored before it is tested, so the logger's answer is still in the model
        // after the exception.
        W().REC_START_RESULT = Cmd().F2_8_1_startRecord(CurrentDateTime());
        // The logger answered but did not start.
        if (W().REC_START_RESULT != 0) throw EZuv(tecRECORD_CHANGE_FAILED);
      },
      [this](TStatusReadPurpose p) { zuvReadState(p); });
  return true;
}

bool TTaskZUV610c::StopLogger() {
  startProgress(2);
  ExecuteRecordingCommand([this] { Cmd().F2_9_StopRecord(); }, [this](TStatusReadPurpose p) { zuvReadState(p); });
  return true;
}

bool TTaskZUV610c::FormatLogger() {
  // Erasing is refused during a recording. The reset follows the erase, and the record state is
  // not read again here, so the model keeps its earlier one until the next status read.
  if (zuvIsRecording()) throw EZuv(tecRECORD_RUNNING);
  zuvFormatMemory();
  zuvResetLogger();
  return true;
}

}  // namespace zuv
