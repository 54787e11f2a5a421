// The recordings found on a card: one program-wide list, filled by the card
// scan, walked by the decoder over the selected recordings, and used by the
// writers as a per-file value counter.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "sillek/common/uTicks.h"
#include "sillek/common/uTools.h"

namespace sillek {

class TRecInfo {
 public:
  virtual ~TRecInfo() = default;
  std::int32_t Pos = 0;
  bool Selected = false;
  TFileNameEx FileNameEx;
  bool ZuvShockExt = false;
};

class TRecInfoZUV : public TRecInfo {
 public:
  void SetInfo(std::uint32_t FirstPage, std::uint32_t LastPage, std::uint32_t StartPage, std::int64_t FirstTime,
               std::int64_t LastPageTime, bool ZuvShockExt);
  std::uint32_t GetPageCount() const { return FLastPage - FFirstPage + 1; }
  void calcUtc(bool bZuvHasUtc);
  TZuvUtc getUtc() const { return FUtc; }
  double GetStartTime() const;

  std::uint32_t FirstPage() const { return FFirstPage; }
  std::uint32_t LastPage() const { return FLastPage; }
  std::uint32_t StartPage() const { return FStartPage; }
  std::int64_t FirstTime() const { return FFirstTime; }
  std::int64_t LastPageTime() const { return FLastPageTime; }

  std::uint32_t FFirstPage = 0;
  std::uint32_t FLastPage = 0;
  std::uint32_t FStartPage = 0;
  std::int64_t FFirstTime = 0;
  std::int64_t FLastPageTime = 0;
  TZuvUtc FUtc;
  std::uint32_t SN_CARD = 0;
};

class TRecInfoList {
 public:
  TRecInfoList() { FSizeMax = 0xFFFFFF00u; }

  TRecInfo* Add(std::unique_ptr<TRecInfo> rec);
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  TRecInfo* GetItem(int index) const;
  // Takes an item out of the list (the caller owns it then).
  std::unique_ptr<TRecInfo> Extract(int index);

  std::int32_t ActiveRecNo() const { return FActiveRecNo; }
  TRecInfo* ActiveRec() const { return GetItem(FActiveRecNo); }
  bool Start();
  bool Next();
  std::int32_t FindSelected(std::int32_t i) const;

  void SetMaxSize(std::uint32_t max) { FSizeMax = max < 1000 ? 1000 : max; }
  std::uint32_t MaxSize() const { return FSizeMax; }
  void InitSize() { FSizeCnt = FSizeMax; }
  void DecSize() {
    if (FSizeCnt != 0) --FSizeCnt;
  }
  bool IsFullSize() const { return FSizeCnt == 0; }

  void calcUtc(bool bZuvHasUtc);
  void sortByTime();

 private:
  std::vector<std::unique_ptr<TRecInfo>> FItems;
  std::int32_t FActiveRecNo = -1;
  std::uint32_t FSizeCnt = 0;
  std::uint32_t FSizeMax = 0;
};

// The program-wide recording list.
TRecInfoList& RecInfoList();

}  // namespace sillek
