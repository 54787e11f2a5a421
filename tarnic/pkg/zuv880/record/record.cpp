/*
 * Holds one recording as meta data, events and per-channel time series, and converts it to and
 * from a zip archive of JSON files. The Add methods fill the series and keep them sorted by time;
 * Finalize then sorts the events and derives the first and end time, and must run before WriteZip,
 * which writes both as they stand. WriteZip queues lambdas that refer to the record's data, and
 * Finish runs and deflates them, partly on other threads, so the record must not change meanwhile.
 * Read rebuilds a record from the meta, event and value files. Error texts are empty on success.
 */
#include "tarnic/pkg/zuv880/record/record.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <atomic>

#include <fmt/format.h>
#include <zip.h>
#include <zlib.h>

#include "platform/ZipDeflated.h"
#include "platform/ZipOpen.h"
#include "tarnic/pkg/zuv880/record/lttb/lttb.h"

namespace tarnic::record {

using zuv880::Event;
using zuv880::VamoSensor;
using zuv880::VamoSensorId;

bool TimeBefore(const Time& a, const Time& b) {
  // A zero (unset) time sorts before a set one, and two zero times are equal: neither is before
  // the other. Sorting the events needs that to hold, as a comparison that is true both ways
  // breaks std::stable_sort.
  if (a.IsZero() || b.IsZero()) return a.IsZero() && !b.IsZero();
  return a.sec != b.sec ? a.sec < b.sec : a.nsec < b.nsec;
}

namespace {

std::string TimeText(const Time& t) { return zuv880::Rfc3339(t); }

bool ParseTimeText(const std::string& s, Time& out) {
  // The year 1 text stands for the unset time and is caught before the general parser, so that the
  // result is a default Time for which IsZero holds.
  if (s == "0001-01-01T00:00:00Z") {
    out = Time{};
    return true;
  }
  return zuv880::ParseRfc3339(s, out);
}

// Lenient, unlike the Get helpers below: a missing, mistyped or too large member keeps its default
// and is not reported as an error.
zuv880::DisplayAccuracy AccuracyFromJson(const Json& j) {
  zuv880::DisplayAccuracy a;
  if (!j.is_object()) return a;
  // The range is tested on the 64-bit value, because the conversion to 8 bits would cut 256 down
  // to 0 without notice.
  if (auto it = j.find("digits"); it != j.end() && it->is_number_unsigned() && it->get<std::uint64_t>() < 256)
    a.Digits = it->get<std::uint8_t>();
  if (auto it = j.find("mode"); it != j.end() && it->is_number_unsigned() && it->get<std::uint64_t>() < 256)
    a.Mode = it->get<std::uint8_t>();
  if (auto it = j.find("fmt"); it != j.end() && it->is_string()) a.Fmt = it->get<std::string>();
  return a;
}

// An object from a map whose keys are already texts, in sorted order.
Json StringKeyed(const std::map<std::string, Json>& m) {
  // Starts as an object, so an empty map gives {} and not null.
  Json o = Json::object();
  for (const auto& [k, v] : m) o[k] = v;
  return o;
}

}  // namespace

// ---- JSON shapes ----------------------------------------------------------

Json MetaData::ToJson() const {
  Json j = Json::object();
  j["id"] = Id;
  j["serial"] = Serial;
  j["name"] = Name;
  j["start_time"] = TimeText(StartTime);
  // Unset times, a zero trigger and absent flash data are left out; FromJson keeps the defaults
  // for missing keys, so they come back unset.
  if (!FirstTime.IsZero()) j["first_time"] = TimeText(FirstTime);
  if (!EndTime.IsZero()) j["end_time"] = TimeText(EndTime);
  if (trigger.v != 0) j["trigger"] = trigger.ToJson();
  if (Flash) {
    Json f = Json::object();
    f["start_addr"] = Flash->StartAddr;
    f["end_addr"] = Flash->EndAddr;
    f["size"] = Flash->Size;
    f["overwrite_count"] = Flash->OverwriteCount;
    j["flash"] = f;
  }
  return j;
}

namespace {

// A missing or null key counts as success and leaves `out` as it was, so callers preset the
// default. A negative number, a fraction, a text or a value above 32 bits gives false.
bool GetU32(const Json& j, const char* key, std::uint32_t& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_number_unsigned() || it->get<std::uint64_t>() > 0xFFFFFFFFull) return false;
  out = it->get<std::uint32_t>();
  return true;
}

template <class T>
bool GetUint(const Json& j, const char* key, T& out) {
  // Seeded with the present value, so that a missing key writes the same value back. With an 8-bit
  // T, 300 passes GetU32 but fails the limit, and `out` stays untouched.
  std::uint32_t v = out;
  if (!GetU32(j, key, v) || v > std::numeric_limits<T>::max()) return false;
  out = T(v);
  return true;
}

bool GetStr(const Json& j, const char* key, std::string& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// Same rule for a missing or null key as GetU32; a value that is there must be a text that
// ParseTimeText accepts.
bool GetTime(const Json& j, const char* key, Time& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  return it->is_string() && ParseTimeText(it->get_ref<const std::string&>(), out);
}

}  // namespace

std::string MetaData::FromJson(const Json& j, MetaData& out) {
  if (!j.is_object()) return "meta.json: object expected";
  // Built in a local object and moved to `out` at the very end, so a failure halfway leaves the
  // caller's meta data unchanged.
  MetaData m;
  if (!GetStr(j, "id", m.Id) || !GetU32(j, "serial", m.Serial) || !GetStr(j, "name", m.Name) ||
      !GetTime(j, "start_time", m.StartTime) || !GetTime(j, "first_time", m.FirstTime) ||
      !GetTime(j, "end_time", m.EndTime))
    return "meta.json: invalid field";
  if (auto it = j.find("trigger"); it != j.end() && !it->is_null()) {
    auto t = zuv880::Trigger::FromJson(*it);
    if (!t) return t.err.text();
    m.trigger = t.value;
  }
  // A flash member that is not an object is treated as absent, whereas an object with a mistyped
  // number fails the whole file.
  if (auto it = j.find("flash"); it != j.end() && it->is_object()) {
    FlashMetaData f;
    if (!GetU32(*it, "start_addr", f.StartAddr) || !GetU32(*it, "end_addr", f.EndAddr) ||
        !GetU32(*it, "size", f.Size) || !GetU32(*it, "overwrite_count", f.OverwriteCount))
      return "meta.json: invalid flash field";
    m.Flash = f;
  }
  out = std::move(m);
  return {};
}

Json ChannelMetaData::ToJson() const {
  Json j = Json::object();
  j["name"] = Name;
  j["unit"] = Unit;
  j["symbol"] = Symbol;
  j["display_accuracy"] = Accuracy.ToJson();
  j["channel"] = Channel;
  return j;
}

Json VamoSensorMeta::ToJson() const {
  Json j = Json::object();
  j["id"] = Id.ToJson();
  j["name"] = Name;
  j["sw_number"] = SwNumber;
  j["sw_minor"] = SwMinor;
  j["sw_major"] = SwMajor;
  return j;
}

// ---- series -----------------------------------------------------------------

long ChannelDataValue::SearchClosestTimeIdx(std::int64_t t, int mode) const {
  if (Time.empty()) return -1;
  if (mode == 0) {
    auto it = std::upper_bound(Time.begin(), Time.end(), t);
    return it == Time.begin() ? -1 : long(it - Time.begin()) - 1;
  }
  if (mode == 1) {
    auto it = std::lower_bound(Time.begin(), Time.end(), t);
    return it == Time.end() ? -1 : long(it - Time.begin());
  }
  return -1;
}

void ChannelDataValue::Insert(std::int64_t t, float v) {
  // Values that arrive in time order, equal times included, are appended without a search or a
  // shift of the later entries.
  if (Time.empty() || t >= Time.back()) {
    Time.push_back(t);
    Value.push_back(v);
    return;
  }
  // A late value goes behind the entries with the same time, so equal times keep their order of
  // arrival. With 10, 20, 30 and t = 20 the search gives 1 and the value lands at index 2; with t
  // = 5 it gives -1 and the value lands at 0. Both lists get the same index, as they are matched
  // by position.
  const long i = SearchClosestTimeIdx(t, 0) + 1;
  Time.insert(Time.begin() + i, t);
  Value.insert(Value.begin() + i, v);
}

// Needs Time and Value of equal length. An empty series returns the default stats with count 0.
ValueStats ComputeStats(const ChannelDataValue& s) {
  ValueStats st;
  st.Count = s.Value.size();
  if (s.Value.empty()) return st;
  st.First = {s.Value.front(), s.Time.front()};
  st.Last = {s.Value.back(), s.Time.back()};
  st.Min = st.Max = st.First;
  for (std::size_t i = 1; i < s.Value.size(); ++i) {
    const float v = s.Value[i];
    // Strict comparisons: where the lowest or highest value occurs several times, the time of its
    // first occurrence is kept.
    if (v < st.Min.value) st.Min = {v, s.Time[i]};
    if (v > st.Max.value) st.Max = {v, s.Time[i]};
  }
  return st;
}

// Thins a series with the largest-triangle-three-buckets method, which picks points that keep the
// visible shape of the curve. The bucket width follows from the series length and the wanted
// count; the accessor passes the time through, since it is already a plain integer.
ChannelDataValue Overview(const ChannelDataValue& s, int count) {
  const double every = lttb::LTTB<std::int64_t>::EveryFor(s.Value.size(), std::size_t(count));
  lttb::LTTB<std::int64_t> l(every, [](const std::int64_t& t) { return t; });
  auto r = l.CalculateTimeValue(s.Time, s.Value, true);
  ChannelDataValue out;
  out.Time = std::move(r.times);
  out.Value = std::move(r.values);
  return out;
}

// Writes the values first and then the times, as two parallel lists. After each element that
// brings `out` to spillAt bytes or more, `spill` is called and is expected to empty `out`; the
// rest, with the closing brackets, stays in `out` for the caller.
void AppendValuesJson(const std::vector<float>& values, const std::vector<std::int64_t>& times, std::string& out,
                      std::size_t spillAt, const std::function<void()>& spill) {
  out += "{\"value\":[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out.push_back(',');
    AppendFloat32(out, values[i]);
    if (out.size() >= spillAt) spill();
  }
  out += "],\"time\":[";
  for (std::size_t i = 0; i < times.size(); ++i) {
    if (i) out.push_back(',');
    out.push_back('"');
    AppendTime(out, times[i]);
    out.push_back('"');
    if (out.size() >= spillAt) spill();
  }
  out += "]}";
}

std::string ValuesJson(const std::vector<float>& values, const std::vector<std::int64_t>& times) {
  std::string out;
  // The fixed text takes 22 bytes; 40 bytes a point is an estimate for the number, the quoted time
  // and the commas, and the string still grows if it falls short.
  out.reserve(24 + values.size() * 40);
  // No string reaches npos bytes, so the empty spill function is not called and the whole text
  // stays in one piece.
  AppendValuesJson(values, times, out, std::string::npos, [] {});
  return out;
}

std::string StatsJson(const ValueStats& s) {
  std::string out = "{";
  // Each call leaves a trailing comma, which is valid only because the count always follows.
  auto tv = [&](const char* key, const TimeValue& v) {
    out += fmt::format("\"{}\":{{\"value\":", key);
    AppendFloat32(out, v.value);
    out += ",\"time\":\"";
    AppendTime(out, v.time);
    out += "\"},";
  };
  tv("min", s.Min);
  tv("max", s.Max);
  tv("first", s.First);
  tv("last", s.Last);
  out += fmt::format("\"count\":{}", s.Count);
  // Zero means that no overview was made, and the key is then left out.
  if (s.OvCount) out += fmt::format(",\"overview_count\":{}", s.OvCount);
  out += "}";
  return out;
}

// ---- filling ------------------------------------------------------------------

Record::Record(std::string id, std::uint32_t serial, std::string name) {
  data_.Id = std::move(id);
  data_.Serial = serial;
  data_.Name = std::move(name);
}

void Record::AddInternalData(std::uint32_t serial, std::uint8_t channel, std::int64_t time, float value) {
  // NaN and infinity have no JSON number form. They are dropped before anything else happens, so
  // such a value neither creates a channel nor sets the serial number.
  if (!std::isfinite(value)) return;
  data_.Serial = serial;
  // try_emplace leaves an existing channel alone; the number and the reserved room are set up for
  // a new one only.
  auto [it, fresh] = data_.Internal.try_emplace(channel);
  if (fresh) {
    it->second.Channel = channel;
    it->second.Value.reserve(64);
    it->second.Time.reserve(64);
  }
  it->second.Insert(time, value);
}

void Record::AddVamoData(std::uint32_t serial, std::uint8_t channel, std::int64_t time, float value,
                         const zuv880::VamoHash& hash) {
  if (!std::isfinite(value)) return;
  const VamoSensorId id{serial, hash};
  // A value may come before the description of its sensor: the sensor is then created with its id
  // alone, and AddVamoSensor fills in the names later.
  auto [sit, sfresh] = data_.Vamo.try_emplace(id);
  if (sfresh) sit->second.Id = id;
  auto [it, fresh] = sit->second.Channels.try_emplace(channel);
  if (fresh) {
    it->second.Channel = channel;
    it->second.Value.reserve(128);
    it->second.Time.reserve(128);
  }
  it->second.Insert(time, value);
}

// May come before or after the values of the sensor, and more than once: the latest description
// overwrites names, versions and units, while Id, channel number and series of existing entries
// are kept.
void Record::AddVamoSensor(const VamoSensor& s) {
  auto [sit, fresh] = data_.Vamo.try_emplace(s.Uid);
  RecVamoSensor& r = sit->second;
  if (fresh) r.Id = s.Uid;
  r.Name = s.Name;
  r.SwNumber = s.SwNumber;
  r.SwMinor = s.SwMinor;
  r.SwMajor = s.SwMajor;
  for (const auto& [n, c] : s.Channels) {
    auto [it, cfresh] = r.Channels.try_emplace(n);
    if (cfresh) it->second.Channel = n;
    it->second.Name = c.Name;
    it->second.Unit = c.Unit;
    it->second.Symbol = c.Symbol;
    it->second.Accuracy = c.Accuracy;
  }
}

void Record::Finalize() {
  auto& ev = data_.Events;
  // Stable, so events with the same time keep the order in which they were added.
  std::stable_sort(ev.begin(), ev.end(), [](const Event& a, const Event& b) { return TimeBefore(a.time, b.time); });
  // Reset first, so a repeated call does not keep an old end time; it stays unset when there is no
  // stop event.
  data_.EndTime = Time{};
  // Searched from the back: with several stop events the latest one gives the end time.
  for (auto it = ev.rbegin(); it != ev.rend(); ++it) {
    if (it->ID.v == zuv880::kEventRecordStopped) {
      data_.EndTime = it->time;
      break;
    }
  }
  Time first;
  // Keeps the smallest set time seen so far; unset times are passed over. The first entry of a
  // series is enough, because Insert keeps the series sorted.
  auto consider = [&](const Time& t) {
    if (!t.IsZero() && (first.IsZero() || TimeBefore(t, first))) first = t;
  };
  if (!ev.empty()) consider(ev.front().time);
  for (const auto& [n, c] : data_.Internal)
    if (!c.Time.empty()) consider(FromNs(c.Time.front()));
  for (const auto& [id, s] : data_.Vamo)
    for (const auto& [n, c] : s.Channels)
      if (!c.Time.empty()) consider(FromNs(c.Time.front()));
  data_.FirstTime = first;
}

// ---- archive writing ------------------------------------------------------

std::string SafeFolderName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (unsigned char c : name) {
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) out.push_back('_');
    else out.push_back(char(c));
  }
  // Each replacement removes two dots, so the loop ends. "../a" is ".._a" after the first pass and
  // "___a" here; "..." becomes "__.".
  for (std::size_t p; (p = out.find("..")) != std::string::npos;) out.replace(p, 2, "__");
  return out;
}

// Used for the file paths as well as for layout.json, so that the two agree; SensorFromFolder
// takes serial number and hash back out of it.
std::string VamoFolder(const VamoSensorId& id, const std::string& name) {
  return fmt::format("vamo/{}-{}-{}", id.Serial, id.Hash.String(), SafeFolderName(name));
}

namespace {

// Archives are written through libzip. Entries are deflated side by side
// beforehand, each as one raw deflate stream of its own (level 9, memLevel 9,
// as libzip itself deflates), so the bytes do not depend on which thread made
// them; libzip is then given each entry as already deflated data and copies
// it into the archive as it stands.
class ZipWriter {
 public:
  ZipWriter() : mtime_(std::time(nullptr)) {
    zip_error_t ze;
    zip_error_init(&ze);
    src_ = zip_source_buffer_create(nullptr, 0, 0, &ze);
    if (src_) {
      za_ = zuv::platform::ZipOpenFromSource(src_, ZIP_TRUNCATE, &ze);
      // The archive owns one reference to the source and gives it up in zip_close. This second one
      // keeps the buffer alive, so that Finish can read the written bytes from it.
      if (za_) zip_source_keep(src_);
    }
    if (!za_) err_ = zip_error_strerror(&ze);
    zip_error_fini(&ze);
  }
  ~ZipWriter() {
    // za_ is still set here if Finish was not reached or failed; discarding drops the archive
    // without writing it. This runs before the members are destroyed, so the entries are still
    // there for the sources that point at them.
    if (za_) zip_discard(za_);
    if (src_) zip_source_free(src_);
  }
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // A producer appends an entry's text to `out`; a long one calls `spill`
  // whenever `out` holds `spillAt` bytes, which deflates and clears it.
  using Producer = std::function<void(std::string& out, std::size_t spillAt, const std::function<void()>& spill)>;

  // One deflate entry with the time at which writing began; its text is
  // made only when it is compressed, and piece by piece where it is long, so
  // that little JSON text is held in memory at once.
  bool Add(const std::string& name, std::function<std::string()> make) {
    // Wraps a maker of a whole text as a producer that does not spill; Deflate cuts the text into
    // pieces itself.
    return AddStream(name, [make = std::move(make)](std::string& out, std::size_t, const std::function<void()>&) {
      out = make();
    });
  }
  bool AddStream(const std::string& name, Producer make) {
    // The first error sticks: later calls do nothing and Finish returns it, so callers may ignore
    // the result of the Add calls.
    if (!err_.empty()) return false;
    auto e = std::make_unique<Entry>(mtime_);
    e->make = std::move(make);
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* s = e->Source(&ze);
    if (!s) {
      err_ = zip_error_strerror(&ze);
      zip_error_fini(&ze);
      return false;
    }
    zip_error_fini(&ze);
    // libzip refuses a name that is not valid UTF-8.
    const zip_int64_t idx = zip_file_add(za_, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      // libzip takes over the source only when zip_file_add succeeds; after a failure it still
      // belongs to this code.
      zip_source_free(s);
      err_ = zip_strerror(za_);
      return false;
    }
    // Stored before the next call that can fail: from here on the archive's source points at the
    // entry, which has to live even if setting the time fails.
    entries_.push_back(std::move(e));
    if (zip_file_set_mtime(za_, zip_uint64_t(idx), mtime_, 0) < 0) {
      err_ = zip_strerror(za_);
      return false;
    }
    return true;
  }

  // Call once, after the last Add. On success `out` holds the whole archive and the result is
  // empty.
  std::string Finish(std::string& out) {
    if (!err_.empty()) return err_;
    // zip_close is what reads the entries, so they have to be deflated before it, and their errors
    // are checked before libzip gets to see incomplete data.
    Compress();
    for (const auto& e : entries_)
      if (!e->err.empty()) return e->err;
    if (zip_close(za_) < 0) {
      err_ = zip_strerror(za_);
      return err_;
    }
    // A successful zip_close has freed the archive; without this the destructor would discard it a
    // second time. After a failed close it stays set and is discarded there.
    za_ = nullptr;
    if (zip_source_open(src_) < 0) return zip_error_strerror(zip_source_error(src_));
    // Seeking to the end and asking for the position gives the archive size; the second seek
    // returns to the start for reading.
    zip_source_seek(src_, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(src_);
    zip_source_seek(src_, 0, SEEK_SET);
    out.resize(size > 0 ? std::size_t(size) : 0);
    std::size_t got = 0;
    // One read may deliver less than asked for, hence the loop; an early end or an error shows up
    // as a wrong total below.
    while (got < out.size()) {
      const zip_int64_t n = zip_source_read(src_, out.data() + got, out.size() - got);
      if (n <= 0) break;
      got += std::size_t(n);
    }
    zip_source_close(src_);
    if (got != out.size()) return "short read of the archive buffer";
    return {};
  }

 private:
  // Level 9, so the general flags say maximum compression.
  struct Entry : zuv::platform::ZipDeflatedEntry {
    explicit Entry(std::time_t mtime) : ZipDeflatedEntry(mtime, 0x0002) {}
    Producer make;
    std::string data;  // deflated
    std::uint32_t crc = 0;
    std::size_t size = 0, csize = 0, pos = 0;
    std::string err;

   protected:
    void Open() override { pos = 0; }
    // Hands out the deflated bytes from `pos` on. The call that finds nothing left reports the
    // sizes and the CRC through Ended and returns 0, the end of data for libzip.
    zip_int64_t Read(void* out, std::size_t len) override {
      const std::size_t n = std::min<std::size_t>(len, data.size() - pos);
      std::memcpy(out, data.data() + pos, n);
      pos += n;
      if (n == 0) Ended(size, csize, crc);
      return zip_int64_t(n);
    }
    // Once libzip has taken all of it, the deflated copy goes.
    void Close() override {
      // Swapping with an empty string gives the memory back, which clear() need not do. After an
      // incomplete read the data stays, so that Open can start over.
      if (HasEnded()) std::string().swap(data);
    }
  };

  static constexpr std::size_t kSpillAt = 1 << 16;

  // Runs the producer and compresses its text while it is being made. Touches nothing but its own
  // entry, so several entries can be handled at the same time; errors go to e.err, as there is no
  // caller to return them to on a worker thread.
  static void Deflate(Entry& e) {
    z_stream z{};
    // The negative window size gives a raw stream without zlib header and checksum, the form zip
    // stores. The CRC and the length of the plain text are therefore kept by hand in `feed`.
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
      e.err = "Malloc failure";
      return;
    }
    std::string text;
    int rc = Z_OK;
    e.crc = std::uint32_t(crc32(0, nullptr, 0));
    e.size = 0;
    // Deflates what `text` holds; with Z_FINISH until the stream ends.
    auto feed = [&](int flush) {
      e.crc = std::uint32_t(crc32(e.crc, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size())));
      e.size += text.size();
      z.next_in = reinterpret_cast<Bytef*>(text.data());
      z.avail_in = uInt(text.size());
      do {
        // Keeps at least 4096 bytes of free output: the buffer starts at 65536 bytes and doubles
        // to 131072 once more than 61440 are used. The resize may move the buffer, so next_out is
        // worked out anew on each round.
        if (e.data.size() - z.total_out < 4096) e.data.resize(std::max<std::size_t>(2 * e.data.size(), 1 << 16));
        z.next_out = reinterpret_cast<Bytef*>(e.data.data()) + z.total_out;
        // Capped because zlib counts the room in a uInt, which may be narrower than size_t.
        z.avail_out = uInt(std::min<std::size_t>(e.data.size() - z.total_out, 1u << 30));
        rc = deflate(&z, flush);
      } while (rc == Z_OK && (z.avail_in > 0 || flush == Z_FINISH));
      // The producer appends to this same string, so it must be empty again before the producer
      // goes on.
      text.clear();
    };
    try {
      e.make(text, kSpillAt, [&] {
        if (rc == Z_OK) feed(Z_NO_FLUSH);
      });
      // A whole text given at once is deflated in pieces too.
      if (rc == Z_OK && text.size() > kSpillAt) {
        std::string whole = std::move(text);
        // The last piece is left in `text` for the closing Z_FINISH call. A text of 150000 bytes
        // gives two pieces of 65536 here and leaves 18928; one of exactly 131072 gives one piece
        // and leaves the other.
        for (std::size_t at = 0; at < whole.size() && rc == Z_OK; at += kSpillAt) {
          text.assign(whole, at, kSpillAt);
          if (at + kSpillAt < whole.size()) feed(Z_NO_FLUSH);
        }
      }
      if (rc == Z_OK) feed(Z_FINISH);
    } catch (const std::exception&) {
      deflateEnd(&z);
      e.err = "Malloc failure";
      return;
    }
    e.csize = z.total_out;
    deflateEnd(&z);
    // A complete stream ends with Z_STREAM_END and nothing else, so Z_OK would be a failure here
    // too.
    if (rc != Z_STREAM_END) {
      e.err = "Zlib error";
      return;
    }
    e.data.resize(e.csize);
  }

  // A few workers take the entries in turn; small archives stay on the
  // calling thread.
  void Compress() {
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    // The calling thread counts as a worker: with 16 cores and 20 entries this gives 4, that is 3
    // helpers. An unknown core count is reported as 0 and taken as 1, which means no helpers.
    const std::size_t workers = std::min<std::size_t>({4, hw, entries_.size()});
    std::atomic<std::size_t> next{0};
    auto run = [this, &next] {
      // fetch_add gives each index to exactly one thread, so the entries need no lock. Threads
      // that get an index past the end stop.
      for (std::size_t i; (i = next.fetch_add(1)) < entries_.size();) Deflate(*entries_[i]);
    };
    if (workers <= 1 || entries_.size() < 8) {
      run();
      return;
    }
    std::vector<std::thread> pool;
    for (std::size_t w = 1; w < workers; ++w) {
      try {
        pool.emplace_back(run);
      } catch (const std::system_error&) {
        break;  // fewer helpers; the calling thread still does the rest
      }
    }
    run();
    // The helpers use `next` and the entries by reference, so they must be done before this
    // function returns.
    for (auto& t : pool) t.join();
  }

  // Taken once, so all entries of an archive carry the same time.
  std::time_t mtime_;
  // Entries outlive the archive, whose sources point at them.
  std::vector<std::unique_ptr<Entry>> entries_;
  zip_source_t* src_ = nullptr;
  zip_t* za_ = nullptr;
  std::string err_;
};

// Queues the files of one channel. The lambdas run long after this function has returned: `c` must
// refer to data that lives until Finish, while the flag and the counts are captured by value. The
// meta file comes before the values, an order Read relies on.
void AddChannel(ZipWriter& zw, const std::string& folder, const ChannelData& c, int lttbCnt, int lttbThr) {
  zw.Add(folder + "/meta.json", [&c] { return DumpJson(c.ToJson()); });
  zw.AddStream(folder + "/values.json", [&c](std::string& out, std::size_t at, const std::function<void()>& spill) {
    AppendValuesJson(c.Value, c.Time, out, at, spill);
  });
  // An empty channel still gets its meta data and two empty lists, but there is nothing to compute
  // stats from.
  if (c.Value.empty()) return;
  // Strictly more than the threshold: a series of exactly that length gets no overview.
  const bool ov = c.Value.size() > std::size_t(lttbThr);
  zw.Add(folder + "/stats.json", [&c, ov, lttbCnt] {
    ValueStats s = ComputeStats(c);
    if (ov) s.OvCount = std::size_t(lttbCnt);
    return StatsJson(s);
  });
  if (ov) {
    zw.AddStream(folder + "/overview.json",
                 [&c, lttbCnt](std::string& out, std::size_t at, const std::function<void()>& spill) {
                   const ChannelDataValue o = Overview(c, lttbCnt);
                   AppendValuesJson(o.Value, o.Time, out, at, spill);
                 });
  }
}

}  // namespace

std::string Record::WriteZip(std::string& out) const {
  ZipWriter zw;
  const Data& d = data_;
  // The cast picks the ToJson of the meta data part, without events and channels.
  zw.Add("meta.json", [&d] { return DumpJson(static_cast<const MetaData&>(d).ToJson()); });
  zw.Add("events.json", [&d] {
    // An empty event list is written as null, which Read accepts as no events.
    if (d.Events.empty()) return std::string("null");
    Json a = Json::array();
    for (const auto& e : d.Events) a.push_back(e.ToJson());
    return DumpJson(a);
  });
  // An index of the folders by channel and sensor. Read does not use it and goes by the paths
  // themselves.
  zw.Add("layout.json", [&d] {
    Json j = Json::object();
    if (!d.Internal.empty()) {
      std::map<std::string, Json> m;
      for (const auto& [n, c] : d.Internal) m[std::to_string(unsigned(n))] = fmt::format("internal/ch-{}", unsigned(n));
      j["internal"] = StringKeyed(m);
    }
    if (!d.Vamo.empty()) {
      std::map<std::string, Json> sensors;
      for (const auto& [id, s] : d.Vamo) {
        const std::string folder = VamoFolder(s.Id, s.Name);
        std::map<std::string, Json> m;
        m["path"] = folder;
        for (const auto& [n, c] : s.Channels) m[std::to_string(unsigned(n))] = folder + fmt::format("/ch-{}", unsigned(n));
        sensors[id.String()] = StringKeyed(m);
      }
      j["vamo"] = StringKeyed(sensors);
    }
    return DumpJson(j);
  });
  for (const auto& [n, c] : d.Internal) AddChannel(zw, fmt::format("internal/ch-{}", unsigned(n)), c, lttbCnt_, lttbThr_);
  // The reference is captured by the lambda below; it points into the map, whose nodes stay in
  // place.
  for (const auto& entry : d.Vamo) {
    const RecVamoSensor& s = entry.second;
    const std::string folder = VamoFolder(s.Id, s.Name);
    zw.Add(folder + "/meta.json", [&s] { return DumpJson(static_cast<const VamoSensorMeta&>(s).ToJson()); });
    for (const auto& [n, c] : s.Channels) AddChannel(zw, folder + fmt::format("/ch-{}", unsigned(n)), c, lttbCnt_, lttbThr_);
  }
  return zw.Finish(out);
}

// ---- archive reading ------------------------------------------------------

namespace {

// Gives at least one part, so back() is valid on the result; "a//b" gives "a", "" and "b". The
// parts are views and last no longer than the text behind `s`.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t b = 0;
  for (;;) {
    const std::size_t p = s.find(sep, b);
    parts.push_back(s.substr(b, p == std::string_view::npos ? std::string_view::npos : p - b));
    if (p == std::string_view::npos) return parts;
    b = p + 1;
  }
}

// "ch-12" or "12" -> 12.
std::string ChannelFromFolder(std::string_view c, std::uint8_t& out) {
  std::string_view num = c;
  if (c.size() > 2 && c.substr(0, 3) == "ch-") num = c.substr(3);
  unsigned v = 0;
  auto r = std::from_chars(num.data(), num.data() + num.size(), v);
  // The number must fill the whole rest: "ch-" has no digits, "12x" stops before the end and 256
  // is above the channel range, so all three fail.
  if (num.empty() || r.ec != std::errc() || r.ptr != num.data() + num.size() || v > 255)
    return fmt::format("invalid channel folder: {}", c);
  out = std::uint8_t(v);
  return {};
}

// vamo/S-H-N: the serial number and hash come before the first two hyphens;
// the name may hold further ones.
std::string SensorFromFolder(std::string_view entry, std::string_view f, VamoSensorId& out) {
  const auto a = f.find('-');
  const auto b = a == std::string_view::npos ? a : f.find('-', a + 1);
  if (b == std::string_view::npos) return fmt::format("invalid vamo sensor id in path: {}", entry);
  // ParseText expects a slash between serial number and hash. For "123-ab-my-sensor" the hyphens
  // are at 3 and 6, which gives "123/ab"; the name is not used.
  const std::string text = std::string(f.substr(0, a)) + "/" + std::string(f.substr(a + 1, b - a - 1));
  auto id = VamoSensorId::ParseText(text);
  if (!id) return id.err.text();
  out = id.value;
  return {};
}

std::string ReadChannelMeta(const Json& j, ChannelData& c) {
  if (!j.is_object()) return "channel meta.json: object expected";
  std::uint8_t ch = 0;
  if (!GetStr(j, "name", c.Name) || !GetStr(j, "unit", c.Unit) || !GetStr(j, "symbol", c.Symbol) ||
      !GetUint(j, "channel", ch))
    return "channel meta.json: invalid field";
  c.Channel = ch;
  if (auto it = j.find("display_accuracy"); it != j.end()) c.Accuracy = AccuracyFromJson(*it);
  return {};
}

std::string ReadValues(const Json& j, ChannelDataValue& v, std::string_view name) {
  if (!j.is_object()) return fmt::format("{}: object expected", name);
  auto vi = j.find("value"), ti = j.find("time");
  ChannelDataValue out;
  // A missing or null list counts as empty; the length check below then fails unless the other one
  // is empty too.
  if (vi != j.end() && !vi->is_null()) {
    if (!vi->is_array()) return fmt::format("{}: value list expected", name);
    out.Value.reserve(vi->size());
    for (const auto& x : *vi) {
      if (!x.is_number()) return fmt::format("{}: number expected", name);
      out.Value.push_back(x.get<float>());
    }
  }
  if (ti != j.end() && !ti->is_null()) {
    if (!ti->is_array()) return fmt::format("{}: time list expected", name);
    out.Time.reserve(ti->size());
    for (const auto& x : *ti) {
      Time t;
      // A value's time must fit 64-bit nanoseconds (about 1678 to 2262).
      if (!x.is_string() || !ParseTimeText(x.get_ref<const std::string&>(), t) || t.IsZero() ||
          t.sec < -9223372035LL || t.sec > 9223372035LL)
        return fmt::format("{}: invalid time", name);
      out.Time.push_back(Ns(t));
    }
  }
  if (out.Value.size() != out.Time.size()) return fmt::format("{}: values and times differ in length", name);
  // A file edited by hand may be out of order; the series must be sorted.
  if (!std::is_sorted(out.Time.begin(), out.Time.end())) {
    // Sorts positions instead of the times, so that both lists can be put in the same order: times
    // 30, 10, 20 give the positions 1, 2, 0. Equal times keep their order from the file.
    std::vector<std::size_t> idx(out.Time.size());
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
    std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) { return out.Time[a] < out.Time[b]; });
    ChannelDataValue s;
    for (std::size_t i : idx) {
      s.Time.push_back(out.Time[i]);
      s.Value.push_back(out.Value[i]);
    }
    out = std::move(s);
  }
  // Replaces just the series of the channel; name, unit and symbol, read earlier from its meta
  // file, stay.
  v = std::move(out);
  return {};
}

}  // namespace

// Everything is read into a local record, so `out` stays as it was if an error is returned. The
// limits bound the archive, the number of entries, the size of one entry and the sum of those
// read.
std::string Record::Read(std::string_view bytes, Record& out, const ReadLimits& lim) {
  if (bytes.size() > lim.maxArchive) return "record file too large";
  zip_error_t ze;
  zip_error_init(&ze);
  // The source reads straight from `bytes` without a copy, so they must stay in place until the
  // archive is closed at the end of this function.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
  zip_t* za = src ? zuv::platform::ZipOpenFromSource(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze) : nullptr;
  if (!za) {
    std::string msg = zip_error_strerror(&ze);
    // A failed open leaves the source with the caller; after a successful one it belongs to the
    // archive, and `guard` frees both on every return.
    if (src) zip_source_free(src);
    zip_error_fini(&ze);
    return msg;
  }
  zip_error_fini(&ze);
  std::unique_ptr<zip_t, decltype(&zip_discard)> guard(za, &zip_discard);

  const zip_int64_t count = zip_get_num_entries(za, 0);
  if (count < 0 || std::uint64_t(count) > lim.maxEntries) return "too many entries in record file";
  Record rec;
  Data& d = rec.data_;
  std::uint64_t total = 0;
  auto readEntry = [&](zip_uint64_t i, const char* name, Json& j) -> std::string {
    zip_stat_t st;
    if (zip_stat_index(za, i, 0, &st) < 0) return zip_strerror(za);
    // The unpacked size from the zip directory is checked before a buffer of that size is
    // allocated.
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > lim.maxEntry || total + st.size > lim.maxTotal)
      return fmt::format("entry too large in record file: {}", name);
    zip_file_t* zf = zip_fopen_index(za, i, 0);
    if (!zf) return zip_strerror(za);
    std::string buf(std::size_t(st.size), '\0');
    std::size_t got = 0;
    while (got < buf.size()) {
      const zip_int64_t n = zip_fread(zf, buf.data() + got, buf.size() - got);
      if (n < 0) {
        std::string msg = zip_error_strerror(zip_file_get_error(zf));
        zip_fclose(zf);
        return msg;
      }
      if (n == 0) break;
      got += std::size_t(n);
    }
    char extra;
    // Asks for one more byte than the directory states, to find an entry that unpacks to more than
    // its stated size.
    const bool longer = got == buf.size() && zip_fread(zf, &extra, 1) > 0;
    zip_fclose(zf);
    if (got != buf.size() || longer) return fmt::format("{}: size differs from the zip directory", name);
    total += st.size;
    // With the last argument false, bad JSON gives a discarded value instead of an exception.
    j = Json::parse(buf, nullptr, false);
    if (j.is_discarded()) return fmt::format("{}: invalid JSON", name);
    return {};
  };

  for (zip_int64_t i = 0; i < count; ++i) {
    const char* cname = zip_get_name(za, zip_uint64_t(i), 0);
    if (!cname) return zip_strerror(za);
    const std::string name = cname;
    const auto parts = Split(name, '/');
    const std::string_view last = parts.back();
    const bool isMeta = last == "meta.json", isValues = last == "values.json";
    // Other file names, such as stats.json, overview.json and layout.json, are skipped without an
    // error and do not count towards the total.
    if (!isMeta && name != "events.json" && !isValues) continue;
    // The number of path parts tells the kinds apart: one for the record itself, three for a
    // sensor's meta file or an internal channel, four for a sensor's channel.
    const bool used = (parts.size() == 1 && (name == "meta.json" || name == "events.json")) ||
                      (parts.size() == 3 && parts[0] == "vamo" && isMeta) ||
                      (parts.size() == 4 && parts[0] == "vamo") || (parts.size() == 3 && parts[0] == "internal");
    if (!used) continue;
    Json j;
    if (auto err = readEntry(zip_uint64_t(i), cname, j); !err.empty()) return err;
    if (parts.size() == 1 && name == "meta.json") {
      // Assigns just the meta data part of `d`, so events and channels read before it stay.
      if (auto err = MetaData::FromJson(j, d); !err.empty()) return err;
    } else if (parts.size() == 1) {
      d.Events.clear();
      if (j.is_null()) continue;
      if (!j.is_array()) return "events.json: list expected";
      for (const auto& e : j) {
        auto ev = Event::FromJson(e);
        if (!ev) return ev.err.text();
        d.Events.push_back(std::move(ev.value));
      }
    } else if (parts[0] == "vamo" && parts.size() == 3) {
      if (!j.is_object()) return fmt::format("{}: object expected", name);
      RecVamoSensor s;
      if (auto it = j.find("id"); it != j.end()) {
        auto id = VamoSensorId::FromJson(*it);
        if (!id) return id.err.text();
        s.Id = id.value;
      }
      if (!GetStr(j, "name", s.Name) || !GetUint(j, "sw_number", s.SwNumber) || !GetUint(j, "sw_minor", s.SwMinor) ||
          !GetUint(j, "sw_major", s.SwMajor))
        return fmt::format("{}: invalid field", name);
      // Replaces the whole sensor including its channels, so its meta file has to come before its
      // channel files, as WriteZip adds them.
      d.Vamo[s.Id] = std::move(s);
    } else {
      std::map<std::uint8_t, ChannelData>* chans;
      if (parts[0] == "vamo") {
        VamoSensorId id;
        if (auto err = SensorFromFolder(name, parts[1], id); !err.empty()) return err;
        // Channel files of a sensor without a meta file still find a place: the sensor is made
        // from the id in the folder name.
        auto [it, fresh] = d.Vamo.try_emplace(id);
        if (fresh) it->second.Id = id;
        chans = &it->second.Channels;
      } else {
        chans = &d.Internal;
      }
      // The folder right above the file: "ch-3" in internal/ch-3/values.json as well as in a
      // four-part sensor path.
      const std::string_view cfolder = parts[parts.size() - 2];
      if (isMeta) {
        // The channel number comes from the JSON here but from the folder name for the values, so
        // the two have to agree. The new entry replaces the channel with its series, hence meta
        // before values.
        ChannelData c;
        if (auto err = ReadChannelMeta(j, c); !err.empty()) return err;
        (*chans)[c.Channel] = std::move(c);
      } else {
        std::uint8_t n;
        if (auto err = ChannelFromFolder(cfolder, n); !err.empty()) return err;
        auto [it, fresh] = chans->try_emplace(n);
        if (fresh) it->second.Channel = n;
        if (auto err = ReadValues(j, it->second, name); !err.empty()) return err;
      }
    }
  }
  // The thinning settings are not part of the archive, so a record that was read starts with the
  // defaults.
  rec.lttbCnt_ = kLttbCnt;
  rec.lttbThr_ = kLttbThr;
  out = std::move(rec);
  return {};
}

}  // namespace tarnic::record
