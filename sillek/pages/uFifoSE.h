// Data of the channel-list pages besides the timed values: the FIFO entries
// of the ZUV620C (per channel, with the channel's id, name and unit) and the
// 1024-byte SE pages of the ZUV71. One list of each for the program; the
// decoders clear them when a recording starts, so a file carries the
// entries of its own recording only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sillek/common/uTools.h"

namespace sillek {

class TZUV;

struct TFifoData {
  std::uint32_t time = 0;  // the record time, as the page holds it
  std::uint16_t state = 0;
  float value = 0;
};

class TFifoChannel {
 public:
  std::uint16_t channel = 0;  // buffer channel 4 x h of the records
  std::uint16_t channelID = 0;
  std::uint32_t SN = 0;
  std::string sName, sUnit;

  int Count() const { return static_cast<int>(FItems.size()); }
  const TFifoData* getItem(int i) const {
    return i >= 0 && i < Count() ? &FItems[static_cast<std::size_t>(i)] : nullptr;
  }
  void Add(const TFifoData& d) { FItems.push_back(d); }

 private:
  std::vector<TFifoData> FItems;
};

class TFifoDataList {
 public:
  // The entry joins the channel's list; a channel seen first takes its id,
  // name and unit from the model.
  void addFifoData(TZUV& zuv, std::uint32_t time, std::uint16_t channel, std::uint16_t state, float value);
  int Count() const { return static_cast<int>(FItems.size()); }
  TFifoChannel* getItem(int i) const {
    return i >= 0 && i < Count() ? FItems[static_cast<std::size_t>(i)].get() : nullptr;
  }
  void Clear() { FItems.clear(); }

  TFileNameEx FileNameEx;

 private:
  std::vector<std::unique_ptr<TFifoChannel>> FItems;
};

struct TSEPage {
  std::vector<std::uint8_t> Data;  // up to 1024 bytes
  std::uint32_t job = 0;
  std::uint8_t order = 0;
  std::uint8_t page = 0;
  std::uint32_t index = 0;
};

class TSEPageList {
 public:
  TSEPage* Add() {
    FItems.push_back(std::make_unique<TSEPage>());
    return FItems.back().get();
  }
  int Count() const { return static_cast<int>(FItems.size()); }
  const TSEPage* GetItem(int i) const {
    return i >= 0 && i < Count() ? FItems[static_cast<std::size_t>(i)].get() : nullptr;
  }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TSEPage>> FItems;
};

TFifoDataList& FifoDataList();
TSEPageList& SEPageList();

}  // namespace sillek
