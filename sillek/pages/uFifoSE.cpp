/*
 * Files each FIFO entry under its channel, found by a linear search, and holds the two
 * program-wide lists, each built at its first call.
 */
#include "sillek/pages/uFifoSE.h"

#include "sillek/model/uZUV.h"

namespace sillek {

void TFifoDataList::addFifoData(TZUV& zuv, std::uint32_t time, std::uint16_t channel, std::uint16_t state,
                                float value) {
  TFifoChannel* c = nullptr;
  for (auto& item : FItems)
    if (item->channel == channel) {
      c = item.get();
      break;
    }
  if (!c) {
    // The model is asked only here: later entries of this channel keep the first one's number,
    // name and unit.
    FItems.push_back(std::make_unique<TFifoChannel>());
    c = FItems.back().get();
    c->SN = zuv.SN;
    c->channel = channel;
    c->channelID = zuv.getChID(channel);
    c->sName = zuv.GetChName(channel);
    c->sUnit = zuv.GetChUnit(channel);
  }
  c->Add({time, state, value});
}

TFifoDataList& FifoDataList() {
  static TFifoDataList list;
  return list;
}

TSEPageList& SEPageList() {
  static TSEPageList list;
  return list;
}

}  // namespace sillek
