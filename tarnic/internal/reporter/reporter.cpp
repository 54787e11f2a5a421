/*
 * Turns the results, messages and progress of a run into plain text or into a stream of JSON
 * events. Events pass through writeEvent, which holds eventMu_ so that lines don't mix, and
 * accepts nothing after "end". The first failure given to remember is kept in err_, and Finish
 * reports it when the command brings no error of its own. Bars call back into the reporter under
 * the recursive mu_; eventMu_ is taken inside mu_, never the other way round.
 */
#include "tarnic/internal/reporter/reporter.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

namespace tarnic::reporter {

Reporter::Reporter(const Flags& f, Output* out, Output* err)
    : w_(out), status_(err), stdout_(out), stderr_(err), events_(out) {
  showProgress_ = !f.noProgressBar && !f.machineReadable && err && err->IsTerminal();
  isTerm_ = out && out->IsTerminal() && !f.machineReadable;
  // Colour needs a terminal on out, so piped output goes without it even when noColor is unset;
  // forceColor overrides both conditions.
  noColor_ = (f.noColor || !(out && out->IsTerminal())) && !f.forceColor;
  pretty_ = f.pretty;
  json_ = f.json;
  direct_ = !f.machineReadable;
  pInfo_ = f.noProgressBar && !f.json;
}

void Reporter::remember(const Error& e) {
  if (!e) return;
  std::lock_guard<std::recursive_mutex> lk(mu_);
  // Only the first failure is kept, so that errors following from it can't replace it.
  if (!err_) err_ = e;
}

Error Reporter::writeEvent(const std::string& type, const Json& data) {
  std::lock_guard<std::mutex> lk(eventMu_);
  if (eventsClosed_) return Error::New("event stream already ended");
  Json msg = Json::object();
  msg["type"] = type;
  msg["data"] = data;
  const std::string line = EncodeJson(msg) + "\n";
  Error e = events_->Write(line);
  // Closed even if writing "end" failed, so a later event gets the error above and nothing can
  // follow the end.
  if (type == "end") eventsClosed_ = true;
  if (e && !streamErr_) streamErr_ = e;
  return e;
}

void Reporter::Start(const std::string& command) {
  managed_ = true;
  if (!direct_) {
    Json d = Json::object();
    d["command"] = command;
    d["version"] = kStreamVersion;
    remember(writeEvent("start", d));
  }
}

Error Reporter::Write(const std::string& text) {
  // After SetOutput the text goes to the file as it is, also in machine-readable mode; events_
  // still points at the original output.
  if (direct_ || fileOutput_) {
    Error e = w_->Write(text);
    remember(e);
    return e;
  }
  Json d = Json::object();
  d["kind"] = "value";
  d["value"] = text;
  Error e = writeEvent("output", d);
  remember(e);
  return e;
}

Error Reporter::WriteJSON(const Json& value) {
  if (direct_ || fileOutput_) {
    std::string text;
    if (pretty_ || !noColor_) {
      // Reached for colour alone too. Trailing newlines are dropped so that the one added below is
      // the only one.
      text = FormatJson(value, pretty_, !noColor_);
      while (!text.empty() && text.back() == '\n') text.pop_back();
    } else {
      text = EncodeJson(value);
    }
    return Write(text + "\n");
  }
  Json d = Json::object();
  d["kind"] = "value";
  d["value"] = value;
  Error e = writeEvent("output", d);
  remember(e);
  return e;
}

Error Reporter::FileWritten(const std::string& path) {
  // Only a reader of events has to be told the path; direct mode succeeds without printing.
  if (direct_) return {};
  Json d = Json::object();
  d["kind"] = "file";
  d["path"] = path;
  Error e = writeEvent("output", d);
  remember(e);
  return e;
}

void Reporter::Log(const std::string& level, const std::string& source, const std::string& message) {
  if (direct_) {
    std::string up = level;
    // toupper is undefined for negative values, which a plain char can hold for bytes above 127,
    // hence the cast.
    for (auto& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    remember(stderr_->Write(fmt::format("{} [{}] {}\n", up, source, message)));
    return;
  }
  Json d = Json::object();
  d["level"] = level;
  d["message"] = message;
  d["source"] = source;
  remember(writeEvent("log", d));
}

namespace {
Json MessageData(const std::string& text) {
  Json d = Json::object();
  d["message"] = text;
  return d;
}
}  // namespace

void Reporter::ReportError(const Error& e) {
  if (!status_) return;
  // The event form needs both machine-readable mode and json_; otherwise the text goes to status_
  // as a line.
  if (direct_ || !json_) {
    remember(status_->Write(e.text() + "\n"));
    return;
  }
  remember(writeEvent("error", MessageData(e.text())));
}

void Reporter::Warn(const std::string& text) {
  if (!status_) return;
  if (direct_ || !json_) {
    remember(status_->Write(text + "\n"));
    return;
  }
  remember(writeEvent("warning", MessageData(text)));
}

void Reporter::Info(const std::string& text) {
  if (!status_) return;
  if (direct_ || !json_) {
    remember(status_->Write(text + "\n"));
    return;
  }
  remember(writeEvent("info", MessageData(text)));
}

void Reporter::SetOutput(Output* o) {
  w_ = o;
  // Moved as well, so that OutputIsTerminal answers for the new output.
  stdout_ = o;
  fileOutput_ = true;
}

Error Reporter::OutputError() {
  std::lock_guard<std::recursive_mutex> lk(mu_);
  return err_;
}

Error Reporter::StreamError() {
  std::lock_guard<std::mutex> lk(eventMu_);
  return streamErr_;
}

// --- progress ---------------------------------------------------------------

void Reporter::progressEventLocked(const Bar& b, const std::string& state) {
  if (direct_) return;
  Json d = Json::object();
  d["current"] = b.current_;
  d["id"] = b.msg_;
  d["state"] = state;
  // An unknown total is sent as null, which keeps it apart from a real total of 0.
  d["total"] = b.known_ ? Json(b.total_) : Json(nullptr);
  remember(writeEvent("progress", d));
}

void Reporter::draw(const Bar& b) {
  if (!showProgress_ || !stderr_) return;
  // Returns to the line's start and erases it, so each drawing replaces the last; a newline comes
  // only once the bar has ended.
  std::string line = "\r\x1b[K" + b.msg_ + " ";
  if (b.spinner_) {
    static const char* frames[] = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};
    if (b.ended_ && !b.doneText_.empty()) {
      line += b.doneText_;
    } else {
      line += frames[b.current_ % 10];
      if (!b.counterFmt_.empty()) line += " " + fmt::format(fmt::runtime(b.counterFmt_), b.current_);
    }
  } else {
    // At least 1, because both divisions below use it and a bar may have a total of 0.
    const std::int64_t total = std::max<std::int64_t>(b.total_, 1);
    const int width = 30;
    // With current_ 5 of 20, 5 * 30 / 20 gives 7 filled cells, then the tip at index 7 and 22
    // light cells, beside 25%. A count above the total stops at 30 cells and 100%.
    const int filled = static_cast<int>(std::min<std::int64_t>(width, b.current_ * width / total));
    std::string bar;
    for (int i = 0; i < width; ++i) bar += i < filled ? "━" : (i == filled ? "╼" : "┈");
    line += fmt::format(" {} {}% ({}/{}) ", bar, std::min<std::int64_t>(100, b.current_ * 100 / total), b.current_,
                        b.total_);
  }
  if (b.ended_) line += "\n";
  stderr_->Write(line);
}

std::shared_ptr<Bar> Reporter::registerBar(std::shared_ptr<Bar> b) {
  if (pInfo_) Info(b->msg_);
  std::lock_guard<std::recursive_mutex> lk(mu_);
  if (active_.count(b->msg_)) {
    // The caller still gets a usable bar, but it is not registered and the one already active
    // keeps its place; the error surfaces in OutputError or Finish.
    if (!err_) err_ = Error::New(fmt::format("duplicate active progress: {}", b->msg_));
    return b;
  }
  active_[b->msg_] = b;
  progressEventLocked(*b, "start");
  draw(*b);
  return b;
}

std::shared_ptr<Bar> Reporter::NewProgressBarPercent(std::int64_t total, const std::string& message) {
  return registerBar(std::shared_ptr<Bar>(new Bar(this, message, total, false)));
}

std::shared_ptr<Bar> Reporter::NewSpinner(const std::string& message, const std::string& counterFmt,
                                          const std::string& doneText) {
  auto b = std::shared_ptr<Bar>(new Bar(this, message, 0, true));
  // Set before registerBar, because that draws the spinner at once.
  b->counterFmt_ = counterFmt;
  b->doneText_ = doneText;
  b->known_ = false;
  return registerBar(b);
}

void Reporter::finishBarLocked(Bar& b, const std::string& state) {
  if (b.ended_) return;
  // Set before the event and the drawing: it makes a second finish do nothing, and tells draw to
  // show the done text and end the line.
  b.ended_ = true;
  auto it = active_.find(b.msg_);
  // Compares the pointer as well as the message, since an unregistered duplicate has the same
  // message and must not remove the active bar.
  if (it != active_.end() && it->second.get() == &b) active_.erase(it);
  progressEventLocked(b, state);
  draw(b);
}

void Bar::Increment() {
  std::lock_guard<std::recursive_mutex> lk(r_->mu_);
  if (ended_) return;
  ++current_;
  r_->progressEventLocked(*this, "update");
  r_->draw(*this);
  // The last step sends two events: with a total of 3, the third Increment gives "update" with 3,
  // then "success".
  if (trigger_ && known_ && current_ >= total_) r_->finishBarLocked(*this, "success");
}

void Bar::SetCurrent(std::int64_t n) {
  std::lock_guard<std::recursive_mutex> lk(r_->mu_);
  if (ended_) return;
  current_ = n;
  r_->progressEventLocked(*this, "update");
  r_->draw(*this);
  if (trigger_ && known_ && current_ >= total_) r_->finishBarLocked(*this, "success");
}

void Bar::SetTotal(std::int64_t n, bool complete) {
  std::lock_guard<std::recursive_mutex> lk(r_->mu_);
  if (ended_) return;
  total_ = n;
  // For a spinner 0 means that the total is still unknown; for a bar it is a real total.
  known_ = n != 0 || !spinner_;
  r_->progressEventLocked(*this, "update");
  if (complete) r_->finishBarLocked(*this, "success");
}

void Bar::Complete() {
  std::lock_guard<std::recursive_mutex> lk(r_->mu_);
  r_->finishBarLocked(*this, "success");
}

void Bar::Abort(bool) {
  std::lock_guard<std::recursive_mutex> lk(r_->mu_);
  r_->finishBarLocked(*this, "error");
}

void Bar::Stop(bool) {
  // Only the drawing stops; the indicator stays registered.
}

// --- end of the run -----------------------------------------------------------

Error Reporter::Finish(const Error& given) {
  Error err = given;
  std::vector<std::shared_ptr<Bar>> bars;
  {
    std::lock_guard<std::recursive_mutex> lk(mu_);
    if (!err) err = err_;
    // Bars left active count as a failure only when nothing else went wrong.
    if (!err && !active_.empty()) err = Error::New("command finished with active progress");
    // Copied because finishBarLocked erases from active_, which would break a loop over the map;
    // the copies also keep the bars alive until drawn.
    for (auto& [k, b] : active_) bars.push_back(b);
  }
  std::string state = "success";
  int code = 0;
  if (err) {
    if (err.IsCanceled()) {
      state = "cancelled";
      code = 130;
    } else if (err.exitCode()) {
      code = *err.exitCode();
      state = code == 0 ? "success" : "error";
      // An error carrying exit code 0 is a success: it is dropped, so no "error" event goes out.
      if (code == 0) err = Error{};
    } else {
      state = "error";
      code = 1;
    }
  }
  // The order matters: the error first, then the closing state of each bar, and "end" last because
  // it shuts the stream.
  if (!direct_ && err) writeEvent("error", MessageData(err.text()));
  {
    std::lock_guard<std::recursive_mutex> lk(mu_);
    for (auto& b : bars) finishBarLocked(*b, state);
  }
  if (!direct_) {
    Json d = Json::object();
    d["exit_code"] = code;
    d["state"] = state;
    writeEvent("end", d);
  }
  if (err) return err;
  std::lock_guard<std::recursive_mutex> lk(mu_);
  // Read again, since closing the bars may have recorded a failed write after the first look.
  return err_;
}

}  // namespace tarnic::reporter
