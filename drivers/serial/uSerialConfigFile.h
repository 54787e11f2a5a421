// The configuration-file helpers both serial families use: what a file
// records about its writer, the invariant number form, the section names
// that follow the UI language (written in English, found in any language),
// range-checked reads of INI values, and the store and read of the file
// itself around the core's Ini2Conf and Conf2Ini.
#pragma once
#include <charconv>
#include <cctype>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "core/ubConfConvert.h"
#include "core/ubConvert.h"
#include "core/ucLanguage.h"
#include "drivers/serial/uSerialItemJson.h"
#include "drivers/serial/uSerialModel.h"
#include "platform/IniFile.h"

namespace zuv {

// What the file records about where and by whom it was written.
struct TConfigFileFacts {
  std::string creator;       // version text of the program, "1.2.3"
  std::string fileCreator;   // program file name without folder
  std::string fileDateTime;  // current local date and time as text
  std::uint32_t portSN = 0;  // serial number of the logger on the port
  // The facts of the running program and the current time.
  static TConfigFileFacts Current(std::uint32_t portSN);
};

// Floating-point text with up to 15 significant digits and a decimal point,
// whatever the locale.
std::string FloatToIniText(double value);

// The English name of a language-table section name: the name files are
// written with.
std::string EnglishSectionName(TLangString rec);
// The section of the document named by `rec` in any UI language.
std::optional<std::string> FindLangSection(const TZUVIniFile& ini, TLangString rec);

// Values written in their file form: integers in decimal, Booleans as 1/0.
inline void IniPut(platform::IniDocument& d, const std::string& s, const std::string& k, const std::string& v) {
  d.Set(s, k, v);
}
template <class T>
void IniPutInt(platform::IniDocument& d, const std::string& s, const std::string& k, T v) {
  d.Set(s, k, std::to_string(v));
}
inline void IniPutBool(platform::IniDocument& d, const std::string& s, const std::string& k, bool v) {
  d.Set(s, k, v ? "1" : "0");
}

[[noreturn]] void BadIniValue(const std::string& section, const std::string& key, const std::string& why);

// A whole number of the key when present and numeric; out of the field's
// range is an error, text that is no number keeps the current value.
template <class T>
T ReadIniInt(const TZUVIniFile& ini, const std::string& section, const std::string& key, T current) {
  if (!ini.ValueExists(section, key)) return current;
  std::string text = ini.ReadString(section, key, "");
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  std::size_t b = 0;
  while (b < text.size() && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  long long v = 0;
  const char* first = text.data() + b;
  const char* last = text.data() + text.size();
  const auto [p, ec] = std::from_chars(first, last, v);
  if (first == last || p != last) return current;
  if (ec == std::errc::result_out_of_range || v < static_cast<long long>(std::numeric_limits<T>::min()) ||
      v > static_cast<long long>(std::numeric_limits<T>::max()))
    BadIniValue(section, key, "is out of range: " + text);
  return static_cast<T>(v);
}

// A date-time in floating-point form (invariant format); text that is no
// number keeps the current value, a day count outside the calendar is an
// error.
TDateTime ReadIniDateTime(const TZUVIniFile& ini, const std::string& section, const std::string& key,
                          TDateTime current);
// A floating-point number (invariant format); text that is no number, or
// not finite, keeps the current value.
double ReadIniFloat(const TZUVIniFile& ini, const std::string& section, const std::string& key, double current);

// Replaces every ":NAN" (any case) by ":0.0", so that lists written with
// not-a-number values parse.
std::string ReplaceJsonNan(std::string s);

// The INI text of a configuration file; EConfFile with a readable message
// when the file is missing, unreadable or damaged (CRC, Base64).
TZUVIniFile ReadConfigFile(const std::string& confFile);

// Writes the complete document at `iniFile` (created exclusively, mode
// 0600), turns it into the configuration file beside it (extension
// replaced by `extension`, also mode 0600) and removes the INI in every
// case. Nothing is converted unless the whole INI was written. True when
// the configuration file exists afterwards.
bool StoreConfigDocument(const platform::IniDocument& doc, const std::string& iniFile, const std::string& extension);

// The head every configuration file starts with: the format version and the
// program that wrote it, the logger's identity (section "Info") and the
// opening keys of the "General" section, ending with "zuv_name".
void PutConfigHead(platform::IniDocument& d, const TZUV& m, const TConfigFileFacts& f);

// The record state both families keep in the recording section: control,
// page, start and stop times, modes and options.
template <class M>
void PutRecordState(platform::IniDocument& d, const std::string& r, const M& m) {
  IniPutInt(d, r, "REC_CTRL", m.REC_CTRL);
  IniPutInt(d, r, "REC_PAGE", m.REC_PAGE);
  IniPut(d, r, "REC_STARTTIME", FloatToIniText(m.REC_STARTTIME));
  IniPut(d, r, "REC_STOPTIME", FloatToIniText(m.REC_STOPTIME));
  IniPutInt(d, r, "REC_STARTMODE", m.REC_STARTMODE);
  IniPutInt(d, r, "REC_STOPMODE", m.REC_STOPMODE);
  IniPutInt(d, r, "REC_OPT", m.REC_OPT);
}
template <class M>
void ReadRecordState(const TZUVIniFile& ini, const std::string& r, M& m) {
  m.REC_CTRL = ReadIniInt(ini, r, "REC_CTRL", m.REC_CTRL);
  m.REC_PAGE = ReadIniInt(ini, r, "REC_PAGE", m.REC_PAGE);
  m.REC_STARTTIME = ReadIniDateTime(ini, r, "REC_STARTTIME", m.REC_STARTTIME);
  m.REC_STOPTIME = ReadIniDateTime(ini, r, "REC_STOPTIME", m.REC_STOPTIME);
  m.REC_STARTMODE = ReadIniInt(ini, r, "REC_STARTMODE", m.REC_STARTMODE);
  m.REC_STOPMODE = ReadIniInt(ini, r, "REC_STOPMODE", m.REC_STOPMODE);
  m.REC_OPT = ReadIniInt(ini, r, "REC_OPT", m.REC_OPT);
}

// A section taken from the file: no longer queued, and to be written.
inline void MarkLoaded(TConfigSection& s) {
  s.enqLoad = false;
  s.isChanged = true;
}

// Builds the document only once `iniFile` is known, so that a failure leaves
// no INI that could become a valid file, then stores it as
// StoreConfigDocument does; `step` (when set) marks six steps of progress.
bool StoreBuiltConfig(const std::function<platform::IniDocument()>& build, const std::string& iniFile,
                      const std::string& extension, const std::function<void()>& step);

// Fills `list` with new items up to the length of the JSON array `text`
// (never shortens it), then loads it. Empty text changes nothing.
template <class Item, class List>
void LoadListFromJson(const TZUV& model, const std::string& text, List& list) {
  if (text.empty()) return;
  const std::size_t n = JsonArrayLength(text);
  while (static_cast<std::size_t>(list.Count()) < n) list.Add(CreateObject<Item>());
  ListFromJSON(model, text, list);
}

// Which item of the file's list merges into item `i` of the model: the one
// whose id matches when the model's item has one (`hasId`, `sameId(k)`),
// else the one at the same position; -1 when there is none.
int MergeSourceIndex(int i, int fileCount, bool hasId, const std::function<bool(int)>& sameId);

// Takes the file channel's record settings (`rec`) and calibration (`cal`).
void MergeChannelRecordAndCal(TChannelSerial& w, const TChannelSerial& src, bool rec, bool cal);


// Loads the queued sections of a configuration file into `work`: the file's
// channel list and, when `takeTasks`, its task list go into a scratch model
// and merge into a copy of `work` by id, else by position (a channel's
// record settings and calibration with its sections; `mergeChannel(w, src)`
// with the device section and `mergeTask(w, src, dev, rec)` take the family's fields), then
// `readSections(next, dev, rec)` reads the family's section keys and the
// loaded sections are marked. The work copy changes only when the whole
// file was accepted; `step` (when set) marks six steps of progress.
template <class Model, class Channel, class Task, class MergeChannel, class MergeTask, class ReadSections>
bool LoadSerialConfigIni(Model& work, const TZUVIniFile& ini, const std::function<void()>& step, bool takeTasks,
                         MergeChannel mergeChannel, MergeTask mergeTask, ReadSections readSections) {
  auto tick = [&] {
    if (step) step();
  };
  tick();
  TCfgManager& sections = work.ConfigSections();
  const bool dev = sections.Device().enqLoad;
  const bool rec = sections.RecordSection().enqLoad;
  const bool cal = sections.Calibration().enqLoad;
  if (!dev && !rec && !cal) return true;

  auto nextBase = work.createCopy();
  auto& next = dynamic_cast<Model&>(*nextBase);
  auto file = CreateObject<Model>();
  const std::string g = "General";
  LoadListFromJson<Channel>(*file, ReplaceJsonNan(ini.ReadString(g, "channel_list", "")), file->Channels());
  tick();
  if (takeTasks) LoadListFromJson<Task>(*file, ini.ReadString(g, "task_list", ""), file->MTasks());
  tick();

  if (file->Channels().Count() > 0) {
    for (int i = 0; i < next.Channels().Count(); ++i) {
      Channel* w = next.Channel(i);
      if (w == nullptr) continue;
      const int k = MergeSourceIndex(i, file->Channels().Count(), w->Info.chID != 0,
                                     [&](int n) { return file->Channels()[n]->Info.chID == w->Info.chID; });
      Channel* src = k < 0 ? nullptr : file->Channel(k);
      if (!src) continue;
      if (dev) mergeChannel(*w, *src);
      MergeChannelRecordAndCal(*w, *src, rec, cal);
    }
  }
  tick();

  if (takeTasks && file->MTasks().Count() > 0) {
    for (int i = 0; i < next.MTasks().Count(); ++i) {
      Task* w = next.Task(i);
      if (w == nullptr) continue;
      const int k = MergeSourceIndex(i, file->MTasks().Count(), w->ID != 0,
                                     [&](int n) { return file->MTasks()[n]->ID == w->ID; });
      Task* src = k < 0 ? nullptr : file->Task(k);
      if (src) mergeTask(*w, *src, dev, rec);
    }
  }
  tick();

  readSections(next, dev, rec);
  if (dev) MarkLoaded(next.ConfigSections().Device());
  if (rec) MarkLoaded(next.ConfigSections().RecordSection());
  if (cal) MarkLoaded(next.ConfigSections().Calibration());
  tick();
  work.copyFrom(next);
  return true;
}

}  // namespace zuv
