/*
 * Carries out the orders for one logger: it reads settings, values and recordings from the device,
 * writes changed settings back, and starts, stops or erases recordings. Readers fill the working
 * model returned by W(), writers send from that same model, and both talk through Cmd(), except
 * that the radio module's own settings go over the bare port inside ModuleExchange. Module orders
 * are handled in Execute, which copies the setup model into the working one and hands it back only
 * on success; other orders go to the base class. Settings are written in sections, each cleared,
 * filled and then activated, so a setter belongs between those two calls. The channel, limit and
 * task lists must have been built by ReadChannelsAndTasks(true) or loaded before the routines that
 * walk them have anything to do.
 */
#include "drivers/zuv6x0wxd/uTaskZUV6x0WxD.h"

#include <cmath>
#include <string>

#include "core/ubController.h"
#include "core/ubRecordInfo.h"
#include "core/ubTransfer.h"
#include "platform/LoggerText.h"
#include "drivers/zuv6x0wxd/uConfigZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/uControllerZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/ucKE.h"

namespace zuv {

namespace {
// Keeps only the low 8 bits, so 256 would become 0. Channel and task counts read from the logger
// arrive in a byte, so indexes below them fit.
std::uint8_t u8(int i) { return static_cast<std::uint8_t>(i); }
}  // namespace

// A reference cast throws std::bad_cast when the working model is of another type, so callers need
// no null check.
TZUV6x0WxD& TTaskZUV6x0WxD::W() const { return dynamic_cast<TZUV6x0WxD&>(Work()); }
TCommandZUV6x0WxD& TTaskZUV6x0WxD::Cmd() const {
  return dynamic_cast<TCommandZUV6x0WxD&>(*FController->CMDBase());
}
TComTransfer& TTaskZUV6x0WxD::Link() const { return dynamic_cast<TComTransfer&>(*FController->TransferBase()); }

// The number given should equal the step() calls that follow, or the progress display ends early
// or late. Without a worker thread the order runs unreported.
void TTaskZUV6x0WxD::progress(int max) {
  if (TZuvThread* w = Worker()) w->startProgress(max);
}

// ---- private operations ------------------------------------------------------------

bool TTaskZUV6x0WxD::IsRecording() {
  // Asks the logger on each call, nothing is cached. Only the two low bits of the control byte
  // count: 2 means recording, while 4 gives 4 & 3 = 0 and means idle.
  std::uint8_t ctrl = 0;
  std::uint16_t page = 0, pos = 0;
  Cmd().F1_32_getRecordState(ctrl, page, pos);
  return (ctrl & 3) != 0;
}

void TTaskZUV6x0WxD::ResetLogger() {
  // The pauses on both sides of the reset keep a caller that talks on at once, as WriteSetup does
  // with ReadLoggerName, at least a second away from it.
  SleepMs(1000);
  Cmd().F2_128_reset();
  SleepMs(1000);
}

// The command is 0 to query, 1 to start and 2 to stop, as Execute maps its orders. Whichever is
// sent, the answer refreshes the state fields in the model. A model without a module sends
// nothing, so ReadState can call this unconditionally.
void TTaskZUV6x0WxD::ControlModule(std::uint8_t cmd) {
  TZUV6x0WxD& w = W();
  if (!w.hasKE()) return;
  if (w.hasWLAN()) {
    TKEWLANstateZUV6x0WxD& s = w.KEWLANstate;
    Cmd().F2_40_controlWLAN(cmd, s.state, s.modul_state, s.modul_error_code, s.rssi, s.error_code);
  } else if (w.hasBLE()) {
    TKEBLEstateZUV6x0WxD& s = w.KEBLEstate;
    Cmd().F2_40_controlBLE(cmd, s.state, s.state2, s.modul_state);
  }
}

// Runs an exchange directly with the module while the logger passes the bytes through. The logger
// must be switched over first, still at the old speed, and only then may the port go to 57600
// baud. Each way out after that attempts to restore 9600, the speed the logger commands need. The
// port handle is valid for the exchange only.
void TTaskZUV6x0WxD::ModuleExchange(const std::function<void(TComHandle*)>& exchange) {
  TComTransfer& link = Link();
  Cmd().F2_48_selectTransparentMode(1);
  try {
    if (!link.ChangePortBaudrate(57600)) throw EZuv(tecPORT_ERROR);
    exchange(link.getFHPort());
  } catch (...) {
    // The result is ignored here so that the caller sees the exception that broke the exchange,
    // not a second one about the port.
    link.ChangePortBaudrate(9600);
    throw;
  }
  if (!link.ChangePortBaudrate(9600)) throw EZuv(tecPORT_ERROR);
  // Reached only after a successful exchange; the next logger command waits these three seconds.
  SleepMs(3000);
}

void TTaskZUV6x0WxD::ReadModuleConfig() {
  TZUV6x0WxD& w = W();
  ModuleExchange([&w](TComHandle* port) {
    TKE ke(port);
    ke.readCfg(w.WLAN_CFG_POR, w.WLAN_CFG_MAC, w.WLAN_CFG_SSID, w.WLAN_CFG_PWD, w.WLAN_CFG_HOST);
  });
}

// A running recording or an unacceptable value throws before the module is touched. If the
// exchange itself throws, DropWlanKey is skipped and the model still holds the key. On a model
// without WLAN only the recording check and the dropping of the key remain.
void TTaskZUV6x0WxD::WriteModuleConfig() {
  TZUV6x0WxD& w = W();
  if (IsRecording()) throw EZuv(tecRECORD_RUNNING);
  if (w.hasWLAN()) {
    // Refused before the logger is switched over, so nothing is cut short.
    KECheckWlanValues(w.WLAN_CFG_SSID, w.WLAN_CFG_PWD, w.WLAN_CFG_HOST, w.WLAN_CFG_PWD_WRITE);
    ModuleExchange([&w](TComHandle* port) {
      TKE ke(port);
      ke.writeCfg(w.WLAN_CFG_POR, w.WLAN_CFG_SSID, w.WLAN_CFG_PWD, w.WLAN_CFG_HOST, w.WLAN_CFG_PWD_WRITE);
    });
  }
  // The module has the key now, or there is none to take it: the copies
  // keep no key.
  if (w.WLAN_CFG_PWD_WRITE) w.DropWlanKey();
}

bool TTaskZUV6x0WxD::Execute(TOrder order) {
  if (order != orderStartKE && order != orderStopKE && order != orderReadKE && order != orderWriteSettingsKE &&
      order != orderReadCfgKE)
    return TTask::Execute(order);
  progress(2);
  TBaseController& c = *FController;
  c.openTransfer();
  // Closes the transfer on every way out, exceptions included. It is set up after openTransfer, so
  // a failed opening is not followed by a close. The destructor swallows errors because an
  // exception leaving it would end the program.
  struct Close {
    TBaseController& c;
    ~Close() {
      try {
        c.closeTransfer();
      } catch (...) {
      }
    }
  } close{c};
  TZUV6x0WxD& setup = dynamic_cast<TZUV6x0WxD&>(Setup());
  TZUV6x0WxD& w = W();
  switch (order) {
    case orderStartKE:
    case orderStopKE:
    case orderReadKE:
      // A BLE module may be handled while a recording runs.
      if (setup.hasWLAN() && IsRecording()) throw EZuv(tecRECORD_RUNNING);
      w.copyFrom(setup);
      // Start becomes command 1, stop 2, and the plain read 0.
      ControlModule(order == orderStartKE ? 1 : order == orderStopKE ? 2 : 0);
      break;
    case orderWriteSettingsKE:
      w.copyFrom(setup);
      if (IsRecording()) throw EZuv(tecRECORD_RUNNING);
      WriteModuleConfig();
      break;
    // Only orderReadCfgKE can arrive here, since the test at the top passed the other orders on to
    // the base class. Without WLAN there is nothing to read and the copied setup goes back as it
    // came.
    default:
      w.copyFrom(setup);
      if (w.hasWLAN()) ReadModuleConfig();
      break;
  }
  step();
  // The setup copy changes only when the whole order went through, and on
  // the GUI thread, which reads it whenever it refreshes.
  HandBackToSetup();
  step();
  return true;
}

// The base class is given the reading as a callback with a purpose, so one routine serves a full
// refresh as well as the short check for a running recording.
void TTaskZUV6x0WxD::ReadState(TStatusReadPurpose purpose) {
  ReadRecordingStatus(purpose, [this](TStatusReadPurpose p) {
    TZUV6x0WxD& w = W();
    // Version 0 marks a logger not yet identified. If it still reports 0 when asked, the answer is
    // taken as invalid and the reading stops before ID is overwritten.
    if (w.ID.VER == 0) {
      std::uint16_t cls = 0, ver = 0, pc = 0;
      Cmd().GetClass(cls, ver, pc);
      if (ver == 0) throw EZuv(tecCOMMAND_ANSWER);
      w.ID = {cls, ver, pc};
    }
    // Models with record information are asked for STATE only on a refresh; the others are asked
    // each time. The two error bytes of the answer are not kept.
    if (p == srRefresh || !w.hasRecordInfo()) {
      std::uint8_t recError = 0, taError = 0;
      Cmd().F1_16_getState(recError, taError, w.STATE);
    }
    std::uint16_t pos = 0;
    if (w.hasRecordInfo())
      Cmd().F1_32_GetRecordStateCap(w.REC_CTRL, w.REC_CAP, w.REC_PAGE, pos);
    else
      Cmd().F1_32_getRecordState(w.REC_CTRL, w.REC_PAGE, pos);
    w.setRecordStateUnknown(false);
    // A mere check for a running recording leaves out the module query; the other purposes refresh
    // the module state too.
    if (p != srCheckRecording) ControlModule(0);
  });
}

// With updMODE_START_WAIT_READ the tasks are started, given a second and then read, so the values
// are fresh. In the other modes the values are read first and the tasks started afterwards, so
// each call returns what an earlier start measured and does not have to wait.
void TTaskZUV6x0WxD::ReadMeasurements(TUpdateMode mode) {
  TZUV6x0WxD& w = W();
  auto read = [&] {
    for (int i = 0; i < w.Channels().Count(); ++i) Cmd().F1_48_getMeasurement(u8(i), w.Channels()[i]->fValue);
  };
  if (mode == updMODE_START_WAIT_READ) {
    StartTasks(0xFFFF);
    SleepMs(1000);
    read();
  } else {
    read();
    StartTasks(0xFFFF);
  }
}

void TTaskZUV6x0WxD::ReadLoggerName() {
  TZUV6x0WxD& w = W();
  w.ZUVNAME.clear();
  if (!w.isZuvNameAvaliable()) return;
  std::string name;
  // Four reads, 6 apart, cover 24 characters. WriteRecordSection covers the same 24 with six
  // writes 4 apart, so the two address lists must be changed together.
  for (std::uint8_t addr : {0, 6, 12, 18}) name += Cmd().F3_13_getZuvName(addr);
  w.ZUVNAME = w.isEmptyString(name) ? std::string() : TrimBlanks(name);
}

void TTaskZUV6x0WxD::ReadRecordControl() {
  TZUV6x0WxD& w = W();
  std::uint8_t config = 0;
  Cmd().F3_2_GetRecordControl(false, w.REC_STARTMODE, w.REC_STOPMODE, w.REC_OPT, config);
  // Times count only with mode 2. They are cleared first so that a time left from an earlier
  // reading does not survive a change to another mode.
  w.REC_STARTTIME = 0;
  w.REC_STOPTIME = 0;
  if (w.REC_STARTMODE == 2) {
    if (w.hasUTC())
      Cmd().F3_17_getRtcStartTimeLocal(w.REC_STARTTIME);
    else
      Cmd().F3_17_getRtcStartTime(w.REC_STARTTIME);
  }
  if (w.REC_STOPMODE == 2) {
    if (w.hasUTC())
      Cmd().F3_18_getRtcStopTimeLocal(w.REC_STOPTIME);
    else
      Cmd().F3_18_getRtcStopTime(w.REC_STOPTIME);
  }
}

void TTaskZUV6x0WxD::ReadDeviceInfo() {
  TZUV6x0WxD& w = W();
  TCommandZUV6x0WxD& c = Cmd();
  // Detection works on copies, so an exception leaves the known ID as it was. The ID has to be
  // settled before the version test further down.
  std::uint16_t cls = w.ID.MCLASS, ver = w.ID.VER, pc = w.ID.VER_PC;
  c.DetectZUV(cls, ver, pc);
  w.ID = {cls, ver, pc};
  std::uint16_t app = 0;
  c.F1_3_getSN(w.SN, app);

  // Assumed invalid until a clock reading has been obtained and found plausible.
  w.VALID_DIFFTIME = false;
  TDateTime clock = 0;
  bool ok = false;
  if (w.hasUTC()) {
    ok = c.F3_16_getRtcTimeLocal(clock);
    bool sync = false;
    c.F3_16_1_getRtcUTC(w.RTC_OFFSET, w.RTC_RULE, sync);
  } else {
    ok = c.F3_16_getRtcTime(clock);
  }
  if (ok) {
    // TDateTime counts days, so the factor 86400 gives seconds, positive when the logger is ahead.
    // A clock 0.5 day ahead gives 43200.
    const double d = (clock - CurrentDateTime()) * 86400.0;
    // Differences of ten days (10 * 86400 = 864000 s) or more leave VALID_DIFFTIME false and
    // DIFFTIME unchanged, so check the flag before using the number. The limit also keeps the
    // value well within 32 bits. Truncation goes toward zero: -1.7 s becomes -1.
    if (std::fabs(d) < 864000) {
      w.DIFFTIME = static_cast<std::int32_t>(std::trunc(d));
      w.VALID_DIFFTIME = true;
    }
  }

  w.CFG_TIME_NOTEQUAL = false;
  if (w.hasCfgTime()) {
    TDateTime t1 = 0;
    // A time that cannot be read counts as 0. Two unreadable times therefore compare equal, while
    // one readable and one unreadable set CFG_TIME_NOTEQUAL.
    if (!c.F3_1_0_getCfgTimeLocal(t1)) t1 = 0;
    w.CFG_TIME = t1;
    if (w.hasCfgTime2()) {
      TDateTime t2 = 0;
      if (!c.F3_1_1_getVarCfgTimeLocal(t2)) t2 = 0;
      if (!(t1 == t2)) w.CFG_TIME_NOTEQUAL = true;
    }
  }
  ReadLoggerName();
  // Loggers below version 2.24 are not asked, so zero has to be put in here or values of a logger
  // read earlier would remain.
  w.MODUL_CFG = 0;
  w.ACCU_CAPACITY = 0;
  if (w.ID.VER >= MakeVersion(2, 24)) c.F1_4_getCfg(w.MODUL_CFG, w.ACCU_CAPACITY);
  w.KE_TYPE = 0;
  if (w.hasKE()) c.F3_79_0_getKeType(w.KE_TYPE);
  ReadRecordControl();
}

// With rebuild the channel, limit and task lists are emptied and built anew from the logger.
// Without it the existing objects are refreshed in place, keeping what is not read here, such as
// calibration and limits; a logger reporting fewer entries leaves the surplus ones untouched.
void TTaskZUV6x0WxD::ReadChannelsAndTasks(bool rebuild) {
  TZUV6x0WxD& w = W();
  TCommandZUV6x0WxD& c = Cmd();
  if (rebuild) {
    w.Channels().Clear();
    w.Limits().Clear();
  }
  std::uint8_t n = 0;
  c.F7_0_GetChannels(n);
  // An update works on the lists as they are: a logger that now reports
  // more than they hold is refused before anything is written past them.
  if (!rebuild && n > w.Channels().Count()) throw EZuv(tecCHANNEL_INVALID);
  for (int i = 0; i < n; ++i) {
    std::unique_ptr<TChannelZUV6x0WxD> fresh;
    TChannelZUV6x0WxD* ch = nullptr;
    if (rebuild) {
      fresh = CreateObject<TChannelZUV6x0WxD>();
      // No task index is negative, so -1 marks a channel not yet assigned; the links are made once
      // both lists are complete.
      fresh->MTaskNo = -1;
      ch = fresh.get();
    } else {
      ch = w.Channel(i);
      if (ch == nullptr) throw EZuv(tecCHANNEL_INVALID);
    }
    c.F7_2_GetChannelName(u8(i), ch->Info.sName);
    if (w.isEmptyString(ch->Info.sName)) ch->Info.sName.clear();
    c.F7_3_GetChannelUnit(u8(i), ch->Info.sUnit);
    c.F7_4_GetChannelCtrlGain(u8(i), ch->Info.chID, ch->Enabled, ch->Math, ch->VamoChannelType, ch->Info.dGain);
    c.F7_5_GetChannelOfs(u8(i), ch->Info.nDispFmt, ch->Info.nOption, ch->Info.dOfs);
    std::uint8_t mask = 0;
    c.F7_48_GetRecordCfgRate(u8(i), ch->Cfg, mask, ch->RecRateL, ch->RecRateH);
    ch->RecMask = TChannelZUV::ByteToMask(mask);
    // Any bit in the mask makes the channel active: mask 0 is off, mask 4 is on.
    ch->RecActive = ch->RecMask.bits != 0;
    if (ch->VamoChannelType != 0) c.F7_50_getVamoChannelSN(u8(i), ch->VamoChannelSN);
    // A new channel joins the list only after all its answers have arrived; if a command throws,
    // the half-read one is freed. Its limit is added alongside, so index i means the same channel
    // in both lists.
    if (rebuild) {
      w.Channels().Add(std::move(fresh));
      w.Limits().Add(std::make_unique<TZuvChannelLimit>());
    }
  }

  if (rebuild) w.MTasks().Clear();
  std::uint8_t m = 0;
  c.F5_0_GetTasks(m);
  if (!rebuild && m > w.MTasks().Count()) throw EZuv(tecCHANNEL_INVALID);
  for (int k = 0; k < m; ++k) {
    std::unique_ptr<TMTaskZUV6x0WxD> fresh;
    TMTaskZUV6x0WxD* t = nullptr;
    if (rebuild) {
      fresh = CreateObject<TMTaskZUV6x0WxD>();
      t = fresh.get();
    } else {
      t = w.Task(k);
      if (t == nullptr) throw EZuv(tecCHANNEL_INVALID);
    }
    std::uint8_t first = 0, count = 0;
    c.F5_1_GetTaskInfo(u8(k), t->ID, t->task_config, first, count);
    std::string n1, n2;
    c.F5_16_GetTaskName1(u8(k), n1);
    c.F5_17_GetTaskName2(u8(k), n2);
    // The two halves are joined before trimming, as trimming each one would lose a blank that
    // falls on the seam between two words.
    t->Name = TrimBlanks(n1 + n2);
    c.F5_2_GetTaskConfigMeasRate(u8(k), t->reg_config, t->MeasRate);
    c.F5_3_GetTaskMeasRateMin(u8(k), t->MeasRateMin);
    c.F5_4_GetTaskPreTime(u8(k), t->PreTime);
    t->Options = 0;
    if (w.isTaskOptionsAvailable()) c.F5_5_getTaskOptions(u8(k), t->Options);
    // The list takes ownership here, so t must not be relied on afterwards. In an update the
    // channel range first and count is read but the existing assignment stays.
    if (rebuild) addReadTask(w, std::move(fresh), first, count);
  }
  linkChannelsToTasks(w);
}

void TTaskZUV6x0WxD::ReadVamoChannels() {
  TZUV6x0WxD& w = W();
  TCommandZUV6x0WxD& c = Cmd();
  std::uint8_t a = 0, b = 0, o = 0, cfg = 0;
  // Unlike ReadRecordControl this passes true and drops the four answers, so the start and stop
  // modes in the model stay as they are.
  c.F3_2_GetRecordControl(true, a, b, o, cfg);
  bool haveSN = false;
  std::uint32_t sn = 0;
  for (int i = 0; i < w.Channels().Count(); ++i) {
    TChannelZUV* ch = w.Channels()[i];
    if (ch->VamoChannelType == 0) continue;
    c.F7_2_GetChannelName(u8(i), ch->Info.sName);
    if (w.isEmptyString(ch->Info.sName)) ch->Info.sName.clear();
    c.F7_3_GetChannelUnit(u8(i), ch->Info.sUnit);
    c.F7_4_GetChannelCtrlGain(u8(i), ch->Info.chID, ch->Enabled, ch->Math, ch->VamoChannelType, ch->Info.dGain);
    c.F7_5_GetChannelOfs(u8(i), ch->Info.nDispFmt, ch->Info.nOption, ch->Info.dOfs);
    // The serial number is asked for once, at the first plug-in channel, and given to all the
    // others. VamoChannelType must be known from an earlier reading or the channel is passed over.
    if (!haveSN) {
      c.F7_50_getVamoChannelSN(u8(i), sn);
      haveSN = true;
    }
    ch->VamoChannelSN = sn;
  }
}

// Reads one of three descriptions of each enabled channel: 0 for DeviceInfo, 1 for BaseInfo, 2 for
// DispInfo. Disabled channels keep what they had.
void TTaskZUV6x0WxD::ReadQuantities(int q) {
  TZUV6x0WxD& w = W();
  TCommandZUV6x0WxD& c = Cmd();
  // Each quantity takes four consecutive subcodes for name, unit, gain and offset. For q = 1 these
  // are 10, 11, 12 and 13; q = 0 starts at 6 and q = 2 at 14.
  const std::uint8_t sub = static_cast<std::uint8_t>(6 + 4 * q);
  for (int i = 0; i < w.Channels().Count(); ++i) {
    TChannelZUV6x0WxD* ch = w.Channel(i);
    if (ch == nullptr || !ch->Enabled) continue;
    // These models get this call ahead of the reads for the same channel and quantity;
    // ReadCalibration does likewise with 3 in place of q.
    if (w.isVamo2orVamo3Available()) {
      std::uint8_t res = 0;
      c.F7_90_ReadVamoEE(u8(i), u8(q), res);
    }
    TZuvChannelInfo& info = q == 0 ? ch->DeviceInfo : q == 1 ? ch->BaseInfo : ch->DispInfo;
    c.F7_GetChannelText(sub, u8(i), info.sName);
    if (w.isEmptyString(info.sName)) info.sName.clear();
    c.F7_GetChannelText(u8(sub + 1), u8(i), info.sUnit);
    c.F7_GetQuantityGain(u8(sub + 2), u8(i), info.chID, info.dGain);
    // The device quantity carries no enabled flag and so has an offset command of its own, which
    // takes the place of subcode 9.
    if (q == 0)
      c.F7_9_GetChannelDeviceOfs(u8(i), info.nDispFmt, info.nOption, info.dOfs);
    else
      c.F7_GetQuantityOfs(u8(sub + 3), u8(i), info.bEnabled, info.nDispFmt, info.nOption, info.dOfs);
  }
}

void TTaskZUV6x0WxD::ReadCalibration() {
  TZUV6x0WxD& w = W();
  TCommandZUV6x0WxD& c = Cmd();
  for (int i = 0; i < w.Channels().Count(); ++i) {
    TChannelZUV* ch = w.Channels()[i];
    if (!ch->Enabled) continue;
    if (w.isVamo2orVamo3Available()) {
      std::uint8_t res = 0;
      c.F7_90_ReadVamoEE(u8(i), 3, res);
    }
    c.F7_32_GetChannelCalP1S(u8(i), ch->Cal.bEnabled, ch->Cal.P1S);
    // Set as soon as the calibration has been read; WriteCalibration may take it away again.
    ch->bCalAllowed = true;
    c.F7_33_GetChannelCalP1I(u8(i), ch->Cal.P1I);
    c.F7_34_GetChannelCalP2S(u8(i), ch->Cal.P2S);
    c.F7_35_GetChannelCalP2I(u8(i), ch->Cal.P2I);
  }
}

void TTaskZUV6x0WxD::ReadDisplaySettings() {
  TZUV6x0WxD& w = W();
  TCommandZUV6x0WxD& c = Cmd();
  c.F3_32_getDisplayInfo(w.ViewTimeOff, w.ViewTimeLogo, w.ViewCfg);
  w.ViewTableList.Clear();
  // Each index yields four channels, so the table ends up with 4 entries, or 8 on models with
  // eight lines. WriteViews relies on these sizes.
  auto lines = [&](std::uint8_t idx) {
    std::uint8_t ch[4] = {};
    c.F3_33_getViewTableChannels(0, idx, ch[0], ch[1], ch[2], ch[3]);
    for (std::uint8_t v : ch) w.ViewTableList.Add(std::make_unique<TZuvViewTable>())->channel = v;
  };
  lines(0);
  if (w.has8DisplayLines()) lines(1);
  for (std::uint8_t s = 0; s < 2; ++s) {
    TZuvViewGraphicList& g = s == 0 ? w.ViewGraphicList1 : w.ViewGraphicList2;
    g.Clear();
    c.F3_36_getViewGraphicConfig(s, 0, g.yfmt, g.penwidth);
    c.F3_36_getViewGraphicConfig(s, 1, g.ymin);
    c.F3_36_getViewGraphicConfig(s, 2, g.ystep);
    // Two answers of two channels each make exactly 4 entries per graphic, the only count for
    // which WriteViews sends the channels back.
    for (std::uint8_t idx = 0; idx < 2; ++idx) {
      std::uint8_t ch0 = 0, co0 = 0, ch1 = 0, co1 = 0;
      c.F3_37_getViewGraphicChannels(s, idx, ch0, co0, ch1, co1);
      auto* a = g.Add(std::make_unique<TZuvViewGraphic>());
      a->channel = ch0;
      a->color = co0;
      auto* b = g.Add(std::make_unique<TZuvViewGraphic>());
      b->channel = ch1;
      b->color = co1;
    }
  }
}

void TTaskZUV6x0WxD::ReadModuleSettings() {
  TZUV6x0WxD& w = W();
  TCommandZUV6x0WxD& c = Cmd();
  // Tested before the fields are cleared, so a refusal leaves the earlier module settings in the
  // model.
  if (w.hasWLAN() && IsRecording()) throw EZuv(tecRECORD_RUNNING);
  // Both module kinds are reset, since only the branch that fits the model fills its fields again.
  // The BLE password gets its own marker for "none" rather than 0.
  w.BLE_ZUV = w.BLE_VER = w.BLE_IF = w.BLE_CFG = w.BLE_TIME_CFG = w.BLE_TIME_FROM = w.BLE_TIME_TO = 0;
  w.BLE_PWD = TZUV6x0WxD::kNoBlePassword;
  w.WLAN_CLASS = w.WLAN_VER = w.WLAN_PRINT = w.WLAN_CFG = w.WLAN_TIME_CFG = 0;
  w.WLAN_TIME_FROM = w.WLAN_TIME_TO = w.WLAN_TIME_FROM2 = w.WLAN_TIME_TO2 = 0;
  if (w.hasWLAN()) {
    c.F3_80_10_getWLANVersion(w.WLAN_CLASS, w.WLAN_VER);
    c.F3_80_12_getWLANCfg(w.WLAN_CFG, w.WLAN_TIME_CFG);
    c.F3_80_13_getWLANTime(w.WLAN_TIME_FROM, w.WLAN_TIME_TO);
    c.F3_80_14_getWLANTime2(w.WLAN_TIME_FROM2, w.WLAN_TIME_TO2);
  } else if (w.isBLEConfigurable()) {
    c.F3_80_0_getBLEVersion(w.BLE_ZUV, w.BLE_VER, w.BLE_IF);
    c.F3_80_1_getBLECfg(w.BLE_CFG, w.BLE_TIME_CFG);
    c.F3_80_2_getBLETime(w.BLE_TIME_FROM, w.BLE_TIME_TO);
    std::uint32_t pwd = 0;
    c.F3_80_3_getBLEPassword(pwd);
    w.BLE_PWD = WordToPassword(pwd);
  }
}

void TTaskZUV6x0WxD::ReadLimits() {
  TZUV6x0WxD& w = W();
  TCommandZUV6x0WxD& c = Cmd();
  w.LIMIT_CFG0 = 0;
  if (w.hasExternalControl()) c.F3_24_getLimitCfg(w.LIMIT_CFG0);
  // One limit per channel, also for a model whose list fell short.
  while (w.Limits().Count() < w.Channels().Count()) w.Limits().Add(std::make_unique<TZuvChannelLimit>());
  for (int i = 0; i < w.Channels().Count(); ++i) {
    TZuvChannelLimit& l = *w.Limits()[i];
    std::uint8_t ctrl = 0, ctrl2 = 0;
    // The logger delivers single precision, so the values pass through locals before going into
    // the model; WriteLimits narrows them back to float.
    float l1 = 0, l2 = 0;
    c.F7_21_getLimitSettingsAndL1(u8(i), ctrl, ctrl2, l1);
    c.F7_22_getLimitL2(u8(i), l2);
    l.UnpackControl(ctrl, ctrl2);
    l.limit_L1 = l1;
    l.limit_L2 = l2;
  }
}

// ---- reading steps ------------------------------------------------------------------------

bool TTaskZUV6x0WxD::ReadInit() {
  progress(5);
  {
    TZUV6x0WxD& w = W();
    std::uint16_t cls = w.ID.MCLASS, ver = w.ID.VER, pc = w.ID.VER_PC;
    Cmd().DetectZUV(cls, ver, pc);
    w.ID = {cls, ver, pc};
  }
  step();
  // The order counts: the device information settles the version, the lists are then built from
  // scratch, and the tasks are started last so that values are under way for a later
  // ReadMeasurements.
  firstContactSteps({[this] { ReadDeviceInfo(); }, [this] { ReadState(srRefresh); },
                     [this] { ReadChannelsAndTasks(true); }, [this] { StartTasks(0xFFFF); }});
  return true;
}

bool TTaskZUV6x0WxD::ReadSetup() {
  TZUV6x0WxD& w = W();
  TCfgManager& sections = w.ConfigSections();
  const bool full = sections.readSetup;
  // The totals match the step() calls below: 3 for the short reading, 10 for the full one, 11 with
  // the module settings, and 12 when the WLAN configuration is read as well.
  progress(!full ? 3 : w.hasWLAN() ? 12 : w.hasKE() ? 11 : 10);
  if (full && w.hasWLAN() && IsRecording()) throw EZuv(tecRECORD_RUNNING_WLAN);
  ReadVamoChannels();
  step();
  if (full) {
    ReadQuantities(0);
    step();
    ReadQuantities(1);
    step();
    ReadQuantities(2);
    step();
    ReadDisplaySettings();
    step();
    ReadLoggerName();
    if (w.hasUTC()) {
      bool sync = false;
      Cmd().F3_16_1_getRtcUTC(w.RTC_OFFSET, w.RTC_RULE, sync);
    }
    // Updates in place, because a rebuild would throw away the quantities just read.
    ReadChannelsAndTasks(false);
    step();
    if (w.hasKE()) {
      ReadModuleSettings();
      step();
      if (w.hasWLAN()) {
        ReadModuleConfig();
        step();
      }
    }
    ReadRecordControl();
    if (w.hasLimits()) ReadLimits();
    step();
    ReadCalibration();
    step();
    // Cleared only after all sections have been read. If a command throws earlier, the request
    // stands and the next call reads everything again.
    sections.readSetup = false;
    sections.ResetChangedStatus();
  }
  ReadState(srRefresh);
  step();
  ReadMeasurements(updMODE_START_WAIT_READ);
  step();
  return true;
}

bool TTaskZUV6x0WxD::ReadRealTime() {
  ReadVamoChannels();
  return true;
}

bool TTaskZUV6x0WxD::ReadCaliValue() {
  TZUV6x0WxD& w = W();
  progress(2);
  StartTasks(w.calTaskMask);
  SleepMs(1000);
  step();
  // Guards the list access in the next line: -1 or an index from a longer channel list is refused.
  if (w.calTaskChannel < 0 || w.calTaskChannel >= w.Channels().Count()) throw EZuv(tecCHANNEL_INVALID);
  Cmd().F1_48_getMeasurement(u8(w.calTaskChannel), w.Channels()[w.calTaskChannel]->fValue);
  step();
  return true;
}

bool TTaskZUV6x0WxD::UpdateLoggerState() {
  progress(1);
  ReadState(srRefresh);
  step();
  return true;
}

bool TTaskZUV6x0WxD::UpdateSensorReadings(TUpdateMode mode) {
  progress(1);
  ReadMeasurements(mode);
  step();
  return true;
}

bool TTaskZUV6x0WxD::ReadRecordInfoOnly() {
  if (!ReadSetup()) return false;
  // ReadSetup has used up its own progress count, so a new one is started for the list.
  progress(3);
  ReadRecordList(Controller(), Cmd(), W().MemInfo(), [this] { step(); });
  step();
  return true;
}

bool TTaskZUV6x0WxD::ReadRecordData() {
  TController& c = Controller();
  if (IsRecording()) throw EZuv(tecRECORD_RUNNING);
  ReadLastPageNo(Cmd(), W().MemInfo());
  progress(SelectedReadoutSteps(c));

  // Null when the controller is of another type. The recordings are then still read out, but no
  // sensor names are collected or applied.
  auto* family = dynamic_cast<TControllerZUV6x0WxD*>(&c);
  const TZUV& current = dynamic_cast<const TZUV&>(Current());
  // The hooks capture locals by reference and so must not outlive this function.
  TReadoutHooks hooks;
  hooks.maxBaudrateIndex = [this] {
    std::uint8_t idx = 0;
    Cmd().F1_2_getMaxBaudrateIndex(idx);
    return idx;
  };
  hooks.startRecording = [&](TBaseFileWriter& writer) {
    // Emptied at the start of each recording, otherwise the names of the previous one would label
    // this file.
    if (family) family->RecordingNames().clear();
    AddModelChannels(writer, current);
  };
  // The sensor names a recording's pages carry label that recording's own
  // file; the model takes them on the GUI thread when the order finishes.
  hooks.finishRecording = [&](TBaseFileWriter& writer) {
    if (family == nullptr) return;
    for (const TVamoChannelName& n : family->RecordingNames()) {
      // The channel number comes from the recorded pages and may not fit the current model; such
      // names are skipped.
      if (n.channel < 0 || n.channel >= current.Channels().Count()) continue;
      // The names are applied to a copy, which leaves the shared model unchanged and still gives
      // the final name and unit for the file. ReadoutNames gathers them across all recordings of
      // the order.
      auto ch = current.Channels()[n.channel]->createCopy();
      ApplyVamoChannelName(*ch, n);
      writer.UpdateChannel(n.channel, ch->getName(), ch->GetUnit());
      family->ReadoutNames().push_back(n);
    }
  };
  ReadOutSelectedRecordings(c, Link(), hooks);
  return true;
}

// ---- configuration files ------------------------------------------------------------------

bool TTaskZUV6x0WxD::StoreConfiguration() {
  progress(6);
  TController& c = Controller();
  if (c.SettingsFile.empty()) return false;
  return StoreConfigFile6x0WxD(W(), c.SettingsFile, TConfigFileFacts::Current(c.ZuvPort().id_sn),
                               c.getConfigFileExtension(), [this] { step(); });
}

bool TTaskZUV6x0WxD::LoadConfiguration() {
  progress(6);
  return LoadConfigFile6x0WxD(W(), Controller().SettingsFile, [this] { step(); });
}

// ---- writing routines -----------------------------------------------------------------------

void TTaskZUV6x0WxD::WriteCfgTime() {
  TZUV6x0WxD& w = W();
  if (!w.hasCfgTime()) return;
  Cmd().F2_17_ClearSection(sec6CfgTime);
  w.CFG_TIME = CurrentDateTime();
  Cmd().F4_1_0_setCfgTimeLocal(w.CFG_TIME);
  Cmd().F2_16_ActivateSection(sec6CfgTime);
}

// Sends the whole section again, changed or not: clock rule, logger name, task rates, channel
// selection, start and stop conditions. A setting added to this section must go in before the
// activation at the end.
void TTaskZUV6x0WxD::WriteRecordSection() {
  TZUV6x0WxD& w = W();
  TCommandZUV6x0WxD& c = Cmd();
  c.F2_17_ClearSection(sec6Record);
  if (w.hasUTC()) {
    std::int16_t offset = 0;
    bool daylight = false;
    // The offset counts half hours, so the summer hour is 2 of them. Central European summer time
    // gives 4, and with rule 1 the logger is sent 4 - 2 = 2. The converted time itself is not
    // needed here.
    LocalToDeviceTime(CurrentDateTime(), offset, daylight);
    // With rule 1 the logger adds the summer hour itself.
    if (daylight && w.RTC_RULE == 1) offset = static_cast<std::int16_t>(offset - 2);
    c.F4_16_1_setRtcUTC(offset, w.RTC_RULE, w.hasSyncTime());
  }
  // Each call is given the full name and an address that picks its part: six parts 4 apart, 24
  // characters in all.
  if (w.isZuvNameAvaliable())
    for (std::uint8_t addr : {0, 4, 8, 12, 16, 20}) c.F4_13_setZuvName(addr, w.ZUVNAME);
  for (int k = 0; k < w.MTasks().Count(); ++k) {
    TMTaskZUV6x0WxD* t = w.Task(k);
    if (t == nullptr) continue;
    c.F6_2_SetTaskMeasRate(u8(k), t->MeasRate);
    if (w.isTaskOptionsAvailable()) c.F6_5_setTaskOptions(u8(k), t->Options);
  }
  for (int i = 0; i < w.Channels().Count(); ++i) {
    // Only on or off is written, so a channel read with mask 4 goes back as 1.
    c.F8_48_SetRecordCfg(u8(i), 0, w.Channels()[i]->RecActive ? 1 : 0);
    c.F8_49_SetRecordRate(u8(i), 0, 0);
  }
  if (w.REC_STARTMODE == 2) {
    if (w.hasUTC())
      c.F4_17_setRtcStartTimeLocal(w.REC_STARTTIME);
    else
      c.F4_17_setRtcStartTime(w.REC_STARTTIME);
  }
  if (w.REC_STOPMODE == 2) {
    if (w.hasUTC())
      c.F4_18_setRtcStopTimeLocal(w.REC_STOPTIME);
    else
      c.F4_18_setRtcStopTime(w.REC_STOPTIME);
  }
  std::uint8_t res = 0;
  c.F4_2_setRecordControl(w.REC_STARTMODE, w.REC_STOPMODE, w.REC_OPT, res);
  c.F2_16_ActivateSection(sec6Record);
}

void TTaskZUV6x0WxD::WriteCalibration() {
  TZUV6x0WxD& w = W();
  TCommandZUV6x0WxD& c = Cmd();
  c.F2_17_ClearSection(sec6Calibration);
  for (int i = 0; i < w.Channels().Count(); ++i) {
    TChannelZUV* ch = w.Channels()[i];
    if (!ch->Enabled) continue;
    c.F8_32_SetChannelCalP1S(u8(i), ch->Cal.P1S);
    c.F8_33_SetChannelCalP1I(u8(i), ch->Cal.P1I);
    c.F8_34_SetChannelCalP2S(u8(i), ch->Cal.P2S);
    // The enable flag travels with the last of the four values, after the other three have been
    // sent.
    c.F8_35_36_SetChannelCalP2I(u8(i), ch->Cal.bEnabled, ch->Cal.P2I);
    // Writing an enabled calibration clears this flag, and it stays cleared until ReadCalibration
    // has fetched the values again.
    ch->bCalAllowed = !ch->Cal.bEnabled;
  }
  c.F2_16_ActivateSection(sec6Calibration);
}

void TTaskZUV6x0WxD::WriteQuantities(bool display) {
  TZUV6x0WxD& w = W();
  TCommandZUV6x0WxD& c = Cmd();
  const std::uint8_t section = display ? sec6Display : sec6Base;
  // Six consecutive subcodes per quantity: 2 to 7 for the base quantity, 8 to 13 for the display
  // one. DeviceInfo is read but not written.
  const std::uint8_t sub = display ? 8 : 2;
  c.F2_17_ClearSection(section);
  for (int i = 0; i < w.Channels().Count(); ++i) {
    TChannelZUV6x0WxD* ch = w.Channel(i);
    if (ch == nullptr || !ch->Enabled) continue;
    TZuvChannelInfo& info = display ? ch->DispInfo : ch->BaseInfo;
    c.F8_QuantityFormatName(sub, u8(i), info.bEnabled, info.nDispFmt, info.sName);
    if (w.isEmptyString(info.sName)) info.sName.clear();
    c.F8_QuantityCfgName(u8(sub + 1), u8(i), ch->Cfg, info.sName);
    c.F8_QuantityUnit1(u8(sub + 2), u8(i), info.sUnit);
    c.F8_QuantityUnit2(u8(sub + 3), u8(i), info.sUnit);
    c.F8_QuantityFloat(u8(sub + 4), u8(i), info.dGain);
    c.F8_QuantityFloat(u8(sub + 5), u8(i), info.dOfs);
  }
  c.F2_16_ActivateSection(section);
}

void TTaskZUV6x0WxD::WriteViews() {
  TZUV6x0WxD& w = W();
  TCommandZUV6x0WxD& c = Cmd();
  c.F2_17_ClearSection(sec6Views);
  c.F4_32_setDisplayInfo(w.ViewTimeOff, w.ViewTimeLogo, w.ViewCfg);
  const TZuvViewTableList& t = w.ViewTableList;
  // A list too short for a group of four leaves that group out: with 4 entries only the first is
  // sent, with 8 both are.
  if (t.Count() > 3) c.F4_33_setViewTableChannels(0, 0, t[0]->channel, t[1]->channel, t[2]->channel, t[3]->channel);
  if (t.Count() > 7) c.F4_33_setViewTableChannels(0, 1, t[4]->channel, t[5]->channel, t[6]->channel, t[7]->channel);
  for (std::uint8_t s = 0; s < 2; ++s) {
    const TZuvViewGraphicList& g = s == 0 ? w.ViewGraphicList1 : w.ViewGraphicList2;
    if (g.Count() == 4) {
      c.F4_37_setViewGraphicChannels(s, 0, g[0]->channel, g[0]->color, g[1]->channel, g[1]->color);
      c.F4_37_setViewGraphicChannels(s, 1, g[2]->channel, g[2]->color, g[3]->channel, g[3]->color);
    }
    c.F4_36_setViewGraphicConfig(s, 0, g.yfmt, g.penwidth);
    c.F4_36_setViewGraphicConfig(s, 1, g.ymin);
    c.F4_36_setViewGraphicConfig(s, 2, g.ystep);
  }
  c.F2_16_ActivateSection(sec6Views);
}

void TTaskZUV6x0WxD::WriteModule() {
  TZUV6x0WxD& w = W();
  TCommandZUV6x0WxD& c = Cmd();
  if (!w.hasKE()) return;
  // These tests, like the recording check after them, come before the section is cleared, so
  // leaving here keeps the logger's module settings intact.
  if (!w.hasWLAN() && !w.isBLEConfigurable()) return;
  if (IsRecording()) throw EZuv(tecRECORD_RUNNING);
  c.F2_17_ClearSection(sec6Module);
  if (w.hasWLAN()) {
    c.F4_80_12_setWLANCfg(w.WLAN_CFG, w.WLAN_TIME_CFG);
    c.F4_80_13_setWLANTime(w.WLAN_TIME_FROM, w.WLAN_TIME_TO);
    c.F4_80_14_setWLANTime2(w.WLAN_TIME_FROM2, w.WLAN_TIME_TO2);
  } else {
    c.F4_80_1_setBLECfg(w.BLE_CFG, w.BLE_TIME_CFG);
    c.F4_80_2_setBLETime(w.BLE_TIME_FROM, w.BLE_TIME_TO);
    // Counterpart of WordToPassword in ReadModuleSettings.
    c.F4_80_3_setBLEPassword(PasswordToWord(w.BLE_PWD));
  }
  c.F2_16_ActivateSection(sec6Module);
}

void TTaskZUV6x0WxD::WriteLimits() {
  TZUV6x0WxD& w = W();
  TCommandZUV6x0WxD& c = Cmd();
  c.F2_17_ClearSection(sec6Limits);
  if (w.hasExternalControl()) c.F4_24_setLimitCfg(w.LIMIT_CFG0);
  // Bounded by both lists, since the limits may be fewer than the channels until ReadLimits has
  // filled them up.
  for (int i = 0; i < w.Channels().Count() && i < w.Limits().Count(); ++i) {
    const TZuvChannelLimit& l = *w.Limits()[i];
    c.F8_20_setLimitSettings(u8(i), l.PackedControl(), l.PackedControl2());
    c.F8_21_setLimitL1(u8(i), static_cast<float>(l.limit_L1));
    c.F8_22_setLimitL2(u8(i), static_cast<float>(l.limit_L2));
  }
  c.F2_16_ActivateSection(sec6Limits);
  // Follows the activation so that the refresh works on the new limits.
  c.F2_20_refreshLimits();
}

void TTaskZUV6x0WxD::EraseMemory() { eraseFlash(Cmd(), 21); }

// ---- writing steps ----------------------------------------------------------------------------

bool TTaskZUV6x0WxD::WriteSetup() {
  TZUV6x0WxD& w = W();
  TCfgManagerZUV6x0WxD& s = w.Sections();
  // Taken as copies because the flags are cleared one by one below, while the closing part still
  // needs to know whether anything was written.
  const bool dev = s.Device().isChanged, rec = s.RecordSection().isChanged, cal = s.Calibration().isChanged;
  // Counts the steps ahead. With device settings and WLAN a is 5, a changed record section with
  // limits and a module makes b 7, calibration makes k 8, and the 5 closing steps bring it to 13.
  // With nothing changed the single step at the end remains.
  const int a = dev ? (s.writeWLAN() ? 5 : 4) : 0;
  const int b = rec ? a + (dev ? 0 : 1) + (w.hasLimits() ? 1 : 0) + (w.hasKE() ? 1 : 0) : a;
  const int k = b + (cal ? 1 : 0);
  progress(k < 1 ? 1 : k + 5);
  if (IsRecording()) throw EZuv(tecRECORD_RUNNING);
  // Every text the write sends must be one the logger can hold: refused
  // before anything is sent rather than stopped half-way.
  if (dev) {
    std::string bytes, error;
    auto check = [&](const std::string& text) {
      if (!TryUtf8ToLatin1(text, bytes, &error)) throw EZuv(error);
    };
    check(w.ZUVNAME);
    if (s.writeWLAN()) KECheckWlanValues(w.WLAN_CFG_SSID, w.WLAN_CFG_PWD, w.WLAN_CFG_HOST, w.WLAN_CFG_PWD_WRITE);
    // Covers just the texts WriteQuantities sends, base and display, though disabled channels are
    // checked as well.
    for (int i = 0; i < w.Channels().Count(); ++i)
      if (const TChannelZUV6x0WxD* ch = w.Channel(i)) {
        check(ch->BaseInfo.sName);
        check(ch->BaseInfo.sUnit);
        check(ch->DispInfo.sName);
        check(ch->DispInfo.sUnit);
      }
  }
  if (dev) {
    WriteRecordSection();
    step();
    WriteQuantities(false);
    step();
    WriteQuantities(true);
    step();
    WriteViews();
    step();
    if (s.writeWLAN()) {
      WriteModuleConfig();
      s.setWriteWLAN(false);
      step();
    }
    // Each flag falls as soon as its part has gone through. If a later part throws, only what is
    // still marked is written next time.
    s.Device().isChanged = false;
  }
  if (rec) {
    // The device part has already sent the record section, so it is not sent twice.
    if (!dev) {
      WriteRecordSection();
      step();
    }
    if (w.hasLimits()) {
      WriteLimits();
      step();
    }
    if (w.hasKE()) {
      WriteModule();
      step();
    }
    s.RecordSection().isChanged = false;
  }
  if (cal) {
    WriteCalibration();
    step();
    s.Calibration().isChanged = false;
  }
  bool result = false;
  // After any write the clock is set, the configuration time stored and the logger reset; the
  // settings are then read back, so the model shows what the logger really holds. With no change
  // none of this happens and the result is false.
  if (dev || rec || cal) {
    if (w.hasUTC())
      Cmd().F4_16_setRtcTimeLocal(CurrentDateTime());
    else
      Cmd().F4_16_setRtcTime(CurrentDateTime());
    step();
    WriteCfgTime();
    step();
    ResetLogger();
    step();
    ReadLoggerName();
    if (w.hasUTC()) {
      bool sync = false;
      Cmd().F3_16_1_getRtcUTC(w.RTC_OFFSET, w.RTC_RULE, sync);
    }
    step();
    ReadChannelsAndTasks(false);
    ReadRecordControl();
    if (w.hasLimits()) ReadLimits();
    if (w.hasKE()) ReadModuleSettings();
    result = true;
  }
  step();
  return result;
}

bool TTaskZUV6x0WxD::StartLogger() {
  progress(2);
  // An order to start several loggers sends the command without asking first. A single start of a
  // logger already recording does nothing and returns false.
  if (RunningOrder() != orderStartMultiple && IsRecording()) {
    step();
    return false;
  }
  ExecuteRecordingCommand(
      [this] {
        TZUV6x0WxD& w = W();
        std::uint8_t res = 0;
        // Tested ahead of hasUTC, so a model with both uses the local start.
        if (w.hasLocalStart())
          Cmd().F2_8_1_startRecordLocal(CurrentDateTime(), res);
        else if (w.hasUTC())
          Cmd().F2_8_1_startRecord(CurrentDateTime(), res);
        else
          Cmd().F2_8_startRecord(res);
      },
      [this](TStatusReadPurpose p) { ReadState(p); });
  return true;
}

bool TTaskZUV6x0WxD::StopLogger() {
  progress(2);
  // Mirrors StartLogger: an order to stop several loggers skips the query, while a single stop
  // with no recording running returns false.
  if (RunningOrder() == orderStopMultiple || IsRecording()) {
    ExecuteRecordingCommand([this] { Cmd().F2_9_StopRecord(); }, [this](TStatusReadPurpose p) { ReadState(p); });
    return true;
  }
  step();
  return false;
}

bool TTaskZUV6x0WxD::FormatLogger() {
  // Must precede the erasing, which would otherwise hit a recording in progress.
  if (IsRecording()) throw EZuv(tecRECORD_RUNNING);
  EraseMemory();
  ResetLogger();
  return true;
}

}  // namespace zuv
