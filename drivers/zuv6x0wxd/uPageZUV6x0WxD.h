// Decoder of one memory page of a ZUV6x0WxD recording: turns its records
// into timed channel values for the controller's file writer.
//
// Page: the common 8-byte header (page time in 1/1024 s since 2000-01-01
// UTC), an optional extended header (tag 0x00E0, body length in words,
// blocks of type 1/2 with 10-byte entries and of type 3/4 with 18-byte
// entries naming plug-in sensor channels), then records:
//   kind byte bit 7 clear: value of channel m, bytes 1-3 the upper 24 bits
//     of an IEEE single (byte 1 bits 8-15 ... byte 3 bits 24-31);
//   0x80-0x9F: 13-bit signed time step, 2 bytes;
//   0xA0-0xBF: 29-bit signed time step, 4 bytes (byte 1 above bytes 3, 2);
//   0xC0-0xFF: end of the page's data.
// Every read is bounded by its block and by the linked page.
#pragma once
#include <cstdint>
#include <string>

#include "core/ubPage.h"
#include "core/ubZUV.h"

namespace zuv {

// One plug-in sensor channel named by a page's extended header.
struct TVamoChannelName {
  int channel = 0;
  std::uint32_t serial = 0;
  std::string name;  // UTF-8, trimmed
  std::string unit;
};

// Where the decoder hands the sensor names it finds. The controller of the
// read-out collects them per recording; the decoder never writes into a
// settings model the GUI may be reading.
class IVamoNameSink {
 public:
  virtual ~IVamoNameSink() = default;
  virtual void VamoChannelFound(const TVamoChannelName& entry) = 0;
};

// What a sensor entry sets on its channel: name, unit, plug-in type 1 and
// the sensor's serial number.
void ApplyVamoChannelName(TChannelZUV& ch, const TVamoChannelName& entry);

class TPageZUV6x0WxD : public TPage {
 public:
  explicit TPageZUV6x0WxD(TBaseController* controller) : TPage(controller) {}

  void readData(std::uint32_t pageNo) override;
  int getPageSize() const override { return 264; }
  std::int64_t ConvertTimeToNS(std::uint64_t time) const override {
    return ConvertUnitsToNS(static_cast<std::int64_t>(time));
  }
  // 1/1024 s to ns, truncated to whole microseconds toward zero; saturates
  // at the ends of the 64-bit range.
  static std::int64_t ConvertUnitsToNS(std::int64_t time);
  // Six name or unit bytes as text: below 32 and above 127 a blank, 0xB0
  // the degree sign; trimmed.
  static std::string SensorText(const std::uint8_t* p, int count);

  // The sink and channel count used when no controller is linked (tests,
  // fuzzing); with a controller, its sink and current model are used.
  IVamoNameSink* NameSink = nullptr;
  int ChannelCount = 0;
  // The writer used when no controller is linked.
  TBaseFileWriter* Writer = nullptr;

 protected:
  // Position of the first record, or -1 when the page yields nothing.
  int recordStart();
};

}  // namespace zuv
