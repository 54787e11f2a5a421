// The few things Dovrane edits in a ZUV880's settings JSON: the device name,
// the sample periods (their grammar, normal form and display text), the
// per-port and per-sensor rules and the memory-full behaviour. Free
// procedures without state; none of them throws for bad input: a malformed
// text or a value of an unexpected kind gives false, an unchanged or an
// empty text.
#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "drivers/zuv880/uZUV880.h"

namespace zuv {

// Settings JSON keeps its members in the order the tool wrote them.
using TJsonZUV880 = nlohmann::ordered_json;

// The logger stores at most this many bytes of the name in UTF-8.
constexpr int kMaxDeviceNameBytes = 16;

// The empty name is valid; the limit counts UTF-8 bytes, not characters.
bool IsValidDeviceName(const std::string& name);
// The longest start of a UTF-8 name that fits the limit; the cut never
// falls inside a character.
std::string FitDeviceName(const std::string& name);

// Why a sample-period text was refused.
enum TSamplePeriodParseZUV880 {
  sppOK,
  sppMalformed,    // empty, or neither an integer nor number-unit pieces
  sppNegative,     // an integer below zero
  sppOutOfRange,   // milliseconds do not fit into a signed 64-bit number
  sppNotWholeMs,   // not a whole number of milliseconds
};

// A sample-period text in milliseconds: an integer counts seconds
// (" 5", "+5", "0x10", "$10"), else number-unit pieces ("1h30m", "1.5s",
// "500ms") with the units ms, s, m, h and d. ms is 0 unless sppOK.
TSamplePeriodParseZUV880 ParseSamplePeriod(const std::string& text, std::int64_t& ms);
bool TryParseSamplePeriod(const std::string& text, std::int64_t& ms);
// The largest of h, m, s, ms that divides the value ("90m", "90s",
// "1500ms", "0s"); a text that does not parse comes back unchanged.
std::string NormalizeSamplePeriod(const std::string& text);
// The normal form for the user: "90 min", "2 h", "1500 ms", "30 s".
std::string SamplePeriodToText(const std::string& text);
// A period of more than 0 ms whose milliseconds fit into 64 bits.
bool IsValidSamplePeriod(const std::string& text);
// "0s" switches a port or sensor off; an empty text is no period.
bool IsSamplePeriodActive(const std::string& text);

// The presets the record wizard offers, in its order ("1s" ... "1h").
extern const char* const kPresetSamplePeriodsZUV880[10];

// device.record_store_mode, compared without regard to case.
TRecordStoreModeZUV880 ReadRecordStoreMode(const TJsonZUV880& settings);
// "ring", "linear", "linear_once"; empty for rsmUnknown.
std::string RecordStoreModeText(TRecordStoreModeZUV880 mode);
// The normal form of a number's or a string's text; empty for any other
// kind and for none (null pointer).
std::string SamplePeriodFromJson(const TJsonZUV880* value);
// Rewrites one rule object's text sample_period to normal form (moving it
// to the end) unless it already has the digits-and-unit shape.
void NormalizeRuleSamplePeriod(TJsonZUV880& rule);
// Every rule of internal_sensor, vamo_port and vamo_sensor.
void NormalizeSettingsSamplePeriods(TJsonZUV880& settings);
// Sets a rule's sample_period when it differs; false when the rule is not
// an object.
bool SetRuleSamplePeriod(TJsonZUV880& rule, const std::string& period);
// Brings settings[name] in line with the rules: ports without a rule go,
// ports with one get its period, members that are no port number stay.
void MergeVamoPortRules(TJsonZUV880& settings, const std::string& name, const TSamplePeriodRulesZUV880& rules);
// Fills the map (cleared first) from a port-rule object.
void ReadVamoPortRules(const TJsonZUV880* value, TSamplePeriodRulesZUV880& rules);
// The port rules from vamo_port and the sensor rules from vamo_sensor (by
// serial; the first rule of a serial wins).
void ReadSamplePeriodRules(const TJsonZUV880& settings, TSamplePeriodRulesZUV880& portRules,
                           TSamplePeriodRulesZUV880& sensorRules);
// A record section: exactly {"vamo_port": {"0".."7": {"sample_period"}}}
// with a valid period for every port, optionally beside
// "device": {"record_store_mode"} with a known mode.
bool IsValidRecordSection(const TJsonZUV880* value);
// default_sample_period.vamo_sensor in normal form (empty when not set);
// false when default_sample_period is malformed.
bool ReadDefaultVamoSamplePeriod(const TJsonZUV880& settings, std::string& period);
// {"vamo_port": {"0": {"sample_period": p}, ... "7": ...}} with each port's
// active rule, else the default (which may be empty).
TJsonZUV880 BuildVamoPortObject(const TSamplePeriodRulesZUV880& rules, const std::string& defaultPeriod);

// Settings JSON on one line: no breaks or indentation, every character
// below 32 and above 127 as a \u escape.
std::string CompactSettingsJson(const TJsonZUV880& value);
// A discarded value (is_discarded()) when the text is no JSON.
TJsonZUV880 ParseSettingsJson(const std::string& text);

}  // namespace zuv
