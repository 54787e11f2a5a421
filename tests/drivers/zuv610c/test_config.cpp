/*
 * Writes a model of a ZUV610C to its configuration file and loads such files into another model.
 * `BuildConfigIni610` makes the INI document, `StoreConfigFile610` turns it into the file on disk,
 * `ReadConfigFile610` opens that again and `LoadConfigIni610` merges it into a model. Loading
 * touches only sections queued with `enqLoad`, so the tests call `queue` first. Tests of odd or
 * bad values change the INI document in memory and load it without a file in between.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/ubConfConvert.h"
#include "core/ubExceptions.h"
#include "drivers/zuv610c/uConfigZUV610c.h"

namespace zuv {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  // Binary mode keeps the bytes as they are on disk, which the byte-for-byte comparison and the
  // damaged CRC need.
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

class ConfigFile610 : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep test runs that go on at the same time out of each other's
    // files.
    dir_ = fs::temp_directory_path() / ("zuv610cfg_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Fixed facts instead of the current time and program: two stores of equal models must give
    // equal bytes.
    facts_.creator = "1.2.3";
    facts_.fileCreator = "dovrane";
    facts_.fileDateTime = "01/02/2026 10:00:00";
    facts_.portSN = 4242;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A logger with three channels (ids 5, 7, 0) in one task, and limits.
  static std::unique_ptr<TZUV610c> logger() {
    auto m = CreateObject<TZUV610c>();
    m->ID = {0x6601, 0x0605, 0x0603};
    m->SN = 4242;
    m->ZUVNAME = "Cold room";
    m->INT_CFG = TSetIntCfgZUV610c::FromConfigWord(0x1001);
    m->REC_STARTMODE = 2;
    m->REC_STARTTIME = 46000.5;
    m->REC_OPT2 = 0x15;
    m->CFG_TIME = 45999.123456789;
    // Id 0 does not identify a channel, so the merge has to place the third one by its position.
    const std::uint16_t ids[] = {5, 7, 0};
    auto t = CreateObject<TMTaskZUV610c>();
    t->ID = 1;
    t->Name = "Temp";
    t->MeasRate = 1024;
    // The shortest interval is 64/512 s, which makes the MeasRate of 10 in the bad value cases too
    // short.
    t->MeasRateMin = 64;
    for (int i = 0; i < 3; ++i) {
      auto c = CreateObject<TChannelZUV610c>();
      c->Info.chID = ids[i];
      c->Info.sName = "ch" + std::to_string(i);
      c->Enabled = true;
      c->MTaskNo = 0;
      c->BaseInfo.sName = "B" + std::to_string(i);
      c->DispInfo.dGain = 1.0f + static_cast<float>(i);
      c->RecActive = true;
      m->Channels().Add(std::move(c));
      // Limits run parallel to the channels, one entry for each, with L1 at 0, 10 and 20 so that a
      // mix-up would show.
      m->Limits().Add(std::make_unique<TZuvChannelLimit>())->limit_L1 = 10.0 * i;
      t->addChannel(i);
    }
    m->MTasks().Add(std::move(t));
    return m;
  }

  // Takes a bare name, hands over the path of the plain INI and returns the path of the packed
  // file that lies beside it.
  std::string store(const TZUV610c& m, const std::string& name) {
    const std::string ini = (dir_ / (name + ".tmpini")).string();
    EXPECT_TRUE(StoreConfigFile610(m, ini, facts_));
    EXPECT_FALSE(fs::exists(ini)) << "the plain INI is removed";
    return (dir_ / (name + ".zuvcfg610")).string();
  }

  // Sets all three flags, so a false also takes a section out of the queue.
  static void queue(TZUV610c& m, bool dev, bool rec, bool cal) {
    m.ConfigSections().Device().enqLoad = dev;
    m.ConfigSections().RecordSection().enqLoad = rec;
    m.ConfigSections().Calibration().enqLoad = cal;
  }

  fs::path dir_;
  TConfigFileFacts facts_;
};

TEST_F(ConfigFile610, WrittenKeys) {
  auto m = logger();
  m->REC_STOPTIME = 0;
  const auto d = BuildConfigIni610(*m, facts_);
  // Numbers are written in decimal: 0x1001 is 4097, and the class 0x6601 below is 26113.
  EXPECT_EQ(d.Get("General", "INT_CFG"), "4097");
  EXPECT_EQ(d.Get("Info", "Class"), "26113");
  EXPECT_EQ(d.Get("Info", "SN"), "4242");
  EXPECT_EQ(d.Get("Recording configuration", "REC_STOPTIME"), "0");
  EXPECT_EQ(d.Get("Recording configuration", "REC_STARTTIME"), "46000.5");
  EXPECT_EQ(d.Get("General", "CFG_TIME"), "45999.123456789");
  EXPECT_EQ(d.Get("Device configuration", "section_stored"), "1");
  EXPECT_FALSE(d.HasSection("Calibration configuration"));
}

TEST_F(ConfigFile610, RoundTripsByteForByte) {
  auto m = logger();
  const std::string first = store(*m, "a");
  const TZUVIniFile ini = ReadConfigFile610(first);

  auto target = logger();
  auto& sec = target->ConfigSections();
  (void)sec;
  // A logger that differs in every loadable setting takes the file's.
  target->ZUVNAME = "x";
  target->REC_OPT2 = 0;
  target->Channel(1)->BaseInfo.sName = "zz";
  target->Limits()[2]->limit_L1 = -1;
  target->Task(0)->Name = "n";
  queue(*target, true, true, true);
  ASSERT_TRUE(LoadConfigIni610(*target, ini));
  // A loaded section counts as changed, since the logger does not have these values yet, and it
  // leaves the queue.
  EXPECT_TRUE(target->ConfigSections().Device().isChanged);
  EXPECT_TRUE(target->ConfigSections().RecordSection().isChanged);
  EXPECT_TRUE(target->ConfigSections().Calibration().isChanged);
  EXPECT_FALSE(target->ConfigSections().Device().enqLoad);
  // Loading altered the section flags. Taking over the source's section state leaves only the
  // loaded values to make the two files differ.
  target->ConfigSections().copyFrom(m->ConfigSections());

  const std::string second = store(*target, "b");
  EXPECT_EQ(slurp(first), slurp(second));
}

TEST_F(ConfigFile610, MergeByChannelIdTakesSettingsOnly) {
  auto source = logger();
  source->Channel(0)->BaseInfo.sName = "S5";
  source->Channel(1)->BaseInfo.sName = "S7";
  source->Channel(2)->BaseInfo.sName = "S0";
  // The next three edits are facts of the other logger, not settings, and must not reach the work
  // copy.
  source->Channel(1)->DeviceInfo.sName = "other";
  source->Channel(1)->Enabled = false;
  source->Channel(1)->Info.sName = "theirs";
  const TZUVIniFile ini = ReadConfigFile610(store(*source, "src"));

  // The work copy has the same ids in another order; id 0 goes by position.
  auto work = logger();
  // With ids 5 and 7 swapped, channel 0 now has id 7 and must get "S7" from the source's channel
  // 1, not "S5" from the same position.
  work->Channel(0)->Info.chID = 7;
  work->Channel(1)->Info.chID = 5;
  queue(*work, true, false, false);
  ASSERT_TRUE(LoadConfigIni610(*work, ini));
  EXPECT_EQ(work->Channel(0)->BaseInfo.sName, "S7");
  EXPECT_EQ(work->Channel(1)->BaseInfo.sName, "S5");
  EXPECT_EQ(work->Channel(2)->BaseInfo.sName, "S0");
  // The logger's own facts stay.
  EXPECT_TRUE(work->Channel(0)->Enabled);
  EXPECT_EQ(work->Channel(0)->DeviceInfo.sName, "");
  EXPECT_EQ(work->Channel(0)->Info.sName, "ch0");
}

TEST_F(ConfigFile610, NanValuesLoadAsZero) {
  auto m = logger();
  m->Channel(0)->DispInfo.dOfs = 5;
  platform::IniDocument d = BuildConfigIni610(*m, facts_);
  std::string list = *d.Get("General", "channel_list");
  // The list holds JSON objects as strings inside JSON, so their quotes appear in the text with a
  // backslash. The loop replaces the last three characters of the key by three others, which keeps
  // the length of the list.
  const std::string key = "\\\"dOfs\\\":0.0";
  // Every written offset of 0.0 becomes a NaN in the file, in both spellings.
  for (std::size_t p = list.find(key), n = 0; p != std::string::npos; p = list.find(key, p), ++n)
    list.replace(p + key.size() - 3, 3, n % 2 ? "nan" : "NaN");
  d.Set("General", "channel_list", list);
  auto work = logger();
  // The 9 shows that a NaN is stored as 0 and does not just leave the old value in place.
  work->Channel(1)->BaseInfo.dOfs = 9;
  queue(*work, true, false, false);
  ASSERT_TRUE(LoadConfigIni610(*work, TZUVIniFile(d.Serialize())));
  EXPECT_EQ(work->Channel(1)->BaseInfo.dOfs, 0.0f);
}

TEST_F(ConfigFile610, SectionsAreFoundUnderAnyLanguage) {
  auto m = logger();
  // Differs from the 0x15 that `logger()` sets, so the value found at the end must come from the
  // renamed section.
  m->REC_OPT2 = 0x44;
  platform::IniDocument d = BuildConfigIni610(*m, facts_);
  std::string text = d.Serialize();
  const std::string en = "[Recording configuration]";
  text.replace(text.find(en), en.size(), "[Aufzeichnungskonfiguration]");
  auto work = logger();
  queue(*work, false, true, false);
  ASSERT_TRUE(LoadConfigIni610(*work, TZUVIniFile(text)));
  EXPECT_EQ(work->REC_OPT2, 0x44);
}

TEST_F(ConfigFile610, BadValuesAreRefusedAndLoseNothing) {
  struct Case {
    const char* what;
    const char* section;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"name longer than the logger keeps", "General", "zuv_name", "Thirteen char"},
      {"start mode beyond a byte", "Recording configuration", "REC_STARTMODE", "256"},
      {"negative options", "Recording configuration", "REC_OPT2", "-1"},
      {"start time out of the calendar", "Recording configuration", "REC_STARTTIME", "1e300"},
      {"limit condition out of range", "Recording configuration", "task_list", R"(["{\"rec_condition\":8}"])"},
      {"interval below the shortest", "General", "task_list", R"(["{\"ID\":1,\"MeasRate\":10}"])"},
  };
  for (const auto& c : cases) {
    platform::IniDocument d = BuildConfigIni610(*logger(), facts_);
    d.Set(c.section, c.key, c.value);
    auto work = logger();
    work->ZUVNAME = "keep";
    queue(*work, true, true, true);
    EXPECT_THROW(LoadConfigIni610(*work, TZUVIniFile(d.Serialize())), EZuv) << c.what;
    // The file's own name, "Cold room", is valid in most cases here, yet it must not be taken when
    // a value in another section is bad. So no setting may be applied before the whole load is
    // known to succeed. The queue flag stays set too, unlike after a successful load.
    EXPECT_EQ(work->ZUVNAME, "keep") << c.what;
    EXPECT_TRUE(work->ConfigSections().Device().enqLoad) << c.what;
  }
}

TEST_F(ConfigFile610, MissingOrDamagedFilesFailClearly) {
  try {
    ReadConfigFile610((dir_ / "none.zuvcfg610").string());
    // FAIL() returns from the test and throws nothing, so the handler below cannot swallow it.
    FAIL() << "a missing file must not load";
  } catch (const EZuv& e) {
    EXPECT_NE(std::string(e.what()).find("not found"), std::string::npos) << e.what();
  }
  const std::string file = store(*logger(), "c");
  std::string bytes = slurp(file);
  bytes[bytes.size() - 1] ^= 0x01;  // the CRC
  // The temporary stream is closed at the end of the statement, so the changed bytes are on disk
  // before the file is read again.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  try {
    ReadConfigFile610(file);
    FAIL() << "a damaged file must not load";
  } catch (const EZuv& e) {
    EXPECT_NE(std::string(e.what()).find("check value"), std::string::npos) << e.what();
  }
}

TEST_F(ConfigFile610, NothingQueuedChangesNothing) {
  auto work = logger();
  work->ZUVNAME = "keep";
  // An empty queue is a success, not an error, and the name in the text is ignored.
  EXPECT_TRUE(LoadConfigIni610(*work, TZUVIniFile("[General]\nzuv_name=other\n")));
  EXPECT_EQ(work->ZUVNAME, "keep");
}

}  // namespace
}  // namespace zuv
