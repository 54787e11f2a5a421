// Feeds arbitrary bytes to the ZUV880 configuration load as INI text: a
// refusal is an EZuv and leaves the model as it was, and a setup it accepts
// saves and loads again to the same setup.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "drivers/zuv880/uConfigZUV880.h"
#include "drivers/zuv880/uSettingsZUV880.h"

namespace {

std::unique_ptr<zuv::TZUV880> NewModel() {
  auto m = std::make_unique<zuv::TZUV880>();
  zuv::RunAfterConstruction(*m);
  m->FSettingsVersion = 1;
  m->FRecordStoreMode = zuv::rsmRing;
  m->ConfigSections().Device().enqLoad = true;
  m->ConfigSections().RecordSection().enqLoad = true;
  return m;
}

bool Load(const zuv::platform::IniDocument& d, zuv::TZUV880& m) {
  try {
    return zuv::LoadConfigIniZUV880(d, true, m, nullptr);
  } catch (const zuv::EZuv&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto d = zuv::platform::IniDocument::Parse(std::string(reinterpret_cast<const char*>(data), size));
  auto m = NewModel();
  if (!Load(d, *m)) {
    const auto fresh = NewModel();
    if (!m->SameRecordSetup(*fresh) || !m->FSettingsDeviceName.empty() ||
        !m->ConfigSections().RecordSection().enqLoad)
      __builtin_trap();
    return 0;
  }
  // Beyond 2^53 ms a period's text need not read back to the same text.
  for (const auto& [port, p] : m->FVamoPortRules) {
    std::int64_t ms = 0;
    if (!zuv::TryParseSamplePeriod(p, ms) || ms > (std::int64_t{1} << 53)) return 0;
  }
  const auto again = zuv::BuildConfigIniZUV880(*m, "1.0.0", nullptr);
  auto n = NewModel();
  if (!Load(again, *n) || !n->SameRecordSetup(*m) || n->FSettingsDeviceName != m->FSettingsDeviceName)
    __builtin_trap();
  return 0;
}
