// The one reporter of a Tarnic run. In direct mode results go to the
// command's output as text or JSON lines and messages to standard error; in
// machine-readable mode everything becomes JSON events, one per line, on the
// command's output, which the desktop program reads.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tarnic/internal/reporter/jsonout.h"
#include "tarnic/internal/reporter/output.h"
#include "tarnic/pkg/ctxmutex/error.h"

namespace tarnic::reporter {

struct Flags {
  bool machineReadable = false;
  bool json = false;
  bool pretty = false;
  bool noColor = false;
  bool forceColor = false;
  bool noProgressBar = false;
};

class Reporter;

// A progress bar or spinner; its message is its id.
class Bar {
 public:
  void Increment();
  void SetCurrent(std::int64_t n);
  void SetTotal(std::int64_t n, bool complete);
  void Complete();
  void Abort(bool drop);
  void Stop(bool drop);
  void EnableTriggerComplete() { trigger_ = true; }
  std::int64_t current() const { return current_; }

 private:
  friend class Reporter;
  Bar(Reporter* r, std::string msg, std::int64_t total, bool spinner)
      : r_(r), msg_(std::move(msg)), total_(total), known_(total > 0), spinner_(spinner) {}
  Reporter* r_;
  std::string msg_;
  std::int64_t total_;
  std::int64_t current_ = 0;
  bool known_;
  bool ended_ = false;
  bool spinner_;
  bool trigger_ = false;
  std::string counterFmt_, doneText_;
};

class Reporter {
 public:
  // out: the command's output (events in machine-readable mode); err:
  // standard error.
  Reporter(const Flags& f, Output* out, Output* err);

  static constexpr int kStreamVersion = 1;

  // Marks the reporter managed and writes "start" (machine-readable only).
  void Start(const std::string& command);
  // Ends the run: "error" and "end" events, indicators finished. Returns the
  // final error (the remembered failure when the command had none).
  Error Finish(const Error& err);

  Error Write(const std::string& text);
  Error WriteJSON(const Json& value);
  Error FileWritten(const std::string& path);
  void Log(const std::string& level, const std::string& source, const std::string& message);
  void ReportError(const Error& e);
  void Warn(const std::string& text);
  void Info(const std::string& text);

  // Results go to this output from now on (an output file).
  void SetOutput(Output* o);
  void NoColor() { noColor_ = true; }
  void StreamingJSON() { pretty_ = false; }
  Error OutputError();
  Error StreamError();
  void Shutdown() {}
  bool OutputIsTerminal() const { return stdout_ && stdout_->IsTerminal(); }

  bool json() const { return json_; }
  bool machineReadable() const { return !direct_; }
  bool managed() const { return managed_; }

  std::shared_ptr<Bar> NewProgressBarPercent(std::int64_t total, const std::string& message);
  std::shared_ptr<Bar> NewSpinner(const std::string& message, const std::string& counterFmt,
                                  const std::string& doneText);

 private:
  friend class Bar;
  Error writeEvent(const std::string& type, const Json& data);
  void remember(const Error& e);
  std::shared_ptr<Bar> registerBar(std::shared_ptr<Bar> b);
  // Ends one indicator with a state; caller holds mu_.
  void finishBarLocked(Bar& b, const std::string& state);
  void progressEventLocked(const Bar& b, const std::string& state);
  void draw(const Bar& b);

  Output* w_;
  Output* status_;
  Output* stdout_;
  Output* stderr_;
  Output* events_;
  bool fileOutput_ = false;
  std::mutex eventMu_;
  bool eventsClosed_ = false;
  Error streamErr_;
  std::recursive_mutex mu_;
  std::map<std::string, std::shared_ptr<Bar>> active_;
  Error err_;
  bool managed_ = false;
  bool showProgress_;
  bool isTerm_;
  bool pretty_;
  bool noColor_;
  bool direct_;
  bool json_;
  bool pInfo_;
};

}  // namespace tarnic::reporter
