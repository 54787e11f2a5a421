// Feeds arbitrary bytes to the ZUV880 settings rules, as a sample-period
// text and as settings JSON: nothing fails badly, a parsed period is never
// negative, its normal form reads back to the same milliseconds, and the
// port rules merged into a settings object read back as they were.
#include <cstddef>
#include <cstdint>
#include <string>

#include "drivers/zuv880/uSettingsZUV880.h"

namespace {

// Below 2^53 a period's milliseconds pass through a double unchanged.
constexpr std::int64_t kExact = std::int64_t{1} << 53;

void CheckPeriod(const std::string& text) {
  std::int64_t ms = -1;
  const bool ok = zuv::TryParseSamplePeriod(text, ms);
  if (ok ? ms < 0 : ms != 0) __builtin_trap();
  if (zuv::IsValidSamplePeriod(text) && !(ok && ms > 0)) __builtin_trap();
  const std::string normal = zuv::NormalizeSamplePeriod(text);
  (void)zuv::SamplePeriodToText(text);
  if (!ok || ms > kExact) return;
  std::int64_t again = -1;
  if (!zuv::TryParseSamplePeriod(normal, again) || again != ms) __builtin_trap();
  if (zuv::NormalizeSamplePeriod(normal) != normal) __builtin_trap();
}

void CheckSettings(const std::string& text) {
  zuv::TJsonZUV880 s = zuv::ParseSettingsJson(text);
  if (s.is_discarded()) return;
  if (zuv::ParseSettingsJson(zuv::CompactSettingsJson(s)) != s) __builtin_trap();
  (void)zuv::ReadRecordStoreMode(s);
  (void)zuv::IsValidRecordSection(&s);
  std::string period;
  (void)zuv::ReadDefaultVamoSamplePeriod(s, period);
  zuv::TSamplePeriodRulesZUV880 ports, sensors;
  zuv::ReadSamplePeriodRules(s, ports, sensors);
  zuv::NormalizeSettingsSamplePeriods(s);
  const zuv::TJsonZUV880 built = zuv::BuildVamoPortObject(ports, period);
  (void)zuv::IsValidRecordSection(&built);
  if (!s.is_object()) return;
  zuv::MergeVamoPortRules(s, "vamo_port", ports);
  for (const auto& [port, p] : ports) {
    std::int64_t ms = 0;
    if (!zuv::TryParseSamplePeriod(p, ms) || ms > kExact) return;
  }
  zuv::TSamplePeriodRulesZUV880 back;
  zuv::ReadVamoPortRules(&s["vamo_port"], back);
  if (!back.SameRules(ports)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckPeriod(text);
  CheckSettings(text);
  return 0;
}
