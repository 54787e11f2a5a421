// Where a run's text goes: standard output, standard error, the desktop
// program's pipe, an output file, or a string in tests.
#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "tarnic/pkg/ctxmutex/error.h"

namespace tarnic::reporter {

class Output {
 public:
  virtual ~Output() = default;
  // Writes all of the text or fails.
  virtual Error Write(const std::string& text) = 0;
  virtual bool IsTerminal() const { return false; }
};

// A descriptor the output does not own unless told.
class FdOutput : public Output {
 public:
  explicit FdOutput(int fd, bool owned = false) : fd_(fd), owned_(owned) {}
  ~FdOutput() override;
  Error Write(const std::string& text) override;
  bool IsTerminal() const override;
  int fd() const { return fd_; }

 private:
  int fd_;
  bool owned_;
};

class StringOutput : public Output {
 public:
  Error Write(const std::string& text) override {
    std::lock_guard<std::mutex> lk(m_);
    if (fail_) return Error::New(failText_);
    s_ += text;
    return {};
  }
  bool IsTerminal() const override { return term_; }
  std::string str() const {
    std::lock_guard<std::mutex> lk(m_);
    return s_;
  }
  void SetTerminal(bool t) { term_ = t; }
  void FailWrites(std::string text) {
    std::lock_guard<std::mutex> lk(m_);
    fail_ = true;
    failText_ = std::move(text);
  }

 private:
  mutable std::mutex m_;
  std::string s_;
  bool term_ = false;
  bool fail_ = false;
  std::string failText_;
};

}  // namespace tarnic::reporter
