#include "drivers/zuv610c/uZUV610c.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "core/ubExceptions.h"
#include "drivers/zuv610c/uPageZUV610c.h"
#include "drivers/zuv610c/uSensorsZUV610c.h"
#include "platform/LoggerText.h"

namespace zuv {

using nlohmann::json;

// ---- hardware options --------------------------------------------------------

TSetIntCfgZUV610c TSetIntCfgZUV610c::FromConfigWord(std::uint16_t word) {
  TSetIntCfgZUV610c s;
  if (word & 0x0001) s.include(cINT_CFG_ACCU);
  if (word & 0x0020) s.include(cINT_CFG_EXT_CTRL);
  if (word & 0x1000) s.include(cINT_CFG_SDCARD);
  if (word & 0x2000) s.include(cINT_CFG_MEM_VMCU);
  return s;
}

std::uint16_t TSetIntCfgZUV610c::ToConfigWord() const {
  std::uint16_t w = 0;
  if (contains(cINT_CFG_ACCU)) w |= 0x0001;
  if (contains(cINT_CFG_EXT_CTRL)) w |= 0x0020;
  if (contains(cINT_CFG_SDCARD)) w |= 0x1000;
  if (contains(cINT_CFG_MEM_VMCU)) w |= 0x2000;
  return w;
}

// ---- limits ------------------------------------------------------------------

std::unique_ptr<TZuvChannelLimit> TZuvChannelLimit::createCopy() const {
  auto l = std::make_unique<TZuvChannelLimit>();
  l->copyFrom(*this);
  return l;
}

void TZuvChannelLimit::copyFrom(const TZuvChannelLimit& s) {
  rec_condition = s.rec_condition;
  alarm_condition = s.alarm_condition;
  global_trigger_enabled = s.global_trigger_enabled;
  ble_condition = s.ble_condition;
  limit_L1 = s.limit_L1;
  limit_L2 = s.limit_L2;
  bReaderRead = s.bReaderRead;
}

TZuvChannelLimit* TLimitList::Add(std::unique_ptr<TZuvChannelLimit> l) {
  FItems.push_back(std::move(l));
  return FItems.back().get();
}

void TLimitList::copyFrom(const TLimitList& source) {
  if (&source == this) return;
  FItems.clear();
  for (const auto& l : source.FItems) FItems.push_back(l->createCopy());
}

// ---- channels and tasks --------------------------------------------------------

std::unique_ptr<TChannelZUV> TChannelZUV610c::createCopy() const {
  auto c = CreateObject<TChannelZUV610c>();
  c->copyFrom(*this);
  return c;
}

void TChannelZUV610c::copyFrom(const TChannelZUV& source) {
  TChannelZUV::copyFrom(source);
  if (const auto* s = dynamic_cast<const TChannelZUV610c*>(&source)) {
    Cfg = s->Cfg;
    RecRateL = s->RecRateL;
    RecRateH = s->RecRateH;
    BaseInfo = s->BaseInfo;
    DispInfo = s->DispInfo;
    DeviceInfo = s->DeviceInfo;
  }
}

std::unique_ptr<TMTaskZUV> TMTaskZUV610c::createCopy() const {
  auto t = CreateObject<TMTaskZUV610c>();
  t->copyFrom(*this);
  return t;
}

void TMTaskZUV610c::copyFrom(const TMTaskZUV& source) {
  TMTaskZUV::copyFrom(source);
  if (const auto* s = dynamic_cast<const TMTaskZUV610c*>(&source)) {
    task_config = s->task_config;
    reg_config = s->reg_config;
    MeasRate = s->MeasRate;
    MeasRateMin = s->MeasRateMin;
    PreTime = s->PreTime;
    Options = s->Options;
  }
}

void TMTaskZUV610c::setFastPeak(bool active) {
  if (!isFastPeakAvailable()) return;
  if (active)
    Options |= 1u;
  else
    Options &= ~1u;
}

double TMTaskZUV610c::calculateBytesPerSeconds(const TZUV& model) const {
  const double t = getMeasureTime_s();
  if (!(t > 0)) return 0;
  double bytes = 0;
  for (int ch : FChannels) {
    if (ch < 0 || ch >= model.Channels().Count()) continue;
    const TChannelZUV& c = *model.Channels()[ch];
    if (c.Enabled && c.RecActive) bytes += c.getAmountBytes();
  }
  return bytes / t;
}

double TMTaskZUV610c::calculateCurrent_uA(const TZUV& model) const {
  double x = getMeasureTime_s() * 1000;
  bool anyRecording = false;
  for (int ch : FChannels)
    if (ch >= 0 && ch < model.Channels().Count() && model.Channels()[ch]->RecActive) anyRecording = true;
  bool fastPeak = isFastPeakActive();
  if (!anyRecording) {
    x = 0;
    fastPeak = false;
  }
  return getSensorCurrent_uA(ID, reg_config, x, fastPeak);
}

// ---- the model ---------------------------------------------------------------------

std::unique_ptr<TBaseZUV> TZUV610c::createCopy() const {
  auto c = CreateObject<TZUV610c>();
  c->copyFrom(*this);
  return c;
}

void TZUV610c::copyFrom(const TBaseZUV& source) {
  if (&source == this) return;
  TZUV::copyFrom(source);
  const auto* s = dynamic_cast<const TZUV610c*>(&source);
  if (s == nullptr) return;
  FLimits.copyFrom(s->FLimits);
  STATE = s->STATE;
  CFG_TIME = s->CFG_TIME;
  DIFFTIME = s->DIFFTIME;
  VALID_DIFFTIME = s->VALID_DIFFTIME;
  REC_STARTTIME = s->REC_STARTTIME;
  REC_STOPTIME = s->REC_STOPTIME;
  REC_STARTMODE = s->REC_STARTMODE;
  REC_STOPMODE = s->REC_STOPMODE;
  INT_CFG = s->INT_CFG;
  ACCU_CAPACITY = s->ACCU_CAPACITY;
  REC_OPT = s->REC_OPT;
  REC_OPT2 = s->REC_OPT2;
  REC_CTRL = s->REC_CTRL;
  REC_PAGE = s->REC_PAGE;
  REC_POS = s->REC_POS;
  REC_CAP = s->REC_CAP;
  REC_START_RESULT = s->REC_START_RESULT;
  SDCARD_INTERN = s->SDCARD_INTERN;
  SDCARD_CTRL = s->SDCARD_CTRL;
  SDCARD_CLASS = s->SDCARD_CLASS;
  SDCARD_VERSION = s->SDCARD_VERSION;
}

void TZUV610c::copyRecState(const TZUV& source) {
  TZUV::copyRecState(source);
  if (const auto* s = dynamic_cast<const TZUV610c*>(&source)) {
    REC_CTRL = s->REC_CTRL;
    REC_PAGE = s->REC_PAGE;
    REC_POS = s->REC_POS;
    REC_CAP = s->REC_CAP;
  }
}

double TZUV610c::calculatePredictionTime(int typePrediction, int& ErrorCode) const {
  const double P = MemInfo().getPageSize();
  const double E = MemInfo().getEndPageNo();
  auto bytesPerSecond = [&] {
    double b = 0;
    for (int k = 0; k < FMTasks.Count(); ++k) b += FMTasks[k]->calculateBytesPerSeconds(*this);
    return b;
  };
  switch (typePrediction) {
    case 0: {
      ErrorCode = 1;
      try {
        double I = 30;
        for (int k = 0; k < FMTasks.Count(); ++k) I += FMTasks[k]->calculateCurrent_uA(*this);
        const double B = bytesPerSecond();
        if (B > 0) {
          const double T = P / B * 1000;
          I += T <= 30 ? 20000 : 20000 * 30 / T;
        }
        const double r = getBatteryCapacity() * 1000 / I;
        return std::isfinite(r) ? r : 0;
      } catch (...) {
        return 0;
      }
    }
    case 1: {
      ErrorCode = 1;
      const double B = bytesPerSecond();
      const double T = B > 0 ? P / B * 1000 : 0;
      return T / 3600000 * (E + 1);
    }
    default:
      ErrorCode = -3;
      return 0;
  }
}

std::string TZUV610c::getZUVCFGTime() const { return FormatDateTimeKind(0, CFG_TIME); }

TPageRef TZUV610c::getREF_Page() const { return TPageRef::of<TPageZUV610c>(); }

std::string TZUV610c::getTypeStr() const {
  return ID.MCLASS == kDeviceClass && ID.VER >= MakeVersion(6, 0) ? "ZUV610c" : "?";
}

std::string TZUV610c::getMemoryCapacity() const {
  return getRecordActive() ? std::to_string(REC_CAP) + "%" : "100%";
}

bool TZUV610c::hasExternalControl() const {
  return ID.VER >= MakeVersion(6, 0) && INT_CFG.contains(cINT_CFG_EXT_CTRL);
}

bool TZUV610c::isRecActive(int task) const {
  if (task < 0 || task >= FMTasks.Count()) return false;
  const TMTaskZUV& t = *FMTasks[task];
  for (int i = 0; i < t.ChannelCount() && i < FChannels.Count(); ++i) {
    const int ch = t.getChannel(i);
    if (ch >= 0 && ch < FChannels.Count() && FChannels[ch]->RecActive) return true;
  }
  return false;
}

void TZUV610c::setRecActive(int task, bool active) {
  if (task < 0 || task >= FMTasks.Count()) return;
  const TMTaskZUV& t = *FMTasks[task];
  for (int i = 0; i < t.ChannelCount() && i < FChannels.Count(); ++i) {
    const int ch = t.getChannel(i);
    if (ch >= 0 && ch < FChannels.Count()) FChannels[ch]->RecActive = active;
  }
}

bool TZUV610c::setZuvName(const std::string& name) {
  if (Utf8Length(name) > kZuvNameMaxLength) return false;
  ZUVNAME = name;
  return true;
}

// ---- item JSON -------------------------------------------------------------------------

namespace {

[[noreturn]] void badItem(const std::string& what) { throw EZuv("Invalid settings item: " + what); }

// Reads member `key` of `j` into `v` when present; a value of the wrong kind
// or out of the field's range is refused instead of being wrapped around.
template <class T>
void field(const json& j, const char* key, T& v) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) badItem(std::string(key) + " is not a Boolean");
    v = it->template get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    if (!it->is_number_integer()) badItem(std::string(key) + " is not a whole number");
    if (it->is_number_unsigned()) {
      const auto u = it->template get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) badItem(std::string(key) + " is out of range");
      v = static_cast<T>(u);
    } else {
      const auto s = it->template get<std::int64_t>();
      if (s < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          (s > 0 && static_cast<std::uint64_t>(s) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
        badItem(std::string(key) + " is out of range");
      v = static_cast<T>(s);
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!it->is_number()) badItem(std::string(key) + " is not a number");
    v = static_cast<T>(it->template get<double>());
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) badItem(std::string(key) + " is not a text");
    v = it->template get<std::string>();
  }
}

json CalToJson(const TZuvChannelCal& c) {
  return json{{"bEnabled", c.bEnabled}, {"P1S", c.P1S}, {"P1I", c.P1I}, {"P2S", c.P2S}, {"P2I", c.P2I}};
}

void CalFromJson(const json& j, TZuvChannelCal& c) {
  if (!j.is_object()) badItem("Cal is not an object");
  field(j, "bEnabled", c.bEnabled);
  field(j, "P1S", c.P1S);
  field(j, "P1I", c.P1I);
  field(j, "P2S", c.P2S);
  field(j, "P2I", c.P2I);
}

void subObject(const json& j, const char* key, TZuvChannelInfo& info) {
  const auto it = j.find(key);
  if (it != j.end()) ChannelInfoFromJson(*it, info);
}

}  // namespace

json ChannelInfoToJson(const TZuvChannelInfo& i) {
  return json{{"bEnabled", i.bEnabled}, {"sName", i.sName}, {"sUnit", i.sUnit}, {"dGain", i.dGain},
              {"dOfs", i.dOfs},         {"nDispFmt", i.nDispFmt}, {"nOption", i.nOption}, {"chID", i.chID}};
}

void ChannelInfoFromJson(const json& j, TZuvChannelInfo& i) {
  if (!j.is_object()) badItem("channel quantity is not an object");
  field(j, "bEnabled", i.bEnabled);
  field(j, "sName", i.sName);
  field(j, "sUnit", i.sUnit);
  field(j, "dGain", i.dGain);
  field(j, "dOfs", i.dOfs);
  field(j, "nDispFmt", i.nDispFmt);
  field(j, "nOption", i.nOption);
  field(j, "chID", i.chID);
}

std::string TZUV610c::SerializeItem(const TObject& Item) const {
  json j;
  if (const auto* l = dynamic_cast<const TZuvChannelLimit*>(&Item)) {
    j = {{"rec_condition", l->rec_condition},
         {"alarm_condition", l->alarm_condition},
         {"global_trigger_enabled", l->global_trigger_enabled},
         {"ble_condition", l->ble_condition},
         {"limit_L1", l->limit_L1},
         {"limit_L2", l->limit_L2},
         {"bReaderRead", l->bReaderRead}};
  } else if (const auto* c = dynamic_cast<const TChannelZUV*>(&Item)) {
    j = {{"Enabled", c->Enabled},
         {"Math", c->Math},
         {"RTSelected", c->RTSelected},
         {"RTSkipPoint", c->RTSkipPoint},
         {"VamoChannelType", c->VamoChannelType},
         {"VamoChannelSN", c->VamoChannelSN},
         {"RecActive", c->RecActive},
         {"MTaskNo", c->MTaskNo},
         {"bCalAllowed", c->bCalAllowed},
         {"RecMask", c->RecMask.bits},
         {"fValue", c->fValue},
         {"Info", ChannelInfoToJson(c->Info)},
         {"Cal", CalToJson(c->Cal)}};
    if (const auto* c6 = dynamic_cast<const TChannelZUV610c*>(c)) {
      j["Cfg"] = c6->Cfg;
      j["RecRateL"] = c6->RecRateL;
      j["RecRateH"] = c6->RecRateH;
      j["DeviceInfo"] = ChannelInfoToJson(c6->DeviceInfo);
      j["BaseInfo"] = ChannelInfoToJson(c6->BaseInfo);
      j["DispInfo"] = ChannelInfoToJson(c6->DispInfo);
    }
  } else if (const auto* t = dynamic_cast<const TMTaskZUV*>(&Item)) {
    j = {{"SN", t->SN}, {"ID", t->ID}, {"Name", t->Name}};
    if (const auto* t6 = dynamic_cast<const TMTaskZUV610c*>(t)) {
      j["task_config"] = t6->task_config;
      j["reg_config"] = t6->reg_config;
      j["MeasRate"] = t6->MeasRate;
      j["MeasRateMin"] = t6->MeasRateMin;
      j["PreTime"] = t6->PreTime;
      j["Options"] = t6->Options;
    }
  } else {
    throw std::invalid_argument("not a settings item of this family");
  }
  // A float NaN has no JSON form; nlohmann writes null, which reads back as
  // "keep the current value".
  return j.dump(-1, ' ', true);
}

void TZUV610c::DeserializeItem(TObject& Item, const std::string& AValue) const {
  const json j = json::parse(AValue, nullptr, false);
  if (!j.is_object()) badItem("not a JSON object");
  if (auto* l = dynamic_cast<TZuvChannelLimit*>(&Item)) {
    TZuvChannelLimit v;
    v.copyFrom(*l);
    field(j, "rec_condition", v.rec_condition);
    field(j, "alarm_condition", v.alarm_condition);
    field(j, "global_trigger_enabled", v.global_trigger_enabled);
    field(j, "ble_condition", v.ble_condition);
    field(j, "limit_L1", v.limit_L1);
    field(j, "limit_L2", v.limit_L2);
    field(j, "bReaderRead", v.bReaderRead);
    if (v.rec_condition > 7 || v.alarm_condition > 7) badItem("limit condition out of range 0-7");
    l->copyFrom(v);
  } else if (auto* c = dynamic_cast<TChannelZUV*>(&Item)) {
    auto v = c->createCopy();
    field(j, "Enabled", v->Enabled);
    field(j, "Math", v->Math);
    field(j, "RTSelected", v->RTSelected);
    field(j, "RTSkipPoint", v->RTSkipPoint);
    field(j, "VamoChannelType", v->VamoChannelType);
    field(j, "VamoChannelSN", v->VamoChannelSN);
    field(j, "RecActive", v->RecActive);
    field(j, "MTaskNo", v->MTaskNo);
    field(j, "bCalAllowed", v->bCalAllowed);
    std::uint8_t mask = v->RecMask.bits;
    field(j, "RecMask", mask);
    v->RecMask = TChannelZUV::ByteToMask(mask);
    field(j, "fValue", v->fValue);
    subObject(j, "Info", v->Info);
    if (const auto it = j.find("Cal"); it != j.end()) CalFromJson(*it, v->Cal);
    if (auto* c6 = dynamic_cast<TChannelZUV610c*>(v.get())) {
      field(j, "Cfg", c6->Cfg);
      field(j, "RecRateL", c6->RecRateL);
      field(j, "RecRateH", c6->RecRateH);
      subObject(j, "DeviceInfo", c6->DeviceInfo);
      subObject(j, "BaseInfo", c6->BaseInfo);
      subObject(j, "DispInfo", c6->DispInfo);
    }
    c->copyFrom(*v);
  } else if (auto* t = dynamic_cast<TMTaskZUV*>(&Item)) {
    // Copying a task appends channels, so the fields are set one by one.
    int sn = t->SN;
    std::uint16_t id = t->ID;
    std::string name = t->Name;
    field(j, "SN", sn);
    field(j, "ID", id);
    field(j, "Name", name);
    if (auto* t6 = dynamic_cast<TMTaskZUV610c*>(t)) {
      TMTaskZUV610c v;
      v.task_config = t6->task_config;
      v.reg_config = t6->reg_config;
      v.MeasRate = t6->MeasRate;
      v.MeasRateMin = t6->MeasRateMin;
      v.PreTime = t6->PreTime;
      v.Options = t6->Options;
      field(j, "task_config", v.task_config);
      field(j, "reg_config", v.reg_config);
      field(j, "MeasRate", v.MeasRate);
      field(j, "MeasRateMin", v.MeasRateMin);
      field(j, "PreTime", v.PreTime);
      field(j, "Options", v.Options);
      t6->task_config = v.task_config;
      t6->reg_config = v.reg_config;
      t6->MeasRate = v.MeasRate;
      t6->MeasRateMin = v.MeasRateMin;
      t6->PreTime = v.PreTime;
      t6->Options = v.Options;
    }
    t->SN = sn;
    t->ID = id;
    t->Name = name;
  } else {
    throw std::invalid_argument("not a settings item of this family");
  }
}

std::size_t JsonArrayLength(const std::string& Data) {
  const auto a = json::parse(Data, nullptr, false);
  return a.is_array() ? a.size() : 0;
}

}  // namespace zuv
