// Decodes arbitrary bytes as a ZUV6x0WxD memory page: the decoder must stay
// inside the page and its blocks whatever the header, the extended header
// or the records claim, and hand over only sensor names of known channels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/ubClasses.h"
#include "drivers/zuv6x0wxd/uPageZUV6x0WxD.h"

namespace {

class Sink : public zuv::TBaseFileWriter, public zuv::IVamoNameSink {
 public:
  Sink() : TBaseFileWriter(nullptr) {}
  void SaveValue(int channel, std::int64_t, float) override {
    if (channel < 0 || channel > 127) std::abort();
    ++count;
  }
  void VamoChannelFound(const zuv::TVamoChannelName& e) override {
    if (e.channel < 0 || e.channel >= 12 || e.name.size() > 12 || e.unit.size() > 12) std::abort();
  }
  std::size_t count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy so that any read past the end is caught.
  std::vector<std::uint8_t> page(data, data + size);
  Sink sink;
  zuv::TPageZUV6x0WxD d(nullptr);
  d.Writer = &sink;
  d.NameSink = &sink;
  d.ChannelCount = 12;
  d.setLink(0, page.empty() ? nullptr : page.data(), static_cast<int>(page.size()));
  d.readData(0);
  return 0;
}
