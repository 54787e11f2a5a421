/*
 * Holds the page range and times of a recording and steps through the selected ones. Start and
 * Next move FActiveRecNo, and ActiveRec returns the item it points at, which readRecordData then
 * reads.
 */
#include "core/ubRecordInfo.h"

namespace zuv {

void TRecordInfoZUV::setInfo(std::uint32_t FirstPage, std::uint32_t LastPage, std::uint32_t StartPage,
                             std::int64_t FirstTime, std::int64_t LastPageTime) {
  FFirstPage = FirstPage;
  FLastPage = LastPage;
  FStartPage = StartPage;
  FFirstTime = FirstTime;
  FLastPageTime = LastPageTime;
}

// Gives null for an item of another type, hence the null checks in the loops below.
TBaseRecordInfo* TRecordInfoList::GetItem(int Index) const { return dynamic_cast<TBaseRecordInfo*>(at(Index)); }

TBaseRecordInfo* TRecordInfoList::ActiveRec() const {
  if (FActiveRecNo < 0 || FActiveRecNo >= Count()) return nullptr;
  return GetItem(FActiveRecNo);
}

int TRecordInfoList::getActiveRecCount() const {
  int n = 0;
  for (int i = 0; i < Count(); ++i)
    if (auto* r = GetItem(i); r && r->bSelected) ++n;
  return n;
}

std::uint32_t TRecordInfoList::GetSelectedPageCount() const {
  std::uint32_t n = 0;
  for (int i = 0; i < Count(); ++i)
    if (auto* r = GetItem(i); r && r->bSelected) n += r->getPageCount();
  return n;
}

bool TRecordInfoList::Start() {
  FActiveRecNo = -1;
  return Next();
}

// With items 0 and 2 selected, Start stops at 0, Next at 2, and the following Next returns false.
// As that resets the index to -1, one more call would begin again at 0.
bool TRecordInfoList::Next() {
  for (int i = FActiveRecNo + 1; i < Count(); ++i)
    if (auto* r = GetItem(i); r && r->bSelected) {
      FActiveRecNo = i;
      return true;
    }
  FActiveRecNo = -1;
  return false;
}

}  // namespace zuv
