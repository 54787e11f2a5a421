// The logger's configuration as settings blocks of settings version 1: one
// record per block with its key, fixed binary form, JSON form and equality,
// and the collection of all optional blocks with its difference.
#pragma once
#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "tarnic/pkg/chanreader/chanreader.h"
#include "tarnic/pkg/serialcom/frame.h"
#include "tarnic/pkg/zuv880/device.h"

namespace tarnic::zuv880::config {

using serialcom::PayloadReader;

// What every settings block offers; the settings commands are generic over it.
class Block {
 public:
  virtual ~Block() = default;
  virtual std::uint16_t Key() const = 0;
  std::uint16_t Version() const { return 1; }
  // Bytes of the binary form; independent of the contents.
  virtual std::size_t Size() const = 0;
  virtual Error Pack(ByteWriter& w) const = 0;
  // A short payload fails with the reader's error; the block is then partly
  // filled and must not be used.
  virtual Error Unpack(PayloadReader& r) = 0;
  // False when o is absent or of another block type.
  virtual bool IsEqual(const Block* o) const = 0;
  virtual Json ToJson() const = 0;
  virtual Error FromJson(const Json& j) = 0;
  // The block's name in the collection and in messages.
  virtual const char* BlockName() const = 0;
  virtual std::unique_ptr<Block> Clone() const = 0;
};

template <class T, std::uint16_t K, std::size_t S>
class BlockOf : public Block {
 public:
  static constexpr std::uint16_t kKey = K;
  static constexpr std::size_t kSize = S;
  std::uint16_t Key() const override { return K; }
  std::size_t Size() const override { return S; }
  bool IsEqual(const Block* o) const override {
    const T* p = dynamic_cast<const T*>(o);
    return p && static_cast<const T&>(*this).Equal(*p);
  }
  std::unique_ptr<Block> Clone() const override { return std::make_unique<T>(static_cast<const T&>(*this)); }
};

struct V1Device_RecordStoreMode {
  std::uint8_t v = 0;
  std::string String() const;
};

class V1Device : public BlockOf<V1Device, 2, 17> {
 public:
  std::string Name;
  V1Device_RecordStoreMode RecordStoreMode;
  Error Pack(ByteWriter& w) const override;
  Error Unpack(PayloadReader& r) override;
  Json ToJson() const override;
  Error FromJson(const Json& j) override;
  const char* BlockName() const override { return "device"; }
  bool Equal(const V1Device& o) const { return Name == o.Name && RecordStoreMode.v == o.RecordStoreMode.v; }
};

class V1DefaultSamplePeriod : public BlockOf<V1DefaultSamplePeriod, 5, 8> {
 public:
  DsDuration32 InternalSensor, VamoSensor;
  Error Pack(ByteWriter& w) const override;
  Error Unpack(PayloadReader& r) override;
  Json ToJson() const override;
  Error FromJson(const Json& j) override;
  const char* BlockName() const override { return "default_sample_period"; }
  bool Equal(const V1DefaultSamplePeriod& o) const {
    return InternalSensor.v == o.InternalSensor.v && VamoSensor.v == o.VamoSensor.v;
  }
};

struct V1IntSensor_Sensor {
  DsDuration32 SamplePeriod;
};
using V1IntSensor_Sensor_Array = std::array<V1IntSensor_Sensor, 16>;

class V1IntSensor : public BlockOf<V1IntSensor, 10, 64> {
 public:
  V1IntSensor_Sensor_Array Sensor{};
  Error Pack(ByteWriter& w) const override;
  Error Unpack(PayloadReader& r) override;
  Json ToJson() const override;
  Error FromJson(const Json& j) override;
  const char* BlockName() const override { return "internal_sensor"; }
  bool Equal(const V1IntSensor& o) const;
};

struct V1VamoPort_Port {
  DsDuration32 SamplePeriod;
  std::uint8_t ChannelConfigGid = 0;
};
using V1VamoPort_Port_Array = std::array<V1VamoPort_Port, 8>;

class V1VamoPort : public BlockOf<V1VamoPort, 20, 40> {
 public:
  V1VamoPort_Port_Array Port{};
  Error Pack(ByteWriter& w) const override;
  Error Unpack(PayloadReader& r) override;
  Json ToJson() const override;
  Error FromJson(const Json& j) override;
  const char* BlockName() const override { return "vamo_port"; }
  bool Equal(const V1VamoPort& o) const;
};

struct V1VamoSensor_Sensor {
  std::uint32_t Serial = 0;
  std::uint16_t SwNumber = 0;
  DsDuration32 SamplePeriod;
  std::uint8_t ChannelConfigGid = 0;
};
using V1VamoSensor_Sensor_Array = std::array<V1VamoSensor_Sensor, 32>;

class V1VamoSensor : public BlockOf<V1VamoSensor, 21, 320> {
 public:
  V1VamoSensor_Sensor_Array Sensor{};
  Error Pack(ByteWriter& w) const override;
  Error Unpack(PayloadReader& r) override;
  Json ToJson() const override;
  Error FromJson(const Json& j) override;
  const char* BlockName() const override { return "vamo_sensor"; }
  bool Equal(const V1VamoSensor& o) const;
};

struct V1ChannelConfig_Entry_Flags {
  static constexpr std::uint16_t Above = 0x0001, Below = 0x0002, Between = 0x0004, Outside = 0x0008, Sink = 0x0010,
                                 GlobalSource = 0x0020, SensorSource = 0x0040;
  std::uint16_t v = 0;
  bool Has(std::uint16_t bit) const { return (v & bit) != 0; }
  // The names of the set named bits in bit order, joined by "|".
  std::string String() const;
};

struct V1ChannelConfig_Entry_Threshold {
  float Activate = 0, Deactivate = 0;
};
using V1ChannelConfig_Entry_Threshold_Array = std::array<V1ChannelConfig_Entry_Threshold, 2>;

struct V1ChannelConfig_Entry {
  std::uint8_t Gid = 0;
  std::uint8_t Channel = 0;
  std::uint16_t SampleCacheSize = 0;
  V1ChannelConfig_Entry_Flags Flags;
  V1ChannelConfig_Entry_Threshold_Array Threshold{};
};
using V1ChannelConfig_Entry_Array = std::array<V1ChannelConfig_Entry, 32>;

class V1ChannelConfig : public BlockOf<V1ChannelConfig, 22, 704> {
 public:
  V1ChannelConfig_Entry_Array Entry{};
  Error Pack(ByteWriter& w) const override;
  Error Unpack(PayloadReader& r) override;
  Json ToJson() const override;
  Error FromJson(const Json& j) override;
  const char* BlockName() const override { return "channel_config"; }
  bool Equal(const V1ChannelConfig& o) const;
};

class V1Csv : public BlockOf<V1Csv, 30, 11> {
 public:
  std::string Delimiter, DecimalPoint, Newline;
  std::uint32_t LineNumberLimit = 0;
  Error Pack(ByteWriter& w) const override;
  Error Unpack(PayloadReader& r) override;
  Json ToJson() const override;
  Error FromJson(const Json& j) override;
  const char* BlockName() const override { return "csv"; }
  bool Equal(const V1Csv& o) const {
    return Delimiter == o.Delimiter && DecimalPoint == o.DecimalPoint && Newline == o.Newline &&
           LineNumberLimit == o.LineNumberLimit;
  }
};

struct V1Ble_Mode {
  std::uint8_t v = 0;
  std::string String() const;
};

struct V1Ble_Adv {
  std::uint16_t IntervalMin = 0, IntervalMax = 0;
  std::string ExtraName;
};
using V1Ble_Adv_Array = std::array<V1Ble_Adv, 2>;

class V1Ble : public BlockOf<V1Ble, 40, 29> {
 public:
  V1Ble_Mode Mode;
  V1Ble_Adv_Array Adv{};
  Error Pack(ByteWriter& w) const override;
  Error Unpack(PayloadReader& r) override;
  Json ToJson() const override;
  Error FromJson(const Json& j) override;
  const char* BlockName() const override { return "ble"; }
  bool Equal(const V1Ble& o) const;
};

struct V1SecurityPermission {
  bool Active = false;
  bool Config = false, StartRecord = false, StopRecord = false, ListRecord = false, ReadRecord = false,
       Online = false, FormatStore = false, ReadSensor = false, ReadVamoSensor = false;
  std::uint32_t Word() const;
  void SetWord(std::uint32_t w);
  // All nine permissions, not Active.
  void SetAll() { SetWord(0x1FF); }
  bool operator==(const V1SecurityPermission&) const = default;
};

template <class T, std::uint16_t K>
class V1SecurityPermissionBlock : public BlockOf<T, K, 5>, public V1SecurityPermission {
 public:
  Error Pack(ByteWriter& w) const override;
  Error Unpack(PayloadReader& r) override;
  Json ToJson() const override;
  Error FromJson(const Json& j) override;
  bool Equal(const T& o) const {
    return static_cast<const V1SecurityPermission&>(*this) == static_cast<const V1SecurityPermission&>(o);
  }
};

class V1SecurityPermissionUser : public V1SecurityPermissionBlock<V1SecurityPermissionUser, 103> {
 public:
  const char* BlockName() const override { return "security.user_permission"; }
};
class V1SecurityPermissionOperator : public V1SecurityPermissionBlock<V1SecurityPermissionOperator, 104> {
 public:
  const char* BlockName() const override { return "security.operator_permission"; }
};

struct V1CollectionSecurity {
  std::shared_ptr<V1SecurityPermissionUser> UserPermission;
  std::shared_ptr<V1SecurityPermissionOperator> OperatorPermission;
  bool IsZero() const { return !UserPermission && !OperatorPermission; }
  // Only when both blocks are present on both sides and equal.
  bool IsEqual(const V1CollectionSecurity& o) const;
};

// One optional block each. Absent: not read (refused, say) or not to be
// written. Blocks are shared, so a difference can point at its inputs'.
struct V1Collection {
  std::shared_ptr<V1Device> Device;
  V1CollectionSecurity Security;
  std::shared_ptr<V1DefaultSamplePeriod> DefaultSamplePeriod;
  std::shared_ptr<V1IntSensor> IntSensor;
  std::shared_ptr<V1VamoPort> VamoPort;
  std::shared_ptr<V1VamoSensor> VamoSensor;
  std::shared_ptr<V1ChannelConfig> ChannelConfig;
  std::shared_ptr<V1Csv> Csv;
  std::shared_ptr<V1Ble> Ble;

  bool IsZero() const;
  // Only when all ten blocks are present on both sides and equal.
  bool IsEqual(const V1Collection& o) const;

  // The ten block slots in the settings commands' order: device, the two
  // permission blocks, default_sample_period, internal_sensor, vamo_port,
  // vamo_sensor, channel_config, csv, ble.
  std::vector<std::shared_ptr<Block>> Blocks() const;
  // Fresh empty blocks in the same order.
  static std::vector<std::shared_ptr<Block>> NewBlocks();
  // Puts a block into its slot by its key.
  void Set(std::shared_ptr<Block> b);

  Json ToJson() const;
  static Result<V1Collection> FromJson(const Json& j);
};

// Blocks of the second where they differ from the first's; nothing when
// either is missing. A block the first lacks never counts as changed.
std::shared_ptr<V1Collection> Diff(const V1Collection* first, const V1Collection* second);

// The JSON form of a sample period that the settings schema accepts: whole
// units ("10s", "1m0s"), and milliseconds where the period has tenths.
Json PeriodJson(DsDuration32 d);

// The first bytes of a text that fit n bytes without splitting a UTF-8
// character.
std::string CutUtf8(const std::string& s, std::size_t n);

}  // namespace tarnic::zuv880::config
