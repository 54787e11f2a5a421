// Writes a file so that readers see either the old contents or the whole new
// contents, never a part: the bytes go to a temporary file created
// exclusively beside the target (O_EXCL, a random name another process cannot
// guess and plant beforehand), which is synced and renamed over the target on
// Commit. Until then the target is untouched; a writer that is cancelled,
// fails or is destroyed uncommitted removes its temporary file. After a
// failed call errno holds the cause, for callers that word their own errors.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zuv::platform {

class AtomicFile {
 public:
  // Creates a temporary file exclusively (O_EXCL|O_CLOEXEC, unpredictable
  // name) in the target's folder with `mode` (less the umask). Empty optional
  // and *error set when that fails.
  static std::optional<AtomicFile> Create(const std::string& target, mode_t mode, std::string* error);

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();  // removes the temporary file unless committed

  // -1 once closed, committed or cancelled.
  int fd() const { return fd_; }
  const std::string& tempPath() const { return temp_; }
  const std::string& target() const { return target_; }
  bool committed() const { return committed_; }

  // Writes all n bytes, looping over short writes and EINTR.
  bool Write(const void* data, std::size_t n, std::string* error);
  bool Write(std::string_view bytes, std::string* error) { return Write(bytes.data(), bytes.size(), error); }

  // Closes the descriptor but keeps the temporary file, for a writer that
  // fills the file by its path (and may replace it there); Commit then syncs
  // whatever file the temporary path names.
  bool CloseDescriptor(std::string* error);

  // Syncs the file, renames it over the target and syncs the folder. On
  // failure the temporary file is removed and the target left as it was.
  bool Commit(std::string* error);

  // Like Commit, but to `name` (in the target's folder) and never over an
  // existing file. When `name` is taken it returns false with errno EEXIST
  // and keeps the temporary file, so the caller can try another name; any
  // other failure removes it.
  bool CommitNoReplace(const std::string& name, std::string* error);

  // Removes the temporary file; the target is left as it was.
  void Cancel();

 private:
  AtomicFile(std::string target, std::string temp, int fd);
  void Discard();
  // Syncs and closes the file before it is renamed; false (file removed) on
  // failure.
  bool Finish(std::string* error);
  bool Fail(const std::string& what, std::string* error);

  std::string target_;
  std::string temp_;
  int fd_ = -1;
  bool done_ = false;    // renamed or removed: nothing left to clean up
  bool synced_ = false;  // on disk and closed, ready to be renamed
  bool committed_ = false;
};

// Whole-buffer convenience: Create, Write, Commit.
bool WriteFileAtomically(const std::string& target, std::string_view bytes, mode_t mode, std::string* error);

}  // namespace zuv::platform
