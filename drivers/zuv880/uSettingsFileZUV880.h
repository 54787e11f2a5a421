// The settings file a setup write hands to the tool. It holds the logger's
// whole settings, so no other user may read it or plant one in its place:
// it is created new (never an existing name, never through a link) with
// mode 0600 in the program's private runtime folder, and removed again on
// every way out of the write.
#pragma once
#include <string>

namespace zuv {

class TSettingsFileZUV880 {
 public:
  // Creates the file in `folder` (the private runtime folder when empty)
  // and writes `contents` into it. Throws EZuv naming the file and the
  // reason when it cannot be made or written; nothing is left then.
  explicit TSettingsFileZUV880(const std::string& contents, const std::string& folder = std::string());
  ~TSettingsFileZUV880();
  TSettingsFileZUV880(const TSettingsFileZUV880&) = delete;
  TSettingsFileZUV880& operator=(const TSettingsFileZUV880&) = delete;

  const std::string& Path() const { return FPath; }
  // Removes the file now (the destructor does it otherwise).
  void Remove();

 private:
  std::string FPath;
};

}  // namespace zuv
