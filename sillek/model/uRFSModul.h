// Radio sensor modules of the ZUV590C: the module list, a module with the
// channels its configuration byte declares, and a channel that holds one
// arrived value until it is taken.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sillek {

class TRFSChannel {
 public:
  bool FNewValue = false;
  std::int32_t FValue = 0;
  std::int32_t rfsID = 0;  // number within the transmission (256: the counter)
  std::int32_t ID = 0;     // the channel's kind

  void setValue(std::int32_t value) {
    FValue = value;
    FNewValue = true;
  }
  // Takes the value once; false (and 0) when none has arrived since.
  bool getValue(std::int32_t& value);
};

class TRFSModul {
 public:
  TRFSModul(std::uint8_t modul_no, std::uint16_t sn, std::uint8_t cfg, std::uint8_t position, std::uint8_t rate,
            std::uint8_t channels, std::uint8_t ctrl)
      : modul_no(modul_no), sn(sn), cfg(cfg), ctrl(ctrl), position(position), rate(rate), channels(channels) {}

  std::int32_t channel_base = 0;
  std::uint8_t modul_no = 0;
  std::uint16_t sn = 0;
  std::uint8_t cfg = 0;
  std::uint8_t ctrl = 0;  // bit 7: transparent mode
  std::uint8_t position = 0;
  std::uint8_t rate = 0;
  std::uint8_t bat = 0;
  std::uint8_t channels = 0;
  std::uint8_t cnt = 0;
  std::int32_t tm_channels = 0;
  std::array<std::int32_t, 4> tm_channel_map{};

  void Initialize();
  bool isTransparentMode() const { return (ctrl >> 7) & 1; }
  void setTransparentConfig(std::uint8_t newcfg, bool bInit);
  int getChannelIndex(int pos) const;
  int findRFSChannel(std::int32_t rfsID) const;
  void setRFSChannelValue(int rfs_channel, std::int16_t value);
  void setRFSChannelValue32(int rfs_channel, std::int32_t value);
  int getChannels() const { return static_cast<int>(FChannels.size()); }
  int getRFSChannels() const { return rfs_channels; }
  const TRFSChannel* Channel(int i) const;
  std::string getChannelName(int channel) const;
  std::string getChannelUnit(int channel) const;
  float calcChValue(int channel, std::int32_t x) const;
  bool getValidValue(int channel, float& y, std::string& text);
  std::string getModulName() const { return "SM-" + std::to_string(sn); }
  int getRateSec() const;
  std::string getRateStr() const;
  std::string getBatStr() const;
  int getBatCAP() const { return bat == 0 ? 800 : 240; }

  static std::string KindName(std::int32_t kind);
  static std::string KindUnit(std::int32_t kind);
  static float KindValue(std::int32_t kind, std::int32_t x);

 private:
  void AddChannel(std::int32_t kind, std::int32_t rfsID);
  std::int32_t rfs_channels = 0;
  std::vector<TRFSChannel> FChannels;
};

class TRFSModulList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TRFSModul* GetItem(int i) const {
    return i >= 0 && i < Count() ? FItems[static_cast<std::size_t>(i)].get() : nullptr;
  }
  TRFSModul* Add(std::unique_ptr<TRFSModul> m) {
    FItems.push_back(std::move(m));
    return FItems.back().get();
  }
  void Clear() { FItems.clear(); }
  int findModulNo(std::uint8_t modul_no) const;
  int findModulSN(std::uint16_t modul_sn) const;
  std::string getModulName(int modul) const;
  std::string getChannelName(int modul, int channel) const;
  std::string getChannelUnit(int modul, int channel) const;
  float calcChValue(int modul, int channel, std::int32_t x) const;
  // Sorts by serial number when ctrl is 1, else by position.
  void Initialize(std::uint8_t ctrl);

 private:
  std::vector<std::unique_ptr<TRFSModul>> FItems;
};

}  // namespace sillek
