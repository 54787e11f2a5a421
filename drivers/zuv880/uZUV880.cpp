/*
 * Looks up channels, copies logger models, works out the free memory and turns the tool's
 * measurement objects and time texts into numbers. A channel's identity here is serial, channel
 * number and hash together; the record stream's list and the model's own channels are both
 * searched by it. ParseMeasurement takes a value through ParseIsoTimeNs and then FindChannel, so
 * the model must hold its channels before values are parsed. Copies of a model pass through
 * copyFrom, which leaves the record setup to CopyRecordSetup.
 */
#include "drivers/zuv880/uZUV880.h"

#include <time.h>

#include <cctype>
#include <cmath>

namespace zuv {

// The pointer goes into the list's vector, so it holds only until the list is next changed.
const TInternalChannelZUV880* TInternalChannelListZUV880::GetChannel(int channel) const {
  for (const auto& c : FItems)
    if (c.Channel == channel) return &c;
  return nullptr;
}

TRecChannelListZUV880::Entry* TRecChannelListZUV880::find(std::uint32_t serial, int channel, const std::string& hash) {
  for (auto& e : FItems)
    if (e.Serial == serial && e.Channel == channel && e.Hash == hash) return &e;
  return nullptr;
}

// Naming a channel gives it no data-file number: a new entry starts with SaveIndex -1, and
// renaming a known one leaves its number alone.
void TRecChannelListZUV880::SetChannel(std::uint32_t serial, int channel, const std::string& name,
                                       const std::string& unit, const std::string& hash) {
  Entry* e = find(serial, channel, hash);
  if (!e) {
    FItems.push_back({serial, channel, hash, {}, {}, -1});
    // Fetched again after push_back, which may move the entries to new memory.
    e = &FItems.back();
  }
  e->Name = name;
  e->Unit = unit;
}

int TRecChannelListZUV880::GetSaveIndex(std::uint32_t serial, int channel, const std::string& hash) {
  Entry* e = find(serial, channel, hash);
  if (!e) {
    FItems.push_back({serial, channel, hash, {}, {}, -1});
    e = &FItems.back();
  }
  // Numbers follow the first saved value, not the naming. With A and B named in that order and a
  // value of B arriving first, B gets 0 and A gets 1; later calls return the same numbers.
  if (e->SaveIndex < 0) e->SaveIndex = FNextIndex++;
  return e->SaveIndex;
}

// Changes nothing, unlike GetSaveIndex: -1 comes back both for an unknown channel and for one that
// was named but has no saved value.
int TRecChannelListZUV880::GetUpdateIndex(std::uint32_t serial, int channel, const std::string& hash) const {
  for (const auto& e : FItems)
    if (e.Serial == serial && e.Channel == channel && e.Hash == hash) return e.SaveIndex;
  return -1;
}

std::unique_ptr<TChannelZUV> TChannelZUV880::createCopy() const {
  auto c = std::make_unique<TChannelZUV880>();
  c->copyFrom(*this);
  return c;
}

void TChannelZUV880::copyFrom(const TChannelZUV& source) {
  TChannelZUV::copyFrom(source);
  const auto* s = dynamic_cast<const TChannelZUV880*>(&source);
  // A source of another channel type hands over only the base part; the fields below keep their
  // values.
  if (!s) return;
  Serial = s->Serial;
  Hash = s->Hash;
  ChannelNo = s->ChannelNo;
  sName = s->sName;
  sUnit = s->sUnit;
  MeasureTimeUTC = s->MeasureTimeUTC;
}

// The result is a position in Channels(), so it must not be kept across a rebuild of that list.
// Entries of another channel type come back null from Channel() and are skipped.
int TZUV880::FindChannel(std::uint32_t serial, int channel, const std::string& hash) const {
  for (int i = 0; i < Channels().Count(); ++i) {
    const TChannelZUV880* c = Channel(i);
    if (c && c->Serial == serial && c->ChannelNo == channel && c->Hash == hash) return i;
  }
  return -1;
}

// m is written only after every check has passed, so a false return leaves the caller's
// measurement as it was.
bool ParseMeasurement(const TZUV880& model, const nlohmann::json& data, TMeasurementZUV880& m) {
  if (!data.is_object()) return false;
  const auto uid = data.find("uid");
  if (uid == data.end() || !uid->is_object()) return false;
  const auto serial = uid->find("serial");
  // The range is checked before the cast to 32 bits below; 4294967296 would otherwise wrap to
  // serial 0 and could match a wrong channel.
  if (serial == uid->end() || !serial->is_number_unsigned() || serial->get<std::uint64_t>() > 0xFFFFFFFFu) return false;
  // A missing hash stays empty, which is how the logger's internal channels are identified; a hash
  // that is not a string fails the whole measurement.
  std::string hash;
  if (const auto h = uid->find("hash"); h != uid->end()) {
    if (!h->is_string()) return false;
    hash = h->get<std::string>();
  }
  const auto ch = data.find("channel");
  if (ch == data.end() || !ch->is_number_unsigned() || ch->get<std::uint64_t>() > 0xFFFF) return false;
  const auto v = data.find("value");
  if (v == data.end() || !v->is_number()) return false;
  const auto t = data.find("time");
  std::int64_t ns = 0;
  if (t == data.end() || !t->is_string() || !ParseIsoTimeNs(t->get<std::string>(), ns)) return false;
  const int idx = model.FindChannel(static_cast<std::uint32_t>(serial->get<std::uint64_t>()),
                                    static_cast<int>(ch->get<std::uint64_t>()), hash);
  if (idx < 0) return false;
  m.Index = idx;
  m.TimeNs = ns;
  m.Value = static_cast<float>(v->get<double>());
  return true;
}

std::unique_ptr<TBaseZUV> TZUV880::createCopy() const {
  auto p = std::make_unique<TZUV880>();
  // Runs before copyFrom, so the source's values are the last ones written.
  RunAfterConstruction(*p);
  p->copyFrom(*this);
  return p;
}

void TZUV880::copyFrom(const TBaseZUV& source) {
  TZUV::copyFrom(source);
  const auto* s = dynamic_cast<const TZUV880*>(&source);
  if (!s || s == this) return;
  FInternalChannelList = s->FInternalChannelList;
  FRecChannelList = s->FRecChannelList;
  FRecState = s->FRecState;
  FRecArmed = s->FRecArmed;
  FRecStartTime = s->FRecStartTime;
  FSettingsJson = s->FSettingsJson;
  FSettingsVersion = s->FSettingsVersion;
  FSettingsDeviceName = s->FSettingsDeviceName;
  FFirmwareVersion = s->FFirmwareVersion;
  FStorageSize = s->FStorageSize;
  FActiveRecordPages = s->FActiveRecordPages;
  FRecordStartupCapacityUntil = s->FRecordStartupCapacityUntil;
  FConfigTime = s->FConfigTime;
  FDiffTime = s->FDiffTime;
  FValidDiffTime = s->FValidDiffTime;
  FInterfaceVersion = s->FInterfaceVersion;
  FHwNumber = s->FHwNumber;
  FVamoSensors.copyFrom(s->FVamoSensors);
  // Store mode, scheduled start, both rule maps and the record section's change mark are copied
  // there; a new record setup field belongs in that method, and in SameRecordSetup if it counts as
  // a difference.
  CopyRecordSetup(*s);
  FDefaultVamoSamplePeriod = s->FDefaultVamoSamplePeriod;
}

void TZUV880::CopyRecordSetup(const TZUV880& Source) {
  if (&Source == this) return;
  FVamoPortRules.copyFrom(Source.FVamoPortRules);
  FVamoSensorRules.copyFrom(Source.FVamoSensorRules);
  FRecordStoreMode = Source.FRecordStoreMode;
  FStartAt = Source.FStartAt;
  ConfigSections().RecordSection().isChanged = Source.ConfigSections().RecordSection().isChanged;
}

// The change mark is left out, so two setups with equal content match even if only one is marked
// as changed.
bool TZUV880::SameRecordSetup(const TZUV880& Other) const {
  return FStartAt == Other.FStartAt && FRecordStoreMode == Other.FRecordStoreMode &&
         FVamoPortRules.SameRules(Other.FVamoPortRules) && FVamoSensorRules.SameRules(Other.FVamoSensorRules);
}

TFreeMemoryZUV880 TZUV880::DisplayedFreeMemory() const {
  TFreeMemoryZUV880 r;
  // A stopped logger has its whole storage for the next recording; one
  // that has just started has not told its page count yet.
  if (!FRecState || (FActiveRecordPages == -1 && GetTickCount64() < FRecordStartupCapacityUntil)) {
    r.Known = true;
    r.Percent = 100;
    return r;
  }
  const std::uint64_t pages = FStorageSize / 4096;
  // At least one page is needed for the division, and a page count that is unknown (-1) or beyond
  // the storage leaves the result unknown. For 1000 pages with 250 in use the share is 75.
  if (pages >= 1 && FActiveRecordPages >= 0 && static_cast<std::uint64_t>(FActiveRecordPages) <= pages) {
    r.Known = true;
    const double share = static_cast<double>(pages - static_cast<std::uint64_t>(FActiveRecordPages)) * 100.0 /
                         static_cast<double>(pages);
    // With 8 pages, 1 in use gives 87.5 and shows 88, while 3 in use give 62.5 and show 62.
    r.Percent = static_cast<std::int32_t>(std::nearbyint(share));  // half to even
  }
  return r;
}

std::string TZUV880::getMemoryCapacity() const { return DisplayedFreeMemory().Caption(""); }

std::string TFreeMemoryZUV880::Caption(const std::string& AUnknown) const {
  return Known ? std::to_string(Percent) + "%" : AUnknown;
}

const std::string* TSamplePeriodRulesZUV880::Find(std::int32_t key) const {
  const auto it = FItems.find(key);
  return it == FItems.end() ? nullptr : &it->second;
}

TDateTime LocalTimeOfNs(std::int64_t ns) { return ns == 0 ? 0 : UTCToLocalDateTime(NanosecondsToDateTime(ns)); }

namespace {

// Reads exactly n digits and moves i past them; on failure i stays at the offending character and
// out holds a partial number, so callers must give up.
bool Digits(const std::string& s, std::size_t& i, int n, int& out) {
  out = 0;
  for (int k = 0; k < n; ++k, ++i) {
    // isdigit is undefined for negative values, which a plain char can have for non-ASCII bytes.
    if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

bool ParseIsoTimeNs(const std::string& s, std::int64_t& ns) {
  std::size_t i = 0;
  int Y, M, D, h, m, sec;
  if (!Digits(s, i, 4, Y) || i >= s.size() || s[i++] != '-' || !Digits(s, i, 2, M) || i >= s.size() ||
      s[i++] != '-' || !Digits(s, i, 2, D) || i >= s.size() || (s[i] != 'T' && s[i] != 't' && s[i] != ' '))
    return false;
  ++i;
  if (!Digits(s, i, 2, h) || i >= s.size() || s[i++] != ':' || !Digits(s, i, 2, m) || i >= s.size() ||
      s[i++] != ':' || !Digits(s, i, 2, sec))
    return false;
  // Second 60 is let through for leap seconds; timegm carries it into the next minute.
  if (M < 1 || M > 12 || D < 1 || D > 31 || h > 23 || m > 59 || sec > 60) return false;
  std::int64_t frac = 0;
  if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
    ++i;
    int n = 0;
    // The weight of the first decimal in nanoseconds: ".5" gives 500000000. After nine digits it
    // reaches 0, and further digits are read but not counted.
    std::int64_t scale = 100000000;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
      if (scale > 0) frac += (s[i] - '0') * scale;
      scale /= 10;
      ++i;
      ++n;
    }
    if (n == 0) return false;
  }
  std::int64_t offset = 0;
  // A time without a zone is refused here, since its instant would be unknown.
  if (i >= s.size()) return false;
  if (s[i] == 'Z' || s[i] == 'z') {
    ++i;
  } else if (s[i] == '+' || s[i] == '-') {
    const int sign = s[i++] == '-' ? -1 : 1;
    int oh, om;
    if (!Digits(s, i, 2, oh)) return false;
    // The colon is optional, so "+0100" reads like "+01:00"; the minutes are required.
    if (i < s.size() && s[i] == ':') ++i;
    if (!Digits(s, i, 2, om) || oh > 23 || om > 59) return false;
    offset = sign * (oh * 3600 + om * 60);
  } else {
    return false;
  }
  if (i != s.size()) return false;
  tm t{};
  t.tm_year = Y - 1900;
  t.tm_mon = M - 1;
  t.tm_mday = D;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = sec;
  // timegm takes the fields as UTC whatever the PC's zone. The offset is subtracted: 17:00 at
  // +01:00 has offset 3600 and becomes 16:00 UTC.
  const std::int64_t unix = static_cast<std::int64_t>(timegm(&t)) - offset;
  constexpr std::int64_t k2000 = 946684800;
  // Nanoseconds in 64 bits reach about 292 years either side of 2000; a
  // text outside (the tool's "0001-01-01" for no time, say) is no time.
  const std::int64_t secs = unix - k2000;
  // Checked before the multiplication, which stays below the 64-bit limit of about 9.223e18 at
  // 9.2e18 plus the fraction.
  if (secs > 9200000000LL || secs < -9200000000LL) return false;
  ns = secs * 1000000000 + frac;
  return true;
}

}  // namespace zuv
