// The card reader's logger model base. One model object per logger whose
// recordings are decoded; the family classes override what the page
// decoders and writers ask. The base answers neutrally, so an unknown logger
// still gives a usable object and nothing here ever throws.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sillek {

class TMemory;

// CreateCopy of the models and their lists' items: a new T (made from
// `args`) that copies `from`.
template <class T, class... Args>
std::unique_ptr<T> MakeCopy(const T& from, Args&&... args) {
  auto z = std::make_unique<T>(std::forward<Args>(args)...);
  z->CopyFrom(from);
  return z;
}

class TZUV {
 public:
  virtual ~TZUV() = default;

  std::uint16_t ID_CLASS = 0;
  std::uint16_t ID_VER = 0;
  std::uint16_t ID_VER_PC = 0;
  std::uint16_t ID_TYPE = 0;
  std::uint32_t SN = 0;
  std::uint32_t SN_NEW = 0;
  TMemory* MEMORY = nullptr;  // not owned; stays empty in the card reader

  virtual std::uint16_t getChID(std::uint32_t ch);
  virtual std::string GetChName(std::uint32_t ch);
  virtual std::string GetChUnit(std::uint32_t ch);
  virtual float GetChValue(std::uint32_t chn);
  virtual float CalcChValue(std::uint32_t chn, std::int16_t x);
  virtual bool GetChValue(std::uint32_t chn, float& value, std::string& text);
  virtual bool IsValidValue(std::uint32_t ch, float value);
  virtual std::string GetValueStr(std::uint32_t ch, float value);
  virtual std::int16_t GetInvLimitValue(std::uint32_t ch, float y);
  virtual float GetLimitValue(std::uint32_t ch, std::int16_t x);
  virtual void FillDemoMode();
  virtual void SaveToFile();
  virtual std::string GetName();
  virtual bool IsKnownVersion(std::uint16_t ModulClass, std::uint16_t ModulVersion);
  virtual bool IsGAPValue(std::uint32_t ch, std::int16_t value);
  // The same two questions for n raw values of one channel at once, so the
  // writers make one call per block, not one per sample. The answers are
  // those of CalcChValue and IsGAPValue for each value: the defaults ask
  // them value by value; a model overrides these where it has a cheaper
  // loop (a channel on a calibration line, a channel without gap values).
  virtual void CalcChValues(std::uint32_t chn, const std::int16_t* x, float* y, std::size_t n);
  // The index of the first gap value, n when there is none.
  virtual std::size_t FindGAPValue(std::uint32_t ch, const std::int16_t* x, std::size_t n);
  // Whether any raw value of the channel is a gap value, asked once for all
  // 65536 words: a writer that gets false needs no gap test for the
  // channel's samples. (The gap test depends on the channel and the value
  // alone while a save runs.)
  bool HasGAPValues(std::uint32_t ch);
  virtual bool hasUTC();
  virtual float getChGain(std::uint32_t ch);
  virtual float getChOffset(std::uint32_t ch);

  // Two-point calibration: X are the values the logger measured, Y the
  // reference values. All four zero means "not calibrated" (identity).
  static float getGain(double X0, double Y0, double X1, double Y1);
  static float getOfs(double X0, double Y0, double X1, double Y1);
  static float CalcY(std::int16_t x, double ofs, double gain);
  static float CalcY(float x, double ofs, double gain);
  static float CalcY(double x, double X0, double Y0, double X1, double Y1);
  static float CalcX(double y, double ofs, double gain);
  static float CalcX(double y, double X0, double Y0, double X1, double Y1);
  // The low 14 bits of inp as a two's-complement number.
  static bool ConvertADXL(std::int16_t& ret, std::uint16_t inp);

 protected:
  // The identity of another model: class, versions, serial number.
  void CopyIdentity(const TZUV& s) {
    ID_CLASS = s.ID_CLASS;
    ID_VER = s.ID_VER;
    ID_VER_PC = s.ID_VER_PC;
    SN = s.SN;
  }
  // GetChValue with its text for the models whose channels keep one raw
  // word: nothing for a channel without a name; a word marked as shock mode
  // (`shockMark`) gives no value, and the text "shock mode" on an axis;
  // else the value, with its text and unit when it is valid.
  bool ChValueText(std::uint32_t chn, bool shockMark, bool axis, float& value, std::string& text);
};

// The model objects of the current card; owns them.
class TZUVList {
 public:
  TZUV* Add(std::unique_ptr<TZUV> zuv);
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TZUV* GetItem(int index) const;
  TZUV* Active() const { return FItems.empty() ? nullptr : FItems.back().get(); }
  int ActiveNo() const { return Count() - 1; }

 private:
  std::vector<std::unique_ptr<TZUV>> FItems;
};

// The program-wide model list.
TZUVList& ZUVList();

// Model family chosen by class code and PC version word.
enum class TZuvClass {
  Base,  // TZUV
  ZUV610,
  ZUV610C,
  ZUV710,
  ZUV590C,
  ZUV58,
  ZUV610WxD,
  ZUV620C,
  ZUV64,
  ZUV64B,
  ZUV64C,
  ZUV630WD,
  ZUV630WxD,
  ZUV71,
  ZUV72,
};

TZuvClass DeviceClassFromId(std::uint16_t classCode, std::uint16_t pcVersion);

// Creates the model object of a family. A family asks its own class finder,
// which may refuse the version: then, as for any family whose model is not
// part of this program, the result is a plain TZUV.
using TZuvFactory = std::unique_ptr<TZUV> (*)(std::uint16_t pcVersion);
// Returns the factory registered before, so a caller can put it back.
TZuvFactory RegisterZuvClass(TZuvClass cls, TZuvFactory factory);
std::unique_ptr<TZUV> CreateZUV(TZuvClass cls, std::uint16_t pcVersion);

// Ring-memory page numbering (16-bit throughout). Part of the model unit
// family; the card reader defines no subclass.
class TMemory {
 public:
  explicit TMemory(std::uint16_t EndPage) : FEndPage(EndPage) {}
  virtual ~TMemory() = default;
  virtual std::uint16_t GetPageSize() = 0;
  virtual std::uint16_t GetTxPageNo(std::uint16_t PageNo) = 0;

  std::uint16_t GetEndPage() const { return FEndPage; }
  std::uint16_t GetRealPageNo(std::uint16_t VirtualPageNo) const;
  std::uint16_t GetVirtualPageNo(std::uint16_t RealPageNo) const;
  bool IsValidPageNo(std::uint16_t PageNo) const { return PageNo <= FEndPage; }

  std::uint16_t LastPageNo = 0;

 protected:
  std::uint16_t FEndPage;
};

// A bounded byte container for configuration items; it never holds FMax
// bytes or more.
class TZuvContainer {
 public:
  void Init(std::uint32_t max);
  void resetPosition() { FPos = 0; }
  std::size_t Size() const { return FData.size(); }
  std::size_t Position() const { return FPos; }
  const std::vector<std::uint8_t>& Data() const { return FData; }

  bool addByte(std::uint8_t data);
  bool addSingle(float data);
  bool getByte(std::uint8_t& data);
  bool getSingle(float& data);
  bool addString(const std::string& data);
  bool getString(std::string& data);
  bool FromZUV(int idx, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
               std::uint8_t b5);
  bool ToZUV(int idx, std::uint8_t& b0, std::uint8_t& b1, std::uint8_t& b2, std::uint8_t& b3);

  std::uint32_t FMax = 500;
  std::uint32_t FBytesToRead = 0;

 private:
  void Write(const std::uint8_t* p, std::size_t n);
  void Append(std::uint8_t b);
  std::vector<std::uint8_t> FData;
  std::size_t FPos = 0;
};

}  // namespace sillek
