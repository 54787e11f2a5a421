// The HTTP client behind the web notices: Qt Network in a module of its own
// (shell/gui/web/), loaded at the first request, so that Qt Network and
// what it pulls in (Kerberos, the proxy library) are not loaded when no
// request is made before the first window, or none at all.
#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

namespace zuv::gui {

// What came back for a GET.
struct TWebReply {
  bool finished = false;      // false: given up at the deadline
  int status = 0;             // HTTP status, 0 without a reply
  bool transportError = false;
  bool timedOut = false;      // the transfer time-out or an abort ended it
  qint64 announcedLength = -1;
  QByteArray body;
  QString errorString;
};

class IWebClient {
 public:
  virtual ~IWebClient() = default;
  // GET through a local event loop; no data for `transferTimeoutMs` or no
  // answer within `deadlineMs` gives up.
  virtual TWebReply fetch(const QUrl& url, int transferTimeoutMs, int deadlineMs) = 0;
  // Starts a GET that calls `done` once on the GUI thread when it ends. The
  // object returned is the request, a child of `parent`; deleting it drops
  // the request without a call.
  virtual QObject* startDownload(const QUrl& url, int stallTimeoutMs, QObject* parent,
                                 std::function<void(const TWebReply&)> done) = 0;
};

// The module's entry: its one client.
using TWebClientEntry = IWebClient* (*)();
inline constexpr const char* kWebClientEntry = "ZuvWebClient";

}  // namespace zuv::gui
