/*
 * Gives the neutral answers of the base model, the calibration arithmetic, the creation of models,
 * the page numbering of a ring memory and a byte container. DeviceClassFromId turns a class code
 * and version into a family, and CreateZUV asks the factory registered for it, falling back on a
 * plain TZUV. The factory table is shared and guarded by a mutex. The container uses one position
 * for reading and writing, so it must be reset before reading back what was added.
 */
#include "sillek/model/uZUV.h"

#include <array>
#include <bit>
#include <cstring>
#include <mutex>
#include <utility>

namespace sillek {

// --- TZUV: neutral answers ---

std::uint16_t TZUV::getChID(std::uint32_t) { return 0x3FFF; }
std::string TZUV::GetChName(std::uint32_t) { return "?"; }
std::string TZUV::GetChUnit(std::uint32_t) { return "?"; }
float TZUV::GetChValue(std::uint32_t) { return 0.0f; }
float TZUV::CalcChValue(std::uint32_t, std::int16_t x) { return static_cast<float>(x); }
bool TZUV::GetChValue(std::uint32_t, float& value, std::string& text) {
  value = 0.0f;
  text = "?";
  return false;
}
bool TZUV::ChValueText(std::uint32_t chn, bool shockMark, bool axis, float& value, std::string& text) {
  value = 0;
  text = "?";
  if (GetChName(chn).empty()) return false;
  if (shockMark) {
    if (axis) text = "shock mode";
    return false;
  }
  value = GetChValue(chn);
  // value is already set here, so an invalid reading still reaches the caller, together with false
  // and the text "?".
  if (!IsValidValue(chn, value)) return false;
  text = GetValueStr(chn, value) + " " + GetChUnit(chn);
  return true;
}
bool TZUV::IsValidValue(std::uint32_t, float) { return false; }
std::string TZUV::GetValueStr(std::uint32_t, float) { return "?"; }
std::int16_t TZUV::GetInvLimitValue(std::uint32_t, float) { return 0; }
float TZUV::GetLimitValue(std::uint32_t, std::int16_t) { return 0.0f; }
void TZUV::FillDemoMode() {}
void TZUV::SaveToFile() {}
std::string TZUV::GetName() { return "?"; }
bool TZUV::IsKnownVersion(std::uint16_t, std::uint16_t) { return false; }
bool TZUV::IsGAPValue(std::uint32_t, std::int16_t) { return false; }
void TZUV::CalcChValues(std::uint32_t chn, const std::int16_t* x, float* y, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) y[i] = CalcChValue(chn, x[i]);
}
std::size_t TZUV::FindGAPValue(std::uint32_t ch, const std::int16_t* x, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (IsGAPValue(ch, x[i])) return i;
  return n;
}
bool TZUV::HasGAPValues(std::uint32_t ch) {
  // Built once, on the first call, and then shared by all models. Index 65535 stands for the raw
  // value -1.
  static const std::array<std::int16_t, 65536> kAllWords = [] {
    std::array<std::int16_t, 65536> a{};
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(i));
    return a;
  }();
  return FindGAPValue(ch, kAllWords.data(), kAllWords.size()) < kAllWords.size();
}
bool TZUV::hasUTC() { return false; }
float TZUV::getChGain(std::uint32_t) { return 1.0f; }
float TZUV::getChOffset(std::uint32_t) { return 0.0f; }

namespace {
bool AllZero(double a, double b, double c, double d) { return a == 0 && b == 0 && c == 0 && d == 0; }
}  // namespace

// A zero span (X0 = X1) divides by zero; the infinity or NaN is passed on as
// the logger's calibration gives it.
float TZUV::getGain(double X0, double Y0, double X1, double Y1) {
  if (AllZero(X0, Y0, X1, Y1)) return 1.0f;
  return static_cast<float>((Y1 - Y0) / (X1 - X0));
}

// The line through both points, taken at x = 0. For (10, 12) and (20, 32) the gain is 2 and the
// offset 12 - 10 * 2 = -8.
float TZUV::getOfs(double X0, double Y0, double X1, double Y1) {
  if (AllZero(X0, Y0, X1, Y1)) return 0.0f;
  return static_cast<float>(Y0 - X0 * (Y1 - Y0) / (X1 - X0));
}

float TZUV::CalcY(std::int16_t x, double ofs, double gain) { return static_cast<float>(x * gain + ofs); }
float TZUV::CalcY(float x, double ofs, double gain) { return static_cast<float>(x * gain + ofs); }

float TZUV::CalcY(double x, double X0, double Y0, double X1, double Y1) {
  if (AllZero(X0, Y0, X1, Y1)) return static_cast<float>(x);
  // Gain and offset are each rounded to single here, whereas CalcX keeps them in double, so a
  // round trip can differ in the last digits.
  return static_cast<float>(x * static_cast<double>(getGain(X0, Y0, X1, Y1)) +
                            static_cast<double>(getOfs(X0, Y0, X1, Y1)));
}

float TZUV::CalcX(double y, double ofs, double gain) { return static_cast<float>((y - ofs) / gain); }

float TZUV::CalcX(double y, double X0, double Y0, double X1, double Y1) {
  if (AllZero(X0, Y0, X1, Y1)) return static_cast<float>(y);
  const double gain = (Y1 - Y0) / (X1 - X0);
  const double ofs = Y0 - gain * X0;
  return CalcX(y, ofs, gain);
}

bool TZUV::ConvertADXL(std::int16_t& ret, std::uint16_t inp) {
  std::uint16_t v = inp & 0x3FFF;
  // Bit 13 is the sign and is copied into bits 14 and 15: 0x2000 becomes 0xE000, which is -8192,
  // while 0x1FFF stays 8191.
  if (v & 0x2000) v |= 0xC000;
  ret = static_cast<std::int16_t>(v);
  return true;
}

// --- model list ---

TZUV* TZUVList::Add(std::unique_ptr<TZUV> zuv) {
  // The newest model becomes the active one. The returned pointer stays valid until Clear, even
  // when the vector grows.
  FItems.push_back(std::move(zuv));
  return FItems.back().get();
}

TZUV* TZUVList::GetItem(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return FItems[static_cast<std::size_t>(index)].get();
}

TZUVList& ZUVList() {
  static TZUVList list;
  return list;
}

TZuvClass DeviceClassFromId(std::uint16_t classCode, std::uint16_t pcVersion) {
  switch (classCode) {
    case 0x6601: return pcVersion < 0x600 ? TZuvClass::ZUV610 : TZuvClass::ZUV610C;
    case 0x6606:
    case 0x6607: return TZuvClass::ZUV710;
    case 0x6615: return TZuvClass::ZUV590C;
    case 0x6616: return TZuvClass::ZUV58;
    case 0x6617: return TZuvClass::ZUV610WxD;
    case 0x6619: return TZuvClass::ZUV620C;
    // The limits are 0x200 and 0x300: 0x1FF is still ZUV64, 0x200 is ZUV64B and 0x300 is ZUV64C.
    case 0x661D: return pcVersion < 512 ? TZuvClass::ZUV64 : pcVersion < 768 ? TZuvClass::ZUV64B : TZuvClass::ZUV64C;
    case 0x6621: return pcVersion < 512 ? TZuvClass::ZUV630WD : TZuvClass::ZUV630WxD;
    case 0x6626: return TZuvClass::ZUV71;
    case 0x6628: return TZuvClass::ZUV72;
    default: return TZuvClass::Base;
  }
}

namespace {
// ZUV72 must stay the last enumerator, or this must change with it; a class beyond it would index
// outside the table.
constexpr std::size_t kClassCount = static_cast<std::size_t>(TZuvClass::ZUV72) + 1;
std::mutex gFactoryMutex;
// A static inside the function exists as soon as it is first asked for, so registering also works
// during static initialization. Empty entries are null.
std::array<TZuvFactory, kClassCount>& Factories() {
  static std::array<TZuvFactory, kClassCount> f{};
  return f;
}
}  // namespace

TZuvFactory RegisterZuvClass(TZuvClass cls, TZuvFactory factory) {
  std::lock_guard lock(gFactoryMutex);
  return std::exchange(Factories()[static_cast<std::size_t>(cls)], factory);
}

void RegisterBuiltInModels();  // uModels.cpp

std::unique_ptr<TZUV> CreateZUV(TZuvClass cls, std::uint16_t pcVersion) {
  static std::once_flag once;
  // This runs before the lock is taken, because RegisterZuvClass locks the same mutex, which is
  // not recursive.
  std::call_once(once, RegisterBuiltInModels);
  TZuvFactory f = nullptr;
  {
    // The lock covers only the copying of the pointer, so a factory may itself register or create
    // models without a deadlock.
    std::lock_guard lock(gFactoryMutex);
    f = Factories()[static_cast<std::size_t>(cls)];
  }
  std::unique_ptr<TZUV> z = f ? f(pcVersion) : nullptr;
  return z ? std::move(z) : std::make_unique<TZUV>();
}

// --- TMemory ---

std::uint16_t TMemory::GetRealPageNo(std::uint16_t VirtualPageNo) const {
  // The page after LastPageNo is virtual page 0, and LastPageNo itself is the highest. With
  // FEndPage 9 and LastPageNo 3 the span is 6: virtual 0 to 5 are real 4 to 9, and virtual 6 to 9
  // are real 0 to 3. LastPageNo must not exceed FEndPage, or the span wraps.
  const std::uint16_t span = static_cast<std::uint16_t>(FEndPage - LastPageNo);
  if (VirtualPageNo < span) return static_cast<std::uint16_t>(LastPageNo + 1 + VirtualPageNo);
  return static_cast<std::uint16_t>(VirtualPageNo - span);
}

// The inverse of GetRealPageNo: in the same example real 4 gives 0 and real 3 gives 9 + 3 - 3 = 9.
std::uint16_t TMemory::GetVirtualPageNo(std::uint16_t RealPageNo) const {
  if (RealPageNo > LastPageNo) return static_cast<std::uint16_t>(RealPageNo - LastPageNo - 1);
  return static_cast<std::uint16_t>(FEndPage + RealPageNo - LastPageNo);
}

// --- TZuvContainer ---

void TZuvContainer::Init(std::uint32_t max) { FMax = max > 0 ? max : 500; }

// Overwrites from the current position and grows the data only past its end, so older bytes behind
// the written ones remain.
void TZuvContainer::Write(const std::uint8_t* p, std::size_t n) {
  if (FPos + n > FData.size()) FData.resize(FPos + n);
  std::memcpy(FData.data() + FPos, p, n);
  FPos += n;
}

bool TZuvContainer::addByte(std::uint8_t data) {
  // With FMax 500 the last byte accepted goes to index 498.
  if (FPos + 1 >= FMax) return false;
  Write(&data, 1);
  return true;
}

bool TZuvContainer::addSingle(float data) {
  if (FPos + 4 >= FMax) return false;
  const std::uint32_t b = std::bit_cast<std::uint32_t>(data);
  // Stored low byte first by shifting, so the layout does not depend on the host's byte order.
  const std::uint8_t le[4] = {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(b >> 8),
                              static_cast<std::uint8_t>(b >> 16), static_cast<std::uint8_t>(b >> 24)};
  Write(le, 4);
  return true;
}

bool TZuvContainer::getByte(std::uint8_t& data) {
  data = 0;
  if (FPos + 1 > FData.size()) return false;
  data = FData[FPos++];
  return true;
}

bool TZuvContainer::getSingle(float& data) {
  data = 0.0f;
  if (FPos + 4 > FData.size()) return false;
  const std::uint8_t* p = FData.data() + FPos;
  data = std::bit_cast<float>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                              (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
  FPos += 4;
  return true;
}

bool TZuvContainer::addString(const std::string& data) {
  // The length has to fit in one byte. Length and text are checked together, so a refused string
  // leaves nothing half written.
  if (data.size() >= 256 || FPos + data.size() + 1 >= FMax) return false;
  const std::uint8_t len = static_cast<std::uint8_t>(data.size());
  Write(&len, 1);
  Write(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  return true;
}

bool TZuvContainer::getString(std::string& data) {
  data.clear();
  if (FPos + 1 > FData.size()) return false;
  // The length is read without moving on, so a failed read leaves the position at the start of the
  // item.
  const std::size_t len = FData[FPos];
  if (FPos + 1 + len > FData.size()) return false;
  ++FPos;
  // Trailing blanks and control characters go; the rest is the text.
  std::size_t n = len;
  while (n > 0 && FData[FPos + n - 1] <= ' ') --n;
  data.assign(FData.begin() + static_cast<std::ptrdiff_t>(FPos), FData.begin() + static_cast<std::ptrdiff_t>(FPos + n));
  // Moves by the stored length, not the trimmed one, or the next item would be read from the
  // blanks.
  FPos += len;
  return true;
}

void TZuvContainer::Append(std::uint8_t b) {
  // Once the announced length is reached, the filling bytes of the last packet are dropped.
  if (FBytesToRead == 0) return;
  FData.push_back(b);
  FPos = FData.size();
  --FBytesToRead;
}

// Packet 0 carries the mark 1, the length and two data bytes; later packets carry six. For a
// length of 8, packet 0 returns true and packet 1 completes the data and returns false. False thus
// means finished as well as refused.
bool TZuvContainer::FromZUV(int idx, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                            std::uint8_t b4, std::uint8_t b5) {
  if (idx != 0) {
    Append(b0);
    Append(b1);
    Append(b2);
    Append(b3);
  } else {
    if (b0 != 1) return false;
    FBytesToRead = static_cast<std::uint32_t>(b1) | (static_cast<std::uint32_t>(b2) << 8);
    // A length above FMax is treated as 0, which leaves the container empty and ends the transfer.
    if (FBytesToRead > FMax) FBytesToRead = 0;
    FData.clear();
    FPos = 0;
  }
  Append(b4);
  Append(b5);
  return FBytesToRead > 0;
}

bool TZuvContainer::ToZUV(int idx, std::uint8_t& b0, std::uint8_t& b1, std::uint8_t& b2, std::uint8_t& b3) {
  if (idx == 0) {
    b0 = 1;
    b1 = static_cast<std::uint8_t>(FData.size());
    b2 = static_cast<std::uint8_t>(FData.size() >> 8);
    b3 = 0;
    FPos = 0;
    return true;
  }
  // Tells whether this packet carries data. With 8 bytes, packets 1 and 2 return true, and the
  // next returns false with four 0xFF.
  const bool before = FPos < FData.size();
  std::uint8_t* out[4] = {&b0, &b1, &b2, &b3};
  for (auto* o : out) *o = FPos < FData.size() ? FData[FPos++] : 0xFF;
  return before;
}

}  // namespace sillek
