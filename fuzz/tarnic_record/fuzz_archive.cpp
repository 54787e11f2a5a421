// Record archives as `record convert` reads them from a file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tarnic/pkg/zuv880/record/record.h"

// Reads the input as a record under tight size limits, then writes an accepted record to a string,
// so the writer also meets unusual contents.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnic::record;
  using tarnic::zuv880::Event;
  using tarnic::zuv880::VamoSensor;
  using tarnic::zuv880::VamoSensorId;
  Record r;
  ReadLimits lim;
  lim.maxEntry = 1 << 20;
  lim.maxTotal = 4 << 20;
  // An empty result means success; a refused record never reaches WriteZip.
  if (Record::Read(std::string_view(reinterpret_cast<const char*>(data), size), r, lim).empty()) {
    std::string out;
    (void)r.WriteZip(out);
  }
  return 0;
}
