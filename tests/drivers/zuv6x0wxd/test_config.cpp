// The configuration file: what is stored, what a load takes back, and how
// damaged or missing files and secrets are handled.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "core/ubConfConvert.h"
#include "core/ucLanguage.h"
#include "drivers/zuv6x0wxd/uConfigZUV6x0WxD.h"

namespace zuv::test {
namespace {

namespace fs = std::filesystem;

// Builds a model whose entries can be told apart by their index: channel i has id i + 1, names
// ending in i and P1S equal to i, and view table line i shows channel i. A test can then see from
// a value alone which entry it came from. There is one limit for each channel, because both lists
// are used with the same index.
std::unique_ptr<TZUV6x0WxD> model(int channels) {
  auto m = CreateObject<TZUV6x0WxD>();
  m->ID = {0x6617, 0x022B, 0x0205};
  m->KE_TYPE = 2;
  for (int i = 0; i < channels; ++i) {
    auto ch = CreateObject<TChannelZUV6x0WxD>();
    ch->Info.chID = static_cast<std::uint16_t>(i + 1);
    ch->Info.sName = "C" + std::to_string(i);
    ch->DispInfo.sName = "D" + std::to_string(i);
    ch->Cal.P1S = static_cast<float>(i);
    m->Channels().Add(std::move(ch));
    m->Limits().Add(std::make_unique<TZuvChannelLimit>())->limit_L1 = i;
  }
  auto t = CreateObject<TMTaskZUV6x0WxD>();
  t->ID = 1;
  t->MeasRate = 1024;
  m->MTasks().Add(std::move(t));
  for (int i = 0; i < 8; ++i) m->ViewTableList.Add(std::make_unique<TZuvViewTable>())->channel = static_cast<std::uint8_t>(i);
  return m;
}

// Each test works in a directory of its own, named after the process and the test, so that runs at
// the same time do not touch each other's files.
class Config6x0 : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("zuv6cfg_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was broken off may have left files under the same process number.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    // The language holds for the whole process; a test that switches to German would otherwise
    // hand it on to the tests after it.
    SetLanguage(LANG_ENGLISH);
    fs::remove_all(dir);
  }
  // Stores the model and returns the path of the finished file. The caller passes the name of an
  // intermediate .tmpini, which has to be gone afterwards; the result stands beside it with the
  // family's own extension. The checks are EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  std::string store(const TZUV6x0WxD& m) {
    const std::string ini = (dir / "cfg.tmpini").string();
    TConfigFileFacts f;
    f.creator = "1.0.0";
    EXPECT_TRUE(StoreConfigFile6x0WxD(m, ini, f));
    EXPECT_FALSE(fs::exists(ini));
    return (dir / "cfg.zuvcfg610wd").string();
  }
  fs::path dir;
};

TEST_F(Config6x0, EachSectionRoundTripsAndAFileWrittenUnderGermanLoadsUnderEnglish) {
  // Fractions such as -12.5 and 45000.25 are written under one language and read under another, so
  // their form in the file must not depend on the language.
  SetLanguage(LANG_GERMAN);
  auto src = model(4);
  src->ZUVNAME = "Kühlraum";
  src->ViewTimeOff = 77;
  src->ViewGraphicList1.ymin = -12.5f;
  src->WLAN_CFG_SSID = "net";
  src->REC_STARTMODE = 2;
  src->REC_STARTTIME = 45000.25;
  src->LIMIT_CFG0 = 3;
  src->Limits()[1]->alarm_condition = 6;
  src->Channel(2)->DispInfo.sName = "Disp";
  src->Channel(2)->Cal.P2I = 9.5f;
  src->Task(0)->MeasRate = 8192;
  const std::string file = store(*src);
  SetLanguage(LANG_ENGLISH);

  struct Case {
    bool dev, rec, cal;
  } cases[] = {{true, false, false}, {false, true, false}, {false, false, true}};
  // Each pass asks for one section and compares every field with the stored value. The result has
  // to equal the section's flag, so a field that loads without being asked for fails just like one
  // that is missing. In the second pass LIMIT_CFG0 becomes 3 while ZUVNAME keeps the model's own
  // value.
  for (const Case& k : cases) {
    auto w = model(4);
    w->ConfigSections().Device().enqLoad = k.dev;
    w->ConfigSections().RecordSection().enqLoad = k.rec;
    w->ConfigSections().Calibration().enqLoad = k.cal;
    ASSERT_TRUE(LoadConfigFile6x0WxD(*w, file));
    EXPECT_EQ(w->ZUVNAME == "Kühlraum", k.dev);
    EXPECT_EQ(w->ViewTimeOff == 77, k.dev);
    EXPECT_EQ(w->ViewGraphicList1.ymin == -12.5f, k.dev);
    EXPECT_EQ(w->WLAN_CFG_SSID == "net", k.dev);
    EXPECT_EQ(w->Channel(2)->DispInfo.sName == "Disp", k.dev);
    EXPECT_EQ(w->REC_STARTTIME == 45000.25, k.rec);
    EXPECT_EQ(w->LIMIT_CFG0 == 3, k.rec);
    EXPECT_EQ(w->Limits()[1]->alarm_condition == 6, k.rec);
    EXPECT_EQ(w->Task(0)->MeasRate == 8192, k.rec);
    EXPECT_EQ(w->Channel(2)->Cal.P2I == 9.5f, k.cal);
    // A loaded section is marked as changed, which is what makes the next setup write send it to
    // the logger.
    EXPECT_EQ(w->ConfigSections().Device().isChanged, k.dev);
    EXPECT_EQ(w->ConfigSections().RecordSection().isChanged, k.rec);
    EXPECT_EQ(w->ConfigSections().Calibration().isChanged, k.cal);
  }
}

TEST_F(Config6x0, ChannelsMatchByIdElseByIndexAndListsOnlyGrow) {
  auto src = model(6);
  src->Channel(4)->Info.chID = 9;
  src->Channel(4)->Cal.P1I = 44;
  src->ViewTableList.Clear();
  for (int i = 0; i < 4; ++i) src->ViewTableList.Add(std::make_unique<TZuvViewTable>())->channel = 20;
  const std::string file = store(*src);

  auto w = model(8);
  // The id wins over the position: channel 0 gets the P1I of 44 from file channel 4 and not the
  // values of file channel 0.
  w->Channel(0)->Info.chID = 9;  // takes file channel 4
  // The file holds channels 0 to 5, so index 7 finds no partner either and the channel keeps its
  // P1I of 7.
  w->Channel(7)->Info.chID = 0;  // no file channel of that index
  w->Channel(7)->Cal.P1I = 7;
  w->ConfigSections().Device().enqLoad = true;
  w->ConfigSections().Calibration().enqLoad = true;
  ASSERT_TRUE(LoadConfigFile6x0WxD(*w, file));
  EXPECT_EQ(w->Channel(0)->Cal.P1I, 44);
  EXPECT_EQ(w->Channel(7)->Cal.P1I, 7);
  ASSERT_EQ(w->ViewTableList.Count(), 8);
  EXPECT_EQ(w->ViewTableList[3]->channel, 20);
  EXPECT_EQ(w->ViewTableList[4]->channel, 4);
}

TEST_F(Config6x0, SecretsStayOwnerOnlyAndNaNListsLoad) {
  auto src = model(2);
  src->WLAN_CFG_PWD = "key";
  const std::string file = store(*src);
  // The file can hold the WLAN password, so neither the group nor others may have rights to it.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // A plain INI with a channel list holding NaN in mixed case.
  platform::IniDocument d = BuildConfigIni6x0WxD(*src, {});
  std::string list = d.Get("General", "channel_list").value_or("");
  // The list is JSON inside an INI value with its quotes escaped, so the backslashes belong to the
  // text searched for. The match is 11 characters long, which is the length replaced below, and
  // the first hit is channel 0, whose P1S is 0.
  const auto at = list.find("\\\"P1S\\\":0.0");
  ASSERT_NE(at, std::string::npos) << list;
  list.replace(at, 11, "\\\"P1S\\\":nAn");
  d.Set("General", "channel_list", list);
  const std::string ini = (dir / "plain.ini").string();
  ASSERT_TRUE(d.Save(ini));
  auto w = model(2);
  // Starting from 5 shows that the NaN is loaded as 0 and not skipped.
  w->Channel(0)->Cal.P1S = 5;
  w->ConfigSections().Calibration().enqLoad = true;
  ASSERT_TRUE(LoadConfigFile6x0WxD(*w, ini));
  EXPECT_EQ(w->Channel(0)->Cal.P1S, 0.0f);
}

TEST_F(Config6x0, MissingOrDamagedFilesFailWithTheirError) {
  auto w = model(2);
  w->ConfigSections().Device().enqLoad = true;
  EXPECT_THROW(LoadConfigFile6x0WxD(*w, (dir / "none.zuvcfg610wd").string()), EZuv);
  EXPECT_THROW(LoadConfigFile6x0WxD(*w, ""), EZuv);
  const std::string file = store(*model(2));
  std::string bytes;
  {
    // The inner block closes the reader before the same file is opened again for writing.
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Choosing between two letters makes sure the byte really changes, whatever it was before.
  bytes[10] = bytes[10] == 'A' ? 'B' : 'A';
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  EXPECT_THROW(LoadConfigFile6x0WxD(*w, file), EConfFile);
  EXPECT_TRUE(w->ConfigSections().Device().enqLoad) << "nothing was loaded";
}

}  // namespace
}  // namespace zuv::test
