// Flash record pages from the logger: a few pages in a row through one
// parser, as a read-out hands them over (the channel map and the sensors
// carry over between pages).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tarnic/pkg/zuv880/record/pageparser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnic::record;
  using tarnic::zuv880::Event;
  using tarnic::zuv880::VamoSensor;
  using tarnic::zuv880::VamoSensorId;
  std::string_view all(reinterpret_cast<const char*>(data), size);
  PageParser p;
  std::size_t values = 0;
  while (true) {
    const std::string_view page = all.substr(0, 4096);
    p.SetPageData(page);
    RecordHdr h;
    if (!p.GetHeader(h)) {
      (void)DumpJson(h.ToJson());
      p.GetData([&](std::uint32_t, std::uint8_t, std::int64_t t, const std::optional<VamoSensorId>&, float) {
                  values += std::size_t(t & 1);
                },
                [](const Event& e) { (void)DumpJson(e.ToJson()); },
                [](const VamoSensor& s) { (void)DumpJson(s.ToJson()); });
    }
    if (all.size() <= 4096) break;
    all.remove_prefix(4096);
  }
  return int(values & 0);
}
