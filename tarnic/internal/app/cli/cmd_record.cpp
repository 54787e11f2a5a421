// record list, start, stop, status, format, read, stream and convert.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "platform/crc.h"
#include "tarnic/internal/app/cli/app.h"
#include "tarnic/internal/app/cli/records.h"
#include "tarnic/internal/misc/atomicfile.h"
#include "tarnic/pkg/zuv880/com/com.h"
#include "tarnic/pkg/zuv880/com/flash.h"
#include "tarnic/pkg/zuv880/record/htmlfile/htmlfile.h"
#include "tarnic/pkg/zuv880/record/overview/overview.h"
#include "tarnic/pkg/zuv880/record/pageparser.h"
#include "tarnic/pkg/zuv880/record/record.h"

namespace tarnic::cli {

namespace com = zuv880::com;
using zuv880::Json;
using zuv880::Time;

namespace {

// Lists, controls, formats, reads out and converts the logger's recordings. A read-out walks the
// logger's linked list of recordings, sorts it by start time, picks one by number or id and passes
// its flash pages through the page parser, either into a Record that is written as files or
// straight out as JSON lines. Addresses count bytes, and a recording may run past the end of the
// store and go on at address 0, which the page arithmetic has to allow for. Output files stay
// temporary until they are committed, so a failed read-out leaves no half-written result under the
// final name.
constexpr std::uint32_t kPage = 4096;
// Stands for "no address" in the logger's replies; the output shows it as page -1.
constexpr std::uint32_t kNoAddress = 0xFFFFFFFFu;

// An error that already has an exit code passes through unchanged, so wrapping one twice does no
// harm.
Error Fail(const Error& e) { return e.exitCode() ? e : e.WithExitCode(1); }

}  // namespace

// ---- the record list ----------------------------------------------------------

std::int32_t RecordPages(std::uint32_t start, std::uint32_t end, std::uint32_t storage) {
  // Both addresses are those of a page, and the end page belongs to the recording, hence the 1:
  // 0x3000 to 0x5000 is 2 + 1 = 3 pages.
  if (end >= start) return std::int32_t((end - start) >> 12) + 1;
  // The recording runs round the end of the store. With 0x100000 bytes of storage, 0xFF000 to
  // 0x1000 gives 0x2000 >> 12 = 2, plus 1, which is pages 255, 0 and 1. The sum is made in 64 bits
  // because storage plus end may not fit in 32.
  return std::int32_t((std::uint64_t(storage) + end - start) >> 12) + 1;
}

// Follows NextAddr from one recording to the next and hands each reply to cb as it arrives. On an
// error cb has already seen the recordings before it, so a caller that wants all or nothing must
// drop them itself.
Error GetRecordInfoList(const Context& ctx, serialcom::SerialPort& link, std::uint32_t first,
                        const std::function<void(const com::RecordInfoRsp&)>& cb, std::uint32_t storage) {
  std::uint32_t a = first;
  // The walk may begin at address 0 while the first recording starts elsewhere, so its real start
  // is remembered from the first reply.
  std::optional<std::uint32_t> firstStart;
  // A list whose next addresses come back to one already asked for, but not
  // to the first recording, would go round for ever: it ends there. A store
  // holds at most as many recordings as it has pages.
  std::set<std::uint32_t> asked;
  // Without a usable storage size the bound is the number of 4096-byte pages that a 32-bit address
  // can reach.
  const std::uint64_t most = storage >= kPage ? storage / kPage : (1ull << 20);
  for (std::uint64_t n = 0; n < most; ++n) {
    asked.insert(a);
    com::RecordInfoReq req;
    req.Address = a;
    com::RecordInfoRsp rsp;
    serialcom::Exchange x = link.SendRecv(ctx, req, &rsp);
    if (x.err) return Fail(x.err);
    if (x.status.IsError()) return Fail(com::LoggerError(x.status));
    // A good status without a recording in it ends the list normally; with no recording before it
    // the list is simply empty.
    if (!x.unpacked) return {};
    cb(rsp);
    a = rsp.NextAddr;
    // Example: the walk asks for 0 and learns of a recording at 0x5000 with the next at 0x9000;
    // the reply for 0x9000 names 0x5000 as next, which equals firstStart, and the list is
    // complete.
    if (a == 0 || a == kNoAddress || (firstStart && a == *firstStart) || asked.count(a)) return {};
    if (!firstStart) firstStart = rsp.StartAddr;
  }
  return Fail(Error::New("record list does not end"));
}

// Collects the list behind a spinner and sorts it. Numbers typed by the user refer to this sorted
// order, so the list, read and stream commands must all go through here to agree on them.
Result<std::vector<com::RecordInfoRsp>> GetRecordInfoListWithUI(const Context& ctx, serialcom::SerialPort& link,
                                                                std::uint32_t first, reporter::Reporter& rep,
                                                                std::uint32_t storage) {
  auto spin = rep.NewSpinner("searching records", "", "");
  std::vector<com::RecordInfoRsp> list;
  Error e = GetRecordInfoList(
      ctx, link, first,
      [&](const com::RecordInfoRsp& r) {
        list.push_back(r);
        spin->Increment();
      },
      storage);
  if (e) {
    spin->Abort(false);
    return e;
  }
  spin->Complete();
  // Stable, so recordings with equal start times keep the logger's order and therefore their
  // numbers.
  std::stable_sort(list.begin(), list.end(), [](const com::RecordInfoRsp& a, const com::RecordInfoRsp& b) {
    return record::TimeBefore(a.StartTime, b.StartTime);
  });
  return list;
}

// Returns the zero-based index for a one-based number or a recording id. A short run of digits is
// taken as a number even if it would also be a valid id.
Result<std::size_t> ChooseRecording(const std::string& arg, const std::vector<com::RecordInfoRsp>& list) {
  std::uint64_t number = 0;
  // At most ten digits are accepted here, which keeps std::stoull from overflowing and throwing.
  bool isNumber = !arg.empty() && arg.size() <= 10 &&
                  std::all_of(arg.begin(), arg.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (isNumber) {
    number = std::stoull(arg);
    // A number above 32 bits is not refused yet; it gets a second chance as an id below.
    isNumber = number <= 0xFFFFFFFFull;
  }
  if (!isNumber) {
    // Checks the Base32 alphabet first, so text that cannot be an id is reported as unparsable
    // rather than as an unknown recording.
    const bool b32 = !arg.empty() && std::all_of(arg.begin(), arg.end(), [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= '2' && c <= '7');
    }) && zuv::Base32Decode(arg).has_value();
    if (!b32) return Fail(Error::New("could not parse record id/number"));
    number = 0;
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].Id() == arg) number = i + 1;
  }
  // Zero covers both a typed 0 and a well-formed id that no entry in the list has.
  if (number == 0 || number > list.size()) return Fail(Error::New("invalid record id/number"));
  return std::size_t(number - 1);
}

namespace {

// ---- record list ----------------------------------------------------------------

Json RecEntryJson(const com::RecordInfoRsp& r, std::uint32_t storage) {
  Json j = Json::object();
  // A recording without a start time gets no start_time key, rather than a made-up date.
  if (!r.StartTime.IsZero()) j["start_time"] = zuv880::Rfc3339(r.StartTime);
  j["trigger"] = r.trigger.String();
  j["ov_cnt"] = std::int8_t(r.OvCnt);
  j["start_page"] = std::int32_t(r.StartAddr / kPage);
  j["end_page"] = std::int32_t(r.EndAddr / kPage);
  j["no_pages"] = RecordPages(r.StartAddr, r.EndAddr, storage);
  const std::int32_t next = r.NextAddr == kNoAddress ? -1 : std::int32_t(r.NextAddr / kPage);
  // Page 0 is left out, while -1 for "no next recording" is written.
  if (next != 0) j["next_page"] = next;
  const std::string id = r.Id();
  if (!id.empty()) j["id"] = id;
  return j;
}

Error cmdRecordList(const Context& ctx, Cmd& cmd) {
  auto link = GetSerialPort(ctx, cmd);
  if (!link) return Fail(link.err);
  LinkCloser closer{link.value.get()};
  auto info = com::GetLoggerInfo(ctx, *link.value);
  if (!info) return Fail(info.err);
  const std::uint32_t storage = info.value.InternalStorageSize;
  auto list = GetRecordInfoListWithUI(ctx, *link.value, 0, cmd.rep(), storage);
  // The helper has already given this error its exit code, so it is returned as it is.
  if (!list) return list.err;
  if (cmd.flags().json) {
    Json a = Json::array();
    for (const auto& r : list.value) a.push_back(RecEntryJson(r, storage));
    return cmd.rep().WriteJSON(a);
  }
  const std::size_t n = list.value.size();
  // Digits needed for the largest number: 12 recordings give floor(1.07) + 1 = 2, so the first
  // prints as [01]. An empty list is handled apart because log10(0) is not finite.
  const int w = n == 0 ? 1 : int(std::floor(std::log10(double(n)))) + 1;
  // "[01]: " is the number's width plus four characters, so this padding and the four blanks in
  // the lines below line the fields up.
  const std::string p(std::size_t(w), ' ');
  const bool verbose = cmd.flags().verbose > 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& r = list.value[i];
    std::string t = fmt::format("[{:0{}}]: StartTime: {}\n", i + 1, w, zuv880::TextTime(r.StartTime));
    t += p + fmt::format("    Trigger: {}\n", r.trigger.String());
    t += p + fmt::format("    OvCnt: {}\n", int(std::int8_t(r.OvCnt)));
    if (verbose) {
      t += p + fmt::format("    StartPage: {}\n", std::int32_t(r.StartAddr / kPage));
      t += p + fmt::format("    EndPage: {}\n", std::int32_t(r.EndAddr / kPage));
    }
    t += p + fmt::format("    NoPages: {}\n", RecordPages(r.StartAddr, r.EndAddr, storage));
    if (verbose)
      t += p + fmt::format("    NextPage: {}\n", r.NextAddr == kNoAddress ? -1 : std::int32_t(r.NextAddr / kPage));
    t += p + fmt::format("    Id: {}\n", r.Id());
    if (Error e = cmd.Print(t)) return e;
  }
  return {};
}

// ---- record start, stop, status ---------------------------------------------

Error cmdRecordControl(const Context& ctx, Cmd& cmd, const com::RecordControlReq& req) {
  // Start, stop and status all come through here: they differ in the request, and the logger
  // answers with the resulting state in the same form.
  auto link = GetSerialPort(ctx, cmd);
  if (!link) return Fail(link.err);
  LinkCloser closer{link.value.get()};
  auto info = com::GetLoggerInfo(ctx, *link.value);
  if (!info) return Fail(info.err);
  const std::uint32_t storage = info.value.InternalStorageSize;
  com::RecordControlRsp rsp;
  if (Error e = CheckExchange(link.value->SendRecv(ctx, req, &rsp))) return Fail(e);

  // -1 means not known. The JSON output writes these four values even then, while the text output
  // leaves their lines out.
  std::int32_t ovCnt = -1, startPage = -1, endPage = -1, noPages = -1;
  std::string t = fmt::format("- Active: {}\n", rsp.Active);
  if ((rsp.Active || rsp.EndAddr != kNoAddress) && rsp.OvCnt != 0) {
    t += fmt::format("  OvCnt: {}\n", rsp.OvCnt);
    ovCnt = rsp.OvCnt;
  }
  t += fmt::format("  Trigger: {}\n", rsp.trigger.String());
  if (!rsp.StartTime.IsZero()) t += fmt::format("  StartTime: {}\n", zuv880::TextTime(rsp.StartTime));
  if (!rsp.EndTime.IsZero()) t += fmt::format("  EndTime: {}\n", zuv880::TextTime(rsp.EndTime));
  if (rsp.StartAddr != kNoAddress) startPage = std::int32_t(rsp.StartAddr / kPage);
  if (rsp.EndAddr != kNoAddress) endPage = std::int32_t(rsp.EndAddr / kPage);
  if (startPage >= 0 && endPage >= 0) {
    if (cmd.flags().verbose > 0) t += fmt::format("  StartPage: {}\n  EndPage: {}\n", startPage, endPage);
    // With a positive overflow count the whole store is reported, not the distance between the
    // addresses: 8 MiB gives 2048 pages. Otherwise the distance counts.
    noPages = ovCnt > 0 ? std::int32_t(storage / kPage) : RecordPages(rsp.StartAddr, rsp.EndAddr, storage);
    t += fmt::format("  NoPages: {}\n", noPages);
  }
  std::string id;
  // The id is shown only when the reply has both a start address and a start time.
  if (startPage >= 0 && !rsp.StartTime.IsZero()) {
    id = rsp.Id();
    t += fmt::format("  ID: {}\n", id);
  }
  if (cmd.flags().json) {
    Json j = Json::object();
    j["active"] = rsp.Active;
    if (!rsp.StartTime.IsZero()) j["start_time"] = zuv880::Rfc3339(rsp.StartTime);
    j["trigger"] = rsp.trigger.String();
    j["ov_cnt"] = ovCnt;
    j["start_page"] = startPage;
    j["end_page"] = endPage;
    j["no_pages"] = noPages;
    if (!id.empty()) j["id"] = id;
    if (!rsp.EndTime.IsZero()) j["end_time"] = zuv880::Rfc3339(rsp.EndTime);
    return cmd.rep().WriteJSON(j);
  }
  return cmd.Print(t);
}

// "2025-03-01 10:00:00" in the local zone, optionally followed by a blank
// and a zone abbreviation: UTC, or one of the local zone's. Nothing else may
// follow, and a date or time that does not exist (February 30th, 25:00, an
// hour skipped by a clock change) is refused rather than sent as another.
Result<Time> ParseStartTime(const std::string& s) {
  // Both the layout check and the zone check below use this message, which shows the input and the
  // wanted form.
  auto bad = [&] {
    return Error::New(fmt::format("invalid start time: {} (want YYYY-MM-DD hh:mm:ss)", s)).WithExitCode(1);
  };
  static const char kLayout[] = "dddd-dd-dd dd:dd:dd";
  if (s.size() < 19) return bad();
  // Once these 19 characters have passed, the number conversions below see nothing but digits and
  // cannot throw.
  for (std::size_t i = 0; i < 19; ++i) {
    const bool digit = s[i] >= '0' && s[i] <= '9';
    if (kLayout[i] == 'd' ? !digit : s[i] != kLayout[i]) return bad();
  }
  auto num = [&](std::size_t at, std::size_t n) { return std::stoi(s.substr(at, n)); };
  const int Y = num(0, 4), M = num(5, 2), D = num(8, 2), h = num(11, 2), m = num(14, 2), sec = num(17, 2);
  std::string zone;
  if (s.size() > 19) {
    // A lone blank after the seconds is refused too, since it announces a zone that is missing.
    if (s[19] != ' ' || s.size() == 20) return bad();
    zone = s.substr(20);
  }
  // Fills tzname from the environment; the zone names are compared with it just below.
  tzset();
  const bool utc = zone == "UTC";
  // -1 lets mktime decide whether daylight saving applies; a zone name fixes it to 0 or 1.
  int isdst = -1;
  if (!zone.empty() && !utc) {
    if (tzname[0] && zone == tzname[0]) isdst = 0;
    else if (tzname[1] && zone == tzname[1]) isdst = 1;
    else return Error::New(fmt::format("invalid start time: {} (unknown time zone {})", s, zone)).WithExitCode(1);
  }
  std::tm tm{};
  tm.tm_year = Y - 1900;
  tm.tm_mon = M - 1;
  tm.tm_mday = D;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = sec;
  tm.tm_isdst = isdst;
  // Copied before the conversion, because timegm and mktime rewrite the fields of tm in place.
  const std::tm given = tm;
  const std::time_t t = utc ? timegm(&tm) : std::mktime(&tm);
  // The C library moves fields that are out of range into the next ones;
  // a time that comes back other than given did not exist.
  std::tm back{};
  const bool ok = t != std::time_t(-1) && (utc ? gmtime_r(&t, &back) : localtime_r(&t, &back)) != nullptr;
  // February 30th 2025 comes back as March 2nd and is refused. The same test catches a summer zone
  // name given for a winter date, since the hour then comes back shifted.
  if (!ok || back.tm_year != given.tm_year || back.tm_mon != given.tm_mon || back.tm_mday != given.tm_mday ||
      back.tm_hour != given.tm_hour || back.tm_min != given.tm_min || back.tm_sec != given.tm_sec)
    return Error::New(fmt::format("invalid start time: {}", s)).WithExitCode(1);
  return Time::Unix(t);
}

// ---- packets the logger sends on its own -------------------------------------------

// A read-out or a format is given up when the logger sends nothing for this
// long.
constexpr auto kInactivity = std::chrono::seconds(10);

// Why the wait for the next packet on the link's queue ended without one:
// the run was cancelled, the logger stayed silent (recvErr, the deadline of
// the wait), the port went away, or the link's reader stopped.
Error QueueEndError(const Context& ctx, const serialcom::SerialPort& l, const Error& recvErr) {
  // Cancellation is tested first: it also ends the wait on the queue, and would otherwise be
  // reported as a silent logger.
  if (Error ce = ctx.Err()) return ce;
  // The text repeats the value of kInactivity, so the two must be changed together.
  if (recvErr) return Error::New("no data from logger for 10 s");
  if (Error le = l.Lost()) return le;
  return Error::New("unexpected EOF");
}

// ---- record format ------------------------------------------------------------

Error cmdRecordFormat(const Context& ctx, Cmd& cmd, bool fast) {
  // A second thread follows the progress packets while this one sends the request and then waits.
  // The task takes its queue and starts before the request goes out, so the first progress packet
  // already has a reader.
  auto link = GetSerialPort(ctx, cmd);
  if (!link) return Fail(link.err);
  serialcom::SerialPort& l = *link.value;
  auto bar = cmd.rep().NewProgressBarPercent(0, "format record store");
  Error taskErr;
  bool done = false;
  std::atomic<bool> ended{false};
  std::mutex mu;
  auto c = l.C();
  std::thread task([&] {
    // The destructor sets the flag on whichever return the task takes, so a new return cannot
    // leave the main thread waiting for it.
    struct Ended {
      std::atomic<bool>& f;
      ~Ended() { f = true; }
    } mark{ended};
    std::uint32_t lastTotal = 0;
    for (;;) {
      // A logger that accepted the format and then falls silent (or goes
      // away) must not keep the command waiting for ever.
      Context slice = ctx.WithTimeout(kInactivity);
      Error recvErr;
      // The time limit is renewed on each pass, so it measures silence and not the length of the
      // format. A packet of another kind renews it as well.
      auto pkg = c->Recv(slice, &recvErr);
      if (!pkg) {
        std::lock_guard<std::mutex> lk(mu);
        // After an interrupt no error is stored here, because the command returns the context's
        // own error at its end.
        if (!done && !ctx.Done()) taskErr = QueueEndError(ctx, l, recvErr);
        bar->Abort(false);
        return;
      }
      if (pkg->Hdr.Cmd != com::kEvtRecordFormat) continue;
      serialcom::PayloadReader r(pkg->Payload);
      com::RecordFormatEvt ev;
      // An unreadable progress packet is skipped; a later one brings the current state again.
      if (Error e = ev.Unpack(r)) continue;
      bar->SetCurrent(ev.Current);
      // ErrorCode 0 marks the last packet, a negative code a failure, and a positive one a format
      // still under way. The total is passed to the bar only when it changes or when the format is
      // finished.
      if (ev.Total != lastTotal || ev.ErrorCode == 0) {
        bar->SetTotal(ev.Total, ev.ErrorCode == 0);
        lastTotal = ev.Total;
      }
      std::lock_guard<std::mutex> lk(mu);
      if (ev.ErrorCode == 0) {
        done = true;
        return;
      }
      if (ev.ErrorCode < 0) {
        taskErr = com::LoggerError(serialcom::Status{std::int16_t(ev.ErrorCode)});
        done = true;
        bar->Abort(false);
        return;
      }
    }
  });
  // The link closes before the task is waited for: closing ends the queue
  // and so the task on every way out.
  auto finish = [&](Error e) {
    l.Close();
    task.join();
    return e;
  };
  com::RecordFormatReq req;
  req.Fast = fast;
  serialcom::EmptyRsp rsp;
  serialcom::Exchange x = l.SendRecv(ctx, req, &rsp);
  if (x.err) return finish(Fail(x.err));
  if (x.status.IsError()) {
    switch (x.status.value) {
      case -16: return finish(Fail(Error::New("record is active on logger")));
      case -46: return finish(Fail(Error::New("could no acquire lock")));
      // Not treated as a failure: the command goes on and follows the progress of the format that
      // is already running.
      case -119: cmd.rep().Warn("formatting already in progress"); break;
      default: return finish(Fail(com::LoggerError(x.status)));
    }
  }
  // Wait for the task: it ends on the last progress packet, a device error,
  // the end of the link, a silent logger or an interrupt.
  while (!ended && !ctx.Done()) ctx.WaitDone(std::chrono::milliseconds(10));
  // Joining the task first makes taskErr safe to read without the lock below.
  Error e = finish({});
  if (Error ce = ctx.Err()) return ce;
  if (taskErr) return Fail(taskErr);
  return e;
}

// ---- reading recordings ---------------------------------------------------------

std::string ReqText(std::uint32_t a, std::uint32_t b) { return fmt::format("&{{{{}} {} {}}}", a, b); }

// Builds the default name from serial number, recording id and local start time with its zone
// offset, ending for example in _2025-03-01-10-00-00+0100. No extension is added, as one read-out
// can give several files.
std::string BaseName(const com::LoggerInfo& info, const com::RecordInfoRsp& r) {
  // Used when the recording has no start time, so that the name keeps its shape.
  std::string stamp = "0001-01-01-00-00-00+0000";
  if (!r.StartTime.IsZero()) {
    std::time_t t = std::time_t(r.StartTime.sec);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%d-%H-%M-%S%z", &tm);
    stamp = buf;
  }
  return fmt::format("ZUV880_SN{}_{}_{}", info.Serial, r.Id(), stamp);
}

Error WriteOverview(Cmd& cmd, const record::Record& rec) {
  Json doc = overview::NewOverview(rec);
  if (cmd.flags().json) return cmd.rep().WriteJSON(doc);
  std::string yaml;
  // The YAML conversion reports trouble by exception, which is turned into an Error here like
  // other failures of the command.
  try {
    yaml = overview::ToYaml(doc);
  } catch (const std::exception& ex) {
    return Fail(Error::New(std::string("could not marshal overview: ") + ex.what()));
  }
  return cmd.Print(yaml + "\n");
}

// Pairs the final path with the temporary file that will take its place on Commit.
struct OutFile {
  std::string format, path;
  std::unique_ptr<misc::AtomicFile> file;
};

// Puts the finished files in place one after the other. An interrupt or an error stops before the
// next file, but those already committed stay. The resolved flag affects only the path that is
// reported.
Error Commit(const Context& ctx, Cmd& cmd, std::vector<OutFile>& files, bool resolved) {
  for (auto& f : files) {
    if (Error e = ctx.Err()) return e;
    if (Error e = f.file->Commit()) return Fail(e);
    std::string shown = f.path;
    if (resolved) {
      auto r = misc::ResolveOutputPath(f.path);
      if (r) shown = r.value;
    }
    if (Error e = cmd.rep().FileWritten(shown)) return e;
  }
  return {};
}

// Renders each format in memory and writes it to its temporary file. Nothing appears under the
// final names here; the caller has to call Commit afterwards.
Error WriteFiles(Cmd& cmd, const record::Record& rec, std::vector<OutFile>& files, const char* doneText) {
  for (auto& f : files) {
    std::string shown = f.path;
    if (auto r = misc::ResolveOutputPath(f.path)) shown = r.value;
    auto spin = cmd.rep().NewSpinner(fmt::format("writing file: {}", shown), "", doneText);
    std::string bytes;
    // The record writers report an error as text, with an empty string for success; errors of the
    // output file are brought into the same form.
    std::string err;
    if (f.format == "zip") {
      err = rec.WriteZip(bytes);
      if (err.empty()) {
        if (Error e = f.file->Write(bytes)) err = e.text();
      }
      if (!err.empty()) {
        spin->Abort(false);
        return Fail(Error::New("could not write zip file: " + err));
      }
    } else {
      err = htmlfile::HtmlFile(rec).Write(bytes);
      if (err.empty()) {
        if (Error e = f.file->Write(bytes)) err = e.text();
      }
      if (!err.empty()) {
        spin->Abort(false);
        return Fail(Error::New("could not write html file: " + err));
      }
    }
    spin->Complete();
  }
  return {};
}

// Keeps the order given and drops repeats, so zip, html, zip gives zip and html. A repeat would
// otherwise open two output files for the same path.
Result<std::vector<std::string>> Formats(const std::vector<std::string>& given, const std::set<std::string>& allowed,
                                         const std::string& fallback) {
  std::vector<std::string> out;
  for (const auto& f : given) {
    if (!allowed.count(f)) return Fail(Error::New(fmt::format("unsupported output format: {}", f)));
    if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
  }
  if (out.empty()) out.push_back(fallback);
  return out;
}

// Shared by read, stream and convert, each of which binds its own object and fills only the fields
// it has options for.
struct ReadArgs {
  std::string id;
  std::string output;
  std::vector<std::string> formats;
  bool overview = false;
  std::uint64_t address = 0;
  std::string file;
};

Error cmdRecordRead(const Context& ctx, Cmd& cmd, const ReadArgs& a) {
  // Checked before the port is opened, so a mistyped format fails at once.
  auto formats = Formats(a.formats, {"zip", "html"}, "zip");
  if (!formats) return formats.err;
  auto link = GetSerialPort(ctx, cmd);
  if (!link) return Fail(link.err);
  serialcom::SerialPort& l = *link.value;
  LinkCloser closer{&l};
  auto infoR = com::GetLoggerInfo(ctx, l);
  if (!infoR) return Fail(infoR.err);
  const com::LoggerInfo& info = infoR.value;
  auto list = GetRecordInfoListWithUI(ctx, l, 0, cmd.rep(), info.InternalStorageSize);
  if (!list) return list.err;
  auto idx = ChooseRecording(a.id, list.value);
  if (!idx) return idx.err;
  const com::RecordInfoRsp entry = list.value[idx.value];

  const std::string base = a.output.empty() ? BaseName(info, entry) : a.output;
  std::vector<OutFile> files;
  for (const auto& f : formats.value) {
    OutFile o;
    o.format = f;
    o.path = base + "." + f;
    // The outputs are created before the read-out starts, so a path that cannot be written shows
    // up now and not after a long transfer.
    auto file = misc::AtomicFile::Create(o.path);
    if (!file) return Fail(file.err.Wrap(fmt::format("could not create output file '{}': ", o.path)));
    o.file = std::move(file.value);
    files.push_back(std::move(o));
  }
  // AtomicFile removes an uncommitted temporary file when it goes away.

  record::PageParser parser;
  parser.WithLoggerVersion(info.SwVersionMajor, info.SwVersionMinor);
  const std::uint32_t storage = info.InternalStorageSize;
  const std::int32_t pages = RecordPages(entry.StartAddr, entry.EndAddr, storage);
  auto bar = cmd.rep().NewProgressBarPercent(pages, "reading record");
  record::Record rec(entry.Id(), info.Serial, info.Name);
  // EndAddr is the address of the last page; adding 4095 gives its last byte, so 0x5000 becomes
  // 0x5FFF.
  rec.WithTrigger(entry.trigger).WithStartTime(entry.StartTime).WithFlash(entry.StartAddr, entry.EndAddr + 4095,
                                                                          storage, entry.OvCnt);
  auto c = l.C();
  com::ReadFlashSectorsReq req;
  req.StartAddress = entry.StartAddr;
  req.EndAddress = entry.EndAddr;
  serialcom::EmptyRsp none;
  serialcom::Exchange x = l.SendRecv(ctx, req, &none);
  if (x.err) {
    bar->Abort(false);
    return Fail(x.err);
  }
  if (x.status.IsError()) {
    bar->Abort(false);
    return Fail(Error::New(
        fmt::format("{}, {}", com::LoggerError(x.status).text(), ReqText(req.StartAddress, req.EndAddress))));
  }

  const std::uint32_t serial = info.Serial;
  auto onValue = [&](std::uint32_t s, std::uint8_t ch, std::int64_t t, const std::optional<zuv880::VamoSensorId>& id,
                     float v) {
    // NaN and infinite readings are reported and left out of the record.
    if (!std::isfinite(v)) {
      cmd.rep().Warn(fmt::format("ignore NaN/Inf value: Serial: {}, Channel: {} Time: {}", s, ch,
                                 zuv880::TextTime(record::FromNs(t))));
      return;
    }
    // Serial number 0 stands for the logger itself and is replaced by its real one.
    if (s == 0) s = serial;
    // A sensor id marks a reading from a Vamo sensor; without one the value belongs to the
    // logger's internal channels.
    if (id) rec.AddVamoData(s, ch, t, v, id->Hash);
    else rec.AddInternalData(s, ch, t, v);
  };
  auto onEvent = [&](const zuv880::Event& e) { rec.AddEvent(e); };
  auto onSensor = [&](const zuv880::VamoSensor& s) { rec.AddVamoSensor(s); };

  // The sectors come as packets; the read ends with the page count, the
  // logger's end mark (-61) or the first failure. A logger that falls
  // silent is given up after a while, and no more pages than the recording
  // has are taken.
  Error readErr;
  std::int32_t got = 0;
  while (got < pages) {
    Context slice = ctx.WithTimeout(kInactivity);
    Error recvErr;
    auto pkg = c->Recv(slice, &recvErr);
    if (!pkg) {
      readErr = QueueEndError(ctx, l, recvErr);
      break;
    }
    if (pkg->Hdr.Cmd != com::kEvtFlashSectorData) continue;
    // Tested before the general error check, so that the end mark finishes the read normally even
    // when fewer pages than expected have come.
    if (pkg->Hdr.Stat.value == -61) break;
    if (pkg->Hdr.Stat.IsError()) {
      readErr = com::LoggerError(pkg->Hdr.Stat);
      break;
    }
    com::FlashSectorDataEvt ev;
    serialcom::PayloadReader r(pkg->Payload);
    if (Error e = ev.Unpack(r)) {
      readErr = e.Wrap("error on logger: ");
      break;
    }
    parser.SetPageData(ev.Data);
    record::RecordHdr hdr;
    if (Error e = parser.GetHeader(hdr)) {
      readErr = e.Wrap("error on logger: ");
      break;
    }
    // A start time that differs from the chosen entry means the page holds another recording. Its
    // data is left out, but the page still counts, since the loop counts the pages the logger has
    // sent.
    if (hdr.StartTime == entry.StartTime) {
      Error e = parser.GetData(onValue, onEvent, onSensor);
      // A page whose last block is cut off by the end of the page counts
      // as read, as in record stream.
      if (e && !e.IsEof()) {
        readErr = e.Wrap("error on logger: ");
        break;
      }
    } else {
      cmd.rep().Warn("data of another record has been read");
    }
    bar->Increment();
    ++got;
  }
  // With an error set, nothing gathered so far is written; the temporary files go away with the
  // vector.
  if (readErr) {
    bar->Abort(false);
    return Fail(readErr);
  }
  bar->Complete();

  // Names and units of the logger's own channels.
  {
    // Asked for only after the page loop, when the record knows which internal channels have data.
    com::SensorListRsp sl;
    if (Error e = CheckExchange(l.SendRecv(ctx, com::SensorListReq{}, &sl))) return Fail(e);
    auto sbar = cmd.rep().NewProgressBarPercent(std::int64_t(sl.Sensors.size()), "reading sensor information");
    if (sl.Sensors.empty()) sbar->Complete();
    for (const auto& s : sl.Sensors) {
      if (s.Ready) {
        com::SensorInfoReq ir;
        ir.Id = s.Id;
        com::SensorInfoRsp si;
        if (Error e = CheckExchange(l.SendRecv(ctx, ir, &si))) {
          sbar->Abort(false);
          return Fail(e);
        }
        for (const auto& [k, ch] : si.Channels) {
          // A sensor numbers its channels from its own base: key 1 of a sensor with base 4 is
          // channel 5 in the record. A channel without recorded values is passed over, not added.
          auto it = rec.data().Internal.find(std::uint8_t(k + si.BaseChannel));
          if (it == rec.data().Internal.end()) continue;
          it->second.Name = ch.Name;
          it->second.Unit = ch.Unit;
          it->second.Symbol = ch.Symbol;
          it->second.Accuracy = ch.Accuracy;
        }
      }
      sbar->Increment();
    }
    sbar->Complete();
  }
  // Comes after the names and units have been filled in and before the record is first written
  // out.
  rec.Finalize();
  // All formats are written before the first is committed, so a failure in the second leaves no
  // lone first file behind.
  if (Error e = WriteFiles(cmd, rec, files, "- done")) return e;
  if (Error e = Commit(ctx, cmd, files, true)) return e;
  if (a.overview) return WriteOverview(cmd, rec);
  return {};
}

// Sends a recording out line by line while it is read, without building a Record. It fetches one
// page per request, unlike cmdRecordRead, which asks once and takes the pages as the logger sends
// them.
Error cmdRecordStream(const Context& ctx, Cmd& cmd, const ReadArgs& a) {
  auto link = GetSerialPort(ctx, cmd);
  if (!link) return Fail(link.err);
  serialcom::SerialPort& l = *link.value;
  LinkCloser closer{&l};
  auto infoR = com::GetLoggerInfo(ctx, l);
  if (!infoR) return Fail(infoR.err);
  const com::LoggerInfo& info = infoR.value;
  cmd.rep().StreamingJSON();
  std::unique_ptr<misc::AtomicFile> file;
  if (!a.output.empty()) {
    auto f = misc::AtomicFile::Create(a.output);
    if (!f) return Fail(f.err.Wrap("could not create output file: "));
    file = std::move(f.value);
    // The reporter gets a plain pointer while this function keeps ownership, so file must stay in
    // place as long as lines are written.
    cmd.rep().SetOutput(file.get());
    cmd.rep().NoColor();
  }
  auto list = GetRecordInfoListWithUI(ctx, l, 0, cmd.rep(), info.InternalStorageSize);
  if (!list) return list.err;
  auto idx = ChooseRecording(a.id, list.value);
  if (!idx) return idx.err;
  const com::RecordInfoRsp entry = list.value[idx.value];
  record::PageParser parser;
  parser.WithLoggerVersion(info.SwVersionMajor, info.SwVersionMinor);
  const std::uint32_t storage = info.InternalStorageSize;
  auto bar = cmd.rep().NewProgressBarPercent(RecordPages(entry.StartAddr, entry.EndAddr, storage), "reading record");

  // The parser's callbacks return nothing, so the first write error is kept here, later lines are
  // dropped, and the loop looks at it after each page.
  Error writeErr;
  auto line = [&](const char* type, Json data) {
    if (writeErr) return;
    Json j = Json::object();
    j["type"] = type;
    j["data"] = std::move(data);
    writeErr = cmd.rep().WriteJSON(j);
  };
  const std::uint32_t serial = info.Serial;
  auto onValue = [&](std::uint32_t s, std::uint8_t ch, std::int64_t t, const std::optional<zuv880::VamoSensorId>& id,
                     float v) {
    if (!std::isfinite(v)) {
      cmd.rep().Info(fmt::format("ignore NaN/Inf value: Serial: {}, Channel: {} Time: {}\n", s, ch,
                                 zuv880::TextTime(record::FromNs(t))));
      return;
    }
    // Readings without a sensor id are given the logger's serial number when their own is 0, so
    // each line names a real source.
    zuv880::VamoSensorId uid = id ? *id : zuv880::VamoSensorId{s == 0 ? serial : s, {}};
    Json m = Json::object();
    m["uid"] = uid.ToJson();
    m["time"] = zuv880::Rfc3339(record::FromNs(t));
    m["channel"] = ch;
    m["value"] = record::Float32Json(v);
    line("measurement", std::move(m));
  };
  auto onEvent = [&](const zuv880::Event& e) { line("event", e.ToJson()); };
  auto onSensor = [&](const zuv880::VamoSensor& s) { line("vamo-sensor", s.ToJson()); };

  // One page at a time from the start to the end address, round the end of
  // the store; never more pages than the store has.
  std::uint32_t addr = entry.StartAddr;
  // At least 1, so that a storage size below one page still allows the first read.
  const std::uint32_t maxPages = std::max<std::uint32_t>(storage / kPage, 1);
  for (std::uint32_t n = 0;; ++n) {
    // Reached when the walk has read as many pages as the store has without meeting the end
    // address.
    if (n >= maxPages) {
      bar->Abort(false);
      return Fail(Error::New(fmt::format("end address {} of the record never reached", entry.EndAddr)));
    }
    com::ReadFlashReq req;
    req.Address = addr;
    com::ReadFlashRsp rsp;
    serialcom::Exchange x = l.SendRecv(ctx, req, &rsp);
    if (x.err) {
      bar->Abort(false);
      return Fail(x.err);
    }
    if (x.status.IsError()) {
      bar->Abort(false);
      return Fail(Error::New(fmt::format("{}, {}", com::LoggerError(x.status).text(), ReqText(addr, 0))));
    }
    if (!x.unpacked) {
      bar->Abort(false);
      return Fail(Error::New("error on logger"));
    }
    parser.SetPageData(rsp.Data);
    record::RecordHdr hdr;
    if (Error e = parser.GetHeader(hdr)) {
      bar->Abort(false);
      return Fail(e);
    }
    // Written before the page's data, so a reader of the stream sees each header ahead of the
    // lines that belong to it.
    line("page-header", hdr.ToJson());
    Error e = parser.GetData(onValue, onEvent, onSensor);
    // A last block cut off by the end of the page is accepted; the lines before it have already
    // gone out.
    if (e && !e.IsEof()) {
      bar->Abort(false);
      return Fail(e);
    }
    if (writeErr) {
      bar->Abort(false);
      return Fail(writeErr.Wrap("could not write output: "));
    }
    bar->Increment();
    // Compared after the page has been handled, so the end page is included and a recording of one
    // page ends after one read.
    if (addr == entry.EndAddr) break;
    // Steps to the next page or back to 0. With 0x100000 bytes of storage, 0xFF000 + 0x1000 is no
    // longer below the size, so page 0 follows. The 64-bit sum cannot wrap before it is compared.
    addr = std::uint64_t(addr) + kPage < storage ? addr + kPage : 0;
  }
  bar->Complete();
  if (file) {
    // An interrupt that came during the last page stops here, before the output file is put in
    // place.
    if (Error ce = ctx.Err()) return ce;
    if (Error ce = file->Commit()) return Fail(ce);
    if (Error fe = cmd.rep().FileWritten(a.output)) return Fail(fe.Wrap("could not report output file: "));
  }
  return {};
}

// The input path without its extension: the part from the last dot that
// comes after the last slash or backslash.
std::string StripExtension(const std::string& p) {
  const std::size_t slash = p.find_last_of("/\\");
  const std::size_t dot = p.find_last_of('.');
  // A dot in a directory name does not count: "logs.d/rec" stays as it is, while "logs.d/rec.zip"
  // becomes "logs.d/rec".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return p;
  return p.substr(0, dot);
}

// A saved archive is read into memory whole; this bounds what a damaged or
// crafted file can ask for.
constexpr std::uint64_t kMaxArchiveFile = 1ull << 30;

// Works from a saved archive and opens no port. It shares WriteFiles, Commit and WriteOverview
// with cmdRecordRead, so both commands produce their html in the same way.
Error cmdRecordConvert(const Context& ctx, Cmd& cmd, const ReadArgs& a) {
  auto formats = Formats(a.formats, {"html"}, "html");
  if (!formats) return formats.err;
  auto spin = cmd.rep().NewSpinner("read and parse input file", "", "");
  std::ifstream in(a.file, std::ios::binary);
  if (!in) {
    spin->Abort(false);
    return Fail(Error::New(fmt::format("could not open record file: open {}: {}", a.file, std::strerror(errno))));
  }
  struct stat st {};
  if (::stat(a.file.c_str(), &st) != 0) {
    spin->Abort(false);
    return Fail(Error::New(fmt::format("could not stat record file: {}", std::strerror(errno))));
  }
  // Checked before the buffer is allocated, because the size of the file decides how much memory
  // is asked for.
  if (std::uint64_t(st.st_size) > kMaxArchiveFile) {
    spin->Abort(false);
    return Fail(Error::New("could not read record file: record file too large"));
  }
  std::string bytes(std::size_t(st.st_size), '\0');
  in.read(bytes.data(), std::streamsize(bytes.size()));
  // Catches a file that became shorter after its size was taken, which would leave zero bytes at
  // the end of the buffer.
  if (std::size_t(in.gcount()) != bytes.size()) {
    spin->Abort(false);
    return Fail(Error::New("could not read record file: short read"));
  }
  record::Record rec;
  if (std::string err = record::Record::Read(bytes, rec); !err.empty()) {
    spin->Abort(false);
    return Fail(Error::New("could not read record file: " + err));
  }
  spin->Complete();
  // Without --output the result lands beside the input: "a/rec.zip" gives "a/rec.html".
  const std::string base = a.output.empty() ? StripExtension(a.file) : a.output;
  std::vector<OutFile> files;
  OutFile o;
  o.format = "html";
  o.path = base + ".html";
  auto file = misc::AtomicFile::Create(o.path);
  if (!file) return Fail(file.err.Wrap(fmt::format("could not create output file '{}': ", o.path)));
  o.file = std::move(file.value);
  files.push_back(std::move(o));
  if (Error e = WriteFiles(cmd, rec, files, " - done")) return e;
  if (Error e = Commit(ctx, cmd, files, false)) return e;
  if (a.overview) return WriteOverview(cmd, rec);
  return {};
}

}  // namespace

void RegisterRecordCommands(Tree& t) {
  CLI::App* rec = t.Add(&t.root(), "record", "Data record commands", {"rec"});

  t.SetHandler(t.Add(rec, "list", "List records", {"ls"}), cmdRecordList);

  CLI::App* start = t.Add(rec, "start", "Start data record");
  // The option writes into this string during parsing, long after this function has returned, so
  // the handler shares ownership of it.
  auto startTime = std::make_shared<std::string>();
  start->add_option("--time", *startTime, "Start time");
  t.SetHandler(start, [startTime](const Context& ctx, Cmd& cmd) {
    com::RecordControlReq req;
    req.Command.v = com::kRecordStart;
    if (!startTime->empty()) {
      // Parsed before cmdRecordControl opens the port, so a bad time never reaches the logger.
      // Without --time the request keeps its initial time.
      auto tm = ParseStartTime(*startTime);
      if (!tm) return tm.err;
      req.time = tm.value;
    }
    return cmdRecordControl(ctx, cmd, req);
  });
  t.SetHandler(t.Add(rec, "stop", "Stop data record"), [](const Context& ctx, Cmd& cmd) {
    com::RecordControlReq req;
    req.Command.v = com::kRecordStop;
    return cmdRecordControl(ctx, cmd, req);
  });
  t.SetHandler(t.Add(rec, "status", "Get record status", {"st"}), [](const Context& ctx, Cmd& cmd) {
    com::RecordControlReq req;
    req.Command.v = com::kRecordStatus;
    return cmdRecordControl(ctx, cmd, req);
  });

  auto streamArgs = std::make_shared<ReadArgs>();
  CLI::App* stream = t.Add(rec, "stream", "Read-out a specific record as stream", {"rdl"});
  stream->add_option("id-number", streamArgs->id, "Record id or number")->required()->type_name("id/number");
  stream->add_option("--address", streamArgs->address, "Record address to read");
  stream->add_option("-o,--output", streamArgs->output, "Write data to a ndjson `file`");
  t.SetHandler(stream, [streamArgs](const Context& ctx, Cmd& cmd) { return cmdRecordStream(ctx, cmd, *streamArgs); });

  auto readArgs = std::make_shared<ReadArgs>();
  CLI::App* read = t.Add(rec, "read", "Read-out a specific record", {"rd"});
  read->add_option("id-number", readArgs->id, "Record id or number")->required()->type_name("id/number");
  read->add_option("-o,--output", readArgs->output, "Write data to given `filename`");
  read->add_option("-f,--format", readArgs->formats, "Specify output format(s) (allowed: zip, html)")->type_name("zip");
  read->add_flag("--overview", readArgs->overview, "Also output overview information");
  t.SetHandler(read, [readArgs](const Context& ctx, Cmd& cmd) { return cmdRecordRead(ctx, cmd, *readArgs); });

  CLI::App* format = t.Add(rec, "format", "Format record storage");
  // A single flag needs no argument struct, but it must outlive this function just the same.
  auto fast = std::make_shared<bool>(false);
  format->add_flag("--fast", *fast, "Fast format (stops at first empty sector)");
  t.SetHandler(format, [fast](const Context& ctx, Cmd& cmd) { return cmdRecordFormat(ctx, cmd, *fast); });

  auto convArgs = std::make_shared<ReadArgs>();
  CLI::App* conv = t.Add(rec, "convert", "Convert record from a file");
  conv->footer("Currently only ZUV880.zip files are supported.");
  conv->add_option("file", convArgs->file, "Record file")->required();
  conv->add_option("-o,--output", convArgs->output, "Write data to given `filename`");
  conv->add_option("-f,--format", convArgs->formats, "Specify output format(s) (allowed: html)")->type_name("html");
  conv->add_flag("--overview", convArgs->overview, "Also output overview information");
  t.SetHandler(conv, [convArgs](const Context& ctx, Cmd& cmd) { return cmdRecordConvert(ctx, cmd, *convArgs); });
}

}  // namespace tarnic::cli
