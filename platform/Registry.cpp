/*
 * Keeps typed settings in a shared INI file and gives access to them through one open key at a
 * time. Opening a key loads the whole file into a snapshot, and value reads and name listings are
 * answered from that snapshot, so they do not see another program's later changes until a key is
 * opened again or this object changes the store. Changes go the other way: take the lock, load the
 * file afresh, edit, save, and keep the result as the new snapshot. Paths are brought to one
 * normal form before they are compared or stored, without a leading backslash; the empty path is
 * the root.
 */
#include "platform/Registry.h"

#include "platform/XdgDirs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

namespace zuv::platform {

namespace {

// "\a\\b\" -> "a\b": no empty parts, no separator at either end.
std::string NormalizeKey(const std::string& key) {
  std::string out;
  std::size_t i = 0;
  while (i < key.size()) {
    while (i < key.size() && key[i] == '\\') ++i;
    const std::size_t start = i;
    while (i < key.size() && key[i] != '\\') ++i;
    // Nothing is left here after trailing separators, so they add no empty part.
    if (i > start) {
      if (!out.empty()) out += '\\';
      out.append(key, start, i - start);
    }
  }
  return out;
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && IniEqualNoCase(std::string_view(s).substr(0, prefix.size()), prefix);
}

// Creates missing parents first: for "/a/b/c" with only "/a" present it makes "/a/b", then
// "/a/b/c". New folders are open to the owner alone.
bool MakeDirs(const std::string& dir) {
  if (dir.empty()) return true;
  struct stat st{};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirs(dir.substr(0, slash))) return false;
  // EEXIST counts as success because another program may have made the folder since the stat()
  // above.
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string ParentDir(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  // A bare file name gives an empty folder, which MakeDirs() accepts as nothing to create.
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::optional<std::int64_t> ParseInt(std::string_view s) {
  std::int64_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be a number: "12x" stops before the end and is refused, as is a value too
  // large for 64 bits.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// Holds an exclusive lock on "<store>.lock" while the store is changed.
class StoreLock {
 public:
  explicit StoreLock(const std::string& storePath) {
    MakeDirs(ParentDir(storePath));
    // The lock sits on a file of its own because saving replaces the store; a lock on the store
    // itself would stay with the replaced file and not hold off a program opening the new one.
    fd_ = ::open((storePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      // A signal can interrupt the wait for another holder, so the call is repeated.
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~StoreLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

TRegistry::TRegistry(std::string storePath)
    : storePath_(storePath.empty() ? DefaultStorePath() : std::move(storePath)) {}

std::string TRegistry::FallbackStoreFolder(const std::string& tmp) {
  // Without a home folder the store lives in our own folder under /tmp.
  // A store in a folder that others can write would let them plant our
  // settings (and the data folder they name).
  try {
    return UserTmpFolder(tmp);
  } catch (const std::system_error&) {
    // That name is taken by someone else: a new private folder holds this
    // run's settings, and nobody else's store is read.
    std::string tmpl = tmp + "/zuv-store-XXXXXX";
    // mkdtemp() writes the chosen name over the X's, so it needs a writable, zero-terminated
    // buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
      throw ERegistryException("no private folder for the settings store can be made in " + tmp);
    return buf.data();
  }
}

std::string TRegistry::DefaultStorePath() {
  std::string base = XdgBaseFolder("XDG_CONFIG_HOME", ".config");
  if (base.empty()) base = FallbackStoreFolder("/tmp");
  return base + "/zuv/registry.ini";
}

// With "Software\Zuvotec" open, "Dovrane" becomes "Software\Zuvotec\Dovrane", while "\Dovrane"
// becomes "Dovrane".
std::string TRegistry::Resolve(const std::string& key) const {
  if (!key.empty() && key.front() == '\\') return NormalizeKey(key);
  if (!open_ || current_.empty()) return NormalizeKey(key);
  return NormalizeKey(current_ + "\\" + key);
}

void TRegistry::Reload() const {
  snapshot_ = IniDocument();
  snapshot_.Load(storePath_);  // a missing store is an empty tree
}

// Looks in the file, not the snapshot, so it needs no open key and sees other programs' changes. A
// key also exists when only something below it has a section: "A\B" alone makes "A" exist.
bool TRegistry::KeyExists(const std::string& key) const {
  const std::string path = Resolve(key);
  if (path.empty()) return true;  // the root always exists
  IniDocument doc;
  doc.Load(storePath_);
  // The closing separator keeps "Soft" from matching "Software".
  const std::string prefix = path + "\\";
  for (const auto& s : doc.Sections())
    if (IniEqualNoCase(s.name, path) || StartsWithNoCase(s.name, prefix)) return true;
  return false;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  const std::string path = Resolve(key);
  // The path is already resolved; the leading backslash stops KeyExists() from putting the open
  // key in front of it a second time.
  if (!KeyExists("\\" + path)) {
    if (!canCreate) return false;
    try {
      const std::string target = path;
      StoreLock lock(storePath_);
      IniDocument doc;
      // The check above ran without the lock, so the file is loaded again here to keep whatever
      // was written in between.
      doc.Load(storePath_);
      doc.AddSection(target);
      std::string err;
      if (!doc.Save(storePath_, &err)) return false;
    } catch (...) {
      return false;
    }
  }
  // The object changes only from here on, so a failed call leaves the previously open key as it
  // was.
  current_ = path;
  open_ = true;
  writable_ = true;
  Reload();
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  const std::string path = Resolve(key);
  if (!KeyExists("\\" + path)) return false;
  current_ = path;
  open_ = true;
  writable_ = false;
  Reload();
  return true;
}

void TRegistry::CloseKey() {
  open_ = false;
  writable_ = false;
  current_.clear();
  snapshot_ = IniDocument();
}

std::optional<std::string> TRegistry::RawValue(const std::string& name) const {
  if (!open_) return std::nullopt;
  return snapshot_.Get(current_, name);
}

bool TRegistry::ValueExists(const std::string& name) const { return RawValue(name).has_value(); }

TRegDataType TRegistry::GetDataType(const std::string& name) const {
  const auto raw = RawValue(name);
  if (!raw) return TRegDataType::rdUnknown;
  if (raw->rfind("sz:", 0) == 0) return TRegDataType::rdString;
  if (raw->rfind("dword:", 0) == 0) return TRegDataType::rdInteger;
  if (raw->rfind("hex:", 0) == 0) return TRegDataType::rdBinary;
  return TRegDataType::rdUnknown;
}

std::string TRegistry::ReadString(const std::string& name) const {
  const auto raw = RawValue(name);
  if (!raw) throw ERegistryException("Registry value '" + name + "' not found");
  if (raw->rfind("sz:", 0) != 0) throw ERegistryException("Invalid data type for '" + name + "'");
  // Only the first three characters are the type mark: "sz:dword:7" reads as the text "dword:7".
  return raw->substr(3);
}

std::int32_t TRegistry::ReadInteger(const std::string& name) const {
  const auto raw = RawValue(name);
  if (!raw) throw ERegistryException("Registry value '" + name + "' not found");
  if (raw->rfind("dword:", 0) != 0) throw ERegistryException("Invalid data type for '" + name + "'");
  const auto v = ParseInt(std::string_view(*raw).substr(6));
  // Signed and unsigned 32-bit values both pass: 4294967295 is accepted and comes back as -1, as
  // -1 itself does.
  if (!v || *v < INT32_MIN || *v > static_cast<std::int64_t>(UINT32_MAX))
    throw ERegistryException("Invalid data for '" + name + "'");
  // A DWORD written by another tool may be above INT32_MAX: same bits.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(*v));
}

bool TRegistry::ReadBool(const std::string& name) const { return ReadInteger(name) != 0; }

template <typename Change>
void TRegistry::Modify(Change&& change) {
  // Common path of the value changes. The callback edits the freshly loaded document while the
  // lock is held, so it must not start another change: that would wait on the lock held here.
  if (!open_ || !writable_) throw ERegistryException("No registry key is open for writing");
  StoreLock lock(storePath_);
  IniDocument doc;
  doc.Load(storePath_);
  change(doc);
  std::string err;
  if (!doc.Save(storePath_, &err)) throw ERegistryException("Cannot write the registry store: " + err);
  // Reached only after a successful save, so the snapshot never shows a value change that failed
  // to reach the file.
  snapshot_ = std::move(doc);
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  Modify([&](IniDocument& d) { d.Set(current_, name, "sz:" + value); });
}

void TRegistry::WriteInteger(const std::string& name, std::int32_t value) {
  Modify([&](IniDocument& d) { d.Set(current_, name, "dword:" + std::to_string(value)); });
}

void TRegistry::WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }

bool TRegistry::DeleteValue(const std::string& name) {
  bool erased = false;
  // The answer tells whether the value was there; the store is saved in either case.
  Modify([&](IniDocument& d) { erased = d.Erase(current_, name); });
  return erased;
}

bool TRegistry::DeleteKey(const std::string& key) {
  const std::string path = Resolve(key);
  // The root cannot be deleted, as that would empty the whole store.
  if (path.empty()) return false;
  bool erased = false;
  StoreLock lock(storePath_);
  IniDocument doc;
  doc.Load(storePath_);
  // Subkeys go with their key: deleting "A" also removes "A\B" but leaves "AB". EraseSection()
  // stands before the || so that it still runs once an earlier section has been erased.
  for (const std::string& name : doc.SectionNames())
    if (IniEqualNoCase(name, path) || StartsWithNoCase(name, path + "\\")) erased = doc.EraseSection(name) || erased;
  if (erased && !doc.Save(storePath_)) return false;
  // Done even when nothing matched, so the open key then also shows what other programs have
  // written.
  if (open_) snapshot_ = doc;
  return erased;
}

void TRegistry::GetKeyNames(std::vector<std::string>& names) const {
  names.clear();
  if (!open_) return;
  // At the root the prefix is empty and matches every section.
  const std::string prefix = current_.empty() ? std::string() : current_ + "\\";
  for (const auto& s : snapshot_.Sections()) {
    if (!StartsWithNoCase(s.name, prefix) || s.name.size() == prefix.size()) continue;
    std::string child = s.name.substr(prefix.size());
    // Only the first part below the open key counts: under "A", the sections "A\B\C" and "A\B\D"
    // yield "B" once, found by the comparison below.
    child = child.substr(0, child.find('\\'));
    bool seen = false;
    for (const auto& n : names) seen = seen || IniEqualNoCase(n, child);
    if (!seen && !child.empty()) names.push_back(child);
  }
}

void TRegistry::GetValueNames(std::vector<std::string>& names) const {
  names.clear();
  if (open_) names = snapshot_.KeyNames(current_);
}

}  // namespace zuv::platform
