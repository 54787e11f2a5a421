// The programs in the "Tools" folder beside Dovrane, and starting programs
// and addresses without a shell.
#pragma once
#include <string>
#include <vector>

namespace zuv::shell {

struct TExternalToolItem {
  std::string FilePath;
  std::string DisplayName;  // file name without extension
  std::string Category;     // "" for the folder itself (shown as "General")
};

// Executable files directly in `folder`, then those directly in each of its
// subfolders (category: the subfolder's name); each group by name. Deeper
// folders are not searched; a missing folder gives nothing.
std::vector<TExternalToolItem> ListExternalTools(const std::string& folder);

// Starts `program` with `args` (an argv vector, no shell), stdin and
// stdout on /dev/null, and reaps it when it ends. False when it could not
// be started.
bool SpawnDetached(const std::string& program, const std::vector<std::string>& args);

// Opens a file or address with the desktop's handler (xdg-open), the
// target as one argument.
bool OpenWithDesktop(const std::string& target);

// "CET (+01:00:00)": the zone's name and its current offset from UTC.
std::string TimeZoneLine();

}  // namespace zuv::shell
