// The files of the setup report preview: each refresh renders into a new
// file of its own, in a folder only this user can reach. A folder in the
// shared temporary folder could be made beforehand, or be a link, by any
// other local user, who could then read or swap the reports.
#pragma once
#include <string>

namespace zuv::shell {

// `base` (the program's private runtime folder, with a trailing '/') plus
// "SetupPreview/", made with mode 0700 when missing. Throws
// std::runtime_error, saying why, when the name is a link or not a folder,
// belongs to another user or is open to others.
std::string PreviewFolder(const std::string& base);

// Creates a new empty file of eight random letters and digits with the
// extension ".pdf" in `folder`, exclusively (never an existing name, never
// through a link), mode 0600; returns its path. Throws std::runtime_error
// when none can be made.
std::string CreatePreviewFile(const std::string& folder);

}  // namespace zuv::shell
