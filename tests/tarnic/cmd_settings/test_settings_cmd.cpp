// The tarnic program's settings, protection and completion commands against
// the ZUV880 simulator's settings store and lock.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "tarnic/pkg/zuv880/device.h"
#include "tests/sim/zuv880/settings/settingsstore.h"
#include "tests/sim/zuv880/sim.h"
#include "tests/tarnic/cmd/run.h"


using Json = nlohmann::json;

namespace {

// Runs tarnic commands against a simulated logger and checks three things: the exit code, the text
// on both output streams, and the requests and state that the simulator recorded. The fixture
// gives a test its own folder with a config tree, puts the same signing key there and into the
// simulator's store, and points the program at both through T(). A test then changes the simulated
// logger with Edit(), runs a command and reads the result back through Commands() or the store's
// state. The completion test at the end needs no simulator: it feeds the generated script to bash.
std::vector<std::uint8_t> TestKey() {
  std::vector<std::uint8_t> k(28);
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(0xA0 + i);
  return k;
}

// Gives two lowercase digits per byte, high half first, so 0xA0 becomes "a0" and a 28-byte key
// becomes the 56 digits that the key file holds.
std::string Hex(const std::vector<std::uint8_t>& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (auto c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

// Takes the output as one JSON document per line. Json::parse throws on a line that is not JSON,
// so stray text among the events fails the test.
std::vector<Json> Events(const std::string& out) {
  std::vector<Json> ev;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) ev.push_back(Json::parse(line));
  return ev;
}

// In this raw string \r\n is a JSON escape, not a line break. It turns into the bytes CR and LF
// once the document is parsed, which is how they show up in the written block.
const char* const kCsvDoc = R"({"csv":{"delimiter":";","decimal_point":",","newline":"\r\n","line_number_limit":0}})";

class SettingsCmd : public ::testing::Test {
 protected:
  SettingsCmd() {
    char tmpl[] = "/tmp/zuv-settings-XXXXXX";
    // mkdtemp fills in the X's in place, so the template must be a writable array. The result is
    // copied into dir_ because tmpl ends with the constructor.
    dir_ = mkdtemp(tmpl);
    mkdir((dir_ + "/config").c_str(), 0700);
    // mkdir creates one level at a time, so config has to exist before config/tarnic, and both
    // before the key file is opened.
    mkdir((dir_ + "/config/tarnic").c_str(), 0700);
    // The program signs with the test's key, and the logger expects it.
    std::ofstream(dir_ + "/config/tarnic/settings-signing.key") << Hex(TestKey()) << "\n";
    zuvsim::SettingsState st;
    st.signingKey = TestKey();
    st.factoryKey = std::vector<std::uint8_t>(32, 0x5A);
    store_ = std::make_unique<zuvsim::SettingsAttachment>(sim_, st);
  }
  ~SettingsCmd() override {
    // The attachment was built on sim_, so it has to go while sim_ still exists. The member order
    // gives the same guarantee: store_ is declared after sim_ and would be destroyed before it.
    store_.reset();
    std::system(("rm -rf " + dir_).c_str());
  }
  // Takes args by value because it appends the simulator's port to them. HOME and XDG_CONFIG_HOME
  // point into the test's folder, so the key file written by the constructor is the one in the
  // program's config tree.
  tarnictest::Run T(std::vector<std::string> args, const std::string* input = nullptr) {
    args.push_back("--port");
    args.push_back(sim_.Path());
    return tarnictest::Tarnic(args, nullptr, {"XDG_CONFIG_HOME=" + dir_ + "/config", "HOME=" + dir_}, input);
  }
  // The stream is a temporary that closes at the end of its statement, so the text is on disk
  // before the path is handed to a command. Reusing a name replaces the earlier content.
  std::string File(const std::string& name, const std::string& text) {
    const std::string p = dir_ + "/" + name;
    std::ofstream(p) << text;
    return p;
  }
  // Lists the command numbers of the requests recorded so far, not just those of the last run. A
  // count taken after a second run therefore includes the first.
  std::vector<std::uint16_t> Commands() {
    std::vector<std::uint16_t> c;
    for (const auto& f : sim_.Requests()) c.push_back(f.cmd);
    return c;
  }
  template <class F>
  void Edit(F f) {
    store_->Edit(f);
  }
  // Takes the simulator's mutex, which is not recursive: calling this while the same thread
  // already holds it would hang.
  std::uint32_t Serial() {
    std::lock_guard<std::mutex> lk(sim_.mutex());
    return sim_.logger().serial;
  }

  std::string dir_;
  zuvsim::Simulator sim_;
  std::unique_ptr<zuvsim::SettingsAttachment> store_;
};

TEST_F(SettingsCmd, CsvWriteSendsOneSignedBlock) {
  const std::string doc = File("csv.json", kCsvDoc);
  auto r = T({"settings", "write", doc});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The echo of what is written.
  EXPECT_EQ(Json::parse(r.out), Json::parse(kCsvDoc));
  auto st = store_->State();
  ASSERT_EQ(st.writes.size(), 1u);
  const auto& p = st.writes[0];
  // The expected block without its code. 30 is the key of the csv block and 11 the number of data
  // bytes that follow: delimiter, decimal point, CR LF and the zero line limit. That makes 6 + 11
  // = 17 bytes, and 33 with the 16-byte code.
  const std::vector<std::uint8_t> head = {1, 0, 30, 0, 11, 0, ';', 0, ',', 0, '\r', '\n', 0, 0, 0, 0, 0};
  ASSERT_EQ(p.size(), head.size() + 16);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), p.begin()));
  // The expected code is computed here from the key, the current serial number and the 17 bytes
  // before it, so a change to one of these inputs has to be made on both sides.
  const auto mac = zuvsim::BlockMac(TestKey(), Serial(), p.data(), head.size());
  EXPECT_TRUE(std::equal(mac.begin(), mac.end(), p.begin() + head.size()));
  int writes = 0;
  for (auto c : Commands()) writes += c == 71;
  EXPECT_EQ(writes, 1);

  // The code follows the serial number.
  {
    std::lock_guard<std::mutex> lk(sim_.mutex());
    // The inner scope frees the mutex before the next command runs. The first block was signed for
    // the old serial number, so the second run has to come to another code from the same document.
    sim_.logger().serial = 654321;
  }
  r = T({"settings", "write", doc});
  ASSERT_EQ(r.code, 0) << r.err;
  st = store_->State();
  ASSERT_EQ(st.writes.size(), 2u);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), st.writes[1].begin()));
  // Offset 17 is where the code starts, after the unchanged head. std::equal takes its length from
  // the first block alone, so the second must be at least as long.
  EXPECT_FALSE(std::equal(st.writes[0].begin() + 17, st.writes[0].end(), st.writes[1].begin() + 17));

  // A logger that expects another key refuses the block: the command fails.
  Edit([](zuvsim::SettingsState& s) { s.signingKey = std::vector<std::uint8_t>(28, 1); });
  r = T({"settings", "write", doc});
  EXPECT_EQ(r.code, 1);
  // rfind with position 0 can match only at the start, which makes this a prefix test. The
  // logger's own reason after the prefix is left open.
  EXPECT_EQ(r.err.rfind("error writing setting: csv: error on logger: ", 0), 0u) << r.err;
}

TEST_F(SettingsCmd, SigningKeyIsASettingWithADefault) {
  // Without a key file the default is used and written, owner only.
  const std::string keyFile = dir_ + "/config/tarnic/settings-signing.key";
  // The fixture has already written a key file, so it must go first or the default would not come
  // into play.
  unlink(keyFile.c_str());
  // The literal has 28 characters and a closing NUL. The copies below stop at dk + 28 because the
  // NUL is not part of the key.
  const char dk[] = "ZUV880 settings signing key!";
  Edit([&](zuvsim::SettingsState& s) { s.signingKey.assign(dk, dk + 28); });
  auto r = T({"settings", "write", File("csv.json", kCsvDoc)});
  ASSERT_EQ(r.code, 0) << r.err;
  struct stat st{};
  ASSERT_EQ(stat(keyFile.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(keyFile);
  std::string text;
  in >> text;
  EXPECT_EQ(text, Hex(std::vector<std::uint8_t>(dk, dk + 28)));
  // A damaged key file is named, its content never shown.
  std::ofstream(keyFile) << "abc";
  r = T({"settings", "write", File("csv.json", kCsvDoc)});
  EXPECT_EQ(r.code, 1);
  // 56 is two hex digits for each of the 28 key bytes; the three characters in the file fall short
  // of that.
  EXPECT_NE(r.err.find("expected 56 hex digits"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("abc"), std::string::npos);
}

TEST_F(SettingsCmd, ReadWriteReadRoundTrip) {
  // A logger that holds 1.5 s for internal sensor 2, and a few blocks more.
  Edit([](zuvsim::SettingsState& s) {
    std::vector<std::uint8_t> is(64, 0);
    is[0] = 10;
    // Byte 4 belongs to sensor "2" and counts tenths of a second: 15 reads back as "1500ms" below.
    is[4] = 15;
    s.blocks[10] = is;
    std::vector<std::uint8_t> dev(17, 0);
    // Copies the five letters without a terminator. The rest of the name is zero already because
    // the vector was filled with zeros. Byte 16, after the name, holds the store mode, and 1 reads
    // back as "linear".
    std::memcpy(dev.data(), "Lab 7", 5);
    dev[16] = 1;
    s.blocks[2] = dev;
    s.blocks[103] = {1, 0x19, 0, 0, 0};
  });
  auto r1 = T({"settings", "read"});
  ASSERT_EQ(r1.code, 0) << r1.err;
  const Json j = Json::parse(r1.out);
  EXPECT_EQ(j["internal_sensor"]["2"]["sample_period"], "1500ms");
  EXPECT_EQ(j["device"], Json::parse(R"({"name":"Lab 7","record_store_mode":"linear"})"));
  EXPECT_EQ(j["security"]["user_permission"]["permission"]["read_record"], true);
  // Must be taken before the write below, since it is what the blocks are compared with
  // afterwards.
  const auto before = store_->State().blocks;

  auto v = T({"settings", "validate", File("s.json", r1.out)});
  EXPECT_EQ(v.code, 0) << v.err;
  EXPECT_EQ(v.out, "");
  auto w = T({"settings", "write", File("s.json", r1.out)});
  ASSERT_EQ(w.code, 0) << w.err;
  // The document from a full read covers ten blocks although the store was given three, so a write
  // also sends the ones that were read as empty. Reading and validating add nothing to this count.
  EXPECT_EQ(store_->State().writes.size(), 10u);
  // Blocks come back as they were; those the logger held none of as zeros.
  for (const auto& [key, value] : store_->State().blocks) {
    auto it = before.find(key);
    // A key missing from the earlier state is compared with zeros of the same length, so a block
    // may appear through the write but may not gain content.
    EXPECT_EQ(value, it != before.end() ? it->second : std::vector<std::uint8_t>(value.size(), 0)) << key;
  }
  auto r2 = T({"settings", "read"});
  // Compares the text and not the parsed JSON, so the order of keys and the layout have to be
  // stable too.
  EXPECT_EQ(r2.out, r1.out);

  // From standard input when it is a pipe.
  const std::string doc = kCsvDoc;
  auto p = T({"settings", "write"}, &doc);
  EXPECT_EQ(p.code, 0) << p.err;
  p = T({"settings", "validate"}, &doc);
  EXPECT_EQ(p.code, 0) << p.err;
  // Without a file and without a pipe there is nothing to write.
  auto n = T({"settings", "write"});
  EXPECT_EQ(n.code, 1);
  EXPECT_EQ(n.err, "no data given\n");
}

TEST_F(SettingsCmd, RefusedBlocksAreWarningsNotFailures) {
  Edit([](zuvsim::SettingsState& s) {
    s.locked = true;
    s.role = 0;
    s.passwords[0] = {};
    // The lists are kept per role, here for role 0, the one in force. 103 is the user's permission
    // block and 104 the operator's; both refuse reading, but 103 alone refuses writing.
    s.refuseRead[0] = {103, 104};
    s.refuseWrite[0] = {103};
  });
  auto r = T({"settings", "read"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "no permission to read: security.user_permission\nno permission to read: security.operator_permission\n");
  // With both of its blocks refused, the whole security object is left out instead of appearing
  // empty.
  EXPECT_FALSE(Json::parse(r.out).contains("security"));

  const std::string perm =
      R"({"active":true,"permission":{"config":true,"start_record":true,"stop_record":true,"list_record":true,"read_record":true,"online":true,"format_store":true,"read_sensor":true,"read_vamo_sensor":true}})";
  // Joins two documents into one: substr(1) drops the opening brace of the csv document, and its
  // last brace then closes the combined object.
  const std::string doc = std::string(R"({"security":{"user_permission":)") + perm + R"(,"operator_permission":)" +
                          perm + "}," + std::string(kCsvDoc).substr(1);
  auto w = T({"--machine-readable", "settings", "write", File("w.json", doc)});
  ASSERT_EQ(w.code, 0) << w.out;
  auto ev = Events(w.out);
  std::vector<std::string> warnings;
  for (const auto& e : ev)
    if (e["type"] == "warning") warnings.push_back(e["data"]["message"]);
  // Comparing the whole list also proves that block 104 gave no warning, although it refuses to be
  // read.
  EXPECT_EQ(warnings, std::vector<std::string>{"no permission to write: security.user_permission"});
  EXPECT_EQ(ev.back()["data"]["exit_code"], 0);
  // The blocks after the refused one were written.
  auto st = store_->State();
  EXPECT_TRUE(st.blocks.count(104));
  EXPECT_TRUE(st.blocks.count(30));
  EXPECT_FALSE(st.blocks.count(103));
}

TEST_F(SettingsCmd, FailuresBeforeAndDuringTheWalk) {
  // An unknown key fails after the identity was read and before any write.
  auto r = T({"settings", "write", File("bad.json", R"({"csv":{"delimiter":";","decimal_point":",","newline":"\n","line_number_limit":0},"bogus":1})")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("invalid settings: ", 0), 0u) << r.err;
  auto cmds = Commands();
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), 1), cmds.end());
  // 71 is the command that carries a settings block. Its absence shows that the whole document is
  // checked before the first block goes out.
  EXPECT_EQ(std::find(cmds.begin(), cmds.end(), 71), cmds.end());
  r = T({"settings", "validate", File("bad2.json", R"({"device":{}})")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("missing property \"name\""), std::string::npos) << r.err;
  r = T({"settings", "validate", dir_ + "/missing.json"});
  EXPECT_EQ(r.code, 1);

  // An I/O error of the logger on one block stops the read; nothing printed.
  Edit([](zuvsim::SettingsState& s) { s.faultKey = 20; });
  r = T({"settings", "read"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  // Block 20 is vamo_port. Unlike a missing permission, which is a warning, an I/O error ends the
  // command, and the message names the block where it stopped.
  EXPECT_EQ(r.err, "error reading settings: vamo_port: error on logger: I/O error\n");
}

// What validates can be written: the ranges that writing checks are
// checked by validating too, and the document is read with a cap, so an
// endless input is refused instead of filling the memory.
TEST_F(SettingsCmd, ValidateChecksWhatWriteChecks) {
  // The first number is 2 to the power of 70, too large for a 64-bit integer. The second period is
  // 3.6e12 seconds; in nanoseconds that is 3.6e21, above the signed 64-bit limit of about 9.2e18.
  struct Case {
    const char* name;
    std::string doc;
    const char* err;  // a part of the error
  } cases[] = {
      {"cache size beyond any field",
       R"({"channel_config":{"1-0":{"gid":1,"channel":0,"sample_cache_size":1180591620717411303424,"flags":[]}}})",
       "does not fit"},
      {"period beyond any duration", R"({"default_sample_period":{"internal_sensor":"1000000000h"}})", "invalid settings: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = File("doc.json", c.doc);
    auto v = T({"settings", "validate", path});
    EXPECT_EQ(v.code, 1);
    EXPECT_EQ(v.err.rfind("invalid settings: ", 0), 0u) << v.err;
    EXPECT_NE(v.err.find(c.err), std::string::npos) << v.err;
    auto w = T({"settings", "write", path});
    EXPECT_EQ(w.code, 1);
    // A successful write echoes the document, so empty output shows that the refusal came before
    // the echo.
    EXPECT_EQ(w.out, "");
  }
}

TEST_F(SettingsCmd, DocumentsAreReadWithACap) {
  // A valid document padded past 1 MiB, from a file and from a pipe.
  const std::string big = std::string(kCsvDoc) + std::string((1u << 20) + 1, ' ');
  const std::string path = File("big.json", big);
  auto r = T({"settings", "validate", path});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("larger than 1 MiB"), std::string::npos) << r.err;
  r = T({"settings", "validate"}, &big);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("standard input: settings document larger than 1 MiB"), std::string::npos) << r.err;
  // An endless device ends the read as soon as the cap is passed.
  for (const char* cmd : {"validate", "write"}) {
    SCOPED_TRACE(cmd);
    // /dev/zero has no end, so a program that read to the end before checking the size would not
    // return from this call.
    r = T({"settings", cmd, "/dev/zero"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "read /dev/zero: settings document larger than 1 MiB\n");
  }
  const auto cmds = Commands();
  EXPECT_EQ(std::count(cmds.begin(), cmds.end(), std::uint16_t{71}), 0);
  // A folder is named as what it is, not as a document that ends early.
  r = T({"settings", "validate", dir_});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "read " + dir_ + ": Is a directory\n");
}

TEST_F(SettingsCmd, ReadToFileApplyAndClear) {
  const std::string out = dir_ + "/out.json";
  auto r = T({"--machine-readable", "settings", "read", "--output", out});
  ASSERT_EQ(r.code, 0) << r.out;
  auto ev = Events(r.out);
  bool fileEvent = false;
  for (const auto& e : ev)
    if (e["type"] == "output" && e["data"]["kind"] == "file" && e["data"]["path"] == out) fileEvent = true;
  EXPECT_TRUE(fileEvent) << r.out;
  std::ifstream in(out);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_TRUE(Json::parse(ss.str()).contains("csv"));

  EXPECT_EQ(T({"settings", "apply"}).code, 0);
  EXPECT_EQ(T({"settings", "clear"}).code, 0);
  auto st = store_->State();
  // Checked before the failing apply below, so the counts belong to the two successful commands.
  EXPECT_EQ(st.applied, 1);
  EXPECT_EQ(st.cleared, 1);
  // 72 is the command that apply sends. Status -5 comes out as "I/O error", here without a block
  // name because apply does not walk the blocks.
  sim_.SetStatus(72, -5);
  r = T({"settings", "apply"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "error on logger: I/O error\n");
}

TEST_F(SettingsCmd, ProtectionStatusLockAndUnlock) {
  Edit([](zuvsim::SettingsState& s) {
    s.role = 2;
    s.locked = false;
  });
  auto r = T({"protection", "status"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Current role: owner\nLocked: false\n");
  r = T({"lock", "status", "--json"});
  EXPECT_EQ(Json::parse(r.out), Json::parse(R"({"role":2,"active":false})"));
  r = T({"--machine-readable", "lock", "status"});
  auto ev = Events(r.out);
  // "lock" is another name for "protection"; the event reports the full name whichever one was
  // typed.
  EXPECT_EQ(ev[0]["data"]["command"], "protection status");
  EXPECT_EQ(ev[1]["data"]["value"], Json::parse(R"({"role":2,"active":false})"));

  const std::uint32_t serial = Serial();
  const auto key = tarnic::zuv880::HashPassword(serial, "s3cret pw");
  // Goes through all recorded requests and keeps the last match, so it gives the newest payload
  // for a command. Without a match the result is empty, and indexing it is then not allowed.
  auto lastPayload = [&](std::uint16_t cmd) {
    std::vector<std::uint8_t> p;
    for (const auto& f : sim_.Requests())
      if (f.cmd == cmd) p = f.payload;
    return p;
  };
  // Setting the operator's password locks the logger.
  r = T({"protection", "lock", "--operator", "s3cret pw"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto p = lastPayload(80);
  // One role byte, 1 for the operator, and the 32-byte password hash, which depends on the serial
  // number as well as the password.
  ASSERT_EQ(p.size(), 33u);
  EXPECT_EQ(p[0], 1);
  EXPECT_TRUE(std::equal(key.begin(), key.end(), p.begin() + 1));
  r = T({"protection", "status"});
  EXPECT_EQ(r.out, "Current role: none\nLocked: true\n");
  // Unlock with the password from standard input; owner wins over operator.
  const std::string wrong = "nope\n";
  r = T({"protection", "unlock", "--operator", "-"}, &wrong);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("error on logger: ", 0), 0u);
  const std::string right = "s3cret pw\n";
  r = T({"protection", "unlock", "--operator", "-"}, &right);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(lastPayload(81)[0], 1);
  // The newline after the piped password was not hashed, or the unlock would have failed. No
  // prompt appears either, unlike with a terminal.
  EXPECT_EQ(r.out + r.err, "");
  r = T({"protection", "status", "--json"});
  // Unlocking gives this session the operator role but leaves the lock active.
  EXPECT_EQ(Json::parse(r.out), Json::parse(R"({"role":1,"active":true})"));
  r = T({"protection", "unlock", "--operator", "--owner", "x"});
  EXPECT_EQ(lastPayload(81)[0], 2);
  r = T({"protection", "unlock"});
  EXPECT_EQ(lastPayload(81), std::vector<std::uint8_t>{0});
  // Lock without a password: role none, whatever the role flag.
  r = T({"protection", "lock", "--owner"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(lastPayload(80), std::vector<std::uint8_t>{0xFF});
  // Removing a password sends the role with a zero key, password or not.
  r = T({"protection", "lock", "--operator", "--rm-pw", "ignored"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The recorded payload is the role byte alone, against 33 bytes when a password was set. The
  // password given on the command line plays no part.
  EXPECT_EQ(lastPayload(80), std::vector<std::uint8_t>{1});
  EXPECT_FALSE(store_->State().locked);
}

TEST_F(SettingsCmd, PasswordFromATerminalIsNotEchoed) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  // The other end of the terminal can be opened only after grantpt and unlockpt.
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  // Our own descriptor of the terminal keeps it alive and shows its modes.
  const int keep = open(slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(keep, 0);
  termios t{};
  tcgetattr(keep, &t);
  // The thread below takes echo being off as its signal to type, so the test means something only
  // if echo is on at the start.
  ASSERT_TRUE(t.c_lflag & ECHO);
  // Serial() locks the simulator's mutex inside this callback, which works only as long as Edit()
  // does not hold that mutex while it runs it.
  Edit([&](zuvsim::SettingsState& s) { s.passwords[1] = tarnic::zuv880::HashPassword(Serial(), "pw 42"); });

  std::string echoed;
  bool typed = false;
  std::thread user([&] {
    // Type the password once the program has switched echo off.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      termios now{};
      tcgetattr(keep, &now);
      if (!(now.c_lflag & ECHO)) {
        typed = write(master, "pw 42\n", 6) == 6;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pollfd p{master, POLLIN, 0};
    // Gathers what the terminal sends back until it has been quiet for 300 ms. An echoed password
    // would arrive here.
    while (poll(&p, 1, 300) > 0) {
      char buf[64];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      echoed.append(buf, static_cast<std::size_t>(n));
    }
  });
  std::vector<std::string> args = {"protection", "unlock", "--operator", "-", "--port", sim_.Path()};
  auto r = tarnictest::Tarnic(args, nullptr, {"XDG_CONFIG_HOME=" + dir_ + "/config"}, nullptr, slave.c_str());
  // typed and echoed are written by the thread without a lock, so they may be read only after the
  // join.
  user.join();
  EXPECT_TRUE(typed);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "Password: ");
  EXPECT_EQ(echoed.find("pw 42"), std::string::npos) << echoed;
  EXPECT_EQ(store_->State().role, 1);
  // Echo is back on afterwards.
  tcgetattr(keep, &t);
  EXPECT_TRUE(t.c_lflag & ECHO);
  close(keep);
  close(master);
}

TEST_F(SettingsCmd, FactoryUnlockWithKeyFile) {
  // Without a key file the challenge is fetched before the command fails.
  auto r = T({"protection", "factory-unlock"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "factory unlock key neither provided nor compiled in\n");
  // Factory unlock uses the same command as a normal unlock, 81, with 0xFE where the role would
  // stand.
  EXPECT_EQ(sim_.Requests().back().cmd, 81);
  EXPECT_EQ(sim_.Requests().back().payload, std::vector<std::uint8_t>{0xFE});

  r = T({"protection", "factory-unlock", "--key-file", dir_ + "/none.key"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("read factory key: ", 0), 0u) << r.err;

  // The file holds 32 raw bytes, not hex, equal to the factoryKey that the fixture gave the
  // simulator.
  const std::string keyFile = File("factory.key", std::string(32, 0x5A));
  r = T({"protection", "factory-unlock", "--key-file", keyFile});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(store_->State().role, 2);
  // A wrong key is the logger's refusal.
  r = T({"protection", "factory-unlock", "--key-file", File("wrong.key", std::string(32, 1))});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("error on logger: ", 0), 0u) << r.err;
  // Hidden from help unless --internal.
  EXPECT_EQ(T({"protection", "--help"}).out.find("factory-unlock"), std::string::npos);
  EXPECT_NE(T({"--internal", "protection", "--help"}).out.find("factory-unlock"), std::string::npos);
}

// Runs the completion function as bash would: words is pasted unquoted so that bash splits it, and
// cword is the zero-based index of the word being completed. The candidates come back on one line
// with spaces between them, so a bare newline means no match.
std::string Complete(const std::string& script, const std::string& words, int cword) {
  const std::string dir = "/tmp";
  char tmpl[] = "/tmp/zuv-complete-XXXXXX";
  const int fd = mkstemp(tmpl);
  const std::string path = tmpl;
  const std::string all = script + "COMP_WORDS=(" + words + ")\nCOMP_CWORD=" + std::to_string(cword) +
                          "\n_tarnic_completion\necho \"${COMPREPLY[*]}\"\n";
  if (write(fd, all.data(), all.size()) < 0) {
  }
  close(fd);
  FILE* p = popen(("bash " + path).c_str(), "r");
  std::string out;
  char buf[512];
  while (p && std::fgets(buf, sizeof buf, p)) out += buf;
  if (p) pclose(p);
  unlink(path.c_str());
  return out;
}

TEST(TarnicCompletion, BashFromTheTree) {
  auto r = tarnictest::Tarnic({"completion", "bash"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Complete(r.out, "tarnic rec", 1), "record\n");
  EXPECT_EQ(Complete(r.out, "tarnic lock st", 2), "status\n");
  // Index 5 is "--o": tarnic, -p, /dev/x, rec and rd take 0 to 4. The value of -p must be skipped
  // and the short command names resolved before the right flags can be offered.
  EXPECT_EQ(Complete(r.out, "tarnic -p /dev/x rec rd --o", 5), "--output --overview\n");
  // Hidden commands stay out unless the script was made with --internal.
  EXPECT_EQ(Complete(r.out, "tarnic fl", 1), "\n");
  EXPECT_EQ(Complete(r.out, "tarnic protection f", 2), "\n");
  auto internal = tarnictest::Tarnic({"--internal", "completion", "bash"});
  EXPECT_EQ(Complete(internal.out, "tarnic fl", 1), "flash\n");
  auto z = tarnictest::Tarnic({"completion", "zsh"});
  EXPECT_EQ(z.code, 0);
  EXPECT_EQ(z.out.rfind("#compdef", 0), 0u);

  // A mistyped sub-command gets a close name below the top level too.
  r = tarnictest::Tarnic({"record", "lst"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("unknown command \"lst\" for \"record\"\n\nDid you mean this?\n\tlist"), std::string::npos)
      << r.err;
}

}  // namespace
