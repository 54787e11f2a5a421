/*
 * Builds the new contents under a temporary name and switches it to the final one by a rename.
 * Create opens the file, Write fills it, and Commit or CommitNoReplace calls Finish to sync and
 * close it before renaming. The fields fd_, done_ and synced_ record how far an object has come,
 * and Discard uses them to decide what is left to clean up. Cleanup calls can change errno, so the
 * failure paths save it first and put it back last.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

namespace zuv::platform {

namespace {

void SetError(std::string* error, const std::string& what, int err) {
  if (error) *error = what + ": " + std::strerror(err);
}

// GRND_NONBLOCK makes getrandom fail instead of waiting for the entropy pool, and only a full
// 8-byte answer is taken.
std::uint64_t RandomSuffix() {
  std::uint64_t v = 0;
  if (::getrandom(&v, sizeof v, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof v)) return v;
  // getrandom can only fail this early in boot or in an odd sandbox.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  return rng();
}

// "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x"; without the slash == 0 case a
// file in the root would give an empty path.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The rename is durable only once the folder entry is on disk. Some file
// systems refuse fsync on a folder (EINVAL); the rename has happened by then,
// so that is not a failure of the write.
void SyncFolder(const std::string& path) {
  const int dfd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  (void)::fsync(dfd);
  ::close(dfd);
}

}  // namespace

AtomicFile::AtomicFile(std::string target, std::string temp, int fd)
    : target_(std::move(target)), temp_(std::move(temp)), fd_(fd) {}

std::optional<AtomicFile> AtomicFile::Create(const std::string& target, mode_t mode, std::string* error) {
  // Such a target names no file. No system call has failed here, so errno is set by hand.
  if (target.empty() || target.back() == '/') {
    errno = EISDIR;
    SetError(error, "cannot create a temporary file beside " + target, EISDIR);
    return std::nullopt;
  }
  for (int attempt = 0; attempt < 32; ++attempt) {
    // The suffix takes 4 characters for ".tmp", 16 hex digits and the terminator: 21 of the 24
    // bytes.
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".tmp%016llx", static_cast<unsigned long long>(RandomSuffix()));
    std::string temp = target + suffix;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) return AtomicFile(target, std::move(temp), fd);
    // Only a taken name is worth another try with a new suffix; other errors end the loop with
    // errno intact for the report below.
    if (errno != EEXIST) break;
  }
  const int saved = errno;
  SetError(error, "cannot create a temporary file beside " + target, saved);
  errno = saved;
  return std::nullopt;
}

// The source is left with fd_ -1 and done_ true, so its destructor neither closes the descriptor
// nor removes the file that now belongs to this object.
AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      fd_(std::exchange(other.fd_, -1)),
      done_(std::exchange(other.done_, true)),
      synced_(other.synced_),
      committed_(other.committed_) {
  other.temp_.clear();
}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    // This object's own pending file has to go first, or its descriptor and temporary file would
    // be left behind.
    Discard();
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
    other.temp_.clear();
    fd_ = std::exchange(other.fd_, -1);
    done_ = std::exchange(other.done_, true);
    synced_ = other.synced_;
    committed_ = other.committed_;
  }
  return *this;
}

AtomicFile::~AtomicFile() { Discard(); }

// Can be called repeatedly: after the first call fd_ is -1 and done_ is true, so nothing is closed
// or unlinked twice. temp_ keeps its text for later error messages.
void AtomicFile::Discard() {
  const int saved = errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!done_ && !temp_.empty()) ::unlink(temp_.c_str());
  done_ = true;
  errno = saved;
}

// A failure leaves the descriptor and the temporary file in place; the caller decides whether to
// cancel. With n == 0 nothing is written and the result is true.
bool AtomicFile::Write(const void* data, std::size_t n, std::string* error) {
  if (fd_ < 0) {
    errno = EBADF;
    SetError(error, "cannot write " + temp_, EBADF);
    return false;
  }
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t k = ::write(fd_, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      const int saved = errno;
      SetError(error, "cannot write " + temp_, saved);
      errno = saved;
      return false;
    }
    // After a short write only the rest is sent: if 4 of 10 bytes were taken, p moves on by 4 and
    // n becomes 6.
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

bool AtomicFile::CloseDescriptor(std::string* error) {
  // Closing again succeeds as long as the temporary file is still waiting to be synced.
  if (fd_ < 0) return !done_ && !synced_;
  const int fd = std::exchange(fd_, -1);
  // Linux has released the descriptor even when close reports EINTR, so that counts as closed; a
  // retry could hit a descriptor another thread has just opened.
  if (::close(fd) != 0 && errno != EINTR) {
    const int saved = errno;
    SetError(error, "cannot write " + temp_, saved);
    errno = saved;
    return false;
  }
  return true;
}

// Ends the object after a failed step, with errno still holding that step's cause on entry.
bool AtomicFile::Fail(const std::string& what, std::string* error) {
  const int saved = errno;
  Discard();
  SetError(error, what, saved);
  errno = saved;
  return false;
}

bool AtomicFile::Finish(std::string* error) {
  if (done_) {
    errno = EBADF;
    SetError(error, "cannot write " + (temp_.empty() ? target_ : temp_), EBADF);
    return false;
  }
  // A second CommitNoReplace after a taken name arrives here with the file already synced and
  // closed.
  if (synced_) return true;
  if (fd_ < 0) {
    // Filled by path: sync whatever file is there now.
    const int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return Fail("cannot write " + temp_, error);
    fd_ = fd;
  }
  if (::fsync(fd_) != 0) return Fail("cannot write " + temp_, error);
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) return Fail("cannot write " + temp_, error);
  synced_ = true;
  return true;
}

bool AtomicFile::Commit(std::string* error) {
  if (!Finish(error)) return false;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return Fail("cannot rename " + temp_ + " to " + target_, error);
  done_ = true;
  committed_ = true;
  SyncFolder(target_);
  return true;
}

bool AtomicFile::CommitNoReplace(const std::string& name, std::string* error) {
  if (!Finish(error)) return false;
  // The kernel checks the name and renames in one step, so no other process can create the file in
  // between.
  int r = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE);
  if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the flag: a hard link refuses a taken name too.
    r = ::link(temp_.c_str(), name.c_str());
    // The link gave the file a second name; dropping the temporary one completes the move.
    if (r == 0) ::unlink(temp_.c_str());
  }
  if (r != 0) {
    // Fail is not used here because it would remove the file. done_ stays false and synced_ true,
    // so the next call goes straight to the rename.
    if (errno == EEXIST) {
      SetError(error, "cannot rename " + temp_ + " to " + name, EEXIST);
      errno = EEXIST;
      return false;
    }
    return Fail("cannot rename " + temp_ + " to " + name, error);
  }
  done_ = true;
  committed_ = true;
  SyncFolder(name);
  return true;
}

void AtomicFile::Cancel() { Discard(); }

bool WriteFileAtomically(const std::string& target, std::string_view bytes, mode_t mode, std::string* error) {
  std::optional<AtomicFile> file = AtomicFile::Create(target, mode, error);
  if (!file) return false;
  if (!file->Write(bytes.data(), bytes.size(), error)) {
    const int saved = errno;
    file->Cancel();
    errno = saved;
    return false;
  }
  return file->Commit(error);
}

}  // namespace zuv::platform
