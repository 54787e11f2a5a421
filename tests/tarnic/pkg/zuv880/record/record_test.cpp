/*
 * Builds records in memory, writes them as zip archives and checks the entries, the bytes and what
 * is read back. Samples, sensors and events are added in any order, Finalize then settles the
 * order and the first and end times, and WriteZip turns the result into JSON entries. Record::Read
 * goes the other way and is tried with archives written here as well as with small hand-made ones.
 * Both report failure as text, and an empty string means success.
 */
#include "tarnic/pkg/zuv880/record/record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include <zlib.h>

#include "tests/platform/ZipTimes.h"
#include "zipread.h"

using namespace tarnic::record;
using namespace tarnic::zuv880;

namespace {

constexpr std::int64_t kT0 = 1740819600LL * 1000000000LL;  // 2025-03-01 09:00:00 UTC
constexpr std::int64_t kTenth = 100000000LL;

// Fixes the zone for the whole process, and tzset makes the C library take it up. Both suite names
// below stand for this one fixture, so each of their tests runs it first.
struct Utc : ::testing::Test {
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};
using RecordArchive = Utc;
using RecordModel = Utc;

// The id and the kind of data are set separately and nothing here compares them, so the caller has
// to pass data that suits the id.
Event Ev(std::uint8_t id, std::int64_t ns, EventData d) {
  Event e;
  e.ID.v = id;
  e.time = FromNs(ns);
  e.Data = std::move(d);
  return e;
}
VamoHash H(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  VamoHash h;
  h.b = {a, b, c, d};
  return h;
}

VamoSensor MakeSensor(std::uint32_t serial, const std::string& name, int channels) {
  VamoSensor s;
  // The hash is fixed, so only samples added with the same serial and H(1, 2, 3, 4) join this
  // sensor; with another hash they make a second one.
  s.Uid = VamoSensorId{serial, H(1, 2, 3, 4)};
  s.Name = name;
  s.SwNumber = 5;
  s.SwMinor = 1;
  s.SwMajor = 2;
  for (int i = 0; i < channels; ++i) {
    SensorChannel c;
    c.Name = "c" + std::to_string(i);
    c.Unit = "u";
    c.Symbol = "s";
    c.Accuracy = DisplayAccuracy::FromByte(0x0A);
    s.Channels[std::uint8_t(i)] = c;
  }
  return s;
}

std::vector<std::string> Names(const std::vector<zipread::Entry>& es) {
  // Keeps the order of the archive, which the tests compare too.
  std::vector<std::string> n;
  for (const auto& e : es) n.push_back(e.name);
  return n;
}

}  // namespace

TEST_F(RecordModel, InsertKeepsTimeOrder) {
  // Samples with equal times stay in the order they came: the three at 20 end as 2, 3, 5, while 15
  // goes in before them and 5 to the front.
  ChannelDataValue s;
  s.Insert(10, 1);
  s.Insert(20, 2);
  s.Insert(20, 3);
  s.Insert(15, 4);
  s.Insert(20, 5);
  s.Insert(5, 6);
  EXPECT_EQ(s.Time, (std::vector<std::int64_t>{5, 10, 15, 20, 20, 20}));
  EXPECT_EQ(s.Value, (std::vector<float>{6, 1, 4, 2, 3, 5}));
  ChannelDataValue q;
  q.Time = {1, 2, 2, 3};
  q.Value = {0, 0, 0, 0};
  // With 0 the search gives the last entry that is not later than the time, with 1 the first that
  // is not earlier. The two 2s therefore give index 2 and index 1. Nothing on the asked side, an
  // unknown mode or an empty series gives -1.
  EXPECT_EQ(q.SearchClosestTimeIdx(2, 0), 2);
  EXPECT_EQ(q.SearchClosestTimeIdx(2, 1), 1);
  EXPECT_EQ(q.SearchClosestTimeIdx(0, 0), -1);
  EXPECT_EQ(q.SearchClosestTimeIdx(0, 1), 0);
  EXPECT_EQ(q.SearchClosestTimeIdx(4, 1), -1);
  EXPECT_EQ(q.SearchClosestTimeIdx(2, 2), -1);
  EXPECT_EQ(ChannelDataValue{}.SearchClosestTimeIdx(2, 0), -1);
}

TEST_F(RecordModel, StatsTakeTheFirstOfEqualExtremes) {
  ChannelDataValue s;
  s.Time = {1, 2, 3, 4};
  // Both extremes occur twice: 1 at times 2 and 3, 3 at times 1 and 4. The earlier one counts in
  // each case.
  s.Value = {3, 1, 1, 3};
  ValueStats st = ComputeStats(s);
  EXPECT_EQ(st.Min.value, 1);
  EXPECT_EQ(st.Min.time, 2);
  EXPECT_EQ(st.Max.value, 3);
  EXPECT_EQ(st.Max.time, 1);
  EXPECT_EQ(st.Count, 4u);
  EXPECT_EQ(st.Last.time, 4);
}

TEST_F(RecordModel, AddingAndFinalize) {
  // The serial starts at 0 and is taken over from the internal data, here 99.
  Record r("ID", 0, "Logger");
  r.AddInternalData(99, 2, kT0 + 5 * kTenth, 1.0f);
  // Values that are not finite are dropped, so channel 2 ends with one sample.
  r.AddInternalData(99, 2, kT0 + 3 * kTenth, std::nanf(""));
  r.AddInternalData(99, 2, kT0 + 3 * kTenth, INFINITY);
  r.AddVamoData(1234, 0, kT0 + 2 * kTenth, 2.0f, H(1, 2, 3, 4));
  // The description comes after the first sample and must join the sensor that sample created,
  // filling in its names without losing the value.
  r.AddVamoSensor(MakeSensor(1234, "Probe", 2));
  Event stop1 = Ev(kEventRecordStopped, kT0 + 9 * kTenth, EventDataRecordStopped{Trigger{1}});
  Event stop2 = Ev(kEventRecordStopped, kT0 + 7 * kTenth, EventDataRecordStopped{Trigger{2}});
  Event mark = Ev(kEventMarker, kT0 + 4 * kTenth, std::vector<std::uint8_t>{});
  // Added out of time order on purpose: Finalize has to bring the marker to the front, and the end
  // time is the later stop at 9 tenths although the stop at 7 was added last.
  r.AddEvent(stop1);
  r.AddEvent(stop2);
  r.AddEvent(mark);
  r.Finalize();
  const Data& d = r.data();
  EXPECT_EQ(d.Serial, 99u);
  EXPECT_EQ(d.Internal.at(2).Value.size(), 1u);
  const RecVamoSensor& s = d.Vamo.begin()->second;
  EXPECT_EQ(s.Name, "Probe");
  EXPECT_EQ(s.Channels.size(), 2u);
  EXPECT_EQ(s.Channels.at(0).Value.size(), 1u);
  EXPECT_EQ(s.Channels.at(0).Name, "c0");
  EXPECT_EQ(d.Events.front().ID.v, kEventMarker);
  EXPECT_EQ(Ns(d.EndTime), kT0 + 9 * kTenth);
  // The earliest sample is the sensor's at 2 tenths, so the first time looks at all sources and
  // not just the internal channels.
  EXPECT_EQ(Ns(d.FirstTime), kT0 + 2 * kTenth);
}

TEST_F(RecordArchive, EntriesShapesAndOrder) {
  Record r("CI2FM6ABEM", 4711, "ZUV880 <lab>");
  r.WithTrigger(Trigger{1}).WithStartTime(FromNs(kT0)).WithFlash(40960, 53247, 8388608, 0);
  for (int i = 0; i < 10; ++i) r.AddInternalData(4711, 1, kT0 + i * kTenth, 20.5f + float(i) * 0.1f);
  // 5001 samples are one more than a channel may have without getting an overview.
  for (int i = 0; i < 5001; ++i) r.AddInternalData(4711, 12, kT0 + i * kTenth, float(i % 7));
  // The slash, both dots and the control character each become an underscore in the folder name,
  // while the sensor's own meta.json keeps the name unchanged.
  r.AddVamoSensor(MakeSensor(1234, "T-Sensor/..\x01", 2));
  r.AddVamoData(1234, 0, kT0, 1.25f, H(1, 2, 3, 4));
  // 6000 tenths are ten minutes, which gives the end time 09:10:00.
  r.AddEvent(Ev(kEventRecordStopped, kT0 + 6000 * kTenth, EventDataRecordStopped{Trigger{1}}));
  r.Finalize();
  std::string zip;
  ASSERT_EQ(r.WriteZip(zip), "");
  auto es = zipread::Entries(zip);
  const std::string vf = "vamo/1234-AEBAGBA-T-Sensor____";
  // Channel 1 of the sensor is described but has no samples, so it gets values.json without a
  // stats.json. Channel folders follow their numbers, 1 before 12.
  EXPECT_EQ(Names(es), (std::vector<std::string>{
                           "meta.json", "events.json", "layout.json",
                           "internal/ch-1/meta.json", "internal/ch-1/values.json", "internal/ch-1/stats.json",
                           "internal/ch-12/meta.json", "internal/ch-12/values.json", "internal/ch-12/stats.json",
                           "internal/ch-12/overview.json",
                           vf + "/meta.json",
                           vf + "/ch-0/meta.json", vf + "/ch-0/values.json", vf + "/ch-0/stats.json",
                           vf + "/ch-1/meta.json", vf + "/ch-1/values.json"}));
  const std::time_t now = std::time(nullptr);
  for (const auto& e : es) {
    EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << e.name;
    // Zip times have a resolution of two seconds, so the write time can only be compared with some
    // slack.
    EXPECT_LE(std::abs(double(now - e.mtime)), 5.0) << e.name;
  }
  EXPECT_EQ(zipread::Find(es, "meta.json")->data,
            R"({"id":"CI2FM6ABEM","serial":4711,"name":"ZUV880 \u003clab\u003e","start_time":"2025-03-01T09:00:00Z",)"
            R"("first_time":"2025-03-01T09:00:00Z","end_time":"2025-03-01T09:10:00Z","trigger":"button",)"
            R"("flash":{"start_addr":40960,"end_addr":53247,"size":8388608,"overwrite_count":0}})");
  EXPECT_EQ(zipread::Find(es, "events.json")->data,
            R"([{"id":1,"time":"2025-03-01T09:10:00Z","data":{"trigger":"button"},"name":"Record Stopped"}])");
  EXPECT_EQ(zipread::Find(es, "layout.json")->data,
            R"({"internal":{"1":"internal/ch-1","12":"internal/ch-12"},"vamo":{"1234/AEBAGBA":{"0":")" + vf +
                R"(/ch-0","1":")" + vf + R"(/ch-1","path":")" + vf + R"("}}})");
  // No description was added for this internal channel, so its texts are empty and only the number
  // is filled in.
  EXPECT_EQ(zipread::Find(es, "internal/ch-1/meta.json")->data,
            R"({"name":"","unit":"","symbol":"","display_accuracy":{"digits":0,"mode":0},"channel":1})");
  EXPECT_EQ(zipread::Find(es, "internal/ch-1/stats.json")->data,
            R"({"min":{"value":20.5,"time":"2025-03-01T09:00:00Z"},"max":{"value":21.4,"time":"2025-03-01T09:00:00.9Z"},)"
            R"("first":{"value":20.5,"time":"2025-03-01T09:00:00Z"},"last":{"value":21.4,"time":"2025-03-01T09:00:00.9Z"},"count":10})");
  const std::string vals = zipread::Find(es, "internal/ch-1/values.json")->data;
  // Floats are written with as few digits as they need: 20.6 rather than its longer double form,
  // and 21 without a decimal point.
  EXPECT_EQ(vals.substr(0, 40), R"({"value":[20.5,20.6,20.7,20.8,20.9,21,21)");
  EXPECT_NE(zipread::Find(es, "internal/ch-12/stats.json")->data.find(R"("count":5001,"overview_count":3000})"),
            std::string::npos);
  auto ov = nlohmann::json::parse(zipread::Find(es, "internal/ch-12/overview.json")->data);
  EXPECT_EQ(ov["value"].size(), 3000u);
  EXPECT_EQ(ov["time"].size(), 3000u);
  // The hash keeps its base32 padding here, unlike in the folder name and the layout key.
  EXPECT_EQ(zipread::Find(es, vf + "/meta.json")->data,
            R"({"id":{"serial":1234,"hash":"AEBAGBA="},"name":"T-Sensor/..\u0001","sw_number":5,"sw_minor":1,"sw_major":2})");
  // An empty channel gives empty arrays, not null.
  EXPECT_EQ(zipread::Find(es, vf + "/ch-1/values.json")->data, R"({"value":[],"time":[]})");

  // An outside reader accepts it.
  const std::string path = std::string(ZUV_BINARY_DIR) + "/record_archive_test.zip";
  // The temporary stream closes at the end of this statement, so the file is complete before unzip
  // opens it.
  std::ofstream(path, std::ios::binary) << zip;
  EXPECT_EQ(std::system(("unzip -tq '" + path + "' > /dev/null").c_str()), 0);
  std::remove(path.c_str());
}

// The archive bytes of fixed records, apart from the write time: the layout,
// the entry order, the headers and the deflate streams stay as they are.
TEST_F(RecordArchive, BytesArePinned) {
  Record big("CI2FM6ABEM", 4711, "ZUV880 <lab>");
  big.WithTrigger(Trigger{1}).WithStartTime(FromNs(kT0)).WithFlash(40960, 53247, 8388608, 0);
  // 6000 samples are enough for an overview, so the downsampled points are pinned as well.
  for (int i = 0; i < 6000; ++i) big.AddInternalData(4711, 12, kT0 + i * kTenth, float(i % 97) * 0.25f - 3.0f);
  big.AddVamoSensor(MakeSensor(1234, "T-Sensor", 2));
  for (int i = 0; i < 40; ++i) big.AddVamoData(1234, 0, kT0 + i * 10 * kTenth, 1.25f * float(i), H(1, 2, 3, 4));
  big.AddEvent(Ev(kEventRecordStopped, kT0 + 6000 * kTenth, EventDataRecordStopped{Trigger{1}}));
  big.Finalize();
  // A sensor name beyond ASCII names its folder in UTF-8.
  Record wide("X", 1, "n");
  wide.AddVamoSensor(MakeSensor(77, "F\xC3\xBChler \xC2\xB0" "C", 1));
  // This hash differs from the one MakeSensor sets, so the record holds two sensors with serial
  // 77: one with a description and no samples, one with a sample and no description.
  wide.AddVamoData(77, 0, kT0, -0.5f, H(9, 8, 7, 6));
  wide.Finalize();
  Record empty("Y", 1, "n");
  struct Case {
    const Record* r;
    std::size_t entries, size;
    std::uint32_t crc;
  };
  // The counts follow from the layout. Each archive has 3 top entries. The first adds 4 for the
  // long channel and 1 + 3 + 2 for the sensor, making 13. The second adds 1 + 2 for the described
  // sensor and 1 + 3 for the other, making 10.
  for (const Case& c : {Case{&big, 13, 26926, 3358087984u}, Case{&wide, 10, 2170, 1449881835u}, Case{&empty, 3, 438, 2436869960u}}) {
    std::string zip;
    ASSERT_EQ(c.r->WriteZip(zip), "");
    // Must run before the checksum, since the write times would change it on every run.
    EXPECT_EQ(ziptimes::BlankTimes(zip), c.entries);
    EXPECT_EQ(zip.size(), c.size);
    // The checksum covers the compressed data, so another deflate library or level changes it even
    // when the JSON stays the same.
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(zip.data()), uInt(zip.size())), c.crc);
  }
}

// A sensor name that is not UTF-8 cannot name an entry: the archive is
// refused, with nothing half written.
TEST_F(RecordArchive, RefusesANameThatIsNotUtf8) {
  Record r("X", 1, "n");
  // Internal channels come before sensors in an archive, so there are many good entries ahead of
  // the one that is refused.
  for (int i = 0; i < 20; ++i) r.AddInternalData(1, std::uint8_t(i), kT0, float(i));
  r.AddVamoSensor(MakeSensor(77, "F\xFChler", 1));
  r.AddVamoData(77, 0, kT0, -0.5f, H(9, 8, 7, 6));
  r.Finalize();
  // Filled beforehand to show that a refused write leaves the caller's string alone.
  std::string zip = "old";
  EXPECT_EQ(r.WriteZip(zip), "Invalid argument");
  EXPECT_EQ(zip, "old");
}

TEST_F(RecordArchive, FiveThousandValuesHaveNoOverview) {
  Record r("X", 1, "n");
  // Exactly at the limit: the overview starts with one sample more.
  for (int i = 0; i < 5000; ++i) r.AddInternalData(1, 0, kT0 + i * kTenth, float(i));
  Record e("Y", 1, "n");
  std::string zip, empty;
  ASSERT_EQ(r.WriteZip(zip), "");
  ASSERT_EQ(e.WriteZip(empty), "");
  auto es = zipread::Entries(zip);
  EXPECT_EQ(zipread::Find(es, "internal/ch-0/overview.json"), nullptr);
  EXPECT_EQ(zipread::Find(es, "internal/ch-0/stats.json")->data.find("overview_count"), std::string::npos);
  auto ee = zipread::Entries(empty);
  EXPECT_EQ(Names(ee), (std::vector<std::string>{"meta.json", "events.json", "layout.json"}));
  // A record without events writes null rather than an empty list, and reading has to accept that.
  EXPECT_EQ(zipread::Find(ee, "events.json")->data, "null");
  EXPECT_EQ(zipread::Find(ee, "layout.json")->data, "{}");
  EXPECT_EQ(zipread::Find(ee, "meta.json")->data.find("end_time"), std::string::npos);
}

TEST_F(RecordArchive, ReadsBackWhatItWrote) {
  Record r("CI2FM6ABEM", 4711, "Logger");
  r.WithTrigger(Trigger{2}).WithStartTime(FromNs(kT0)).WithFlash(0, 4095, 1 << 20, 1);
  // Thirds have no exact decimal form, so equal values after reading show that enough digits were
  // written.
  for (int i = 0; i < 300; ++i) r.AddInternalData(4711, 3, kT0 + i * kTenth, float(i) / 3.0f);
  r.AddVamoSensor(MakeSensor(1234, "T-Sensor", 2));
  r.AddVamoData(1234, 1, kT0 + kTenth, -4.5f, H(1, 2, 3, 4));
  // One event for each way its data can be stored: a sensor, raw bytes and a time change. The last
  // one has a zero previous time, which must survive the trip too.
  r.AddEvent(Ev(kEventVamoAttached, kT0, EventDataVamoSensor{VamoSensorId{1234, H(1, 2, 3, 4)}, 1}));
  r.AddEvent(Ev(kEventMarker, kT0 + kTenth, std::vector<std::uint8_t>{1, 2}));
  r.AddEvent(Ev(kEventTimeChanged, kT0 + 2 * kTenth, EventDataTimeChanged{Time{}, FromNs(kT0), Trigger{3}}));
  r.Finalize();
  std::string zip;
  ASSERT_EQ(r.WriteZip(zip), "");
  Record back;
  ASSERT_EQ(Record::Read(zip, back), "");
  const Data& a = r.data();
  const Data& b = back.data();
  // The cast picks the ToJson of the base, which holds only what meta.json is made of.
  EXPECT_EQ(DumpJson(static_cast<const MetaData&>(a).ToJson()), DumpJson(static_cast<const MetaData&>(b).ToJson()));
  ASSERT_EQ(b.Events.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(DumpJson(a.Events[i].ToJson()), DumpJson(b.Events[i].ToJson()));
  EXPECT_EQ(b.Internal.at(3).Value, a.Internal.at(3).Value);
  EXPECT_EQ(b.Internal.at(3).Time, a.Internal.at(3).Time);
  // The hyphen in the sensor name does not break reading back.
  ASSERT_EQ(b.Vamo.size(), 1u);
  const RecVamoSensor& s = b.Vamo.begin()->second;
  EXPECT_EQ(s.Name, "T-Sensor");
  EXPECT_EQ(s.Channels.size(), 2u);
  EXPECT_EQ(s.Channels.at(1).Value, std::vector<float>{-4.5f});
  EXPECT_EQ(s.Channels.at(1).Accuracy.Fmt, "%0.2f");
  std::string again;
  ASSERT_EQ(back.WriteZip(again), "");
  auto e1 = zipread::Entries(zip), e2 = zipread::Entries(again);
  ASSERT_EQ(Names(e1), Names(e2));
  // Compares the unpacked contents, since the archives themselves may differ in their write times.
  for (std::size_t i = 0; i < e1.size(); ++i) EXPECT_EQ(e1[i].data, e2[i].data) << e1[i].name;
}

TEST_F(RecordArchive, ReadsMinimalAndRefusesBadArchives) {
  // Only a few fields are given, and the archive has no layout, stats or overview, so reading must
  // do without them.
  const std::string meta = R"({"id":"A","serial":1,"name":"n","start_time":"2025-03-01T09:00:00Z"})";
  Record r;
  ASSERT_EQ(Record::Read(zipread::Make({{"meta.json", meta},
                                        {"events.json", "null"},
                                        {"internal/ch-4/meta.json", R"({"name":"T","channel":4})"},
                                        {"internal/ch-4/values.json", R"({"value":[1,2],"time":["2025-03-01T09:00:01Z","2025-03-01T09:00:00Z"]})"}}),
                         r),
            "");
  EXPECT_EQ(r.data().Internal.at(4).Name, "T");
  // The two times in the file run backwards, and reading sorts them with their values, so 2 comes
  // first.
  EXPECT_EQ(r.data().Internal.at(4).Value, (std::vector<float>{2, 1}));
  // Each archive holds a single file with one thing wrong, so the message can only come from that.
  // Channel 300 does not fit in eight bits, and the year 9999 lies beyond what 64-bit nanoseconds
  // since 1970 can hold, which ends in 2262.
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    std::string err;
  } cases[] = {
      {{{"vamo/1234/ch-0/values.json", R"({"value":[],"time":[]})"}}, "invalid vamo sensor id in path: vamo/1234/ch-0/values.json"},
      {{{"internal/chx/values.json", R"({"value":[],"time":[]})"}}, "invalid channel folder: chx"},
      {{{"internal/ch-300/values.json", R"({"value":[],"time":[]})"}}, "invalid channel folder: ch-300"},
      {{{"internal/ch-1/values.json", R"({"value":[1],"time":[]})"}}, "internal/ch-1/values.json: values and times differ in length"},
      {{{"meta.json", "{"}}, "meta.json: invalid JSON"},
      {{{"internal/ch-1/values.json", R"({"value":[1],"time":["9999-01-01T00:00:00Z"]})"}}, "internal/ch-1/values.json: invalid time"},
      {{{"meta.json", R"({"trigger":"sometimes"})"}}, "unknown trigger: sometimes"},
  };
  for (const auto& c : cases) {
    Record x;
    EXPECT_EQ(Record::Read(zipread::Make(c.files), x), c.err);
  }
  Record x;
  // The wording for a file that is no zip at all is left open; it only has to fail.
  EXPECT_NE(Record::Read("not a zip", x), "");
  ReadLimits lim;
  lim.maxEntries = 2;
  EXPECT_EQ(Record::Read(zipread::Make({{"a", "1"}, {"b", "2"}, {"c", "3"}}), x, lim), "too many entries in record file");
  // Back to the default limits, so that the next failure can only come from the entry size.
  lim = {};
  lim.maxEntry = 10;
  EXPECT_EQ(Record::Read(zipread::Make({{"meta.json", meta}}), x, lim), "entry too large in record file: meta.json");
}
