// Cursor over one memory page of a serial logger: the common 8-byte page
// header and typed little/big-endian readers. Each family derives its page
// decoder from TPage.
//
// Header: byte 0 bits 6-7 overflow count, bit 5 start page, bit 4 extended
// header; bytes 1..5 the 40-bit page time (byte 1 the high bits, 2..5 the low
// 32 bits LE); bytes 6..7 the real page number of the recording's start page.
#pragma once
#include <cstdint>

#include "core/ubClasses.h"

namespace zuv {

class TPage : public TBasePage {
 public:
  explicit TPage(TBaseController* controller) : TBasePage(controller) {}

  virtual std::uint16_t getStartPageNo();
  virtual std::uint64_t GetPageTime();
  virtual bool isStartPage();
  virtual bool hasExtendedHeader();
  virtual bool isValid();
  // Points the cursor at a page; the size is taken as a 16-bit value.
  virtual void New(std::uint16_t No, const std::uint8_t* pBytes, int Amount);
  virtual void beginReading();
  virtual void finishReading();
  virtual int getHeaderSize() const;
  virtual int getPageSize() const;
  virtual void setLink(std::uint32_t pageNo, const std::uint8_t* pBytes, int Amount);
  virtual std::int64_t ConvertTimeToNS(std::uint64_t time) const;

  // Readers advance the position. Reading past the valid bytes raises a
  // device exception instead of touching memory outside the page.
  std::uint8_t ReadByte();
  std::uint16_t ReadWordLH();
  std::uint16_t ReadWordHL();
  std::uint32_t ReadLongWordLH();
  float ReadSingle();
  int GetOvfCnt();
  std::int64_t GetTime();

  std::uint16_t No() const { return FNo; }
  int Size() const { return FSize; }
  int Position() const { return FPosition; }
  void setPosition(int pos) { FPosition = pos; }
  // Bytes left between the position and the end of the valid bytes.
  int Remaining() const { return FSize - FPosition; }

 protected:
  const std::uint8_t* need(int count);

  int FSize = 0;
  int FPosition = 0;
  const std::uint8_t* FMemory = nullptr;  // the command layer's page buffer
  std::uint16_t FNo = 0;
};

}  // namespace zuv
