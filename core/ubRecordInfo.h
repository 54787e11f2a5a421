// The recordings found in a logger's memory and which of them the user chose
// for read-out.
#pragma once
#include <cstdint>

#include "core/ubClasses.h"

namespace zuv {

class TBaseRecordInfo : public TObject {
 public:
  bool bSelected = false;  // chosen for read-out
  virtual void setInfo(std::uint32_t FirstPage, std::uint32_t LastPage, std::uint32_t StartPage,
                       std::int64_t FirstTime, std::int64_t LastPageTime) = 0;
  virtual std::uint32_t getFirstPage() const = 0;
  virtual std::uint32_t getLastPage() const = 0;
  virtual std::uint32_t getStartPage() const = 0;
  virtual std::int64_t getStartTime() const = 0;
  virtual std::uint32_t getPageCount() const = 0;
};

class TRecordInfo : public TBaseRecordInfo {};

// Pages are virtual page numbers (see TMemInfo); times are nanoseconds
// since 2000-01-01 UTC in every family, as in the data files (the page
// times converted by the family's page decoder, or the tool's times).
class TRecordInfoZUV : public TRecordInfo {
 public:
  void setInfo(std::uint32_t FirstPage, std::uint32_t LastPage, std::uint32_t StartPage, std::int64_t FirstTime,
               std::int64_t LastPageTime) override;
  std::uint32_t getFirstPage() const override { return FFirstPage; }
  std::uint32_t getLastPage() const override { return FLastPage; }
  std::uint32_t getStartPage() const override { return FStartPage; }
  std::int64_t getStartTime() const override { return FFirstTime; }
  std::uint32_t getPageCount() const override { return FLastPage - FFirstPage + 1; }
  virtual std::int64_t getLastPageTime() const { return FLastPageTime; }

 protected:
  std::uint32_t FFirstPage = 0, FLastPage = 0, FStartPage = 0;
  std::int64_t FFirstTime = 0, FLastPageTime = 0;
};

using TRecordInfoRef = TClassRef<TBaseRecordInfo>;

class TRecordInfoList : public TBaseRecordInfoList {
 public:
  // Index outside the list: std::out_of_range.
  TBaseRecordInfo* GetItem(int Index) const;
  TBaseRecordInfo* Items(int Index) const { return GetItem(Index); }
  // The item at ActiveRecNo, or null when none is active.
  TBaseRecordInfo* ActiveRec() const;
  int ActiveRecNo() const { return FActiveRecNo; }
  void setActiveRecNo(int n) { FActiveRecNo = n; }

  int getActiveRecCount() const;
  std::uint32_t GetSelectedPageCount() const;
  // ActiveRecNo := the first selected item (or -1); True when there is one.
  bool Start();
  // Moves to the next selected item; False and -1 at the end.
  bool Next();

  void SetMaxSize(std::uint32_t max) { FSizeMax = max > 999 ? max : 1000; }
  void InitSize() { FSizeCnt = FSizeMax; }
  void DecSize() {
    if (FSizeCnt > 0) --FSizeCnt;
  }
  bool IsFullSize() const { return FSizeCnt == 0; }
  std::uint32_t SizeMax() const { return FSizeMax; }

  double ReadoutTime = 0;  // when the user confirmed the selection (date-time)

 protected:
  int FActiveRecNo = -1;
  std::uint32_t FSizeCnt = 0, FSizeMax = 0;
};

}  // namespace zuv
