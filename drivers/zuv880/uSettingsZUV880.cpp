/*
 * Reads, checks and rewrites the settings JSON of a logger, above all its sample periods. Period
 * text goes through ParseSamplePeriod to milliseconds, and NormalizeSamplePeriod writes it back in
 * one spelling, which the rule functions use for storing and comparing. Rules travel between the
 * JSON and maps keyed by port or sensor serial: the Read functions fill the maps,
 * MergeVamoPortRules and BuildVamoPortObject write them back. Absent or wrongly typed members are
 * mostly skipped or reported through the result instead of throwing.
 */
#include "drivers/zuv880/uSettingsZUV880.h"

// Must come before the include, which picks its function names by it; 8 fits the bytes of
// std::string.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace zuv {

// Each entry is already in the form NormalizeSamplePeriod returns, so it can be compared with
// normalised text directly.
const char* const kPresetSamplePeriodsZUV880[10] = {"1s", "2s", "5s", "10s", "30s", "1m", "5m", "10m", "30m", "1h"};

namespace {

constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::int64_t kMsPerMinute = 60 * kMsPerSecond;
constexpr std::int64_t kMsPerHour = 60 * kMsPerMinute;
// The largest number of seconds whose milliseconds still fit into 64 bits.
constexpr std::int64_t kMaxPeriodSeconds = std::numeric_limits<std::int64_t>::max() / kMsPerSecond;
// 2^63: the first double above every signed 64-bit number.
constexpr double kInt64Limit = 9223372036854775808.0;

// Keeps an integer that does not fit apart from text that is no integer: ParseSamplePeriod refuses
// the first but goes on to look for units in the second.
enum TIntegerText { itNone, itValue, itTooLarge };

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  // Hexadecimal letters are decoded for any base and dropped here, so "a" is 10 in base 16 and -1
  // in base 10.
  return v < base ? v : -1;
}

// A whole text as a signed 64-bit integer: leading blanks, a sign, then
// decimal digits, or hexadecimal ones after "$", "x" or "0x" (either
// case), and nothing after them. itTooLarge when it is one but does not
// fit.
TIntegerText ReadInteger(const std::string& s, std::int64_t& out) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // A lone sign or prefix, such as "-" or "0x", is not a number.
  if (i >= s.size()) return itNone;
  // The magnitude is gathered unsigned so that the most negative number
  // still fits.
  const std::uint64_t limit = negative ? 9223372036854775808ull : 9223372036854775807ull;
  std::uint64_t v = 0;
  // Reading goes on after an overflow, since a later character that is no digit still makes the
  // whole text itNone.
  bool tooLarge = false;
  for (; i < s.size(); ++i) {
    const int d = DigitValue(s[i], base);
    if (d < 0) return itNone;
    // Tests v * base + d against the limit without computing it, as that could wrap. For
    // 9223372036854775808 the last step has d = 8 and a bound of 922337203685477579, which v
    // exceeds by one; with a minus sign the limit is one higher, the bound rises to
    // 922337203685477580 and the number fits.
    if (!tooLarge && v > (limit - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base))
      tooLarge = true;
    else if (!tooLarge)
      v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
  }
  if (tooLarge) return itTooLarge;
  // The negation is done unsigned, where a magnitude of 2^63 is no overflow.
  out = negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
  return itValue;
}

// Leaves out untouched on failure. Keys read through this may be written in any form ReadInteger
// takes, so "0x3" is 3.
bool ReadInt32(const std::string& s, std::int32_t& out) {
  std::int64_t v = 0;
  if (ReadInteger(s, v) != itValue || v < std::numeric_limits<std::int32_t>::min() ||
      v > std::numeric_limits<std::int32_t>::max())
    return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

bool IsNumberChar(char c) { return c == '.' || (c >= '0' && c <= '9'); }

// Returns 0 for an unknown or empty unit, which the caller takes as malformed. Units are
// case-sensitive.
double UnitFactor(const std::string& unit) {
  if (unit == "ms") return 1;
  if (unit == "s") return static_cast<double>(kMsPerSecond);
  if (unit == "m") return static_cast<double>(kMsPerMinute);
  if (unit == "h") return static_cast<double>(kMsPerHour);
  if (unit == "d") return static_cast<double>(24 * kMsPerHour);
  return 0;
}

bool EndsWith(const std::string& s, const char* tail) {
  const std::string t(tail);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// Folds only a, so b must be given in lower case. Both texts have to end together, otherwise
// "linear" would match the start of "linear_once".
bool EqualNoCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return i == a.size() && !b[i];
}

// The pointer leads into o itself and holds only until that object is changed or destroyed. A null
// result covers both a missing member and a value that is no object.
const TJsonZUV880* Member(const TJsonZUV880& o, const char* name) {
  if (!o.is_object()) return nullptr;
  const auto it = o.find(name);
  return it == o.end() ? nullptr : &*it;
}

// The text of a string, or of a number as JSON writes it.
std::string ValueText(const TJsonZUV880& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// "^[0-9]+(ms|s|m|h|d)$": the shape a period the tool wrote already has.
class TDigitsAndUnit {
 public:
  TDigitsAndUnit() {
    static const char kPattern[] = "^[0-9]+(ms|s|m|h|d)$";
    int code = 0;
    PCRE2_SIZE offset = 0;
    FCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED, 0, &code, &offset, nullptr);
  }
  ~TDigitsAndUnit() { pcre2_code_free(FCode); }
  TDigitsAndUnit(const TDigitsAndUnit&) = delete;
  TDigitsAndUnit& operator=(const TDigitsAndUnit&) = delete;
  bool Matches(const std::string& s) const {
    // If the pattern could not be compiled nothing matches, and the caller simply goes through the
    // full normalisation.
    if (!FCode) return false;
    // Match data is made for each call, so the shared compiled pattern is only read.
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(FCode, nullptr);
    if (!md) return false;
    const int rc = pcre2_match(FCode, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), 0, 0, md, nullptr);
    pcre2_match_data_free(md);
    return rc >= 0;
  }

 private:
  pcre2_code* FCode = nullptr;
};

bool HasDigitsAndUnitShape(const std::string& s) {
  static const TDigitsAndUnit re;
  return re.Matches(s);
}

}  // namespace

// The limit counts bytes, not characters.
bool IsValidDeviceName(const std::string& name) { return name.size() <= kMaxDeviceNameBytes; }

std::string FitDeviceName(const std::string& name) {
  if (IsValidDeviceName(name)) return name;
  // name[n] is the first byte to be cut, and it exists because the name is longer than the limit.
  // If it is a continuation byte, the loop steps back to the lead byte of that character and the
  // whole character is dropped; if it starts a character, the cut already lies on a boundary.
  std::size_t n = kMaxDeviceNameBytes;
  // Back over continuation bytes to the start of the character that does
  // not fit any more.
  while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  return name.substr(0, n);
}

// A bare integer means seconds: "90" gives 90000. Anything else must be a run of number and unit
// pairs that are added up: "1h30m" gives 3600000 + 1800000 = 5400000. A fraction needs a unit, so
// "1.5s" gives 1500 while "1.5" is malformed. ms stays 0 for every result other than sppOK.
TSamplePeriodParseZUV880 ParseSamplePeriod(const std::string& text, std::int64_t& ms) {
  ms = 0;
  if (text.empty()) return sppMalformed;
  std::int64_t n = 0;
  switch (ReadInteger(text, n)) {
    case itValue:
      if (n < 0) return sppNegative;
      // Text from loggers and files: seconds whose milliseconds overflow
      // are refused, not wrapped.
      if (n > kMaxPeriodSeconds) return sppOutOfRange;
      ms = n * kMsPerSecond;
      return sppOK;
    case itTooLarge:
      // ReadInteger does not hand back the sign of a number that is too large, so it is looked up
      // in the text.
      return text.find('-') != std::string::npos ? sppNegative : sppOutOfRange;
    case itNone:
      break;
  }
  double total = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t numberStart = i;
    while (i < text.size() && IsNumberChar(text[i])) ++i;
    if (i == numberStart) return sppMalformed;
    double number = 0;
    const char* first = text.data() + numberStart;
    const char* last = text.data() + i;
    const auto r = std::from_chars(first, last, number, std::chars_format::fixed);
    if (r.ec == std::errc::result_out_of_range) return sppOutOfRange;
    // The conversion must use up the whole run: in "1.2.3s" it stops at the second dot, which
    // makes the text malformed.
    if (r.ec != std::errc() || r.ptr != last) return sppMalformed;
    const std::size_t unitStart = i;
    while (i < text.size() && !IsNumberChar(text[i])) ++i;
    const double factor = UnitFactor(text.substr(unitStart, i - unitStart));
    if (factor == 0) return sppMalformed;
    total += number * factor;
  }
  // The range is checked before the conversion: a double beyond 64 bits has
  // no integer value to convert to.
  if (!(total < kInt64Limit)) return sppOutOfRange;
  const double rounded = std::nearbyint(total);  // half to even
  if (!(rounded < kInt64Limit)) return sppOutOfRange;
  // The tolerance absorbs the rounding noise of the double sum but not real fractions: "0.0015s"
  // is 1.5 ms, rounds to 2 and is refused.
  if (std::fabs(total - rounded) >= 0.001) return sppNotWholeMs;
  ms = static_cast<std::int64_t>(rounded);
  return sppOK;
}

bool TryParseSamplePeriod(const std::string& text, std::int64_t& ms) { return ParseSamplePeriod(text, ms) == sppOK; }

// Gives the largest of hours, minutes, seconds and milliseconds that divides the period evenly:
// "3600" becomes "1h", "1h30m" becomes "90m", "1d" becomes "24h" and "1.5s" becomes "1500ms". Text
// that cannot be parsed comes back unchanged, so a result is not proof of a valid period.
std::string NormalizeSamplePeriod(const std::string& text) {
  std::int64_t ms = 0;
  if (!TryParseSamplePeriod(text, ms)) return text;
  // Zero is divisible by everything; the lower bound keeps it out of the hour and minute branches
  // so that it ends as "0s", the form IsSamplePeriodActive looks for.
  if (ms >= 1 && ms % kMsPerHour == 0) return std::to_string(ms / kMsPerHour) + "h";
  if (ms >= 1 && ms % kMsPerMinute == 0) return std::to_string(ms / kMsPerMinute) + "m";
  if (ms % kMsPerSecond != 0) return std::to_string(ms) + "ms";
  return std::to_string(ms / kMsPerSecond) + "s";
}

std::string SamplePeriodToText(const std::string& text) {
  const std::string n = NormalizeSamplePeriod(text);
  // "ms" has to be tested before "s", which it also ends with.
  if (EndsWith(n, "ms")) return n.substr(0, n.size() - 2) + " ms";
  if (EndsWith(n, "h")) return n.substr(0, n.size() - 1) + " h";
  if (EndsWith(n, "m")) return n.substr(0, n.size() - 1) + " min";
  if (EndsWith(n, "s")) return n.substr(0, n.size() - 1) + " s";
  return n;
}

// Stricter than parsing: the period must be above zero, so "0" and "0ms" fail here although
// ParseSamplePeriod accepts them.
bool IsValidSamplePeriod(const std::string& text) {
  std::int64_t n = 0;
  const TIntegerText kind = ReadInteger(text, n);
  if (kind == itTooLarge) return false;
  if (kind == itValue && (n < 1 || n > kMaxPeriodSeconds)) return false;
  std::int64_t ms = 0;
  return TryParseSamplePeriod(text, ms) && ms > 0;
}

// Expects normalised text, in which a zero period is spelled "0s".
bool IsSamplePeriodActive(const std::string& text) { return !text.empty() && text != "0s"; }

// rsmUnknown stands for a missing mode, one that is not a string and an unfamiliar word alike.
TRecordStoreModeZUV880 ReadRecordStoreMode(const TJsonZUV880& settings) {
  const TJsonZUV880* device = Member(settings, "device");
  const TJsonZUV880* mode = device ? Member(*device, "record_store_mode") : nullptr;
  if (!mode || !mode->is_string()) return rsmUnknown;
  const std::string text = mode->get<std::string>();
  if (EqualNoCase(text, "ring")) return rsmRing;
  if (EqualNoCase(text, "linear")) return rsmLinear;
  if (EqualNoCase(text, "linear_once")) return rsmLinearOnce;
  return rsmUnknown;
}

std::string RecordStoreModeText(TRecordStoreModeZUV880 mode) {
  switch (mode) {
    case rsmRing: return "ring";
    case rsmLinear: return "linear";
    case rsmLinearOnce: return "linear_once";
    case rsmUnknown: break;
  }
  return "";
}

// An empty result means there is no usable value. A number is read like bare text, so 60 becomes
// "1m"; a string that cannot be parsed is returned as it is.
std::string SamplePeriodFromJson(const TJsonZUV880* value) {
  if (!value || !(value->is_number() || value->is_string())) return "";
  return NormalizeSamplePeriod(ValueText(*value));
}

void NormalizeRuleSamplePeriod(TJsonZUV880& rule) {
  if (!rule.is_object()) return;
  const auto it = rule.find("sample_period");
  if (it == rule.end() || !it->is_string()) return;
  const std::string text = it->get<std::string>();
  // A period of one number and one unit is left alone even if a shorter spelling exists: "60s"
  // stays, while "60" is rewritten to "1m".
  if (HasDigitsAndUnitShape(text)) return;
  const std::string n = NormalizeSamplePeriod(text);
  if (n == text) return;
  rule.erase("sample_period");
  rule["sample_period"] = n;
}

void NormalizeSettingsSamplePeriods(TJsonZUV880& settings) {
  if (!settings.is_object()) return;
  for (const char* name : {"internal_sensor", "vamo_port"}) {
    const auto it = settings.find(name);
    if (it == settings.end() || !it->is_object()) continue;
    // Iterating over a JSON object yields the member values, here the rules, without their keys.
    for (auto& rule : *it) NormalizeRuleSamplePeriod(rule);
  }
  const auto sensors = settings.find("vamo_sensor");
  if (sensors != settings.end() && sensors->is_array())
    for (auto& rule : *sensors) NormalizeRuleSamplePeriod(rule);
}

// Compares in normalised form, so a stored "60" is not touched for the period "1m". False means
// that the rule is no object and cannot carry a period, which tells MergeVamoPortRules to replace
// it.
bool SetRuleSamplePeriod(TJsonZUV880& rule, const std::string& period) {
  if (!rule.is_object()) return false;
  if (SamplePeriodFromJson(Member(rule, "sample_period")) != period) {
    rule.erase("sample_period");
    rule["sample_period"] = period;
  }
  return true;
}

// Brings the port object in line with the rules while keeping the other members of each surviving
// port. With the single rule 0 = "1m", port "0" gets that period, port "3" is removed and a key
// such as "note" stays.
void MergeVamoPortRules(TJsonZUV880& settings, const std::string& name, const TSamplePeriodRulesZUV880& rules) {
  if (!settings.is_object()) return;
  auto it = settings.find(name);
  if (it == settings.end() || !it->is_object()) {
    settings.erase(name);
    settings[name] = TJsonZUV880::object();
    it = settings.find(name);
  }
  TJsonZUV880& ports = *it;
  std::vector<std::string> gone;
  for (auto m = ports.begin(); m != ports.end(); ++m) {
    std::int32_t port = 0;
    if (!ReadInt32(m.key(), port)) continue;  // not a port: kept as it is
    const std::string* rule = rules.Find(port);
    if (rule && SetRuleSamplePeriod(m.value(), *rule)) continue;
    // Keys are only collected here, because erasing would disturb the running iteration. This also
    // takes in a port that has a rule but is no object; the last loop then creates it anew.
    gone.push_back(m.key());
  }
  for (const auto& g : gone) ports.erase(g);
  for (const auto& [port, period] : rules) {
    const std::string key = std::to_string(port);
    if (ports.find(key) == ports.end()) ports[key] = TJsonZUV880{{"sample_period", period}};
  }
}

void ReadVamoPortRules(const TJsonZUV880* value, TSamplePeriodRulesZUV880& rules) {
  // Cleared before any test, so no old rules survive when the value is missing or of the wrong
  // type.
  rules.Clear();
  if (!value || !value->is_object()) return;
  for (auto m = value->begin(); m != value->end(); ++m) {
    std::int32_t port = 0;
    if (!ReadInt32(m.key(), port) || !m.value().is_object()) continue;
    const std::string p = SamplePeriodFromJson(Member(m.value(), "sample_period"));
    if (!p.empty()) rules.Set(port, p);
  }
}

// Fills both maps from one settings object. Sensor rules are keyed by the serial's 32 bits taken
// as signed: 3000000000 is stored as -1294967296, and a lookup must convert the same way.
void ReadSamplePeriodRules(const TJsonZUV880& settings, TSamplePeriodRulesZUV880& portRules,
                           TSamplePeriodRulesZUV880& sensorRules) {
  ReadVamoPortRules(Member(settings, "vamo_port"), portRules);
  sensorRules.Clear();
  const TJsonZUV880* sensors = Member(settings, "vamo_sensor");
  if (!sensors || !sensors->is_array()) return;
  for (const auto& s : *sensors) {
    const TJsonZUV880* serial = Member(s, "serial");
    if (!serial || !serial->is_number_integer()) continue;
    // Each kind of number is tested in its own type, since a negative serial read as unsigned
    // would turn into a huge one.
    if (serial->is_number_unsigned() ? serial->get<std::uint64_t>() > 0xFFFFFFFFu : serial->get<std::int64_t>() < 0)
      continue;
    // The map's keys are signed; a serial above 2^31 keeps its bits.
    const auto key = static_cast<std::int32_t>(static_cast<std::uint32_t>(serial->get<std::uint64_t>()));
    const std::string p = SamplePeriodFromJson(Member(s, "sample_period"));
    // If a serial occurs twice, the first entry with a period wins.
    if (!p.empty() && !sensorRules.Contains(key)) sensorRules.Set(key, p);
  }
}

// Accepts just one shape: the ports "0" to "7", each with nothing but a valid sample period, and
// optionally a device object holding nothing but a known store mode.
bool IsValidRecordSection(const TJsonZUV880* value) {
  if (!value || !value->is_object()) return false;
  const TJsonZUV880* ports = Member(*value, "vamo_port");
  if (!ports || !ports->is_object() || ports->size() != 8) return false;
  const TJsonZUV880* device = Member(*value, "device");
  if (device && device->is_object()) {
    // The sizes do the work of a search for strangers: two members, both already found, leave no
    // room for a third.
    if (value->size() != 2 || device->size() != 1 || ReadRecordStoreMode(*value) == rsmUnknown) return false;
  } else if (value->size() != 1) {
    return false;
  }
  // Together with the size of 8 tested above, finding all eight names proves that there is no
  // other key.
  for (int i = 0; i < 8; ++i) {
    const TJsonZUV880* port = Member(*ports, std::to_string(i).c_str());
    if (!port || !port->is_object() || port->size() != 1) return false;
    const TJsonZUV880* period = Member(*port, "sample_period");
    if (!period || !(period->is_string() || period->is_number()) || !IsValidSamplePeriod(ValueText(*period)))
      return false;
  }
  return true;
}

// False means wrongly typed defaults. Missing ones are no error: the result is true and the period
// empty. The internal sensor's default is checked for its type too, though only the vamo_sensor
// one is returned.
bool ReadDefaultVamoSamplePeriod(const TJsonZUV880& settings, std::string& period) {
  period.clear();
  const TJsonZUV880* d = Member(settings, "default_sample_period");
  if (!d) return true;
  if (!d->is_object()) return false;
  const TJsonZUV880* internal = Member(*d, "internal_sensor");
  const TJsonZUV880* vamo = Member(*d, "vamo_sensor");
  for (const TJsonZUV880* v : {internal, vamo})
    if (v && !(v->is_string() || v->is_number())) return false;
  period = SamplePeriodFromJson(vamo);
  return true;
}

// Writes all eight ports whatever the rules hold, the shape IsValidRecordSection asks for. A port
// without a rule, or with "0s", gets the default: with the rule 2 = "5s" and the default "1m",
// port 2 gets "5s" and the other seven "1m".
TJsonZUV880 BuildVamoPortObject(const TSamplePeriodRulesZUV880& rules, const std::string& defaultPeriod) {
  TJsonZUV880 ports = TJsonZUV880::object();
  for (int i = 0; i < 8; ++i) {
    const std::string* rule = rules.Find(i);
    ports[std::to_string(i)] = TJsonZUV880{{"sample_period", rule && IsSamplePeriodActive(*rule) ? *rule : defaultPeriod}};
  }
  TJsonZUV880 o = TJsonZUV880::object();
  o["vamo_port"] = std::move(ports);
  return o;
}

std::string CompactSettingsJson(const TJsonZUV880& value) {
  // The writer escapes non-ASCII and most control characters as \u
  // already; the short forms (\n, \t ...) and DEL are brought in line.
  const std::string s = value.dump(-1, ' ', true, TJsonZUV880::error_handler_t::replace);
  std::string out;
  out.reserve(s.size());
  static const char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    // Takes the backslash and the character after it as one pair. An escaped backslash followed by
    // the letter n is therefore not mistaken for a line break.
    const char e = s[++i];
    int code = -1;
    switch (e) {
      case 'b': code = 0x08; break;
      case 'f': code = 0x0C; break;
      case 'n': code = 0x0A; break;
      case 'r': code = 0x0D; break;
      case 't': code = 0x09; break;
      default: break;
    }
    if (code >= 0) {
      out += "\\u00";
      out += kHex[code >> 4];
      out += kHex[code & 15];
    } else if (e == 'u' && s.compare(i + 1, 4, "007f") == 0) {
      // DEL goes the other way: its escape is replaced by the raw byte, and its four digits are
      // skipped.
      out += '\x7F';
      i += 4;
    } else {
      out += '\\';
      out += e;
    }
  }
  return out;
}

// Parses without exceptions: bad text gives a discarded value, which is no object, so Member finds
// nothing in it.
TJsonZUV880 ParseSettingsJson(const std::string& text) { return TJsonZUV880::parse(text, nullptr, false); }

}  // namespace zuv
