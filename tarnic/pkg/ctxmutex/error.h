// Errors as values. An error carries its full text (outer wrappers first),
// the exit code it names (if any) and a few markers that the program must
// still recognise after wrapping: cancellation of the run, a passed
// deadline, the end of input, and the two kinds the entry treats specially.
#pragma once
#include <optional>
#include <string>
#include <utility>

namespace tarnic {

class Error {
 public:
  enum class Kind { None, Plain, Canceled, DeadlineExceeded, Eof };

  Error() = default;
  static Error New(std::string text) { return Error(Kind::Plain, std::move(text)); }
  static Error Canceled() { return Error(Kind::Canceled, "context canceled"); }
  static Error DeadlineExceeded() { return Error(Kind::DeadlineExceeded, "context deadline exceeded"); }
  static Error Eof() { return Error(Kind::Eof, "EOF"); }

  explicit operator bool() const { return kind_ != Kind::None; }
  bool ok() const { return kind_ == Kind::None; }
  const std::string& text() const { return text_; }

  // Innermost cause kind.
  Kind kind() const { return kind_; }
  bool IsCanceled() const { return kind_ == Kind::Canceled; }
  bool IsDeadline() const { return kind_ == Kind::DeadlineExceeded; }
  bool IsEof() const { return kind_ == Kind::Eof; }

  // Wraps: the new text is prefix + inner text; the cause and any exit code
  // of the inner error stay visible.
  Error Wrap(const std::string& prefix) const {
    Error e = *this;
    e.text_ = prefix + text_;
    return e;
  }
  // The exit code of the first error in the chain that carries one: a code
  // set on an outer wrapper wins over an inner one.
  Error WithExitCode(int code) const {
    Error e = *this;
    e.exitCode_ = code;
    return e;
  }
  const std::optional<int>& exitCode() const { return exitCode_; }

  // The system error number behind an error of the port, 0 when none.
  Error WithErrno(int n) const {
    Error e = *this;
    e.sysErrno_ = n;
    return e;
  }
  int sysErrno() const { return sysErrno_; }

  // Markers used by the program entry: already on the event stream, or a
  // failure of the event stream itself.
  bool reported() const { return reported_; }
  bool streamFailure() const { return streamFailure_; }
  Error AsReported() const {
    Error e = *this;
    e.reported_ = true;
    return e;
  }
  Error AsStreamFailure() const {
    Error e = Wrap("writing event stream: ");
    e.streamFailure_ = true;
    e.exitCode_.reset();
    return e;
  }

  // The code a process ends with for this error: 130 for a cancelled run,
  // else the error's own code, else 1.
  int ProcessExitCode() const {
    if (IsCanceled()) return 130;
    if (streamFailure_) return 1;
    return exitCode_.value_or(1);
  }

 private:
  Error(Kind k, std::string text) : kind_(k), text_(std::move(text)) {}
  Kind kind_ = Kind::None;
  std::string text_;
  std::optional<int> exitCode_;
  bool reported_ = false;
  bool streamFailure_ = false;
  int sysErrno_ = 0;
};

// A value or an error.
template <class T>
struct Result {
  T value{};
  Error err;
  Result() = default;
  Result(T v) : value(std::move(v)) {}  // NOLINT: implicit on purpose
  Result(Error e) : err(std::move(e)) {}  // NOLINT
  explicit operator bool() const { return err.ok(); }
};

}  // namespace tarnic
