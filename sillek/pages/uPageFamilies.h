// The decoder classes of the families whose pages the card reader decodes.
// Their header reading differs from the base in the time unit: these loggers
// count page time in 1/512 s.
#pragma once
#include <memory>
#include <vector>

#include "sillek/pages/uPage.h"

namespace sillek {

// ZUV610 below PC version 3.06. Page time in 1/512 s: twice the base time.
// The UTC correction is added once, after the doubling.
class TPage_V1 : public TPage {
 public:
  std::int64_t GetTime(bool bPageTime) override { return AddUtc(ReadTimeUnits(bPageTime) * 2000); }
  void ReadData() override;
};

// ZUV610 from PC version 3.06 (limit packets after the header).
class TPage_V3 : public TPage_V1 {
 public:
  std::uint8_t GetLimitPackets();
  void ReadData() override;
};

// ZUV610C: F512SEC is set from the start, so the base time doubles.
class TPageZUV610c : public TPage {
 public:
  TPageZUV610c() { F512SEC = true; }
  bool IsZUV610cPage() const override { return true; }
  // Limits from the extended header into the active TZUV610C, then the
  // samples into the read list.
  void ReadData() override;
};

// The ZUV64 family, one decoder per generation; all count in 1/512 s.
class TPageZUV64 : public TPage {
 public:
  std::int64_t GetTime(bool bPageTime) override { return AddUtc(ReadTimeUnits(bPageTime) * 2000); }
  void ReadData() override;
  std::uint8_t GetLimitPackets();
  virtual std::uint8_t GetExtSensPackets() { return 0; }

 protected:
  virtual int Generation() const { return 0; }
};
class TPageZUV64b : public TPageZUV64 {
 public:
  std::uint8_t GetExtSensPackets() override;

 protected:
  int Generation() const override { return 1; }
};
class TPageZUV64c : public TPageZUV64 {
 public:
  std::uint8_t GetExtSensPackets() override;
  void BeginRead() override;

 protected:
  int Generation() const override { return 2; }
};

// D-bus data blocks of the ZUV64C pages: the data bytes with the time, the
// order number and the start address.
struct TDBusData {
  std::int64_t DTime = 0;
  std::uint8_t Nr = 0;
  std::uint32_t Addr = 0;
  std::vector<std::uint8_t> Data;
  void addData(std::uint8_t value) { Data.push_back(value); }
};

class TDBusDataList {
 public:
  TDBusData* addBlock(std::int64_t time, std::uint8_t nr, std::uint32_t addr);
  void clearAll() {
    while (!FItems.empty()) FItems.pop_back();
  }
  void Clear() { clearAll(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TDBusData* GetItem(int i) const {
    return i >= 0 && i < Count() ? FItems[static_cast<std::size_t>(i)].get() : nullptr;
  }

 private:
  std::vector<std::unique_ptr<TDBusData>> FItems;
};

// The program-wide D-bus list: the blocks of the recording decoded last.
TDBusDataList& DBusDataList();

}  // namespace sillek
