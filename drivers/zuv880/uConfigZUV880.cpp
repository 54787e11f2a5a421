/*
 * Converts between the settings model and the configuration file, in both directions. Saving
 * builds and checks the INI in memory, writes it to a temporary file, lets Ini2Conf wrap that into
 * a second one and renames the result onto the target; TSaveFiles removes what is left over.
 * Loading turns either form of the file into an IniDocument, collects the values of the queued
 * sections in locals under one running ok flag, and assigns them to the model only after the last
 * check. Both directions report bad content through SetupFailed, which does not return.
 */
#include "drivers/zuv880/uConfigZUV880.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>

#include <fmt/format.h>

#include "core/ubConfConvert.h"
#include "core/ubFileUtils.h"
#include "core/ucLanguage.h"
#include "drivers/zuv880/uSettingsZUV880.h"
#include "platform/FileVersion.h"

namespace zuv {

namespace {

// Callers count on this not returning. The handler may raise an exception of its own; if it is
// empty or comes back, the one built here is raised.
[[noreturn]] void SetupFailed(const TSetupFailedProcZUV880& proc, const std::string& text, TZuvExceptionCode code) {
  if (proc) proc(text, code);
  EZuv e(text);
  e.ExceptionCode = code;
  throw e;
}

std::string EnglishName(TLangString rec) { return std::string(LangStringIn(rec, LANG_ENGLISH)); }

// The section named by the table text in any UI language.
std::optional<std::string> FindSection(const platform::IniDocument& d, TLangString rec) {
  for (const auto& name : d.SectionNames())
    if (IsLangStringText(rec, name)) return name;
  return std::nullopt;
}

std::string CreatorText() {
  const auto v = ReadFileVersion(OwnProgramFile());
  return fmt::format("{}.{}.{}", v[0], v[1], v[2]);
}

bool SameNameNoCase(const std::string& a, const std::string& b) { return platform::IniEqualNoCase(a, b); }

// An 8.3 name of random letters and digits.
std::string RandomShortName(std::mt19937_64& rng) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uniform_int_distribution<int> pick(0, 35);
  std::string s;
  for (int i = 0; i < 12; ++i) s += i == 8 ? '.' : kChars[pick(rng)];
  return s;
}

// Creates the file as a new one; false when it exists already, any other
// failure raises.
bool CreateNew(const std::string& path, int& fd) {
  // O_CREAT with O_EXCL makes the existence test and the creation one step, so a file that another
  // process makes in the meantime is not opened or overwritten.
  fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) return true;
  if (errno == EEXIST) return false;
  throw EZuv("The file " + path + " cannot be created: " + std::strerror(errno));
}

// The two temporary files of a save; whatever of them still exists goes
// when the save ends.
struct TSaveFiles {
  std::string ini, cfg;
  // Set only once the file was created here, so that the destructor does not unlink a file that
  // belongs to someone else.
  bool iniMade = false, cfgMade = false;
  int iniFd = -1;
  TSaveFiles() = default;
  TSaveFiles(const TSaveFiles&) = delete;
  TSaveFiles& operator=(const TSaveFiles&) = delete;
  ~TSaveFiles() {
    if (iniFd >= 0) ::close(iniFd);
    if (cfgMade) ::unlink(cfg.c_str());
    if (iniMade) ::unlink(ini.c_str());
  }
};

// Both files lie in the target's folder because rename cannot cross file systems. They share a
// base name, since Ini2Conf is given just the INI path and the new extension: k3x09abq.7fz goes
// with k3x09abq.zuvcfg880.
void CreateTempPair(const std::string& folder, const std::string& target, TSaveFiles& f) {
  std::random_device seed;
  std::mt19937_64 rng((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string ini = folder + "/" + RandomShortName(rng);
    const std::string cfg = ChangeFileExtension(ini, kConfigExt880);
    // An INI under the target's name would be deleted by the cleanup after the rename had put the
    // finished file there.
    if (SameNameNoCase(ini, target) || SameNameNoCase(cfg, target)) continue;
    int fd = -1;
    if (!CreateNew(ini, fd)) continue;
    f.ini = ini;
    f.iniMade = true;
    f.iniFd = fd;
    int cfgFd = -1;
    bool made = false;
    try {
      made = CreateNew(cfg, cfgFd);
    } catch (...) {
      ::close(f.iniFd);
      f.iniFd = -1;
      ::unlink(ini.c_str());
      f.iniMade = false;
      throw;
    }
    if (made) {
      ::close(cfgFd);
      f.cfg = cfg;
      f.cfgMade = true;
      return;
    }
    ::close(f.iniFd);
    // The second name was taken, so the INI goes too and the next round draws a new pair.
    f.iniFd = -1;
    ::unlink(ini.c_str());
    f.iniMade = false;
  }
  throw EZuv("No temporary file could be created in " + folder);
}

void WriteAll(int fd, const std::string& bytes, const std::string& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // write may take fewer bytes than asked, hence the loop. A result of 0 counts as a failure,
    // because retrying it could go on forever.
    if (n <= 0) throw EZuv("The file " + path + " cannot be written: " + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
}

bool ParseUInt(const std::string& text, std::uint64_t& v) {
  // Nineteen digits at most: 9999999999999999999 still fits into 64 bits, so the sum below cannot
  // overflow.
  if (text.empty() || text.size() > 19) return false;
  v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

bool ReadInto(const std::string& text, std::size_t& i, int n, int& out) {
  out = 0;
  for (int k = 0; k < n; ++k, ++i) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

// The settings JSON of one INI section; none when the section or the value
// is missing or empty.
std::optional<TJsonZUV880> SectionJson(const platform::IniDocument& d, TLangString rec) {
  const auto name = FindSection(d, rec);
  if (!name) return std::nullopt;
  const std::string text = d.Get(*name, "settings").value_or("");
  if (text.empty()) return std::nullopt;
  return ParseSettingsJson(text);
}

}  // namespace

std::string FormatStartAtZUV880(TDateTime t) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(t, y, mo, d, h, mi, s, ms);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", y, mo, d, h, mi, s);
}

bool ParseStartAtZUV880(const std::string& text, TDateTime& t) {
  std::size_t i = 0;
  int y, mo, d, h, mi, s;
  auto sep = [&](char c) { return i < text.size() && text[i++] == c; };
  if (!ReadInto(text, i, 4, y) || !sep('-') || !ReadInto(text, i, 2, mo) || !sep('-') || !ReadInto(text, i, 2, d) ||
      !sep('T') || !ReadInto(text, i, 2, h) || !sep(':') || !ReadInto(text, i, 2, mi) || !sep(':') ||
      !ReadInto(text, i, 2, s) || i != text.size())
    return false;
  TDateTime v = 0;
  // Formatting the value again catches a text whose date or time was altered by the encoding. t is
  // written only on success.
  if (!TryEncodeDateTime(y, mo, d, h, mi, s, 0, v) || FormatStartAtZUV880(v) != text) return false;
  t = v;
  return true;
}

platform::IniDocument BuildConfigIniZUV880(const TZUV880& model, const std::string& creator,
                                           const TSetupFailedProcZUV880& setupFailed) {
  platform::IniDocument d;
  d.Set("Version", "major", "1");
  d.Set("Version", "minor", "1");
  d.Set("Version", "creator", creator);
  d.Set("Info", "Class", std::to_string(model.ID.MCLASS));
  d.Set("Info", "Version", std::to_string(model.ID.VER));
  d.Set("Info", "Version PC", std::to_string(model.ID.VER_PC));
  d.Set("Info", "SN", std::to_string(model.SN));
  d.Set("Info", "Name", model.ZUVNAME);
  d.Set("Info", "settings_version", std::to_string(model.FSettingsVersion));

  TJsonZUV880 device = TJsonZUV880::object();
  device["device"] = TJsonZUV880{{"name", model.FSettingsDeviceName}};
  d.Set(EnglishName(rsDeviceConfiguration), "settings", CompactSettingsJson(device));

  TJsonZUV880 record = BuildVamoPortObject(model.FVamoPortRules, model.FDefaultVamoSamplePeriod);
  // An unknown mode is left out of the JSON; loading such a file then keeps the mode the model
  // already has.
  if (model.FRecordStoreMode != rsmUnknown)
    record["device"] = TJsonZUV880{{"record_store_mode", RecordStoreModeText(model.FRecordStoreMode)}};
  if (!IsValidRecordSection(&record))
    SetupFailed(setupFailed, std::string(LoadLangString(rsChooseVamoPortRates)), tecSETUP_WRITE_FAILED);
  const std::string r = EnglishName(rsRecordingConfiguration);
  d.Set(r, "settings", CompactSettingsJson(record));
  // No key is written for 0, and loading takes a missing key as 0, which means no scheduled start.
  if (model.FStartAt != 0) d.Set(r, "start_at", FormatStartAtZUV880(model.FStartAt));
  return d;
}

bool SaveConfigurationFileZUV880(const std::string& FileName, const TZUV880& model,
                                 const std::function<bool()>& terminated, const TSetupFailedProcZUV880& setupFailed) {
  if (terminated && terminated()) throw EZuv(tecCANCEL);
  // A bare file name has an empty parent path, and "/" added to that would put the temporary files
  // into the root folder; making the path absolute first prevents this.
  const std::string target = std::filesystem::absolute(FileName).lexically_normal().string();
  const std::string folder = std::filesystem::path(target).parent_path().string();
  // The whole INI is built (and checked) before any file is made.
  const platform::IniDocument doc = BuildConfigIniZUV880(model, CreatorText(), setupFailed);

  TSaveFiles f;
  CreateTempPair(folder, target, f);
  WriteAll(f.iniFd, doc.Serialize(), f.ini);
  // Closed before Ini2Conf opens the file by its name. The result is checked because a write error
  // may show up only here, and the descriptor is forgotten even then, so that the destructor does
  // not close it a second time.
  if (::close(f.iniFd) != 0) {
    f.iniFd = -1;
    throw EZuv("The file " + f.ini + " cannot be written: " + std::strerror(errno));
  }
  f.iniFd = -1;
  if (!Ini2Conf(f.ini, kConfigExt880)) return false;
  if (terminated && terminated()) throw EZuv(tecCANCEL);
  if (::rename(f.cfg.c_str(), target.c_str()) != 0)
    throw EZuv("The configuration file " + target + " cannot be written: " + std::strerror(errno));
  f.cfgMade = false;  // it is the target now
  return true;
}

bool LoadConfigurationFileZUV880(const std::string& FileName, TZUV880& work,
                                 const TSetupFailedProcZUV880& setupFailed) {
  if (!CheckFileExists(FileName)) return false;
  // A configuration file is the user's own and stays; an INI unwrapped
  // from one is consumed on every way out.
  const bool wrapped = SameNameNoCase(GetFileExtension(FileName), kConfigExt880);
  // Stands before the parsing so that its destructor also runs when SetupFailed raises further
  // down.
  struct TConsume {
    const std::string& name;
    bool remove;
    ~TConsume() {
      if (remove) ::unlink(name.c_str());
    }
  } consume{FileName, !wrapped};

  TCfgManager& sections = work.ConfigSections();
  const bool dev = sections.Device().enqLoad;
  const bool rec = sections.RecordSection().enqLoad;

  bool ok = true;
  platform::IniDocument d;
  if (wrapped) {
    std::string text;
    ok = Conf2Ini(FileName, text);
    if (ok) d = platform::IniDocument::Parse(text);
  } else {
    ok = d.Load(FileName);
  }

  std::uint64_t fileVersion = 0;
  // ParseUInt can leave a partial value behind: for "1x" it fails with 1 already stored, which
  // would pass as version 1 without this reset.
  if (!ParseUInt(d.Get("Info", "settings_version").value_or(""), fileVersion)) fileVersion = 0;
  ok = ok && work.FSettingsVersion == 1 && fileVersion == 1;

  std::string name;
  if (ok && dev) {
    const auto devJson = SectionJson(d, rsDeviceConfiguration);
    // Indexing a const JSON value does not add a missing key, so type and presence are checked
    // before each access.
    const TJsonZUV880* device = devJson && devJson->is_object() && devJson->contains("device")
                                    ? &(*devJson)["device"] : nullptr;
    const TJsonZUV880* n = device && device->is_object() && device->contains("name") ? &(*device)["name"] : nullptr;
    ok = n && n->is_string() && IsValidDeviceName(n->get<std::string>());
    if (ok) name = n->get<std::string>();
  }

  TSamplePeriodRulesZUV880 portRules;
  // Starts as the model's own mode and is replaced only if that mode is known and the file's
  // record section has a "device" member.
  TRecordStoreModeZUV880 mode = work.FRecordStoreMode;
  TDateTime startAt = 0;
  if (ok && rec) {
    const auto recJson = SectionJson(d, rsRecordingConfiguration);
    ok = recJson && recJson->is_object() && IsValidRecordSection(&*recJson);
    if (ok) {
      const auto section = FindSection(d, rsRecordingConfiguration);
      const std::string start = d.Get(*section, "start_at").value_or("");
      if (!start.empty()) ok = ParseStartAtZUV880(start, startAt);
      ReadVamoPortRules(&(*recJson)["vamo_port"], portRules);
      if (mode != rsmUnknown && recJson->contains("device")) mode = ReadRecordStoreMode(*recJson);
    }
  }
  // Up to here the values went into locals. This call leaves the function before the model is
  // touched, and the load queue stays as it was.
  if (!ok)
    SetupFailed(setupFailed, FormatLangString(rsConfigurationFileDamagedOrOtherSettingsVersion, 1),
                tecSETUP_READ_FAILED);

  if (dev) {
    work.FSettingsDeviceName = name;
    sections.Device().isChanged = true;
  }
  if (rec) {
    work.FVamoPortRules.copyFrom(portRules);
    // A loaded record section replaces the former plan as a whole: the sensor rules are cleared,
    // and a file without start_at sets FStartAt to 0, which removes an earlier scheduled start.
    work.FVamoSensorRules.Clear();
    work.FStartAt = startAt;
    work.FRecordStoreMode = mode;
    sections.RecordSection().isChanged = true;
  }
  sections.ResetLoadQueue();
  return true;
}

}  // namespace zuv
