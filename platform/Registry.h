// The registry of the current user, kept as a key tree in one INI file.
//
// A key is a section named by its full path ("Software\Zuvotec\Dovrane"),
// backslash-separated like the keys the programs were designed around; key
// and value names compare without regard to ASCII case. A value line carries
// its type, so a value written as a string does not read as an integer:
//   Language=dword:7
//   FileDir=sz:/home/me/Documents/Dovrane/data/
// The file lives at $XDG_CONFIG_HOME/zuv/registry.ini (~/.config when the
// variable is unset). Several programs share it: every change takes an
// exclusive lock on a lock file beside it, re-reads the file, applies the
// change and replaces the file atomically, so one program's write never
// drops another's.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/IniFile.h"

namespace zuv::platform {

class ERegistryException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TRegDataType { rdUnknown, rdString, rdInteger, rdBinary };

class TRegistry {
 public:
  // `storePath` empty: DefaultStorePath().
  explicit TRegistry(std::string storePath = {});
  virtual ~TRegistry() = default;

  static std::string DefaultStorePath();
  // The folder of the store for a user without a home folder: the private
  // "<tmp>/zuv-<uid>", or a new private folder of this run when that one
  // belongs to someone else. Throws ERegistryException when neither can be had.
  static std::string FallbackStoreFolder(const std::string& tmp);
  const std::string& StorePath() const { return storePath_; }

  // A path starting with "\" is taken from the root, any other relative to
  // the open key. OpenKey creates missing keys when canCreate is set.
  bool OpenKey(const std::string& key, bool canCreate);
  bool OpenKeyReadOnly(const std::string& key);
  void CloseKey();
  bool HasOpenKey() const { return open_; }
  const std::string& CurrentPath() const { return current_; }

  bool KeyExists(const std::string& key) const;
  bool ValueExists(const std::string& name) const;
  TRegDataType GetDataType(const std::string& name) const;

  // Reads throw ERegistryException when no key is open, the value is
  // missing or it holds another type.
  std::string ReadString(const std::string& name) const;
  std::int32_t ReadInteger(const std::string& name) const;
  bool ReadBool(const std::string& name) const;

  // Writes throw ERegistryException when no key is open for writing or the
  // store cannot be written.
  void WriteString(const std::string& name, const std::string& value);
  void WriteInteger(const std::string& name, std::int32_t value);
  void WriteBool(const std::string& name, bool value);
  bool DeleteValue(const std::string& name);
  bool DeleteKey(const std::string& key);

  // Names directly below the open key; empty when none is open.
  void GetKeyNames(std::vector<std::string>& names) const;
  void GetValueNames(std::vector<std::string>& names) const;

 private:
  std::string Resolve(const std::string& key) const;
  void Reload() const;
  template <typename Change>
  void Modify(Change&& change);
  std::optional<std::string> RawValue(const std::string& name) const;

  std::string storePath_;
  std::string current_;
  bool open_ = false;
  bool writable_ = false;
  mutable IniDocument snapshot_;
};

}  // namespace zuv::platform
