// The card reader's memory-page base. A page object binds to the 1056 bytes
// of one logger memory page (or just its header), reads the 8-byte header
// and is reused for every page of a recording. The family decoders derive
// from it and decode the payload in ReadData.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include "sillek/common/uTicks.h"
#include "sillek/model/uZUV.h"

namespace sillek {

constexpr int kPageSize = 1056;
constexpr int kPageHeaderSize = 8;

// The reader setting that makes the shock-page bit mean "extended header"
// only (IsZuvShockPage is then always false).
void SetForceExtZUV(bool on);
bool GetForceExtZUV();

// The active model as a T; throws when there is none or it is no T. Asked
// once a page: a model of T's own class is told from its type alone,
// without the search of a cast.
template <class T>
T& ActiveModel() {
  TZUV* z = ZUVList().Active();
  if (!z) throw std::logic_error("no active model for the page decoder");
  if (typeid(*z) == typeid(T)) return static_cast<T&>(*z);
  return dynamic_cast<T&>(*z);
}

class TPage {
 public:
  virtual ~TPage() = default;

  // Binds the page; the bytes stay the caller's and must outlive the binding.
  void New(std::uint16_t No, const std::uint8_t* pBytes, std::uint16_t Amount);

  // Every read is checked against the bound size: a read past it gives 0,
  // leaves the position where it is and marks the page as overrun, so a
  // decoder can end the page instead of reading foreign memory.
  std::uint8_t ReadByte() {
    if (FPosition < 0 || FPosition >= FSize) {
      FOverrun = true;
      return 0;
    }
    return FMemory[FPosition++];
  }
  std::uint16_t ReadWordLE();
  bool Overrun() const { return FOverrun; }
  int Remaining() const { return FSize - FPosition; }

  std::uint8_t GetOvfCnt();
  bool IsStartPage();
  bool IsZuvShockPage();
  bool hasExtendedHeader();
  void setUtc(bool bEnabled, std::int64_t offset);

  TZuvUtc Utc() const { return FUtc; }
  void SetUtcValue(const TZuvUtc& u) { FUtc = u; }
  std::uint16_t No() const { return FNo; }
  int Size() const { return FSize; }
  int Position() const { return FPosition; }
  void SetPosition(int p) { FPosition = p; }
  const std::uint8_t* Memory() const { return FMemory; }

  virtual std::uint16_t GetStartPageNo();
  virtual std::int64_t GetTime(bool bPageTime);
  virtual bool IsValid();
  virtual void ReadData() {}
  virtual void BeginRead() {}
  virtual void FinishRead() {}
  virtual std::uint16_t GetHeaderSize() { return kPageHeaderSize; }
  // True for the ZUV610C decoder, whose page times the cluster check turns
  // into the PC's local time.
  virtual bool IsZUV610cPage() const { return false; }

  std::uint16_t FZUV = 0;
  bool F512SEC = false;

 protected:
  // The 40-bit page time (in page units) at the header, or at the current
  // position for time stamps of the same form inside the payload.
  std::int64_t ReadTimeUnits(bool bPageTime);
  std::int64_t AddUtc(std::int64_t t) const { return FUtc.bEnabled ? t + FUtc.Offset : t; }
  // The extended header's entry area from byte 8: marker 0x00E0, its length
  // in words, then entries of tag, length in words and body. Each whole
  // entry goes to `entry`; the position ends after the area. False when the
  // marker is wrong or the area or an entry does not fit: the page then
  // gives nothing.
  using TEntryFn = std::function<void(std::uint16_t tag, const std::uint8_t* body, int size)>;
  bool ReadEntryArea(const TEntryFn& entry);

  int FSize = 0;
  int FPosition = 0;
  const std::uint8_t* FMemory = nullptr;
  TZuvUtc FUtc;
  std::uint16_t FNo = 0;
  bool FOverrun = false;
};

// Page decoders chosen by class code and PC version word.
enum class TPageClass {
  Base,  // TPage
  ZUV610_V1,
  ZUV610_V3,
  ZUV610c,
  ZUV710_V1,
  ZUV710_V2,
  ZUV590c,
  ZUV58,
  ZUV6x0W,
  ZUV620c,
  ZUV64,
  ZUV64B,
  ZUV64C,
  ZUV630WD,
  ZUV630WxD,
  ZUV71,
  ZUV72_V1,
};

TPageClass PageClassFromId(std::uint16_t classCode, std::uint16_t pcVersion);

// Creates the decoder object of a page class. Families whose decoder is not
// part of this program get the base, whose header reading is theirs too.
std::unique_ptr<TPage> CreatePage(TPageClass cls);

}  // namespace sillek
