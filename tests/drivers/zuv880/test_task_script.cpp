// The record orders of the ZUV880 controller against the scripted tool, for
// the answers a simulator does not give: entries without start time, page
// numbers out of range, channels the logger does not list.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "core/ubController.h"
#include "core/ubZuvZip.h"
#include "drivers/serial/uSerialReadout.h"
#include "drivers/zuv880/uControllerZUV880.h"
#include "tests/core/framework_support.h"
#include "tests/drivers/zuv880/support.h"

namespace zuv::test {
namespace {

namespace fs = std::filesystem;

// One script line: the tool's output value for commands with that word.
std::string Out(const std::string& word, const std::string& json) {
  // The script is read line by line, while the JSON in the tests may span several source lines.
  // Dropping the line breaks keeps one answer on one script line.
  std::string flat;
  for (char ch : json)
    if (ch != '\n') flat += ch;
  // The prefix opens two objects, which the two closing braces end. For "vamo" and [] the line
  // reads @vamo line {"type":"output","data":{"kind":"value","value":[]}}.
  return "@" + word + R"( line {"type":"output","data":{"kind":"value","value":)" + flat + "}}";
}

// Runs the real controller against a tool that replays a text file, with no simulator behind it. A
// test calls Logger() to write the script and add the controller, then run() for its orders. To
// change the answers it clears the list and calls Logger() again.
class Scripted880 : public ::testing::Test {
 protected:
  void SetUp() override {
    zuv880test::RuntimeDir();
    TCliZUV880::SetToolPath(ZUV880_SCRIPT_TOOL);
    RegisterZUV880();
    // The process ID and the test name keep test programs running side by side out of each other's
    // folders. Whatever an earlier run with the same name left is removed before the folder is
    // made.
    dir = fs::temp_directory_path() / ("zuv880script_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::create_directories(dir / "data");
  }
  void TearDown() override {
    // The controller goes before its folder, since its port points to the script file in there.
    list.Clear();
    fs::remove_all(dir);
    EXPECT_EQ(platform::LiveChildCount(), 0u);
  }
  // The script answers every sub-command of the orders below, and the
  // further lines of `more`.
  void Logger(const std::string& recordList, const std::vector<std::string>& stream,
              const std::vector<std::string>& more = {}) {
    std::string t = R"(line {"type":"start","data":{"version":1}})" "\n";
    t += Out("protection", R"({"role":2,"active":false})") + "\n";
    // There is deliberately no settings version in this answer. The tests that need one add a
    // further info line through `more`.
    t += Out("info", R"({"sw_number":26161,"serial":77,"sw_version_major":1,"sw_version_minor":0,"name":"S"})") + "\n";
    t += Out("sensor", R"([{"channel":0,"symbol":"T","name":"Temperature","unit":"C"}])") + "\n";
    t += Out("vamo", "[]") + "\n";
    t += Out("st", R"({"active":false})") + "\n";
    t += Out("ls", recordList) + "\n";
    for (const auto& s : stream) t += Out("rdl", s) + "\n";
    // These come after the standard answers, so a line for a word already answered above is the
    // later one, and that one counts.
    for (const auto& m : more) t += m + "\n";
    t += R"(line {"type":"end","data":{"state":"success","exit_code":0}})" "\n";
    zuv880test::WriteFile((dir / "script").string(), t);
    // The script's path takes the place of a serial port name, which is how the scripted tool
    // learns what to replay. The serial number below matches the info answer.
    port.comport = (dir / "script").string();
    port.useCLI = true;
    port.id_class = kZUV880ClassID;
    port.id_ver_pc = 0x0100;
    port.id_sn = 77;
    port.CliDetection = cpdLoggerUnlocked;
    bool isNew = false;
    c = dynamic_cast<TControllerZUV880*>(list.addZuv(port, isNew));
    ASSERT_NE(c, nullptr);
    c->setActivePort(true);
  }
  // A read-out writes into the test's data folder.
  Received run(TOrder order) {
    // Only the read-out takes a configuration: the target folder, with its closing slash. The
    // other orders get none.
    c->startOrder(order, frame.handle(),
                  order == orderRecordsReadout ? std::make_shared<TReadoutConfiguration>((dir / "data").string() + "/")
                                               : nullptr);
    EXPECT_TRUE(gui.pumpUntil([&] { return !c->HasPendingWork(); }, 30000));
    const auto f = gui.at(frame.handle(), WM_ZUV_FINISHED);
    return f.empty() ? Received{} : f.back();
  }

  zuv880test::StretchedToolLimits stretched;
  TZuvPort port;
  TControllerList list;
  GuiLoop gui{[this](int id) -> TBaseController* { return list.findController(id); }};
  MessageQueue& frame = gui.newWindow();
  TControllerZUV880* c = nullptr;
  fs::path dir;
};

}  // namespace

TEST_F(Scripted880, RecordListSkipsEntriesWithoutStartAndRefusesPagesOutOfRange) {
  // The middle entry has no start time and is left out, but it still counts in the numbering: the
  // last entry keeps number 3 and the first number 1. The list holds the newest recording first.
  Logger(R"([{"start_time":"2025-01-01T00:00:00Z","start_page":3,"no_pages":2},
             {"start_page":9,"no_pages":1},
             {"start_time":"2025-01-02T00:00:00+01:00","start_page":5,"no_pages":4}])",
         {});
  ASSERT_EQ(run(orderReadInitialInfo).kind, msgOK);
  ASSERT_EQ(run(orderRecordsList).kind, msgOK);
  TRecordInfoList& l = *c->RecordInfoList();
  ASSERT_EQ(l.Count(), 2);
  auto* first = dynamic_cast<TRecordInfoZUV880*>(l.Items(0));
  auto* second = dynamic_cast<TRecordInfoZUV880*>(l.Items(1));
  EXPECT_EQ(first->CliRecordNo, 3);
  EXPECT_EQ(first->getFirstPage(), 5u);
  // Start page 5 and four pages give 5 + 4 - 1 = 8.
  EXPECT_EQ(first->getLastPage(), 8u);
  // The time counts from the start of 2000. 2 January 2025 is 9,133 days later, or 789,091,200 s,
  // and the offset of +01:00 puts the moment one hour earlier in UTC.
  EXPECT_EQ(first->getStartTime(), (789091200LL - 3600) * 1000000000) << "nanoseconds, offset applied";
  EXPECT_EQ(second->CliRecordNo, 1);

  // A missing start time only skips its entry, but a bad value fails the whole list. In the second
  // case the last page would be 4294967295 + 2 - 1, one more than 32 bits can hold.
  for (const char* bad : {R"([{"start_time":"2025-01-01T00:00:00Z","start_page":-1,"no_pages":2}])",
                          R"([{"start_time":"2025-01-01T00:00:00Z","start_page":4294967295,"no_pages":2}])",
                          R"([{"start_time":"not a time","start_page":1,"no_pages":2}])"}) {
    SCOPED_TRACE(bad);
    // The old controller must go first, so that addZuv creates a new one for the same port and
    // script path.
    list.Clear();
    Logger(bad, {});
    ASSERT_EQ(run(orderReadInitialInfo).kind, msgOK);
    const Received r = run(orderRecordsList);
    EXPECT_EQ(r.kind, msgEXCEPTION);
    EXPECT_EQ(r.value, tecCOMMAND_ANSWER);
  }
}

TEST_F(Scripted880, ReadOutNamesUnknownChannelsAndWritesNoEmptyFile) {
  // Of the measurements, channel 0 is in the sensor answer and channel 5 is not, so the latter
  // gets a made-up name. Those with another serial have no entry in the empty vamo answer.
  Logger(R"([{"start_time":"2025-01-01T00:00:00Z","start_page":1,"no_pages":1},
             {"start_time":"2025-01-02T00:00:00Z","start_page":2,"no_pages":1}])",
         {R"({"type":"measurement","data":{"uid":{"serial":77},"time":"2025-01-01T00:00:00Z","channel":0,"value":1.5}})",
          R"({"type":"measurement","data":{"uid":{"serial":77},"time":"2025-01-01T00:00:01Z","channel":5,"value":2}})",
          R"({"type":"measurement","data":{"uid":{"serial":9,"hash":"01020304"},"time":"2025-01-01T00:00:02Z","channel":1,"value":3}})",
          R"({"type":"measurement","data":{"uid":{"serial":-9},"time":"2025-01-01T00:00:02Z","channel":1,"value":3}})"});
  ASSERT_EQ(run(orderReadInitialInfo).kind, msgOK);
  ASSERT_EQ(run(orderRecordsList).kind, msgOK);
  c->RecordInfoList()->Items(0)->bSelected = true;
  ASSERT_EQ(run(orderRecordsReadout).kind, msgOK);
  ASSERT_EQ(c->ReadoutFileList().size(), 1u);
  TZuvZipReadFile z;
  ASSERT_TRUE(z.OpenFile(c->ReadoutFileList()[0]));
  z.ReadChannels();
  std::map<std::string, std::string> units;
  // Keyed by name, so channels that share a name count once. The size is checked before the lookup
  // with square brackets below, which would add a missing name.
  for (std::size_t k = 0; k < z.ChannelCount(); ++k) units[z.Channel(k)->GetName()] = z.Channel(k)->GetUnit();
  EXPECT_EQ(units.size(), 3u);
  EXPECT_EQ(units["Temperature"], "C");
  EXPECT_TRUE(units.count("Internal 5"));
  // The data file writes an empty name or unit as "-".
  EXPECT_TRUE(units.count("-")) << "a Vamo channel without its sensor line keeps an empty name";

  // A recording without any value gives no file and nothing half-written.
  const auto filesBefore = std::distance(fs::directory_iterator(dir / "data"), fs::directory_iterator());
  list.Clear();
  Logger(R"([{"start_time":"2025-01-01T00:00:00Z","start_page":1,"no_pages":1}])",
         {R"({"type":"page-header","data":{}})"});
  // This stream holds a page header but no measurement. The data folder still has the file of the
  // first read-out, so the number of entries must stay as it was; a leftover temporary file would
  // raise it.
  ASSERT_EQ(run(orderReadInitialInfo).kind, msgOK);
  ASSERT_EQ(run(orderRecordsList).kind, msgOK);
  c->RecordInfoList()->Items(0)->bSelected = true;
  ASSERT_EQ(run(orderRecordsReadout).kind, msgOK);
  EXPECT_TRUE(c->ReadoutFileList().empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "data"), fs::directory_iterator()), filesBefore);
}

}  // namespace zuv::test

namespace zuv::test {

TEST_F(Scripted880, TheRecordStateAnswerGivesArmedRunningOrStoppedAndABadAnswerKeepsTheState) {
  Logger("[]", {});
  // The answers are given straight to the task, without running an order, so each case tests only
  // how the answer is judged.
  TTaskZUV880& task = *c->Task();
  TZUV880& w = *c->ZUVWork();
  struct Case {
    const char* answer;
    bool ok, active, armed;
  };
  const Case cases[] = {
      // Scheduled and not begun: armed.
      {R"({"active":false,"start_time":"2030-01-01T08:00:00Z","no_pages":-1})", true, false, true},
      // With an end it has run already.
      {R"({"active":false,"start_time":"2030-01-01T08:00:00Z","end_time":"2030-01-02T08:00:00Z"})", true, false,
       false},
      {R"({"active":true,"no_pages":3})", true, true, false},
      {R"({"active":false})", true, false, false},
      // Unreadable: the state before stays.
      {R"({"active":false,"start_time":"not a date"})", false, false, false},
      {R"({"active":false,"start_time":"2030-01-01T08:00:00Z","end_time":7})", false, false, false},
      {R"({"active":"yes"})", false, false, false},
      {R"([1])", false, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.answer);
    // Both flags start as true, a pair that no accepted answer here produces. An accepted answer
    // must therefore clear at least one of them, and a refused one must leave both.
    w.FRecState = true;
    w.FRecArmed = true;
    const bool r = task.ApplyRecordState(nlohmann::json::parse(k.answer), false, 0);
    EXPECT_EQ(r, k.ok);
    if (!k.ok) {
      EXPECT_TRUE(w.FRecState && w.FRecArmed) << "kept";
      continue;
    }
    EXPECT_EQ(w.FRecState, k.active);
    EXPECT_EQ(w.FRecArmed, k.armed);
    // An armed recording counts as running too, although the logger is not active yet.
    EXPECT_EQ(c->isRecordRunning(w), k.active || k.armed);
  }
  EXPECT_FALSE(task.ApplyRecordState(std::nullopt, false, 0)) << "no answer";
  // "active" true without "start_time": running, start time 0.
  ASSERT_TRUE(task.ApplyRecordState(nlohmann::json::parse(R"({"active":true})"), true, 0));
  EXPECT_EQ(w.FRecStartTime, 0);
  // The answer gave no page count, and -1 stands for that, not 0, which would be a real count.
  EXPECT_EQ(w.FActiveRecordPages, -1);
  EXPECT_GT(w.FRecordStartupCapacityUntil, 0u) << "a just-started recording shows its memory free for a while";
}

TEST_F(Scripted880, ASetupReadOrWriteOfALoggerWhoseInformationLacksTheSettingsVersionFails) {
  // Everything else a full setup read takes is there; the information says
  // nothing of the settings version, so the setup cannot be judged.
  Logger("[]", {},
         {Out("settings", R"({"device":{"name":"S","record_store_mode":"ring"}})"),
          Out("time", R"({"time":"2026-03-01T08:30:00Z","diff":0})")});
  // The missing version does not disturb the initial read. Only the setup orders depend on it.
  ASSERT_EQ(run(orderReadInitialInfo).kind, msgOK);
  const Received read = run(orderReadSetup);
  EXPECT_EQ(read.kind, msgEXCEPTION);
  EXPECT_EQ(read.value, tecSETUP_READ_FAILED);
  // A setup copy from a logger that still told its version 1.
  c->ZUVSetup()->FSettingsVersion = 1;
  c->ZUVSetup()->FSettingsDeviceName = "LAB";
  // Gives the write something to do, so that it fails over the version and not for want of a
  // change.
  c->ZUVSetup()->ConfigSections().Device().isChanged = true;
  const Received write = run(orderWriteSetup);
  EXPECT_EQ(write.kind, msgEXCEPTION);
  // The code is that of a failed read, because the write asks for the version again before sending
  // anything. The version 1 left in the setup copy is not enough.
  EXPECT_EQ(write.value, tecSETUP_READ_FAILED) << "nothing is written on a version not read again";
  EXPECT_TRUE(c->ZUVSetup()->ConfigSections().Device().isChanged);
}

TEST_F(Scripted880, AnInformationWithoutNameOrStorageSizeKeepsTheNameAndKnowsNoStorage) {
  // The later "info" line is the answer.
  Logger("[]", {},
         {Out("info", R"({"sw_number":26161,"serial":77,"sw_version_major":1,"sw_version_minor":0,
                          "settings_version":1,"internal_storage_size":null})")});
  // Both values are set beforehand to tell keeping from resetting: the answer leaves the name out,
  // so it stays, and gives the size as null, so 4096 must become 0.
  c->ZUV()->ZUVNAME = "Cold room";
  c->ZUV()->FStorageSize = 4096;
  ASSERT_EQ(run(orderReadInitialInfo).kind, msgOK);
  EXPECT_EQ(c->ZUV()->ZUVNAME, "Cold room");
  EXPECT_EQ(c->ZUV()->FStorageSize, 0u) << "no size of an earlier answer stays";
}

TEST_F(Scripted880, AScheduledStartPassesItsLocalTimeAsOneArgument) {
  // This script's argv line makes the tool answer with its own arguments, so the test sees the
  // command line exactly as the tool received it.
  zuv880test::WriteFile((dir / "args").string(), R"(line {"type":"start","data":{"version":1}})" "\nargv\n"
                        R"(line {"type":"end","data":{"state":"success","exit_code":0}})" "\n");
  TTransferZUV880 link;
  link.SetComport((dir / "args").string());
  TCommandZUV880 cmd;
  cmd.setTransfer(&link);
  const auto a = cmd.GetRecordStart(EncodeDateTime(2026, 3, 1, 8, 30, 0));
  ASSERT_TRUE(a && a->is_array());
  const auto v = a->get<std::vector<std::string>>();
  // Guards the step back of four from the end, which would leave the list if it were shorter. Only
  // the tail is compared, as other arguments may come first.
  ASSERT_GE(v.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(v.end() - 4, v.end()),
            (std::vector<std::string>{"record", "start", "--time", "2026-03-01 08:30:00"}));
  // Zero means no scheduled time. The word start must then be the last argument, with no --time
  // after it.
  const auto now = cmd.GetRecordStart(0);
  ASSERT_TRUE(now && now->is_array());
  EXPECT_EQ(now->back(), "start") << "no time: a plain start";
}

}  // namespace zuv::test
