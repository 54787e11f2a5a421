/*
 * Holds the recordings in an owning list, with a cursor that steps through the selected ones.
 * Start moves the cursor to the first selected item and Next to the following one; both return
 * false and leave it at -1 when none remains. Sorting and UTC handling look only at logger
 * recordings, which they recognise by a dynamic cast.
 */
#include "sillek/card/uRecInfo.h"

#include <algorithm>

namespace sillek {

void TRecInfoZUV::SetInfo(std::uint32_t FirstPage, std::uint32_t LastPage, std::uint32_t StartPage,
                          std::int64_t FirstTime, std::int64_t LastPageTime, bool ZuvShockExt_) {
  FFirstPage = FirstPage;
  FLastPage = LastPage;
  FStartPage = StartPage;
  FFirstTime = FirstTime;
  FLastPageTime = LastPageTime;
  ZuvShockExt = ZuvShockExt_;
}

// The offset is looked up for the recording's first time and then applies to the whole recording.
void TRecInfoZUV::calcUtc(bool bZuvHasUtc) {
  if (bZuvHasUtc)
    FUtc = {true, GetLocalTimeOffset(FFirstTime)};
  else
    FUtc = {false, 0};
}

double TRecInfoZUV::GetStartTime() const { return TicksToDays(FFirstTime + (FUtc.bEnabled ? FUtc.Offset : 0)); }

TRecInfo* TRecInfoList::Add(std::unique_ptr<TRecInfo> rec) {
  FItems.push_back(std::move(rec));
  return FItems.back().get();
}

void TRecInfoList::Clear() {
  FItems.clear();
  FActiveRecNo = -1;
}

// Returns null outside the list, which also covers the cursor value -1.
TRecInfo* TRecInfoList::GetItem(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return FItems[static_cast<std::size_t>(index)].get();
}

std::unique_ptr<TRecInfo> TRecInfoList::Extract(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  auto it = FItems.begin() + index;
  auto rec = std::move(*it);
  FItems.erase(it);
  return rec;
}

std::int32_t TRecInfoList::FindSelected(std::int32_t i) const {
  for (std::int32_t k = std::max(i, 0); k < Count(); ++k)
    if (FItems[static_cast<std::size_t>(k)]->Selected) return k;
  return -1;
}

bool TRecInfoList::Start() {
  FActiveRecNo = FindSelected(0);
  return FActiveRecNo >= 0;
}

// After it has returned false the cursor is -1, so a further call starts again from the first
// item.
bool TRecInfoList::Next() {
  FActiveRecNo = FindSelected(FActiveRecNo + 1);
  return FActiveRecNo >= 0;
}

void TRecInfoList::calcUtc(bool bZuvHasUtc) {
  for (auto& r : FItems)
    if (auto* z = dynamic_cast<TRecInfoZUV*>(r.get())) z->calcUtc(bZuvHasUtc);
}

void TRecInfoList::sortByTime() {
  // Keeps each item's place from before the sort.
  for (std::size_t i = 0; i < FItems.size(); ++i) FItems[i]->Pos = static_cast<std::int32_t>(i);
  // Items that are no recording of a logger (none in practice) sort last.
  std::stable_sort(FItems.begin(), FItems.end(), [](const auto& a, const auto& b) {
    const auto* za = dynamic_cast<const TRecInfoZUV*>(a.get());
    const auto* zb = dynamic_cast<const TRecInfoZUV*>(b.get());
    // Two items that are both no logger recording compare as equal, which keeps the ordering
    // consistent.
    if (!za || !zb) return za && !zb;
    if (za->SN_CARD != zb->SN_CARD) return za->SN_CARD < zb->SN_CARD;
    return za->FFirstTime < zb->FFirstTime;
  });
}

TRecInfoList& RecInfoList() {
  static TRecInfoList list;
  return list;
}

}  // namespace sillek
