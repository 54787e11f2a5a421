// What the page tests read back from a list of int buffers: each channel's
// (time, value) samples in order, after the read is ended.
#pragma once
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "sillek/buffers/uBuffers.h"

namespace pagesamples {

using Series = std::vector<std::pair<std::int64_t, std::int16_t>>;
using Samples = std::map<std::uint32_t, Series>;

inline Samples Collect(sillek::TBufferDataList& l) {
  Samples out;
  l.EndRead();
  l.BeginSave();
  for (int i = 0; i < l.Count(); ++i) {
    auto* b = l.GetItem(i);
    std::int16_t v;
    while (b->GetSaveTime() >= 0) {
      const std::int64_t t = b->GetSaveTime();
      b->GetSaveIntValue(t, v);
      out[b->Channel()].push_back({t, v});
    }
  }
  l.EndSave();
  return out;
}

}  // namespace pagesamples
