// The simulated logger's recording store: a ring of 4096-byte pages holding
// recordings that the simulator encodes itself from sample values, and the
// commands that work on it (flash read, sector read, erase, rescan, record
// info, record control, format).
//
// It knows nothing of the frame layer: a command's payload goes in, the
// answer's status and payload and any packets the logger sends on its own
// afterwards come out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zuvsim {

constexpr std::uint32_t kPage = 4096;
constexpr std::int64_t kDeviceEpochUnix = 1704067200;

struct SimVamoSensor {
  std::uint32_t serial = 0;
  std::uint8_t hash[4] = {0, 0, 0, 0};
  std::string name;
  std::uint16_t swNumber = 1, swMinor = 0, swMajor = 1;
  struct Channel {
    std::string symbol, name, unit;
    std::uint8_t accuracy = 0x0A;
  };
  std::vector<Channel> channels;
};

struct SimEvent {
  std::uint32_t tenths = 0;  // after the recording's start
  std::uint8_t id = 2;
  std::vector<std::uint8_t> data;  // the event's data as stored
};

// One recording: values of the logger's own channels and of Vamo sensors,
// one row every `periodTenths`, and events.
struct SimRecording {
  std::uint32_t startSec = 0;        // seconds since the device epoch
  std::uint8_t trigger = 1;
  std::uint8_t overflow = 0;
  std::uint32_t startPage = 0;       // where the first page goes
  std::uint32_t rows = 100;
  std::uint32_t periodTenths = 10;
  std::vector<std::uint8_t> internalChannels{0, 1};
  std::vector<SimVamoSensor> vamo;   // mapped to page channels 100, 110, ...
  std::vector<SimEvent> events;
  bool stopped = true;               // ends with a "Record Stopped" event
  // value of (row, index among all channels, internal first)
  std::function<float(std::uint32_t row, std::size_t ch)> value;
  // filled by the store
  std::uint32_t endPage = 0;
};

struct Packet {
  std::uint16_t cmd = 0;
  std::int16_t status = 0;
  std::vector<std::uint8_t> payload;
  bool hangUp = false;  // not a packet: the line goes down here
};

struct Reply {
  std::int16_t status = 0;
  std::vector<std::uint8_t> payload;
  std::vector<Packet> after;  // sent by the logger on its own after the answer
};

class FlashStore {
 public:
  explicit FlashStore(std::uint32_t size = 32 * kPage);

  std::uint32_t Size() const { return std::uint32_t(image_.size()); }
  const std::vector<std::uint8_t>& Image() const { return image_; }

  // Encodes the recording into its pages (wrapping at the end of the store)
  // and adds it to the record list in the order of the walk.
  void Add(SimRecording r);
  const std::vector<SimRecording>& Recordings() const { return recs_; }
  // How the walk ends after the last recording: back at the first start
  // (ring), 0 or all bits set.
  enum class End { Ring, Zero, AllSet };
  End end = End::Ring;

  // A running recording for record status/stop; none by default.
  bool active = false;
  // Faults for tests: a sector answer of this status in place of the given
  // sector's data; the progress of format ending with this error.
  std::optional<std::pair<std::uint32_t, std::int16_t>> sectorFault;
  std::int32_t formatError = 0;
  bool formatRunning = false;
  // The logger is unplugged while it sends this sector of a sector read.
  std::optional<std::uint32_t> hangUpAtSector;
  // Format is accepted, and then nothing more comes.
  bool formatSilent = false;
  // The next address of the last recording points back to the second one,
  // never to the first: a list that loops without coming round.
  bool loopToSecond = false;

  // Commands 30-33 and 40-42; false when the command is not one of them.
  bool Handle(std::uint16_t cmd, const std::vector<std::uint8_t>& payload, Reply& out);

  // The page bytes of one recording page (for tests that want to look).
  static std::vector<std::vector<std::uint8_t>> Encode(const SimRecording& r);

 private:
  std::vector<std::uint8_t> image_;
  std::vector<SimRecording> recs_;
};

// A store of 64 pages with three recordings, the newest wrapping around the
// end of the store, Vamo sensors, events and one NaN value.
FlashStore SampleStore();

}  // namespace zuvsim
