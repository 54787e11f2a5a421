// Settings blocks: sizes, binary round trips and the binary edge rows, the
// JSON form, the difference of two collections, and the block records of the
// settings and lock commands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "tarnic/pkg/zuv880/com/settings.h"
#include "tarnic/pkg/zuv880/config/config.h"
#include "tarnic/pkg/zuv880/config/schema.h"

using namespace tarnic;
using namespace tarnic::zuv880;
using namespace tarnic::zuv880::config;
using serialcom::BufWriter;

namespace {

// A failed Pack marks the test as failed but does not stop it; the bytes written so far are still
// returned.
std::vector<std::uint8_t> Packed(const Block& b) {
  BufWriter w;
  EXPECT_TRUE(b.Pack(w).ok());
  return w.b;
}

// Reads a block from its bytes and insists that nothing is left over, so a block that consumes too
// little fails here even if its values look right. T needs a default constructor.
template <class T>
T Unpacked(const std::vector<std::uint8_t>& bytes) {
  T t;
  serialcom::PayloadReader r(bytes);
  EXPECT_TRUE(t.Unpack(r).ok());
  EXPECT_EQ(r.Len(), 0u);
  return t;
}

// Every block filled with values in every field.
V1Collection Full() {
  // Each call makes new block objects. Two results therefore hold equal values in separate memory,
  // which the comparison and Diff tests rely on.
  V1Collection c;
  c.Device = std::make_shared<V1Device>();
  c.Device->Name = "Kühlraum 3";
  c.Device->RecordStoreMode.v = 2;
  c.Security.UserPermission = std::make_shared<V1SecurityPermissionUser>();
  c.Security.UserPermission->Active = true;
  c.Security.UserPermission->ListRecord = c.Security.UserPermission->ReadRecord = true;
  c.Security.OperatorPermission = std::make_shared<V1SecurityPermissionOperator>();
  c.Security.OperatorPermission->SetAll();
  c.DefaultSamplePeriod = std::make_shared<V1DefaultSamplePeriod>();
  // Periods are counted in tenths of a second, so 600 is one minute. kNone stands for no period
  // and becomes -1 in JSON.
  c.DefaultSamplePeriod->InternalSensor.v = 600;
  c.DefaultSamplePeriod->VamoSensor.v = DsDuration32::kNone;
  c.IntSensor = std::make_shared<V1IntSensor>();
  c.IntSensor->Sensor[0].SamplePeriod.v = 10;
  // 15 tenths are 1.5 s, a value the JSON form has to write in milliseconds.
  c.IntSensor->Sensor[1].SamplePeriod.v = 15;
  c.IntSensor->Sensor[9].SamplePeriod.v = 36000;
  c.VamoPort = std::make_shared<V1VamoPort>();
  c.VamoPort->Port[0] = {DsDuration32{50}, 3};
  c.VamoPort->Port[7] = {DsDuration32{0}, 4};
  c.VamoSensor = std::make_shared<V1VamoSensor>();
  // A rule picks its sensor by serial number or by software number; the one not used stays 0. This
  // rule and the next show one of each.
  c.VamoSensor->Sensor[0] = {123456, 0, DsDuration32{100}, 3};
  c.VamoSensor->Sensor[1] = {0, 4711, DsDuration32{DsDuration32::kNone}, 0};
  c.ChannelConfig = std::make_shared<V1ChannelConfig>();
  auto& e0 = c.ChannelConfig->Entry[0];
  e0.Gid = 3;
  e0.Channel = 1;
  e0.SampleCacheSize = 16;
  e0.Flags.v = V1ChannelConfig_Entry_Flags::Above | V1ChannelConfig_Entry_Flags::Sink;
  // Above needs one threshold pair, so the second stays at its default. The next entry uses
  // Outside, which needs both a lower and an upper pair.
  e0.Threshold[0] = {25.5f, 24.0f};
  auto& e1 = c.ChannelConfig->Entry[1];
  e1.Gid = 4;
  e1.Channel = 0;
  e1.SampleCacheSize = 1;
  e1.Flags.v = V1ChannelConfig_Entry_Flags::Outside | V1ChannelConfig_Entry_Flags::GlobalSource;
  e1.Threshold[0] = {-10.0f, -9.5f};
  e1.Threshold[1] = {40.0f, 39.0f};
  c.Csv = std::make_shared<V1Csv>();
  c.Csv->Delimiter = ";";
  c.Csv->DecimalPoint = ",";
  c.Csv->Newline = "\r\n";
  c.Csv->LineNumberLimit = 100000;
  c.Ble = std::make_shared<V1Ble>();
  c.Ble->Mode.v = 2;
  c.Ble->Adv[0] = {160, 320, "north"};
  return c;
}

TEST(SettingsBlocks, SizeKeyAndBinaryRoundTrip) {
  const V1Collection full = Full();
  // The rows stand in the order in which Blocks() returns the blocks, since they are matched by
  // index. Sizes follow from the fields: the device has 16 name bytes and a mode byte, 17 in all;
  // the internal sensors are 16 slots of 4 bytes, 64 in all.
  const struct {
    std::uint16_t key;
    std::size_t size;
  } want[] = {{2, 17}, {103, 5}, {104, 5}, {5, 8}, {10, 64}, {20, 40}, {21, 320}, {22, 704}, {30, 11}, {40, 29}};
  const auto filled = full.Blocks();
  // NewBlocks() gives default blocks in the same order as Blocks(), so index i means the same type
  // in both lists and in the table.
  const auto empty = V1Collection::NewBlocks();
  ASSERT_EQ(filled.size(), 10u);
  for (std::size_t i = 0; i < filled.size(); ++i) {
    SCOPED_TRACE(filled[i]->BlockName());
    EXPECT_EQ(filled[i]->Key(), want[i].key);
    EXPECT_EQ(filled[i]->Version(), 1);
    EXPECT_EQ(filled[i]->Size(), want[i].size);
    // Both the filled and the default block make the round trip, so a block without values must
    // also pack to its full size.
    for (const Block* b : {filled[i].get(), empty[i].get()}) {
      const auto bytes = Packed(*b);
      EXPECT_EQ(bytes.size(), b->Size());
      auto fresh = V1Collection::NewBlocks()[i];
      serialcom::PayloadReader r(bytes);
      ASSERT_TRUE(fresh->Unpack(r).ok());
      EXPECT_EQ(r.Len(), 0u);
      EXPECT_TRUE(fresh->IsEqual(b));
      EXPECT_FALSE(fresh->IsEqual(nullptr));
    }
    // A short payload fails with the reader's error.
    auto bytes = Packed(*filled[i]);
    // One byte less is the hardest short case: all fields but the end of the last one can still be
    // read.
    bytes.pop_back();
    serialcom::PayloadReader r(bytes);
    EXPECT_FALSE(V1Collection::NewBlocks()[i]->Unpack(r).ok());
  }
  // Blocks of different types never compare equal.
  EXPECT_FALSE(filled[1]->IsEqual(filled[2].get()));
}

TEST(SettingsBlocks, TextFieldsCutAndTrimmed) {
  V1Device d;
  // 20 letters for a field of 16 bytes: the name is cut after P and the mode byte follows
  // directly, with no terminating zero.
  d.Name = "ABCDEFGHIJKLMNOPQRST";
  auto bytes = Packed(d);
  EXPECT_EQ(Unpacked<V1Device>(bytes).Name, "ABCDEFGHIJKLMNOP");

  // Leading zero bytes go as well as trailing ones.
  std::vector<std::uint8_t> raw(17, 0);
  // The name field takes offsets 0 to 15, so three zero bytes stand before the text and ten after
  // it.
  std::memcpy(&raw[3], "Lab", 3);
  EXPECT_EQ(Unpacked<V1Device>(raw).Name, "Lab");

  // 16 characters with accents are more than 16 bytes: the cut falls on a
  // whole character, never inside one.
  d.Name = "ÄÖÜäöüßéèêáàâíìî";
  // Each of these letters takes two bytes in UTF-8, 32 in all. The field holds 16, which is
  // exactly the first eight letters.
  bytes = Packed(d);
  const std::string back = Unpacked<V1Device>(bytes).Name;
  EXPECT_EQ(back, "ÄÖÜäöüßé");
  // The schema counts characters, not bytes, so a 16-character name is valid even though packing
  // it loses half.
  EXPECT_TRUE(config::ValidateJson(Json{{"device", {{"name", d.Name}}}}.dump()).ok());

  const struct {
    std::string in;
    std::size_t n;
    std::string out;
  } cuts[] = {{"abc", 2, "ab"}, {"a€", 3, "a"}, {"a€", 4, "a€"}, {"€€", 5, "€"}, {"😀x", 3, ""}, {"ab", 5, "ab"}};
  // The euro sign takes three bytes: with a limit of 3, only two are left after the "a", so the
  // sign is dropped as a whole. The emoji takes four, so a limit of 3 leaves nothing.
  for (const auto& c : cuts) EXPECT_EQ(CutUtf8(c.in, c.n), c.out) << c.in << " " << c.n;

  V1Csv csv;
  csv.Newline = "\r\n\r\n";
  csv.Delimiter = "§";  // two bytes: fits
  const auto cb = Packed(csv);
  // The newline field holds three bytes, so the fourth byte of the text is lost.
  EXPECT_EQ(Unpacked<V1Csv>(cb).Newline, "\r\n\r");
  EXPECT_EQ(Unpacked<V1Csv>(cb).Delimiter, "§");
}

TEST(SettingsBlocks, BinaryEdgeRows) {
  // Serial and software number: the serial number wins.
  V1VamoSensor vs;
  // The first byte of a packed rule tells which number follows: 1 for a serial number, 2 for a
  // software number. There is room for one number only, so 88 is not sent and reads back as 0.
  vs.Sensor[0] = {77, 88, DsDuration32{5}, 1};
  auto b = Packed(vs);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[1], 77);
  auto back = Unpacked<V1VamoSensor>(b);
  EXPECT_EQ(back.Sensor[0].Serial, 77u);
  EXPECT_EQ(back.Sensor[0].SwNumber, 0);
  // A software-number rule, and an unknown kind that keeps period and gid.
  vs.Sensor[0] = {0, 88, DsDuration32{5}, 1};
  b = Packed(vs);
  EXPECT_EQ(b[0], 2);
  // Kind 7 is neither of the two, so the number is ignored and both fields stay 0, yet the read
  // succeeds.
  b[0] = 7;
  back = Unpacked<V1VamoSensor>(b);
  EXPECT_EQ(back.Sensor[0].Serial, 0u);
  EXPECT_EQ(back.Sensor[0].SwNumber, 0);
  EXPECT_EQ(back.Sensor[0].SamplePeriod.v, 5u);
  EXPECT_EQ(back.Sensor[0].ChannelConfigGid, 1);

  // All permission bits set reads as all nine, written back as 0x1FF.
  std::vector<std::uint8_t> perm = {2, 0xFF, 0xFF, 0xFF, 0xFF};
  auto p = Unpacked<V1SecurityPermissionUser>(perm);
  EXPECT_TRUE(p.Active && p.Config && p.ReadVamoSensor);
  EXPECT_EQ(Packed(p), (std::vector<std::uint8_t>{1, 0xFF, 0x01, 0, 0}));

  // Unnamed flag bits survive; NaN thresholds make equal bytes unequal.
  V1ChannelConfig cc;
  // Bit 0 is the named flag "above" and bit 8 has no name. The number is kept whole through
  // reading and writing, while the text lists only the named bit.
  cc.Entry[3].Flags.v = 0x0101;
  auto cb = Packed(cc);
  EXPECT_EQ(Unpacked<V1ChannelConfig>(cb).Entry[3].Flags.v, 0x0101);
  EXPECT_EQ(Packed(Unpacked<V1ChannelConfig>(cb)), cb);
  EXPECT_EQ(cc.Entry[3].Flags.String(), "above");
  // NaN is not equal to itself, so a comparison by value fails for two blocks read from the same
  // bytes. Compare the packed bytes where NaN can occur.
  cc.Entry[5].Threshold[1].Activate = std::numeric_limits<float>::quiet_NaN();
  cb = Packed(cc);
  auto c1 = Unpacked<V1ChannelConfig>(cb), c2 = Unpacked<V1ChannelConfig>(cb);
  EXPECT_FALSE(c1.IsEqual(&c2));
}

TEST(SettingsJson, BlockForms) {
  const V1Collection c = Full();
  // The dump() comparisons below fix the text itself, including the order of the keys, so changing
  // the order in which a block writes its fields breaks them.
  const Json j = c.ToJson();
  EXPECT_EQ(j["device"], Json::parse(R"({"name":"Kühlraum 3","record_store_mode":"linear_once"})"));
  EXPECT_EQ(j["default_sample_period"], Json::parse(R"({"internal_sensor":"1m0s","vamo_sensor":-1})"));
  // Keys in text order; 1.5 s as milliseconds, which the schema accepts.
  EXPECT_EQ(j["internal_sensor"].dump(),
            R"({"1":{"sample_period":"1s"},"10":{"sample_period":"1h0m0s"},"2":{"sample_period":"1500ms"}})");
  // Ports count from 0, unlike the internal sensors. A period of 0 is written as "0s" and does not
  // make the port disappear.
  EXPECT_EQ(j["vamo_port"].dump(),
            R"({"0":{"sample_period":"5s","channel_config_gid":3},"7":{"sample_period":"0s","channel_config_gid":4}})");
  // The second rule has gid 0, so channel_config_gid is left out, as is the number that is not
  // used. Empty slots add nothing to the list.
  EXPECT_EQ(j["vamo_sensor"].dump(),
            R"([{"serial":123456,"sample_period":"10s","channel_config_gid":3},{"sw_number":4711,"sample_period":-1}])");
  // The key joins gid and channel, so gid 3 with channel 1 is "3-1". Only the threshold pairs that
  // the flags need are written: one for "above" here, two for "outside" below.
  EXPECT_EQ(j["channel_config"]["3-1"],
            Json::parse(R"({"gid":3,"channel":1,"sample_cache_size":16,"flags":["above","sink"],"threshold":[{"activate":25.5,"deactivate":24}]})"));
  EXPECT_EQ(j["channel_config"]["4-0"]["threshold"].size(), 2u);
  EXPECT_EQ(j["csv"].dump(), R"({"delimiter":";","decimal_point":",","newline":"\r\n","line_number_limit":100000})");
  EXPECT_EQ(j["ble"].dump(),
            R"({"mode":"on_key_press","adv":[{"interval_min":160,"interval_max":320,"extra_name":"north"}]})");
  // All nine permissions are written, the ones that are off as well, because the schema demands
  // the complete set.
  EXPECT_EQ(j["security"]["user_permission"]["permission"].size(), 9u);
  EXPECT_TRUE(config::ValidateJson(j.dump()).ok()) << config::ValidateJson(j.dump()).text();

  // Whole document: JSON, back, equal; text, back, same text.
  auto back = V1Collection::FromJson(j);
  ASSERT_TRUE(back) << back.err.text();
  EXPECT_TRUE(back.value.IsEqual(c));
  // Writing the result again also catches a value that the reader loses in a way IsEqual would not
  // show.
  EXPECT_EQ(back.value.ToJson(), j);

  // Sink alone has no threshold; a rule in slot 5 comes back in slot 1.
  V1ChannelConfig cc;
  cc.Entry[0] = {1, 2, 1, {V1ChannelConfig_Entry_Flags::Sink}, {}};
  EXPECT_FALSE(cc.ToJson()["1-2"].contains("threshold"));
  V1VamoSensor vs;
  vs.Sensor[0].Serial = 1;
  vs.Sensor[5].Serial = 2;
  EXPECT_EQ(vs.ToJson().size(), 2u);
  V1VamoSensor vb;
  ASSERT_TRUE(vb.FromJson(vs.ToJson()).ok());
  EXPECT_EQ(vb.Sensor[1].Serial, 2u);
  // Absent blocks are left out; an empty security pair too.
  EXPECT_EQ(V1Collection{}.ToJson().dump(), "{}");
}

TEST(SettingsJson, Reading) {
  // FromJson is called here without the schema check, so it must cope with documents the schema
  // refuses: a mode in capitals, unknown keys, missing csv fields, a third adv entry. A row with
  // err expects exactly that text; a row without it must have a check, which is called on the
  // result.
  const struct {
    const char* doc;
    std::function<void(const V1Collection&)> check;
    const char* err;
  } rows[] = {
      {R"({"device":{"name":"a","record_store_mode":"LINEAR"}})",
       [](const V1Collection& c) { EXPECT_EQ(c.Device->RecordStoreMode.v, 1); }, nullptr},
      {R"({"device":{"name":"a","record_store_mode":1}})",
       [](const V1Collection& c) { EXPECT_EQ(c.Device->RecordStoreMode.v, 1); }, nullptr},
      {R"({"device":{"name":"a","record_store_mode":"loop"}})", nullptr, "invalid mode: loop"},
      {R"({"ble":{"mode":"Always_On","adv":[]}})", [](const V1Collection& c) { EXPECT_EQ(c.Ble->Mode.v, 1); }, nullptr},
      {R"({"channel_config":{"9-9":{"gid":2,"channel":1,"sample_cache_size":1,"flags":[]},
          "1-5":{"gid":1,"channel":5,"sample_cache_size":1,"flags":[]},
          "1-2":{"gid":1,"channel":2,"sample_cache_size":1,"flags":[]}}})",
       [](const V1Collection& c) {
         // Entries are sorted by gid and then channel, not by their order in the document. Both
         // numbers come from the fields, not the key: "9-9" holds gid 2 and channel 1. With gid *
         // 256 + channel the order is 258, 261, 513.
         const auto& e = c.ChannelConfig->Entry;
         EXPECT_EQ(e[0].Gid * 256 + e[0].Channel, 258);
         EXPECT_EQ(e[1].Gid * 256 + e[1].Channel, 261);
         EXPECT_EQ(e[2].Gid * 256 + e[2].Channel, 513);
       },
       nullptr},
      {R"({"channel_config":{"1-1":{"gid":1,"flags":["upward"]}}})", nullptr, "invalid flag: upward"},
      {R"({"channel_config":{"1-1":{"gid":300}}})", nullptr, "gid: number 300 does not fit an unsigned 8-bit field"},
      {R"({"internal_sensor":{"1":{"sample_period":"2s"},"16":{"sample_period":5},"17":{"sample_period":1},"0":{}}})",
       [](const V1Collection& c) {
         // A plain number means seconds, so 5 is stored as 50 tenths, just as "2s" is stored as
         // 20. Keys 1 to 16 go to slots 0 to 15; the keys "17" and "0" are skipped without an
         // error.
         EXPECT_EQ(c.IntSensor->Sensor[0].SamplePeriod.v, 20u);
         EXPECT_EQ(c.IntSensor->Sensor[15].SamplePeriod.v, 50u);
       },
       nullptr},
      {R"({"default_sample_period":{"internal_sensor":"","vamo_sensor":"-"}})",
       [](const V1Collection& c) {
         EXPECT_EQ(c.DefaultSamplePeriod->InternalSensor.v, 0u);
         // A single dash is the text form of no period.
         EXPECT_EQ(c.DefaultSamplePeriod->VamoSensor.v, DsDuration32::kNone);
       },
       nullptr},
      {R"({"unknown":1,"csv":{"delimiter":",","extra":true}})",
       [](const V1Collection& c) { EXPECT_EQ(c.Csv->Delimiter, ","); }, nullptr},
      {R"({"ble":{"mode":0,"adv":[{"interval_min":1},{"interval_min":2},{"interval_min":3}]}})",
       [](const V1Collection& c) { EXPECT_EQ(c.Ble->Adv[1].IntervalMin, 2); }, nullptr},
      {R"({"ble":{"mode":0,"adv":[{"interval_min":70000}]}})", nullptr,
       "interval_min: number 70000 does not fit an unsigned 16-bit field"},
      {R"({"csv":{"line_number_limit":-1}})", nullptr, "line_number_limit: number -1 does not fit an unsigned 32-bit field"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.doc);
    auto c = V1Collection::FromJson(Json::parse(r.doc));
    // The ASSERT in either branch ends the whole test at the first bad row; it keeps the value of
    // a failed result from being used.
    if (r.err) {
      ASSERT_FALSE(c);
      EXPECT_EQ(c.err.text(), r.err);
    } else {
      ASSERT_TRUE(c) << c.err.text();
      r.check(c.value);
    }
  }
}

TEST(SettingsCollection, Diff) {
  V1Collection a = Full(), b = Full();
  // The blocks of a and b are different objects, so an empty difference shows that values are
  // compared and not pointers.
  EXPECT_TRUE(Diff(&a, &b)->IsZero());
  EXPECT_EQ(Diff(&a, nullptr), nullptr);
  // The limit is changed in a block that only b holds, so a keeps its value and the two really
  // differ.
  b.Csv = std::make_shared<V1Csv>(*a.Csv);
  b.Csv->LineNumberLimit = 7;
  auto d = Diff(&a, &b);
  EXPECT_EQ(d->Csv, b.Csv);  // shared with the second
  EXPECT_FALSE(d->Device);
  // A block the first lacks never counts as changed.
  a.Csv.reset();
  EXPECT_FALSE(Diff(&a, &b)->Csv);
  // The security pair goes as a whole.
  b.Security.OperatorPermission.reset();
  d = Diff(&a, &b);
  // Only the operator permission was removed, yet the unchanged user permission is handed over
  // too, and the missing half stays empty.
  EXPECT_EQ(d->Security.UserPermission, b.Security.UserPermission);
  EXPECT_FALSE(d->Security.OperatorPermission);
  // Collections are equal only when all ten blocks are there.
  EXPECT_TRUE(Full().IsEqual(Full()));
  // The csv block was removed from a above, so a does not even equal itself. IsEqual cannot serve
  // as an identity test for partial collections.
  EXPECT_FALSE(a.IsEqual(a));
}

// --- the records of the settings and lock commands ------------------------

TEST(SettingsRecords, WriteRequestIsSigned) {
  V1Csv csv;
  csv.Delimiter = ";";
  const auto key = com::DefaultSigningKey();
  // Packs one signed write request. The serial number is set before Pack because it enters the
  // code at the end; the size check includes that code.
  auto payload = [&](const Block& b, std::uint32_t serial) {
    com::SettingsWriteReq req(b, key);
    req.WithHMACNumValue(serial);
    BufWriter w;
    EXPECT_TRUE(req.Pack(w).ok());
    EXPECT_EQ(w.b.size(), req.Size());
    return w.b;
  };
  const auto p1 = payload(csv, 1000);
  // Six header bytes, the 11-byte block and a 16-byte code, 33 in all. In the header the key 30
  // and the length 11 are 16-bit numbers, low byte first.
  ASSERT_EQ(p1.size(), 6u + 11 + 16);
  EXPECT_EQ(std::vector<std::uint8_t>(p1.begin(), p1.begin() + 6), (std::vector<std::uint8_t>{1, 0, 30, 0, 11, 0}));
  EXPECT_EQ(std::vector<std::uint8_t>(p1.begin() + 6, p1.begin() + 17), Packed(csv));
  // The code changes with the serial number and with any earlier byte.
  const auto p2 = payload(csv, 1001);
  // The serial number changes only the code. It is not sent in the clear, so the first 17 bytes
  // stay the same.
  EXPECT_TRUE(std::equal(p1.begin(), p1.begin() + 17, p2.begin()));
  EXPECT_NE(std::vector<std::uint8_t>(p1.end() - 16, p1.end()), std::vector<std::uint8_t>(p2.end() - 16, p2.end()));
  csv.LineNumberLimit = 1;
  // The serial number is back at 1000, so the changed block is the only difference from the first
  // request.
  const auto p3 = payload(csv, 1000);
  EXPECT_NE(std::vector<std::uint8_t>(p1.end() - 16, p1.end()), std::vector<std::uint8_t>(p3.end() - 16, p3.end()));
  // And with the signing key.
  com::SettingsWriteReq other(csv, com::SigningKey(28, 7));
  BufWriter w;
  // Block and serial number match the third request, which leaves the key as the only possible
  // cause of a different code.
  other.WithHMACNumValue(1000).Pack(w);
  EXPECT_NE(std::vector<std::uint8_t>(w.b.end() - 16, w.b.end()), std::vector<std::uint8_t>(p3.end() - 16, p3.end()));
}

TEST(SettingsRecords, ReadAnswerLength) {
  V1Csv csv;
  csv.Delimiter = "x";
  // Declared 0 with nothing after: the block keeps its values.
  std::vector<std::uint8_t> zero = {0, 0};
  serialcom::PayloadReader r0(zero);
  com::SettingsReadRsp rsp(csv);
  EXPECT_TRUE(rsp.Unpack(r0).ok());
  EXPECT_EQ(csv.Delimiter, "x");
  // Declared 12 for a block of 11 bytes.
  std::vector<std::uint8_t> p = {12, 0};
  // Two length bytes and the 12 declared ones; the block takes 11 of them, so one is left for the
  // length check to find.
  p.resize(2 + 12, 0);
  serialcom::PayloadReader r(p);
  Error e = rsp.Unpack(r);
  EXPECT_EQ(e.text(), "setting length: declared 12 bytes, consumed 11");
  // The surplus byte is consumed in spite of the error, so the reader stands behind the declared
  // length.
  EXPECT_EQ(r.Len(), 0u);
}

TEST(LockRecords, SizesRolesAndFactorySignature) {
  com::LockReq l;
  EXPECT_EQ(l.Size(), 1u);
  // One nonzero byte, even the last, is enough for the key to be sent: one role byte and 32 key
  // bytes make 33.
  l.Key[31] = 1;
  EXPECT_EQ(l.Size(), 33u);
  l.role.v = 1;
  BufWriter w;
  l.Pack(w);
  EXPECT_EQ(w.b.size(), 33u);
  EXPECT_EQ(w.b[0], 1);
  const struct {
    std::int8_t v;
    const char* text;
  } roles[] = {{-1, "none"}, {0, "user"}, {1, "operator"}, {2, "owner"}, {5, "Role(5)"}, {-2, "Role(254)"}};
  // An unknown role is printed as an unsigned byte, so -2 appears as 256 - 2 = 254.
  for (const auto& r : roles) EXPECT_EQ(com::Role{r.v}.String(), r.text);

  std::array<std::uint8_t, 64> ch{};
  ch[0] = 9;
  auto s = com::FactoryUnlockSignature({}, 1, ch);
  EXPECT_EQ(s.err.text(), "factory unlock key neither provided nor compiled in");
  // Key and challenge are the same in both calls, so the signatures can differ only through the
  // number in the middle.
  auto s1 = com::FactoryUnlockSignature({1, 2, 3}, 1, ch), s2 = com::FactoryUnlockSignature({1, 2, 3}, 2, ch);
  ASSERT_TRUE(s1 && s2);
  EXPECT_NE(s1.value, s2.value);
  // A short challenge fails with the reader's end of data.
  std::vector<std::uint8_t> shortCh(63, 0);
  serialcom::PayloadReader r(shortCh);
  com::FactoryUnlockChallengeRsp rsp;
  EXPECT_FALSE(rsp.Unpack(r).ok());
  // The same password gives different keys on different loggers.
  EXPECT_NE(HashPassword(1, "secret"), HashPassword(2, "secret"));
}

}  // namespace
