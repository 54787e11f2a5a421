/*
 * Checks the JSON encoder and the reporter that turns a command's output into either a stream of
 * JSON events or plain text. A reporter is given flags and two in-memory outputs, is driven from
 * Start through writes, logs and progress to Finish, and the captured text is then compared.
 * Failures met along the way are kept and surface at Finish or through StreamError, so many calls
 * here ignore their own result. The colour test also changes a setting shared by the process and
 * restores it.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "tarnic/internal/reporter/reporter.h"

using namespace tarnic;
using namespace tarnic::reporter;

namespace {

// Relies on one event per line: a newline inside a value has to arrive escaped, or the event would
// be split in two and neither half would parse.
std::vector<Json> Lines(const std::string& s) {
  std::vector<Json> v;
  std::istringstream in(s);
  std::string l;
  while (std::getline(in, l)) v.push_back(Json::parse(l));
  return v;
}

// Flags for the event stream. With these the tests expect everything, warnings and logs included,
// on the first output and nothing on the second.
Flags Mr() {
  Flags f;
  f.machineReadable = true;
  f.json = true;
  f.noColor = true;
  return f;
}

TEST(JsonOut, EscapingAndNumbers) {
  // Keys are expected in the order of insertion, b before a, not sorted.
  Json j = Json::object();
  j["b"] = "<a href=\"x\">&</a>\xE2\x80\xA8\xE2\x80\xA9";
  // 0xFF can't occur in UTF-8, and 0xC3 needs a continuation byte but is followed by the letter o.
  // Each becomes one U+FFFD, and the text after them survives.
  j["a"] = std::string("bad\xFF\xC3") + "ok\n\x01";
  j["n"] = 0.1;
  j["big"] = 1e21;
  j["small"] = 1e-7;
  j["i"] = -5;
  EXPECT_EQ(EncodeJson(j),
            R"({"b":"\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e\u2028\u2029","a":"bad\ufffd\ufffdok\n\u0001",)"
            R"("n":0.1,"big":1e+21,"small":1e-7,"i":-5})");
  // UTF-8 that is valid stays as it is.
  EXPECT_EQ(QuoteJson("°C µs"), "\"°C µs\"");
}

TEST(JsonOut, PrettyKeepsShortArraysOnOneLine) {
  // Covers an array of plain numbers, which stays on one line, an empty array, and an array
  // holding an object, which is broken up although it is short.
  Json j = Json::parse(R"({"a":[1,2,3],"b":{"c":[]},"d":[{"e":1}]})");
  EXPECT_EQ(FormatJson(j, true, false),
            "{\n  \"a\": [1, 2, 3],\n  \"b\": {\n    \"c\": []\n  },\n  \"d\": [\n    {\n      \"e\": 1\n    }\n  ]\n}\n");
  Json longArr = Json::array();
  // Forty four-digit numbers with their separators come to well over 200 characters, too long for
  // one line.
  for (int i = 0; i < 40; ++i) longArr.push_back(1000 + i);
  EXPECT_NE(FormatJson(longArr, true, false).find("[\n  1000,\n"), std::string::npos);
  EXPECT_NE(FormatJson(Json::parse(R"({"k":"v"})"), false, true).find("\x1b["), std::string::npos);
}

TEST(Reporter, MachineReadableRun) {
  StringOutput out, err;
  Reporter r(Mr(), &out, &err);
  r.Start("record stream");
  r.Write("text\n");
  // The keys z and a are out of alphabetical order on purpose: the value must pass through with
  // its order kept.
  r.WriteJSON(Json::parse(R"({"z":1,"a":2})"));
  r.FileWritten("out.zip");
  r.Log("debug", "serial", "hello");
  r.Warn("careful");
  r.Info("note");
  EXPECT_FALSE(r.Finish(Error{}));
  EXPECT_EQ(err.str(), "");
  const std::string expected =
      R"({"type":"start","data":{"command":"record stream","version":1}})"
      "\n"
      R"({"type":"output","data":{"kind":"value","value":"text\n"}})"
      "\n"
      R"({"type":"output","data":{"kind":"value","value":{"z":1,"a":2}}})"
      "\n"
      R"({"type":"output","data":{"kind":"file","path":"out.zip"}})"
      "\n"
      R"({"type":"log","data":{"level":"debug","message":"hello","source":"serial"}})"
      "\n"
      R"({"type":"warning","data":{"message":"careful"}})"
      "\n"
      R"({"type":"info","data":{"message":"note"}})"
      "\n"
      R"({"type":"end","data":{"exit_code":0,"state":"success"}})"
      "\n";
  EXPECT_EQ(out.str(), expected);
  // Finish has written the end event, which must stay the last line, so a later write is refused
  // with an error.
  EXPECT_EQ(r.Write("late").text(), "event stream already ended");
}

TEST(Reporter, EndStates) {
  // The last field tells whether an error event must come before the end event. An error carrying
  // exit code 0 counts as success and gets no such event, and a wrapped cancellation is still
  // recognised as one.
  const struct { Error err; int code; const char* state; bool message; } cases[] = {
      {Error::New("boom"), 1, "error", true},
      {Error::New("boom").WithExitCode(3), 3, "error", true},
      {Error::Canceled().Wrap("waiting for response: "), 130, "cancelled", true},
      {Error::New("up to date").WithExitCode(0), 0, "success", false},
  };
  for (const auto& c : cases) {
    StringOutput out, err;
    Reporter r(Mr(), &out, &err);
    r.Start("info");
    r.Finish(c.err);
    auto ev = Lines(out.str());
    EXPECT_EQ(ev.back()["data"]["exit_code"], c.code);
    EXPECT_EQ(ev.back()["data"]["state"], c.state);
    // Only Start and Finish are called, so the event before the last is either the error event or
    // the start event, and the index is always valid.
    EXPECT_EQ(ev[ev.size() - 2]["type"] == "error", c.message) << c.err.text();
  }
}

TEST(Reporter, ProgressEventsAndLeftovers) {
  StringOutput out, err;
  Reporter r(Mr(), &out, &err);
  r.Start("record read");
  auto b = r.NewProgressBarPercent(4, "Reading");
  b->Increment();
  b->SetCurrent(3);
  // The id is still in use by the first bar. No event is written for the second one, and the error
  // is held until Finish.
  auto dup = r.NewSpinner("Reading", "", "");
  auto s = r.NewSpinner("Format", "%d", "done");
  s->Complete();
  // Finish closes the bar that is still active with an error state, hence the final Reading:error.
  // The earlier duplicate error is returned, not the one about active progress.
  Error fin = r.Finish(Error{});
  EXPECT_EQ(fin.text(), "duplicate active progress: Reading");
  auto ev = Lines(out.str());
  std::vector<std::string> states;
  for (auto& e : ev)
    if (e["type"] == "progress") states.push_back(e["data"]["id"].get<std::string>() + ":" + e["data"]["state"].get<std::string>());
  EXPECT_EQ(states, (std::vector<std::string>{"Reading:start", "Reading:update", "Reading:update", "Format:start",
                                              "Format:success", "Reading:error"}));
  // Event 0 is the start of the run, so the first progress event is 1. Event 4 is Format:start,
  // after three events for Reading; a spinner has no total and reports null.
  EXPECT_EQ(ev[1]["data"], Json::parse(R"({"current":0,"id":"Reading","state":"start","total":4})"));
  EXPECT_EQ(ev[4]["data"]["total"], nullptr);

  StringOutput out2, err2;
  Reporter r2(Mr(), &out2, &err2);
  r2.Start("x");
  auto left = r2.NewProgressBarPercent(10, "Left");
  EXPECT_EQ(r2.Finish(Error{}).text(), "command finished with active progress");
}

TEST(Reporter, DirectMode) {
  StringOutput out, err;
  Flags f;
  f.noProgressBar = true;
  Reporter r(f, &out, &err);
  r.Start("info");
  r.Write("plain\n");
  r.WriteJSON(Json::parse(R"({"a":[1]})"));
  r.Log("error", "serial", "gone");
  // With the progress bar turned off, only the title is printed, and it goes to the error output
  // so that the data on the first output stays usable.
  r.NewProgressBarPercent(3, "Reading flash")->Complete();
  EXPECT_FALSE(r.Finish(Error{}));
  EXPECT_EQ(out.str(), "plain\n{\"a\":[1]}\n");
  EXPECT_EQ(err.str(), "ERROR [serial] gone\nReading flash\n");

  // A failing output is remembered and fails the run at its end.
  StringOutput bad, e2;
  bad.FailWrites("disk full");
  Reporter r2(f, &bad, &e2);
  // The result is dropped here on purpose: the reporter itself has to remember the failure.
  r2.Write("x");
  EXPECT_EQ(r2.Finish(Error{}).text(), "disk full");
}

TEST(Reporter, StreamFailureIsKept) {
  StringOutput out, err;
  out.FailWrites("broken pipe");
  Reporter r(Mr(), &out, &err);
  r.Start("info");
  // The event stream is already broken, so the failure is read from StreamError afterwards.
  // AsStreamFailure adds the prefix and gives exit code 1.
  r.Finish(Error{});
  EXPECT_EQ(r.StreamError().text(), "broken pipe");
  EXPECT_EQ(r.StreamError().AsStreamFailure().text(), "writing event stream: broken pipe");
  EXPECT_EQ(r.StreamError().AsStreamFailure().ProcessExitCode(), 1);
}

}  // namespace

namespace {

TEST(Reporter, ColourOnlyOnATerminalAndNotUnderNoColor) {
  // This setting outlives the test, so the old value is saved here and restored on the last line.
  const bool saved = NoColorEnv();
  StringOutput term, err;
  term.SetTerminal(true);
  // Set before the Reporter exists, so the outcome doesn't depend on whether it is read at
  // construction or at output.
  SetNoColorEnv(false);
  {
    Reporter r(Flags{}, &term, &err);
    r.WriteJSON(Json::parse(R"({"a":1})"));
  }
  EXPECT_NE(term.str().find("\x1b["), std::string::npos);
  StringOutput term2;
  term2.SetTerminal(true);
  SetNoColorEnv(true);
  {
    Reporter r(Flags{}, &term2, &err);
    r.WriteJSON(Json::parse(R"({"a":1})"));
  }
  EXPECT_EQ(term2.str(), "{\"a\":1}\n");
  // Never marked as a terminal, so the text stays plain even though colour is allowed by the
  // setting.
  StringOutput pipe;
  SetNoColorEnv(false);
  {
    Reporter r(Flags{}, &pipe, &err);
    r.WriteJSON(Json::parse(R"({"a":1})"));
  }
  EXPECT_EQ(pipe.str(), "{\"a\":1}\n");
  SetNoColorEnv(saved);
}

}  // namespace
