// The record and flash commands of the tarnic program against the
// simulator's recording store: three recordings, the newest wrapping round
// the end of the store.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>
#include <zip.h>

#include "tests/sim/zuv880/flash/attach.h"
#include "tests/sim/zuv880/sim.h"
#include "tests/tarnic/cmd/run.h"

using tarnictest::Tarnic;
using Json = nlohmann::json;

namespace {

// Parses output that holds one JSON value per line. Empty lines are skipped, and a line that is
// not JSON makes parse throw, which fails the test, so callers also check that nothing else was
// printed.
std::vector<Json> Lines(const std::string& out) {
  std::vector<Json> v;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) v.push_back(Json::parse(line));
  return v;
}

// Returns the entry names in archive order, which callers may compare as a whole list. An archive
// that cannot be opened gives an empty list. zip_discard closes it without writing anything back.
std::vector<std::string> ZipNames(const std::string& path) {
  std::vector<std::string> names;
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!za) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) names.push_back(zip_get_name(za, zip_uint64_t(i), 0));
  zip_discard(za);
  return names;
}

// Returns one entry's uncompressed bytes. A missing archive and a missing entry both give an empty
// string, which Json::parse rejects with an exception, so a test that parses the result fails in
// either case.
std::string ZipEntry(const std::string& path, const std::string& name) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!za) return {};
  std::string out;
  zip_stat_t st;
  if (zip_stat(za, name.c_str(), 0, &st) == 0) {
    // The size from zip_stat is the uncompressed one, so the buffer holds the whole entry and one
    // read is enough.
    out.resize(st.size);
    zip_file_t* f = zip_fopen(za, name.c_str(), 0);
    zip_fread(f, out.data(), st.size);
    zip_fclose(f);
  }
  zip_discard(za);
  return out;
}

bool Exists(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

// Reads a whole file in binary mode, so line ends stay as they are. A file that cannot be opened
// gives an empty string.
std::string Slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test a fresh simulated logger with the sample recordings and an empty folder of its
// own. Tests change the store through flash.Edit, run the program with T, then look at its exit
// code, its output and the requests the store received.
class RecordCommands : public ::testing::Test {
 protected:
  // The folder is named after the running test, so tests don't share files. It is emptied before
  // the test and not after it: leftovers of an earlier run cannot satisfy a check, and the files
  // of a failed test stay for inspection.
  void SetUp() override {
    dir = std::string(ZUV_BINARY_DIR) + "/record_cmd_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
  }
  // Runs the program against this test's simulator. Commands that work on files alone, such as
  // convert, call Tarnic directly because they need no port.
  tarnictest::Run T(std::vector<std::string> args) {
    args.push_back("--port");
    args.push_back(sim.Path());
    args.push_back("--no-progress-bar");
    return Tarnic(args);
  }
  // Counts the requests with this command code since the fixture was built, not since the last
  // run. A test that expects an exact number must ask before another run adds to it.
  std::size_t Requests(std::uint16_t cmd) const {
    std::size_t n = 0;
    for (const auto& f : flash.Requests())
      if (f.cmd == cmd) ++n;
    return n;
  }
  zuvsim::Simulator sim;
  // Must stay below sim: it is built from sim, and members are destroyed in reverse order, so the
  // attachment goes before the simulator it refers to.
  zuvsim::FlashAttachment flash{sim, zuvsim::SampleStore()};
  std::string dir;
};

}  // namespace

// The recordings form a ring: the first covers pages 10 to 12, the second starts at 13, and the
// third starts at 50, wraps round and points back to page 10.
TEST_F(RecordCommands, ListWalksTheRingOnce) {
  auto r = T({"record", "ls", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Requests(40), 3u) << "the walk stops back at the first start address";
  Json j = Json::parse(r.out);
  ASSERT_EQ(j.size(), 3u);
  EXPECT_EQ(j[0]["trigger"], "Button");
  EXPECT_EQ(j[0]["start_page"], 10);
  EXPECT_EQ(j[0]["next_page"], 13);
  EXPECT_EQ(j[1]["trigger"], "USB");
  EXPECT_EQ(j[2]["trigger"], "RTC");
  EXPECT_EQ(j[2]["start_page"], 50);
  EXPECT_LT(j[2]["end_page"].get<int>(), 50);
  // The store has 64 pages, 0 to 63. With an end page of 5, for example, pages 50 to 63 make 14
  // and pages 0 to 5 make 6: 64 - 50 + 5 + 1 = 20.
  EXPECT_EQ(j[2]["no_pages"], 64 - 50 + j[2]["end_page"].get<int>() + 1) << "pages round the end of the store";
  EXPECT_EQ(j[2]["next_page"], 10);
  EXPECT_EQ(j[0]["start_time"], "2025-02-20T16:00:00Z");
  EXPECT_FALSE(j[0]["id"].get<std::string>().empty());

  r = T({"record", "list", "-v"});
  ASSERT_EQ(r.code, 0) << r.err;
  // rfind with position 0 can match only at the start, so this is a prefix test. The prefix stops
  // before the id, whose value is not fixed here.
  EXPECT_EQ(r.out.rfind("[1]: StartTime: 2025-02-20 16:00:00 +0000 UTC\n     Trigger: Button\n     OvCnt: 0\n"
                        "     StartPage: 10\n     EndPage: 12\n     NoPages: 3\n     NextPage: 13\n     Id: ",
                        0),
            0u)
      << r.out;
}

// Covers the ways a list can end other than by coming round. An AllSet end shows as next_page -1,
// a Zero end leaves the key out, and an empty store gives an empty array in JSON but no text at
// all otherwise.
TEST_F(RecordCommands, ListEnds) {
  flash.Edit([](zuvsim::FlashStore& s) { s.end = zuvsim::FlashStore::End::AllSet; });
  Json j = Json::parse(T({"record", "ls", "--json"}).out);
  ASSERT_EQ(j.size(), 3u);
  EXPECT_EQ(j[2]["next_page"], -1);
  flash.Edit([](zuvsim::FlashStore& s) { s.end = zuvsim::FlashStore::End::Zero; });
  j = Json::parse(T({"record", "ls", "--json"}).out);
  EXPECT_FALSE(j[2].contains("next_page"));
  // Replaces the whole store with one of 64 pages of 4096 bytes and no recordings, which also
  // drops the end marker set above.
  flash.Edit([](zuvsim::FlashStore& s) { s = zuvsim::FlashStore(64 * 4096); });
  auto r = T({"record", "ls", "--json"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(Json::parse(r.out), Json::array());
  r = T({"record", "ls"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
}

// Comparing with the first start address alone would never stop this walk: it goes first, second,
// third, second, third and so on. The program has to remember each address it has asked for.
TEST_F(RecordCommands, ListThatLoopsWithoutComingRoundEnds) {
  // The last recording points back to the second, never to the first.
  flash.Edit([](zuvsim::FlashStore& s) { s.loopToSecond = true; });
  auto r = T({"record", "ls", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Json::parse(r.out).size(), 3u);
  EXPECT_EQ(Requests(40), 3u) << "an address already asked for ends the walk";
}

TEST_F(RecordCommands, StartTimeMustExistAndStandAlone) {
  const char* bad[] = {
      "2025-02-30 12:00:00",          // no such day: would be sent as March 2nd
      "2025-02-29 12:00:00",          // not a leap year
      "2025-03-01 10:00:00 garbage",  // trailing text
      "2025-03-01 10:00:00x",
      "2025-03-01 10:00:00 ",
      "2025-03-01 24:00:00",
      "2025-03-01 10:60:00",
      "2025-13-01 10:00:00",
      "2025-3-01 10:00:00",
      " 2025-03-01 10:00:00",
  };
  for (const char* t : bad) {
    // Counts all the requests the simulator has seen, so a refused time must not cause even a
    // harmless query to the logger.
    const std::size_t before = sim.Requests().size();
    auto r = T({"record", "start", "--time", t});
    EXPECT_EQ(r.code, 1) << t;
    EXPECT_NE(r.err.find("invalid start time"), std::string::npos) << t << ": " << r.err;
    EXPECT_EQ(sim.Requests().size(), before) << t << ": nothing is sent";
  }
  // 2024 is a leap year, so its February 29th is accepted. The time with the UTC suffix must stay
  // last, because the payload check below reads the last request.
  for (const char* good : {"2024-02-29 12:00:00", "2025-03-01 10:00:00 UTC"}) {
    auto r = T({"record", "start", "--time", good});
    EXPECT_EQ(r.code, 0) << good << ": " << r.err;
  }
  const auto req = flash.Requests().back();
  ASSERT_EQ(req.payload.size(), 9u);
  std::uint64_t secs = 0;
  // The start time follows the first payload byte as a 64-bit little-endian number, so the loop
  // folds it from the highest byte down. Here the bytes A0 DA C2 67 00 00 00 00 give 0x67C2DAA0,
  // or 1740823200, which is 2025-03-01 10:00:00 UTC.
  for (int i = 7; i >= 0; --i) secs = secs << 8 | req.payload[1 + std::size_t(i)];
  EXPECT_EQ(secs, 1740823200u);
}

// Follows one recording from idle through start to stop. While idle, the text leaves the page
// fields out and the JSON gives them as -1.
TEST_F(RecordCommands, StatusStartStop) {
  auto r = T({"record", "st"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "- Active: false\n  Trigger: not triggered\n");
  Json j = Json::parse(T({"record", "status", "--json"}).out);
  EXPECT_EQ(j, Json::parse(R"({"active":false,"trigger":"not triggered","ov_cnt":-1,"start_page":-1,"end_page":-1,"no_pages":-1})"));
  r = T({"record", "start", "--time", "2025-03-01 10:00:00", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  j = Json::parse(r.out);
  EXPECT_EQ(j["active"], true);
  EXPECT_EQ(j["start_page"], 50);
  EXPECT_TRUE(j.contains("id"));
  // This must be read before the next command runs, as back() is the latest request the store
  // received.
  const auto req = flash.Requests().back();
  ASSERT_EQ(req.payload.size(), 9u);
  std::uint64_t secs = 0;
  for (int i = 7; i >= 0; --i) secs = secs << 8 | req.payload[1 + std::size_t(i)];
  EXPECT_EQ(secs, 1740823200u);
  r = T({"record", "stop"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("EndTime: "), std::string::npos) << r.out;
  r = T({"record", "start", "--time", "yesterday"});
  EXPECT_EQ(r.code, 1);
}

// Takes the store through success, refusal, failure and a format already running. The last of
// these counts as success with a notice on standard error.
TEST_F(RecordCommands, Format) {
  auto r = T({"record", "format", "--fast"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Json::parse(T({"record", "ls", "--json"}).out), Json::array());

  flash.Edit([](zuvsim::FlashStore& s) { s.active = true; });
  r = T({"record", "format"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("record is active on logger"), std::string::npos) << r.err;

  // The active flag has to be cleared first, or the program would refuse again before the format
  // error could show.
  flash.Edit([](zuvsim::FlashStore& s) {
    s.active = false;
    s.formatError = -5;
  });
  r = T({"record", "format"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("error on logger: I/O error"), std::string::npos) << r.err;

  flash.Edit([](zuvsim::FlashStore& s) {
    s.formatError = 0;
    s.formatRunning = true;
  });
  r = T({"record", "format"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("formatting already in progress"), std::string::npos) << r.err;
}

// The program has to give up by itself after 10 s. That is within the 20 s after which Tarnic
// kills it, and a killed run would give code 128 + 9 = 137 instead of 1.
TEST_F(RecordCommands, FormatGivesUpOnASilentLogger) {
  flash.Edit([](zuvsim::FlashStore& s) { s.formatSilent = true; });
  auto r = T({"record", "format"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("no data from logger for 10 s"), std::string::npos) << r.err;
}

// Page 55 lies inside the third recording, which starts at page 50, so the line drops after the
// transfer has begun and not before it.
TEST_F(RecordCommands, UnpluggedDuringReadEndsAtOnceAndLeavesNoFile) {
  // The logger goes away while it sends the wrapped recording's pages.
  flash.Edit([](zuvsim::FlashStore& s) { s.hangUpAtSector = 55 * 4096; });
  const auto t0 = std::chrono::steady_clock::now();
  auto r = T({"record", "read", "3", "-o", dir + "/gone", "-f", "zip", "-f", "html"});
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("logger disconnected"), std::string::npos) << r.err;
  EXPECT_TRUE(sim.HungUp());
  // Before, the read spun on the dead port until its 10 s inactivity limit.
  EXPECT_LT(took, std::chrono::seconds(5));
  // ls -A also shows hidden files, where a temporary file could be. The listing is written beside
  // the folder, since inside it would list itself.
  std::system(("ls -A '" + dir + "' > '" + dir + ".ls'").c_str());
  EXPECT_EQ(Slurp(dir + ".ls"), "") << "no file and no temporary file stays";
}

TEST_F(RecordCommands, ReadWritesArchiveAndReport) {
  const std::string out = dir + "/out";
  // The zip format is given twice on purpose: a repeated format must not make the run fail.
  auto r = T({"record", "read", "2", "-o", out, "-f", "zip", "-f", "html", "-f", "zip"});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_TRUE(Exists(out + ".zip"));
  ASSERT_TRUE(Exists(out + ".html"));
  EXPECT_NE(r.err.find("ignore NaN/Inf value: Serial: 1234, Channel: 0 Time: "), std::string::npos) << r.err;
  auto names = ZipNames(out + ".zip");
  const std::string v = "vamo/1234-AEBAGBA-T-Probe";
  // The full list is compared, so a missing, extra or reordered entry fails. This recording has no
  // overview.json entries, unlike the longer wrapped one.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "meta.json", "events.json", "layout.json", "internal/ch-0/meta.json",
                       "internal/ch-0/values.json", "internal/ch-0/stats.json", "internal/ch-1/meta.json",
                       "internal/ch-1/values.json", "internal/ch-1/stats.json", v + "/meta.json",
                       v + "/ch-0/meta.json", v + "/ch-0/values.json", v + "/ch-0/stats.json", v + "/ch-1/meta.json",
                       v + "/ch-1/values.json", v + "/ch-1/stats.json"}));
  Json meta = Json::parse(ZipEntry(out + ".zip", "meta.json"));
  EXPECT_EQ(meta["serial"], 123456);
  EXPECT_EQ(meta["name"], "LAB");
  EXPECT_EQ(meta["trigger"], "usb");
  // The second recording starts at page 13, where the first one's next_page points: 13 * 4096 =
  // 53248.
  EXPECT_EQ(meta["flash"]["start_addr"], 13 * 4096);
  EXPECT_EQ(meta["flash"]["size"], 64 * 4096);
  EXPECT_TRUE(meta.contains("end_time"));
  Json ch0 = Json::parse(ZipEntry(out + ".zip", "internal/ch-0/meta.json"));
  EXPECT_EQ(ch0["name"], "Temperature");
  // The literal is split because a hex escape takes in every hex digit that follows, and C is one.
  // The two bytes are the degree sign in UTF-8.
  EXPECT_EQ(ch0["unit"], "\xC2\xB0" "C");
  Json vals = Json::parse(ZipEntry(out + ".zip", v + "/ch-0/values.json"));
  EXPECT_EQ(vals["value"].size(), 499u) << "the NaN is dropped";
  Json events = Json::parse(ZipEntry(out + ".zip", "events.json"));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["name"], "VamoSensor Attached");
  EXPECT_EQ(events[1]["name"], "Record Stopped");
  // A separate tool tests the archive, so the check does not rest on libzip alone. It needs unzip
  // on the test machine.
  EXPECT_EQ(std::system(("unzip -tq '" + out + ".zip' > /dev/null").c_str()), 0);
  EXPECT_NE(Slurp(out + ".html").find("const DATA_B64 = \"UEsDB"), std::string::npos);

}

TEST_F(RecordCommands, ReadWrappedRecordingWithDefaultName) {
  // Without -o the file goes to the working folder, named after serial
  // number, record id and start time.
  const Json list = Json::parse(T({"record", "ls", "--json"}).out);
  const std::string id = list[2]["id"];
  // 1704067200 is 2024-01-01 00:00:00 UTC. Adding 36200000 seconds, which is 418 days and 84800
  // seconds, gives 2025-02-22 23:33:20, so the stamp is 2025-02-22-23-33-20+0000.
  const std::time_t start = 1704067200 + 36200000;
  std::tm tm{};
  gmtime_r(&start, &tm);
  char stamp[40];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H-%M-%S+0000", &tm);
  const std::string path = "ZUV880_SN123456_" + id + "_" + stamp;
  // The child process inherits this test's working folder, so the relative path below names the
  // same file for both. It lies outside dir and has to be removed at the end.
  auto r = T({"record", "read", id});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_TRUE(Exists(path + ".zip")) << path;
  auto names = ZipNames(path + ".zip");
  EXPECT_NE(std::find(names.begin(), names.end(), "internal/ch-0/overview.json"), names.end());
  Json stats = Json::parse(ZipEntry(path + ".zip", "internal/ch-0/stats.json"));
  EXPECT_EQ(stats["count"], 6000);
  EXPECT_EQ(stats["overview_count"], 3000);
  Json ov = Json::parse(ZipEntry(path + ".zip", "internal/ch-0/overview.json"));
  EXPECT_EQ(ov["value"].size(), 3000u);
  std::size_t sectors = 0;
  for (const auto& f : flash.Requests())
    if (f.cmd == 31) ++sectors;
  // The whole recording comes from one request of command 31, even across the end of the store,
  // while the stream test sees one request of command 30 for each page.
  EXPECT_EQ(sectors, 1u);
  std::remove((path + ".zip").c_str());
}

// Recording numbers run from 1 to 3, so 0 and 4 are out of range. AAAAAAAA is accepted as an id
// but matches no recording, while 1AB cannot be read as either.
TEST_F(RecordCommands, ReadChoosesAndRefuses) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"record", "read", "0"}, "invalid record id/number"},
      {{"record", "read", "4"}, "invalid record id/number"},
      {{"record", "read", "AAAAAAAA"}, "invalid record id/number"},
      {{"record", "read", "1AB"}, "could not parse record id/number"},
      {{"record", "read", "1", "-f", "csv"}, "unsupported output format: csv"},
  };
  for (const auto& c : cases) {
    auto args = c.args;
    args.push_back("-o");
    args.push_back(dir + "/x");
    auto r = T(args);
    EXPECT_EQ(r.code, 1) << c.args[2];
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  EXPECT_FALSE(Exists(dir + "/x.zip"));
  // The format is refused before the logger is asked anything.
  const std::size_t before = flash.Requests().size();
  T({"record", "read", "1", "-f", "csv"});
  EXPECT_EQ(flash.Requests().size(), before);
}

TEST_F(RecordCommands, FailedReadLeavesNoFile) {
  // Page 14 is the second page of this recording, so the first can arrive before the error and the
  // program has a partly written result to clean up.
  flash.Edit([](zuvsim::FlashStore& s) { s.sectorFault = std::make_pair(std::uint32_t(14 * 4096), std::int16_t(-5)); });
  auto r = T({"record", "read", "2", "-o", dir + "/bad"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("error on logger: I/O error"), std::string::npos) << r.err;
  EXPECT_FALSE(Exists(dir + "/bad.zip"));
  struct stat st {};
  std::system(("ls -A '" + dir + "' > '" + dir + ".ls'").c_str());
  EXPECT_EQ(Slurp(dir + ".ls"), "") << "no temporary file stays";
  (void)st;
}

TEST_F(RecordCommands, StreamWritesEveryPage) {
  auto r = T({"record", "rdl", "1"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto lines = Lines(r.out);
  std::size_t headers = 0, values = 0, events = 0;
  for (const auto& l : lines) {
    if (l["type"] == "page-header") ++headers;
    if (l["type"] == "measurement") ++values;
    if (l["type"] == "event") ++events;
  }
  EXPECT_EQ(headers, 3u);
  EXPECT_EQ(values, 1400u);
  EXPECT_EQ(events, 2u);
  std::vector<std::uint32_t> addrs;
  for (const auto& f : flash.Requests()) {
    if (f.cmd != 30) continue;
    EXPECT_EQ(f.payload.size(), 4u);
    // The address is little-endian, and three bytes are enough because the store ends at 64 * 4096
    // = 262144. Page 10 arrives as 00 A0 00 00, which gives 40960.
    addrs.push_back(std::uint32_t(f.payload[0]) | std::uint32_t(f.payload[1]) << 8 | std::uint32_t(f.payload[2]) << 16);
  }
  EXPECT_EQ(addrs, (std::vector<std::uint32_t>{40960, 45056, 49152}));
  EXPECT_EQ(lines[0]["data"]["first_page"], true);
  // A value from the logger's own sensors carries the logger's serial number alone. Vamo values
  // also have a hash, which the search below uses to tell them apart.
  EXPECT_EQ(lines[1]["data"]["uid"], Json::parse(R"({"serial":123456})"));

  // Vamo values carry the sensor's id; the NaN becomes information only.
  const std::string file = dir + "/s.ndjson";
  r = T({"record", "stream", "2", "-o", file, "--machine-readable"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto st = Lines(Slurp(file));
  bool vamo = false;
  for (const auto& l : st)
    if (l["type"] == "measurement" && l["data"]["uid"].contains("hash")) vamo = true;
  EXPECT_TRUE(vamo);
  EXPECT_NE(r.out.find("\"file\""), std::string::npos) << r.out;

  // The wrapped recording is read across the end of the store.
  r = T({"record", "rdl", "3"});
  ASSERT_EQ(r.code, 0) << r.err;
  headers = 0;
  for (const auto& l : Lines(r.out))
    if (l["type"] == "page-header") ++headers;
  const Json list = Json::parse(T({"record", "ls", "--json"}).out);
  EXPECT_EQ(headers, list[2]["no_pages"].get<std::size_t>());
}

TEST_F(RecordCommands, ConvertAndOverview) {
  // The folder name contains a dot on purpose: adding or replacing the file extension must touch
  // the last part of the path only.
  const std::string base = dir + "/dir.v1/data";
  std::system(("mkdir -p '" + dir + "/dir.v1'").c_str());
  auto r = T({"record", "read", "1", "-o", base});
  ASSERT_EQ(r.code, 0) << r.err;
  r = Tarnic({"record", "convert", base + ".zip", "--overview", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Exists(base + ".html"));
  Json ov = Json::parse(r.out);
  EXPECT_EQ(ov["internal"]["0"]["count"], 700);
  EXPECT_EQ(ov["internal"]["0"]["name"], "Temperature");
  EXPECT_EQ(ov["events"].size(), 2u);
  EXPECT_FALSE(ov.contains("vamo"));

  std::remove((base + ".html").c_str());
  // The name is given without .zip, although data.zip exists: convert does not add the extension
  // for the user.
  r = Tarnic({"record", "convert", dir + "/dir.v1/data", "--overview"});
  EXPECT_EQ(r.code, 1) << "no such file";
  EXPECT_NE(r.err.find("could not open record file"), std::string::npos) << r.err;
  r = Tarnic({"record", "convert", base + ".zip", "-o", dir + "/other"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Exists(dir + "/other.html"));
  r = Tarnic({"record", "convert", base + ".zip", "--overview"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("internal:\n  \"0\":\n    name: Temperature"), std::string::npos) << r.out;

  // The temporary stream is destroyed at the end of the statement, which writes and closes the
  // file before the program opens it.
  std::ofstream(dir + "/junk.zip") << "not a zip";
  r = Tarnic({"record", "convert", dir + "/junk.zip"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("could not read record file: "), std::string::npos) << r.err;
  EXPECT_FALSE(Exists(dir + "/junk.html"));
}

TEST_F(RecordCommands, FlashCommands) {
  auto r = T({"flash", "read", "100", "--length", "16"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("64"), std::string::npos) << r.out;
  auto req = flash.Requests().back();
  // Address and length are sent as two 32-bit little-endian numbers. Without --length the request
  // carries the address alone, hence the 4 bytes checked next.
  EXPECT_EQ(req.payload, (std::vector<std::uint8_t>{100, 0, 0, 0, 16, 0, 0, 0}));
  r = T({"flash", "read", "0"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(flash.Requests().back().payload.size(), 4u);
  r = T({"flash", "erase", "3", "--sector"});
  ASSERT_EQ(r.code, 0) << r.err;
  // With --sector the number is multiplied by 4096: 3 * 4096 = 12288 = 0x3000, low byte first.
  EXPECT_EQ(flash.Requests().back().payload, (std::vector<std::uint8_t>{0x00, 0x30, 0, 0}));
  r = T({"flash", "erase", "--sector", "-1"});
  ASSERT_EQ(r.code, 0) << r.err;
  // A negative sector counts from the end of the store: -1 is sector 64 - 1 = 63, and 63 * 4096 =
  // 258048 = 0x3F000.
  EXPECT_EQ(flash.Requests().back().payload, (std::vector<std::uint8_t>{0x00, 0xF0, 0x03, 0}));
  r = T({"flash", "rescan"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The limits come from the 32-bit address. 4294967296 is 2^32, one past the highest address, and
  // sector 1048576 gives 1048576 * 4096, again 2^32. A plain address, unlike a sector number, may
  // not be negative.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"flash", "erase", "-1"}, "flash address out of range"},
      {{"flash", "erase", "4294967296"}, "flash address out of range"},
      {{"flash", "read", "1048576", "--sector"}, "sector number out of range"},
  };
  for (const auto& c : cases) {
    r = T(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}
