// Binary forms of the settings blocks, their equality, and the collection.
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "tarnic/pkg/zuv880/config/config.h"

namespace tarnic::zuv880::config {

using serialcom::BufWriter;

namespace {

// A fixed text field: the text's first bytes, cut at a whole character,
// then zero bytes.
void PutText(BufWriter& b, const std::string& s, std::size_t n) {
  const std::string c = CutUtf8(s, n);
  b.b.insert(b.b.end(), c.begin(), c.end());
  b.b.insert(b.b.end(), n - c.size(), 0);
}

Error GetText(PayloadReader& r, std::string& out, std::size_t n) {
  std::uint8_t buf[16];
  if (Error e = r.ReadFull(buf, n)) return e;
  out = serialcom::TrimNul(buf, n);
  return {};
}

Error Flush(ByteWriter& w, const BufWriter& b) { return w.Write(b.b.data(), b.b.size()); }

// Floats compare by value, so a NaN threshold never equals anything.
bool SameThreshold(const V1ChannelConfig_Entry_Threshold& a, const V1ChannelConfig_Entry_Threshold& b) {
  return a.Activate == b.Activate && a.Deactivate == b.Deactivate;
}

}  // namespace

std::string CutUtf8(const std::string& s, std::size_t n) {
  if (s.size() <= n) return s;
  std::size_t end = n;
  // Step back over continuation bytes to the lead byte of the character
  // that the cut falls into; keep it only when it ends at the cut.
  std::size_t lead = end;
  while (lead > 0 && (static_cast<unsigned char>(s[lead]) & 0xC0) == 0x80) --lead;
  if (lead < end || (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) end = lead;
  return s.substr(0, end);
}

// --- device -----------------------------------------------------------------

Error V1Device::Pack(ByteWriter& w) const {
  BufWriter b;
  PutText(b, Name, 16);
  b.U8(RecordStoreMode.v);
  return Flush(w, b);
}

Error V1Device::Unpack(PayloadReader& r) {
  if (Error e = GetText(r, Name, 16)) return e;
  return r.U8(RecordStoreMode.v);
}

// --- default sample period ----------------------------------------------------

Error V1DefaultSamplePeriod::Pack(ByteWriter& w) const {
  BufWriter b;
  b.U32(InternalSensor.v);
  b.U32(VamoSensor.v);
  return Flush(w, b);
}

Error V1DefaultSamplePeriod::Unpack(PayloadReader& r) {
  if (Error e = r.U32(InternalSensor.v)) return e;
  return r.U32(VamoSensor.v);
}

// --- internal sensors -----------------------------------------------------------

Error V1IntSensor::Pack(ByteWriter& w) const {
  BufWriter b;
  for (const auto& s : Sensor) b.U32(s.SamplePeriod.v);
  return Flush(w, b);
}

Error V1IntSensor::Unpack(PayloadReader& r) {
  for (auto& s : Sensor)
    if (Error e = r.U32(s.SamplePeriod.v)) return e;
  return {};
}

bool V1IntSensor::Equal(const V1IntSensor& o) const {
  for (std::size_t i = 0; i < Sensor.size(); ++i)
    if (Sensor[i].SamplePeriod.v != o.Sensor[i].SamplePeriod.v) return false;
  return true;
}

// --- Vamo ports ---------------------------------------------------------------

Error V1VamoPort::Pack(ByteWriter& w) const {
  BufWriter b;
  for (const auto& p : Port) {
    b.U32(p.SamplePeriod.v);
    b.U8(p.ChannelConfigGid);
  }
  return Flush(w, b);
}

Error V1VamoPort::Unpack(PayloadReader& r) {
  for (auto& p : Port) {
    if (Error e = r.U32(p.SamplePeriod.v)) return e;
    if (Error e = r.U8(p.ChannelConfigGid)) return e;
  }
  return {};
}

bool V1VamoPort::Equal(const V1VamoPort& o) const {
  for (std::size_t i = 0; i < Port.size(); ++i)
    if (Port[i].SamplePeriod.v != o.Port[i].SamplePeriod.v || Port[i].ChannelConfigGid != o.Port[i].ChannelConfigGid)
      return false;
  return true;
}

// --- Vamo sensor rules ----------------------------------------------------------

Error V1VamoSensor::Pack(ByteWriter& w) const {
  BufWriter b;
  for (const auto& s : Sensor) {
    // A rule names one sensor by serial number, else a software number.
    if (s.Serial != 0) {
      b.U8(1);
      b.U32(s.Serial);
    } else if (s.SwNumber != 0) {
      b.U8(2);
      b.U32(s.SwNumber);
    } else {
      b.U8(0);
      b.U32(0);
    }
    b.U32(s.SamplePeriod.v);
    b.U8(s.ChannelConfigGid);
  }
  return Flush(w, b);
}

Error V1VamoSensor::Unpack(PayloadReader& r) {
  for (auto& s : Sensor) {
    std::uint8_t kind = 0;
    std::uint32_t id = 0;
    if (Error e = r.U8(kind)) return e;
    if (Error e = r.U32(id)) return e;
    if (kind == 1) {
      s.Serial = id;
      s.SwNumber = 0;
    } else if (kind == 2) {
      s.SwNumber = static_cast<std::uint16_t>(id);
      s.Serial = 0;
    }
    if (Error e = r.U32(s.SamplePeriod.v)) return e;
    if (Error e = r.U8(s.ChannelConfigGid)) return e;
  }
  return {};
}

bool V1VamoSensor::Equal(const V1VamoSensor& o) const {
  for (std::size_t i = 0; i < Sensor.size(); ++i) {
    const auto &a = Sensor[i], &b = o.Sensor[i];
    if (a.Serial != b.Serial || a.SwNumber != b.SwNumber || a.SamplePeriod.v != b.SamplePeriod.v ||
        a.ChannelConfigGid != b.ChannelConfigGid)
      return false;
  }
  return true;
}

// --- channel configuration ------------------------------------------------------

std::string V1ChannelConfig_Entry_Flags::String() const {
  static const char* names[] = {"above", "below", "between", "outside", "sink", "global_source", "sensor_source"};
  std::string s;
  for (int i = 0; i < 7; ++i) {
    if (!(v & (1u << i))) continue;
    if (!s.empty()) s += "|";
    s += names[i];
  }
  return s;
}

Error V1ChannelConfig::Pack(ByteWriter& w) const {
  BufWriter b;
  b.b.reserve(kSize);
  for (const auto& e : Entry) {
    b.U8(e.Gid);
    b.U8(e.Channel);
    b.U16(e.SampleCacheSize);
    b.U16(e.Flags.v);
    for (const auto& t : e.Threshold) {
      b.F32(t.Activate);
      b.F32(t.Deactivate);
    }
  }
  return Flush(w, b);
}

Error V1ChannelConfig::Unpack(PayloadReader& r) {
  for (auto& e : Entry) {
    if (Error x = r.U8(e.Gid)) return x;
    if (Error x = r.U8(e.Channel)) return x;
    if (Error x = r.U16(e.SampleCacheSize)) return x;
    if (Error x = r.U16(e.Flags.v)) return x;
    for (auto& t : e.Threshold) {
      if (Error x = r.F32(t.Activate)) return x;
      if (Error x = r.F32(t.Deactivate)) return x;
    }
  }
  return {};
}

bool V1ChannelConfig::Equal(const V1ChannelConfig& o) const {
  for (std::size_t i = 0; i < Entry.size(); ++i) {
    const auto &a = Entry[i], &b = o.Entry[i];
    if (a.Gid != b.Gid || a.Channel != b.Channel || a.SampleCacheSize != b.SampleCacheSize || a.Flags.v != b.Flags.v)
      return false;
    for (std::size_t k = 0; k < a.Threshold.size(); ++k)
      if (!SameThreshold(a.Threshold[k], b.Threshold[k])) return false;
  }
  return true;
}

// --- CSV ----------------------------------------------------------------------

Error V1Csv::Pack(ByteWriter& w) const {
  BufWriter b;
  PutText(b, Delimiter, 2);
  PutText(b, DecimalPoint, 2);
  PutText(b, Newline, 3);
  b.U32(LineNumberLimit);
  return Flush(w, b);
}

Error V1Csv::Unpack(PayloadReader& r) {
  if (Error e = GetText(r, Delimiter, 2)) return e;
  if (Error e = GetText(r, DecimalPoint, 2)) return e;
  if (Error e = GetText(r, Newline, 3)) return e;
  return r.U32(LineNumberLimit);
}

// --- BLE ----------------------------------------------------------------------

Error V1Ble::Pack(ByteWriter& w) const {
  BufWriter b;
  b.U8(Mode.v);
  for (const auto& a : Adv) {
    b.U16(a.IntervalMin);
    b.U16(a.IntervalMax);
    PutText(b, a.ExtraName, 10);
  }
  return Flush(w, b);
}

Error V1Ble::Unpack(PayloadReader& r) {
  if (Error e = r.U8(Mode.v)) return e;
  for (auto& a : Adv) {
    if (Error e = r.U16(a.IntervalMin)) return e;
    if (Error e = r.U16(a.IntervalMax)) return e;
    if (Error e = GetText(r, a.ExtraName, 10)) return e;
  }
  return {};
}

bool V1Ble::Equal(const V1Ble& o) const {
  if (Mode.v != o.Mode.v) return false;
  for (std::size_t i = 0; i < Adv.size(); ++i)
    if (Adv[i].IntervalMin != o.Adv[i].IntervalMin || Adv[i].IntervalMax != o.Adv[i].IntervalMax ||
        Adv[i].ExtraName != o.Adv[i].ExtraName)
      return false;
  return true;
}

// --- permissions ----------------------------------------------------------------

std::uint32_t V1SecurityPermission::Word() const {
  const bool f[9] = {Config, StartRecord, StopRecord, ListRecord, ReadRecord, Online, FormatStore, ReadSensor,
                     ReadVamoSensor};
  std::uint32_t w = 0;
  for (int i = 0; i < 9; ++i)
    if (f[i]) w |= 1u << i;
  return w;
}

void V1SecurityPermission::SetWord(std::uint32_t w) {
  bool* f[9] = {&Config, &StartRecord, &StopRecord, &ListRecord, &ReadRecord, &Online, &FormatStore, &ReadSensor,
                &ReadVamoSensor};
  for (int i = 0; i < 9; ++i) *f[i] = (w >> i) & 1u;
}

template <class T, std::uint16_t K>
Error V1SecurityPermissionBlock<T, K>::Pack(ByteWriter& w) const {
  BufWriter b;
  b.U8(Active ? 1 : 0);
  b.U32(Word());
  return Flush(w, b);
}

template <class T, std::uint16_t K>
Error V1SecurityPermissionBlock<T, K>::Unpack(PayloadReader& r) {
  std::uint8_t a = 0;
  std::uint32_t word = 0;
  if (Error e = r.U8(a)) return e;
  if (Error e = r.U32(word)) return e;
  Active = a != 0;
  SetWord(word);
  return {};
}

template class V1SecurityPermissionBlock<V1SecurityPermissionUser, 103>;
template class V1SecurityPermissionBlock<V1SecurityPermissionOperator, 104>;

// --- collection -------------------------------------------------------------------

bool V1CollectionSecurity::IsEqual(const V1CollectionSecurity& o) const {
  return UserPermission && OperatorPermission && o.UserPermission && o.OperatorPermission &&
         UserPermission->IsEqual(o.UserPermission.get()) && OperatorPermission->IsEqual(o.OperatorPermission.get());
}

std::vector<std::shared_ptr<Block>> V1Collection::Blocks() const {
  return {Device, Security.UserPermission, Security.OperatorPermission, DefaultSamplePeriod, IntSensor,
          VamoPort, VamoSensor, ChannelConfig, Csv, Ble};
}

std::vector<std::shared_ptr<Block>> V1Collection::NewBlocks() {
  return {std::make_shared<V1Device>(),         std::make_shared<V1SecurityPermissionUser>(),
          std::make_shared<V1SecurityPermissionOperator>(), std::make_shared<V1DefaultSamplePeriod>(),
          std::make_shared<V1IntSensor>(),      std::make_shared<V1VamoPort>(),
          std::make_shared<V1VamoSensor>(),     std::make_shared<V1ChannelConfig>(),
          std::make_shared<V1Csv>(),            std::make_shared<V1Ble>()};
}

void V1Collection::Set(std::shared_ptr<Block> b) {
  if (!b) return;
  switch (b->Key()) {
    case V1Device::kKey: Device = std::dynamic_pointer_cast<V1Device>(b); break;
    case V1SecurityPermissionUser::kKey:
      Security.UserPermission = std::dynamic_pointer_cast<V1SecurityPermissionUser>(b);
      break;
    case V1SecurityPermissionOperator::kKey:
      Security.OperatorPermission = std::dynamic_pointer_cast<V1SecurityPermissionOperator>(b);
      break;
    case V1DefaultSamplePeriod::kKey: DefaultSamplePeriod = std::dynamic_pointer_cast<V1DefaultSamplePeriod>(b); break;
    case V1IntSensor::kKey: IntSensor = std::dynamic_pointer_cast<V1IntSensor>(b); break;
    case V1VamoPort::kKey: VamoPort = std::dynamic_pointer_cast<V1VamoPort>(b); break;
    case V1VamoSensor::kKey: VamoSensor = std::dynamic_pointer_cast<V1VamoSensor>(b); break;
    case V1ChannelConfig::kKey: ChannelConfig = std::dynamic_pointer_cast<V1ChannelConfig>(b); break;
    case V1Csv::kKey: Csv = std::dynamic_pointer_cast<V1Csv>(b); break;
    case V1Ble::kKey: Ble = std::dynamic_pointer_cast<V1Ble>(b); break;
    default: break;
  }
}

bool V1Collection::IsZero() const {
  for (const auto& b : Blocks())
    if (b) return false;
  return true;
}

bool V1Collection::IsEqual(const V1Collection& o) const {
  const auto a = Blocks(), b = o.Blocks();
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!a[i] || !a[i]->IsEqual(b[i].get())) return false;
  return true;
}

std::shared_ptr<V1Collection> Diff(const V1Collection* first, const V1Collection* second) {
  if (!first || !second) return nullptr;
  auto out = std::make_shared<V1Collection>();
  auto take = [](const auto& a, const auto& b, auto& dst) {
    if (a && (!b || !a->IsEqual(b.get()))) dst = b;
  };
  take(first->Device, second->Device, out->Device);
  take(first->DefaultSamplePeriod, second->DefaultSamplePeriod, out->DefaultSamplePeriod);
  take(first->IntSensor, second->IntSensor, out->IntSensor);
  take(first->VamoPort, second->VamoPort, out->VamoPort);
  take(first->VamoSensor, second->VamoSensor, out->VamoSensor);
  take(first->ChannelConfig, second->ChannelConfig, out->ChannelConfig);
  take(first->Csv, second->Csv, out->Csv);
  take(first->Ble, second->Ble, out->Ble);
  if (!first->Security.IsEqual(second->Security)) out->Security = second->Security;
  return out;
}

}  // namespace tarnic::zuv880::config
