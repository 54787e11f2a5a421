// Feeds arbitrary bytes to the ZUV880 tool bridge as event lines and as the
// values of a measurement: whatever a tool (or anyone) writes, the line
// handling and the time and measurement readers never fail badly, and a
// time they accept converts back into its range.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "drivers/zuv880/uCliZUV880.h"
#include "drivers/zuv880/uZUV880.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  zuv::TCliZUV880 cli;
  cli.HandleEventLine(R"({"type":"start","data":{"version":1}})");
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t lf = text.find('\n', start);
    const std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    cli.HandleEventLine(line);
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  std::int64_t ns = 0;
  if (zuv::ParseIsoTimeNs(text, ns) && (ns > 9201000000000000000LL || ns < -9201000000000000000LL)) __builtin_trap();
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  zuv::TZUV880 model;
  zuv::TMeasurementZUV880 m;
  zuv::ParseMeasurement(model, j, m);
  zuv::TZuvPortIdentity id;
  zuv::ParseInfoIdentity(&j, id);
  return 0;
}
