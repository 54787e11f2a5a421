/*
 * Turns a logger model into INI text and merges such text back into a work copy. Building is a
 * single pass over the model; storing hands that builder to the shared serial code together with
 * the target names. Loading goes the other way: three callbacks, for a channel, a task and the
 * plain keys, decide which fields may be taken from the file, and the shared loader runs them. The
 * callbacks throw EZuv on a value they reject.
 */
#include "drivers/zuv610c/uConfigZUV610c.h"

#include <algorithm>
#include <optional>

#include "core/ubExceptions.h"
#include "core/ubFileUtils.h"
#include "core/ucLanguage.h"
#include "platform/LoggerText.h"

namespace zuv {

namespace {

constexpr const char* kGeneral = "General";

// Quantity names and units travel as six characters, task names as eight.
void checkLength(const std::string& what, const std::string& text, std::size_t max) {
  // The limit counts characters, not bytes, and a text of exactly max passes: six umlauts are
  // accepted for a limit of 6 although they fill twelve bytes in UTF-8.
  if (Utf8Length(text) > max)
    throw EZuv("Configuration file: " + what + " \"" + text + "\" is longer than " + std::to_string(max) +
               " characters");
}

}  // namespace

platform::IniDocument BuildConfigIni610(const TZUV610c& m, const TConfigFileFacts& f) {
  platform::IniDocument d;
  PutConfigHead(d, m, f);
  const std::string g = kGeneral;
  IniPutInt(d, g, "STATE", m.STATE);
  IniPutInt(d, g, "INT_CFG", m.INT_CFG.ToConfigWord());
  IniPutInt(d, g, "ACCU_CAPACITY", m.ACCU_CAPACITY);
  IniPutInt(d, g, "DIFFTIME", m.DIFFTIME);
  IniPutBool(d, g, "VALID_DIFFTIME", m.VALID_DIFFTIME);
  IniPut(d, g, "CFG_TIME", FloatToIniText(m.CFG_TIME));
  IniPutInt(d, g, "SDCARD_INTERN", m.SDCARD_INTERN);
  IniPutInt(d, g, "SDCARD_CTRL", m.SDCARD_CTRL);
  IniPutInt(d, g, "SDCARD_CLASS", m.SDCARD_CLASS);
  IniPutInt(d, g, "SDCARD_VERSION", m.SDCARD_VERSION);
  IniPutInt(d, g, "REC_POS", m.REC_POS);
  IniPutInt(d, g, "REC_START_RESULT", m.REC_START_RESULT);
  IniPut(d, g, "channel_list", ListToJSON(m, m.Channels()));
  IniPut(d, g, "task_list", ListToJSON(m, m.MTasks()));

  // This builder adds only the marker to the device section; the logger name that belongs to it is
  // read from the general section on loading.
  IniPut(d, EnglishSectionName(rsDeviceConfiguration), "section_stored", "1");

  const std::string r = EnglishSectionName(rsRecordingConfiguration);
  PutRecordState(d, r, m);
  IniPutInt(d, r, "REC_OPT2", m.REC_OPT2);
  IniPutInt(d, r, "REC_CAP", m.REC_CAP);
  // Same key as in the general section but other content: there it holds the measuring tasks, here
  // the channel limits, which the loader puts back into Limits().
  IniPut(d, r, "task_list", ListToJSON(m, m.Limits()));
  IniPut(d, r, "section_stored", "1");
  return d;
}

bool StoreConfigFile610(const TZUV610c& model, const std::string& iniFile, const TConfigFileFacts& facts,
                        const std::string& extension, const std::function<void()>& step) {
  return StoreBuiltConfig([&] { return BuildConfigIni610(model, facts); }, iniFile, extension, step);
}

bool LoadConfigIni610(TZUV610c& work, const TZUVIniFile& ini, const std::function<void()>& step) {
  const TCfgManager& sections = work.ConfigSections();
  // Either section needs the tasks, since the device section owns their names and the record
  // section their rates and options.
  const bool takeTasks = sections.Device().enqLoad || sections.RecordSection().enqLoad;
  auto mergeChannel = [](TChannelZUV610c& w, const TChannelZUV610c& src) {
    // All four texts are checked before the first assignment, so a rejected channel keeps its old
    // values in full.
    checkLength("the Base quantity name", src.BaseInfo.sName, 6);
    checkLength("the Base quantity unit", src.BaseInfo.sUnit, 6);
    checkLength("the Display quantity name", src.DispInfo.sName, 6);
    checkLength("the Display quantity unit", src.DispInfo.sUnit, 6);
    w.BaseInfo = src.BaseInfo;
    w.DispInfo = src.DispInfo;
    w.Cfg = src.Cfg;
  };
  auto mergeTask = [](TMTaskZUV610c& w, const TMTaskZUV610c& src, bool dev, bool rec) {
    if (dev) {
      checkLength("the task name", src.Name, 8);
      w.Name = src.Name;
    }
    if (rec) {
      // The minimum is the one the work copy holds, not one from the file. With a minimum of 10, a
      // rate of 10 is taken and 9 is refused; 0 skips the comparison and is taken as well.
      if (src.MeasRate != 0 && src.MeasRate < w.MeasRateMin)
        throw EZuv("Configuration file: the interval of task \"" + w.Name + "\" is shorter than the logger allows");
      w.MeasRate = src.MeasRate;
      w.Options = src.Options;
      // Bit 0 is dropped when the task, already carrying its new rate and options, has no fast
      // peak: options 3 become 2.
      if (!w.isFastPeakAvailable()) w.Options &= ~1u;
    }
  };
  auto readSections = [&ini](TZUV610c& next, bool dev, bool rec) {
    if (dev) {
      // The present name is the default, so a file without this key leaves it unchanged.
      const std::string name = ini.ReadString(kGeneral, "zuv_name", next.ZUVNAME);
      if (!next.setZuvName(name))
        throw EZuv("Configuration file: the logger name \"" + name + "\" is longer than " +
                   std::to_string(kZuvNameMaxLength) + " characters");
    }
    if (!rec) return;
    // A file without a record section changes no record setting, and a missing number keeps its
    // present value.
    if (const auto r = FindLangSection(ini, rsRecordingConfiguration)) {
      ReadRecordState(ini, *r, next);
      next.REC_OPT2 = ReadIniInt(ini, *r, "REC_OPT2", next.REC_OPT2);
      next.REC_CAP = ReadIniInt(ini, *r, "REC_CAP", next.REC_CAP);
      const std::string limits = ini.ReadString(*r, "task_list", "");
      if (!limits.empty()) {
        // One limit per channel: the list never grows past the channels.
        while (next.Limits().Count() < next.Channels().Count()) next.Limits().Add(std::make_unique<TZuvChannelLimit>());
        ListFromJSON(next, limits, next.Limits());
      }
    }
  };
  return LoadSerialConfigIni<TZUV610c, TChannelZUV610c, TMTaskZUV610c>(work, ini, step, takeTasks, mergeChannel,
                                                                        mergeTask, readSections);
}

}  // namespace zuv
