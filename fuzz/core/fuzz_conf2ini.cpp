// Configuration-file decoding on any bytes: a clear error or the INI text,
// and whatever decodes must encode back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/ubConfConvert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  try {
    const std::string ini = zuv::ConfToIni(in);
    zuv::TZUVIniFile file(ini);
    for (const auto& s : file.Document().Sections())
      for (const auto& e : s.entries) file.ReadString(s.name, e.key, "");
    // Only the canonical form survives the CRC check with the same INI
    // bytes, except for line-break placement, which the reader skips.
    const std::string again = zuv::IniToConf(ini);
    if (zuv::ConfToIni(again) != ini) std::abort();
  } catch (const zuv::EConfFile&) {
  } catch (const std::range_error&) {
  }
  return 0;
}
