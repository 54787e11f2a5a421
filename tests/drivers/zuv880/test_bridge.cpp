// The tool bridge against a scripted stand-in of the tool: argument vector,
// peer check of the event socket, line handling, results, time limits and
// the end of every child.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "drivers/zuv880/uCliZUV880.h"
#include "drivers/zuv880/uZUV880.h"
#include "platform/EventSocket.h"
#include "tests/drivers/zuv880/support.h"

using zuv::TCliZUV880;
using Json = nlohmann::json;
using namespace zuv880test;

namespace {

// Runs the bridge against a tool that carries out a script of steps: a test writes the steps to a
// file and passes the file's path as the port, so the tool finds its script there. Start makes the
// child and waits for it to connect, ReceiveUntilTimeout reads its event lines, and Succeeded,
// TakeAnswer and Messages then tell what came of them. The tests share one runtime folder and the
// process-wide count of live children, which are checked after each bridge test. The last two
// tests call the parsers for identity and time directly and start no tool.
const char* kStart = R"(line {"type":"start","data":{"command":"x","version":1}})";
// Success takes this event and exit code 0 together; the table of event lines below has a case for
// each of the two missing.
const char* kEndOk = R"(line {"type":"end","data":{"state":"success","exit_code":0}})";

class Bridge : public ::testing::Test {
 protected:
  // The runtime folder comes first, because making it sets XDG_RUNTIME_DIR and the test's own
  // folder lies inside it. That folder is named after the test, so the search for leftovers by
  // prefix does not trip over it.
  void SetUp() override {
    RuntimeDir();
    TCliZUV880::SetToolPath(ZUV880_SCRIPT_TOOL);
    dir = RuntimeDir() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    mkdir(dir.c_str(), 0700);
  }
  // Runs after the locals of the test body are destroyed, so a bridge has ended its child by now
  // or has left it behind.
  void TearDown() override {
    // Nothing of a command stays behind: no child, no socket folder.
    EXPECT_EQ(zuv::platform::LiveChildCount(), 0u);
    // With start position 0, rfind looks at the beginning of the name only: it gives 0 for a name
    // with the prefix and npos for others.
    for (const auto& e : Entries(RuntimeDir())) EXPECT_EQ(e.rfind("zuv880-", 0), std::string::npos) << e;
  }
  // Writes the script and returns its path (which the tool gets as port).
  std::string Script(const std::vector<std::string>& steps, const std::string& name = "script") {
    // One step per line, so a step must not hold a real line feed; the "raw" steps write it as
    // backslash and n. A second call with the same name overwrites the script, so a test with
    // several commands must run them one after the other.
    std::string t;
    for (const auto& s : steps) t += s + "\n";
    return WriteFile(dir + "/" + name, t);
  }
  std::string dir;
};

}  // namespace

// The "argv" step sends the tool's argument vector back as an output value, so the test compares
// what the child received and not what the bridge meant to send.
TEST_F(Bridge, ArgumentsArriveAsTheyStandAndTheCommandSucceeds) {
  TCliZUV880 cli;
  // The script's own name has quotes and blanks too, which puts the port argument to the same test
  // as the file argument.
  const std::string port = Script({kStart, "argv", kEndOk}, "a \"quoted\" name with blanks");
  bool created = false;
  const std::string file = dir + "/settings \"x\" 1.json";
  ASSERT_TRUE(cli.Start(port, {"settings", "write", file}, cli.answerCallback(), nullptr, 2000, created));
  EXPECT_TRUE(created);
  EXPECT_EQ(cli.ReceiveUntilTimeout(2000, 2000, true), zuv::rrChildClosed);
  EXPECT_TRUE(cli.Succeeded()) << ::testing::PrintToString(cli.Messages());
  auto a = cli.TakeAnswer();
  ASSERT_TRUE(a);
  const auto args = a->get<std::vector<std::string>>();
  // Slot 0 is followed by five arguments of the bridge in slots 1 to 5 and the caller's three in 6
  // to 8, which makes nine. The count is asserted first because the lines below index the vector.
  ASSERT_EQ(args.size(), 9u);
  EXPECT_EQ(args[1], "--machine-readable");
  EXPECT_EQ(args[2], "--port");
  EXPECT_EQ(args[3], port);
  EXPECT_EQ(args[4], "--stdout-pipe");
  EXPECT_EQ(args[6], "settings");
  EXPECT_EQ(args[8], file) << "a path with quotes and blanks is one argument";
  EXPECT_FALSE(cli.TakeAnswer()) << "the answer is handed over once";
}

// The forged answer differs from the tool's on purpose: role 2 and not active against role 0 and
// active. The result therefore shows whose lines were read.
TEST_F(Bridge, AForeignClientIsRefusedAndCannotForgeEvents) {
  const StretchedToolLimits stretched;
  TCliZUV880 cli;
  // The tool waits before it connects; meanwhile we connect and write a
  // forged success.
  const std::string port = Script({"noconnect", "sleep 300", "connect", kStart,
                                   R"(line {"type":"output","data":{"kind":"value","value":{"role":0,"active":true}}})",
                                   kEndOk});
  std::atomic<bool> forged{false};
  std::thread intruder([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The loop ends after the first connection or after five seconds, so the join below returns
    // even if no socket folder ever appears.
    while (std::chrono::steady_clock::now() < until && !forged) {
      for (const auto& e : Entries(RuntimeDir())) {
        if (e.rfind("zuv880-", 0) != 0) continue;
        const std::string path = RuntimeDir() + "/" + e + "/events";
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // The struct was zeroed and at most size minus 1 bytes are copied, so the path keeps its
        // terminating zero.
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
          const std::string lie =
              "{\"type\":\"start\",\"data\":{\"version\":1}}\n"
              "{\"type\":\"output\",\"data\":{\"kind\":\"value\",\"value\":{\"role\":2,\"active\":false}}}\n"
              "{\"type\":\"end\",\"data\":{\"state\":\"success\"}}\n";
          // The bridge may have closed this connection already. MSG_NOSIGNAL turns that into an
          // error return; without it SIGPIPE would end the whole test program.
          send(fd, lie.data(), lie.size(), MSG_NOSIGNAL);
          forged = true;
        }
        close(fd);
      }
      // The tool sleeps 300 ms before it connects, so a poll every 2 ms gets many tries inside
      // that gap.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  EXPECT_EQ(cli.QueryProtection(port, nullptr), zuv::cpdLoggerLocked) << "only the child's answer counts";
  intruder.join();
  EXPECT_TRUE(forged);
  EXPECT_GE(cli.RefusedClients(), 1u);
}

// Each case runs one script on a new bridge and compares three results: success, last output value
// and messages. Start must succeed even for scripts that send no start event, because the
// connection is what it waits for.
TEST_F(Bridge, EventLinesAreHandledByTheirRules) {
  const StretchedToolLimits stretched;  // a busy machine may start the scripted tool slowly
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    bool succeeded;
    const char* answer;  // dump of the last output value, "" for none
    std::vector<std::string> messages;
  };
  // The values 1 and [2] differ so that the dump tells which output came last. The second line
  // also spells type and kind in other letter case, which must make no difference.
  const std::string out1 = R"(line {"type":"output","data":{"kind":"value","value":1}})";
  const std::string out2 = R"(line {"type":"OUTPUT","data":{"kind":"Value","value":[2]}})";
  // The exit code becomes a message only when there is no other: "exit 2" after a success event
  // names code 2, while "exit 1" after w1 and e1 and "exit 3" after some text add nothing.
  const std::vector<Case> cases = {
      {"several lines in one write, CRLF and blanks",
       {std::string("raw ") + R"({"type":"start","data":{"version":1}})" + "\\r\\n\\r\\n  " +
            R"({"type":"output","data":{"kind":"value","value":1}})" + "\\r\\n",
        out2, R"(line {"type":"end","data":{"state":"SUCCESS"}})"},
       true, "[2]", {}},
      {"events before the start do not count", {out1, kStart, kEndOk}, true, "", {}},
      {"a newer event version makes everything after it void",
       {R"(line {"type":"start","data":{"version":2}})", out1, kEndOk},
       false, "", {"Tarnic event version 2 is not supported (expected 1)."}},
      {"garbage and incomplete objects are ignored",
       {kStart, "line not json", R"(line {"type":"output"})", R"(line {"type":1,"data":{}})",
        R"(line {"type":"output","data":{"kind":"file","path":"/x"}})", out1, kEndOk},
       true, "1", {}},
      {"a last line without line feed is read",
       {kStart, out1, R"(raw {"type":"end","data":{"state":"success"}})"}, true, "1", {}},
      {"errors and warnings are collected, a failed end does not succeed",
       {kStart, R"(line {"type":"warning","data":{"message":"w1"}})",
        R"(line {"type":"error","data":{"message":"e1"}})", R"(line {"type":"end","data":{"state":"error"}})",
        "exit 1"},
       false, "", {"w1", "e1"}},
      {"exit code 0 without end event does not succeed", {kStart, out1}, false, "1", {}},
      {"success with a failing exit code does not succeed", {kStart, kEndOk, "exit 2"}, false, "",
       {"Tarnic ended with exit code 2."}},
      {"output text and the exit code become messages", {"out some text", "exit 3"}, false, "",
       {"some text", }},
      {"a silent failure names the exit code", {"exit 4"}, false, "", {"Tarnic ended with exit code 4."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCliZUV880 cli;
    bool created = false;
    ASSERT_TRUE(cli.Start(Script(c.steps), {"x"}, cli.answerCallback(), nullptr, 2000, created));
    cli.ReceiveUntilTimeout(2000, 2000, true);
    EXPECT_EQ(cli.Succeeded(), c.succeeded);
    auto a = cli.TakeAnswer();
    // An empty JSON string would dump as two quote characters, so "" stands for no answer without
    // doubt.
    EXPECT_EQ(a ? a->dump() : "", c.answer);
    EXPECT_EQ(cli.Messages(), c.messages);
  }
}

// Of the three events two arrive: 5 with a null total gives (5, 0), 7 of 9 gives (7, 9), and the
// one without an id is dropped.
TEST_F(Bridge, ProgressHandsOverCountsAndANullTotalAsZero) {
  const StretchedToolLimits stretched;
  TCliZUV880 cli;
  std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> got;
  bool created = false;
  ASSERT_TRUE(cli.Start(Script({kStart, R"(line {"type":"progress","data":{"id":"reading record","current":5,"total":null}})",
                                R"(line {"type":"progress","data":{"id":"reading record","current":7,"total":9}})",
                                R"(line {"type":"progress","data":{"current":8}})", kEndOk}),
                        {"x"}, nullptr, [&](const std::string& id, std::int64_t c, std::int64_t t) { got.emplace_back(id, c, t); },
                        2000, created));
  cli.ReceiveUntilTimeout(2000, 2000, true);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], std::make_tuple(std::string("reading record"), std::int64_t(5), std::int64_t(0)));
  EXPECT_EQ(got[1], std::make_tuple(std::string("reading record"), std::int64_t(7), std::int64_t(9)));
}

TEST_F(Bridge, TimeLimitsEndTheChild) {
  using namespace std::chrono;
  {
    // Inactivity mode: a tool that writes every 150 ms is read to its end;
    // one silent for longer than the limit is stopped with a time-out.
    TCliZUV880 cli;
    bool created = false;
    ASSERT_TRUE(cli.Start(Script({kStart, "sleep 150", R"(line {"type":"info","data":{}})", "sleep 150", kEndOk}),
                          {"x"}, nullptr, nullptr, 2000, created));
    EXPECT_EQ(cli.ReceiveUntilTimeout(400, 400, true), zuv::rrChildClosed);
    EXPECT_TRUE(cli.Succeeded());
  }
  {
    TCliZUV880 cli;
    bool created = false;
    ASSERT_TRUE(cli.Start(Script({kStart, "ignoreterm", "sleep 60000"}), {"x"}, nullptr, nullptr, 2000, created));
    // Taken after Start, so a slow start of the child does not count. The bound of 10 s lies far
    // above the 300 ms limit and far below the child's sleep of 60 s, which tells a kill from a
    // child that was waited out.
    const auto t0 = steady_clock::now();
    EXPECT_EQ(cli.ReceiveUntilTimeout(300, 300, true), zuv::rrTimeout);
    EXPECT_LT(steady_clock::now() - t0, seconds(10)) << "a child that ignores SIGTERM is killed";
    EXPECT_FALSE(cli.Succeeded());
  }
  {
    // Total mode ends reading the given time after the first data, however
    // busy the tool is.
    std::vector<std::string> steps = {kStart};
    // 200 rounds of 20 ms keep the tool busy for at least 4 s. Reading that ends within 3 s was
    // therefore ended by the 300 ms limit and not by the end of the script.
    for (int i = 0; i < 200; ++i) {
      steps.push_back(R"(line {"type":"info","data":{}})");
      steps.push_back("sleep 20");
    }
    TCliZUV880 cli;
    bool created = false;
    ASSERT_TRUE(cli.Start(Script(steps), {"x"}, nullptr, nullptr, 2000, created));
    const auto t0 = steady_clock::now();
    EXPECT_EQ(cli.ReceiveUntilTimeout(2000, 300, false), zuv::rrSuccess);
    EXPECT_LT(steady_clock::now() - t0, seconds(3));
  }
  {
    // A tool that never connects is ended after the connect limit.
    TCliZUV880 cli;
    bool created = false;
    // The false result and the created flag say different things: the child was made, but no
    // connection came within 200 ms.
    EXPECT_FALSE(cli.Start(Script({"noconnect", "sleep 60000"}), {"x"}, nullptr, nullptr, 200, created));
    EXPECT_TRUE(created);
  }
  {
    // One that ends without connecting is noticed at once.
    TCliZUV880 cli;
    bool created = false;
    const auto t0 = steady_clock::now();
    // The connect limit is 5 s, so a return within 4 s shows that the end of the child was noticed
    // and the limit not waited out. Its text "gone" becomes the message, and exit code 5 is not
    // named beside it.
    EXPECT_FALSE(cli.Start(Script({"noconnect", "out gone", "exit 5"}), {"x"}, nullptr, nullptr, 5000, created));
    EXPECT_LT(steady_clock::now() - t0, seconds(4));
    EXPECT_EQ(cli.Messages(), std::vector<std::string>{"gone"});
  }
}

TEST_F(Bridge, ACancelRequestStopsAWaitPromptly) {
  TCliZUV880 cli;
  std::atomic<bool> stop{false};
  // The callback is asked during the wait while another thread sets the flag, hence the atomic.
  cli.setTerminated([&] { return stop.load(); });
  bool created = false;
  ASSERT_TRUE(cli.Start(Script({kStart, "sleep 60000"}), {"x"}, nullptr, nullptr, 2000, created));
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
  });
  const auto t0 = std::chrono::steady_clock::now();
  // Both limits are 30 s, so a return within 5 s comes from the cancel request. This must stay an
  // EXPECT: an ASSERT would leave the function with the thread not joined, and its destructor
  // would end the program.
  EXPECT_EQ(cli.ReceiveUntilTimeout(30000, 30000, true), zuv::rrCancel);
  t.join();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

// Nothing is received here, so the destructor alone has to end a child that would sleep for
// another minute.
TEST_F(Bridge, ADestroyedBridgeLeavesNoChild) {
  {
    TCliZUV880 cli;
    bool created = false;
    ASSERT_TRUE(cli.Start(Script({kStart, "sleep 60000"}), {"x"}, nullptr, nullptr, 2000, created));
  }
  EXPECT_EQ(zuv::platform::LiveChildCount(), 0u);
}

TEST_F(Bridge, ASecretGoesThroughStandardInputOnly) {
  TCliZUV880 cli;
  // Blank, quote and line feed are there to show that the text arrives byte for byte, with nothing
  // trimmed or escaped.
  const std::string secret = "pa ss\"word\n";
  bool created = false;
  // The script sends two output values, first the arguments and then what it read from standard
  // input. The later one replaces the earlier, so the answer taken below is the secret.
  ASSERT_TRUE(cli.Start(Script({kStart, "argv", "stdin", kEndOk}), {"protection", "unlock", "--owner", "-"}, cli.answerCallback(),
                        nullptr, 2000, created, 0, &secret));
  std::vector<Json> outs;
  cli.ReceiveUntilTimeout(2000, 2000, true);
  auto a = cli.TakeAnswer();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->get<std::string>(), secret);
  for (const auto& arg : cli.LastArguments()) EXPECT_EQ(arg.find("pa ss"), std::string::npos);
}

// Detection runs more than one command on the same script, so steps marked @info or @protection
// carry the command they answer.
TEST_F(Bridge, DetectionByTheToolsAnswers) {
  const StretchedToolLimits stretched;
  const std::string info4 =
      R"(@info line {"type":"output","data":{"kind":"value","value":{"sw_number":26161,"serial":42,"sw_version_major":0,"sw_version_minor":4}}})";
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    zuv::TCliPortDetection want;
    std::uint16_t cls;
  };
  // 26161 is 0x6631. The class is wanted even where the tool's event version is too new, and it is
  // 0 only where no answer came.
  const std::vector<Case> cases = {
      {"old firmware that cannot report its lock", {kStart, info4, kEndOk, "@protection exit 1"}, zuv::cpdLogger, 0x6631},
      {"a locked logger", {kStart, info4, R"(@protection line {"type":"output","data":{"kind":"value","value":{"role":-1,"active":true}}})", kEndOk},
       zuv::cpdLoggerLocked, 0x6631},
      {"a tool of a newer event version", {R"(line {"type":"start","data":{"version":2}})", info4, kEndOk},
       zuv::cpdInterfaceTooNew, 0x6631},
      {"no answer at all", {"exit 1"}, zuv::cpdNone, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zuv::TZuvPort port;
    zuv::TZuvPortThread thread(0, &port);
    zuv::TZuvPortIdentity id;
    EXPECT_EQ(zuv::CliDetectPort(Script(c.steps), thread, id), c.want);
    EXPECT_EQ(id.ClassID, c.cls);
  }
}

// Class and version parts out of range are clamped: 70000 becomes 65535, and version 300.-1
// becomes 255.0, so 0xFF00. A serial out of range refuses the whole answer instead, as do a
// missing number and a number given as text.
TEST(InfoIdentity, ReadsClassSerialAndVersion) {
  struct Case {
    const char* json;
    bool ok;
    std::uint16_t cls;
    std::uint32_t sn;
    std::uint16_t ver;
  };
  const Case cases[] = {
      {R"({"sw_number":26161,"serial":123456,"sw_version_major":2,"sw_version_minor":7})", true, 0x6631, 123456, 0x0207},
      {R"({"sw_number":70000,"serial":999999,"sw_version_major":300,"sw_version_minor":-1})", true, 65535, 999999, 0xFF00},
      {R"({"sw_number":26161,"serial":1234567,"sw_version_major":2,"sw_version_minor":7})", false, 0, 0, 0},
      {R"({"sw_number":26161,"serial":-1,"sw_version_major":2,"sw_version_minor":7})", false, 0, 0, 0},
      {R"({"serial":1,"sw_version_major":2,"sw_version_minor":7})", false, 0, 0, 0},
      {R"({"sw_number":"26161","serial":1,"sw_version_major":2,"sw_version_minor":7})", false, 0, 0, 0},
      {R"([1,2])", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const Json j = Json::parse(c.json);
    zuv::TZuvPortIdentity id;
    // A value other than 0 beforehand shows that a refused answer clears the identity and does not
    // merely leave it as it was.
    id.ClassID = 1;
    EXPECT_EQ(zuv::ParseInfoIdentity(&j, id), c.ok);
    EXPECT_EQ(id.ClassID, c.cls);
    EXPECT_EQ(id.SN, c.sn);
    EXPECT_EQ(id.Version, c.ver);
  }
  zuv::TZuvPortIdentity id;
  EXPECT_FALSE(zuv::ParseInfoIdentity(nullptr, id));
}

// Times count in nanoseconds from the start of 2000 in UTC, and earlier ones are negative.
// 793382400 s are 9182 days and 16 hours, which is 2025-02-20 16:00; 17:00+01:00 and 15:30-0030
// name the same moment. Year 1 lies beyond the roughly 292 years that 64 bits of nanoseconds reach
// to either side.
TEST(IsoTime, ReadsOffsetsFractionsAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t ns;
  };
  const Case cases[] = {
      {"2000-01-01T00:00:00Z", true, 0},
      {"2025-02-20T16:00:00Z", true, 793382400LL * 1000000000LL},
      {"2025-02-20T17:00:00+01:00", true, 793382400LL * 1000000000LL},
      {"2025-02-20T15:30:00-0030", true, 793382400LL * 1000000000LL},
      {"2000-01-01T00:00:00.000000123Z", true, 123},
      {"1999-12-31T23:59:59.5Z", true, -500000000},
      {"0001-01-01T00:00:00Z", false, 0},
      {"2025-02-20T16:00:00", false, 0},
      {"2025-02-20 16:00:00 +0000 UTC", false, 0},
      {"2025-13-20T16:00:00Z", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::int64_t ns = 0;
    EXPECT_EQ(zuv::ParseIsoTimeNs(c.text, ns), c.ok);
    // The number is compared for accepted texts only, so callers must not count on its value after
    // a refusal.
    if (c.ok) {
      EXPECT_EQ(ns, c.ns);
    }
  }
}
