/*
 * Create follows symbolic links to the real target, opens a temporary file for it and finds out
 * which mode a new file would get there. Write adds to the temporary file, and Commit sets the
 * mode and puts the file in the target's place. file_ carries the state: once Discard or the
 * replacing step of Commit has emptied it, further writes and commits return an error. Hexdump is
 * a separate formatter that shares none of this.
 */
#include "tarnic/internal/misc/atomicfile.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace tarnic::misc {

namespace {

// Reads errno as it stands, so it must directly follow the call that failed.
Error Sys(const std::string& what) { return Error::New(what + ": " + std::strerror(errno)).WithErrno(errno); }

// "a.txt" gives "." and "a.txt", "/a.txt" gives "/" and "a.txt", "x/y/a.txt" gives "x/y" and
// "a.txt". A trailing slash leaves the name empty.
void Split(const std::string& path, std::string& dir, std::string& name) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) {
    dir = ".";
    name = path;
  } else {
    dir = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string Quote(const std::string& s) {
  std::string o = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') o += '\\';
    o += c;
  }
  return o + "\"";
}

// getrandom may be interrupted by a signal or return fewer bytes than asked, so the loop goes on
// until the buffer is full.
Error Random(void* buf, std::size_t n) {
  auto* p = static_cast<std::uint8_t*>(buf);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = getrandom(p + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return Sys("random");
    }
    got += static_cast<std::size_t>(r);
  }
  return {};
}

}  // namespace

// The last component is followed by hand because realpath fails on a file that does not exist yet.
// Each pass resolves the folder in full and at most one link in the name.
Result<std::string> ResolveOutputPath(const std::string& path) {
  std::string cur = path;
  for (int pass = 0; pass < 255; ++pass) {
    std::string dir, name;
    Split(cur, dir, name);
    char real[PATH_MAX];
    if (!realpath(dir.c_str(), real)) return Sys("lstat " + dir);
    const std::string cand = Join(real, name);
    struct stat st{};
    if (lstat(cand.c_str(), &st) != 0) {
      // A missing file is a good answer: it is a new output, or the place a dangling link points
      // to.
      if (errno == ENOENT) return cand;
      return Sys("lstat " + cand);
    }
    if (!S_ISLNK(st.st_mode)) return cand;
    char target[PATH_MAX];
    // readlink adds no terminating zero; one byte is held back for it.
    const ssize_t n = readlink(cand.c_str(), target, sizeof target - 1);
    if (n < 0) return Sys("readlink " + cand);
    target[n] = 0;
    // A relative link counts from the folder that holds it: /data/out pointing to "logs/a" becomes
    // /data/logs/a.
    cur = target[0] == '/' ? std::string(target) : Join(real, target);
  }
  // Links that point at each other end here after 255 passes.
  return Error::New(fmt::format("too many symbolic links resolving {}", Quote(path)));
}

// Creates an empty file with 0666 and reads back what the system made of it: with umask 022 the
// answer is 0644. A default ACL on the folder is taken into account as well, which the umask alone
// would not show.
Result<mode_t> DefaultOutputMode(const std::string& folder) {
  for (int i = 0; i < 10; ++i) {
    std::uint8_t r[16];
    if (Error e = Random(r, sizeof r)) return e;
    std::string hex;
    for (auto b : r) hex += fmt::format("{:02x}", b);
    const std::string probe = Join(folder, ".zuv880-mode-" + hex);
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      // The name is taken, so another random one is tried, up to ten in all.
      if (errno == EEXIST) continue;
      return Sys("open " + probe);
    }
    struct stat st{};
    std::string errs;
    // Errors are collected instead of returned at once, so that the probe is closed and removed
    // even when fstat fails.
    if (fstat(fd, &st) != 0) errs += std::string("stat: ") + std::strerror(errno);
    if (close(fd) != 0) errs += (errs.empty() ? "" : "\n") + std::string("close: ") + std::strerror(errno);
    if (unlink(probe.c_str()) != 0) errs += (errs.empty() ? "" : "\n") + std::string("remove: ") + std::strerror(errno);
    if (!errs.empty()) return Error::New(errs);
    return static_cast<mode_t>(st.st_mode & 0777);
  }
  return Error::New("could not create unique permissions probe");
}

Result<std::unique_ptr<AtomicFile>> AtomicFile::Create(const std::string& path) {
  auto resolved = ResolveOutputPath(path);
  if (!resolved) return resolved.err.Wrap("resolve output path: ");
  std::string dir, name;
  Split(resolved.value, dir, name);
  std::unique_ptr<AtomicFile> f(new AtomicFile());
  std::string why;
  // Owner-only until Commit gives it the mode it is to have.
  f->file_ = zuv::platform::AtomicFile::Create(resolved.value, 0600, &why);
  if (!f->file_) return Error::New(why).WithErrno(errno);
  auto mode = DefaultOutputMode(dir);
  if (!mode) {
    f->Discard();
    return mode.err.Wrap("determine output permissions: ");
  }
  f->newMode_ = mode.value;
  return f;
}

AtomicFile::~AtomicFile() { Discard(); }

Error AtomicFile::Write(const std::string& text) {
  if (!file_ || file_->fd() < 0) return Error::New("write: file already closed");
  std::string why;
  if (!file_->Write(text.data(), text.size(), &why)) return Error::New(why).WithErrno(errno);
  return {};
}

Error AtomicFile::Commit() {
  if (!file_ || file_->fd() < 0) return Error::New("commit: file already closed");
  mode_t mode = newMode_;
  struct stat st{};
  // The old file's mode is read now and not in Create, so a target that appeared or changed during
  // the writing counts. The mask keeps the nine permission bits and drops set-user-ID and its
  // like.
  if (stat(file_->target().c_str(), &st) == 0) {
    mode = st.st_mode & 0777;
  } else if (errno != ENOENT) {
    return Sys("stat " + file_->target()).Wrap("stat output file: ");
  }
  // Done before the replacement, so the target does not show up under its name with the temporary
  // 0600.
  if (fchmod(file_->fd(), mode) != 0) return Sys("chmod " + file_->tempPath()).Wrap("set output permissions: ");
  std::string why;
  if (!file_->Commit(&why)) {
    // errno is saved because closing the file in reset may change it. A failed replacement ends
    // this object, whereas a failure of stat or fchmod above leaves the temporary file open.
    const int e = errno;
    file_.reset();
    return Error::New(why).WithErrno(e).Wrap("replace output file: ");
  }
  file_.reset();
  return {};
}

void AtomicFile::Discard() { file_.reset(); }

// Each half holds up to eight bytes of three characters, hence the width of 24 that keeps the last
// column aligned on a short line. Bytes 41 00 7a at base 0x10 give the address 00000010, " 41 00
// 7a" in the first half and |A.z| at the end.
std::string Hexdump(const std::uint8_t* data, std::size_t len, std::uint64_t base) {
  std::string out;
  for (std::size_t off = 0; off < len; off += 16) {
    const std::size_t n = std::min<std::size_t>(16, len - off);
    std::string first, second, chars;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t b = data[off + i];
      (i < 8 ? first : second) += fmt::format(" {:02x}", b);
      chars += (b >= 32 && b <= 126) ? static_cast<char>(b) : '.';
    }
    out += fmt::format("{:08x}: {:<24} {:<24}  |{}|", base + off, first, second, chars);
    if (n == 16) out += "\n";
  }
  // A length that is a multiple of 16 leaves a line feed after the last line; it is taken off
  // here. No input gives "".
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace tarnic::misc
