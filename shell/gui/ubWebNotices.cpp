#include "shell/gui/ubWebNotices.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include "shell/ubStartLogic.h"

namespace zuv::gui {
namespace {
std::unique_ptr<nlohmann::json>& List() {
  static std::unique_ptr<nlohmann::json> list;
  return list;
}
}  // namespace

const nlohmann::json* MessageList() { return List().get(); }
void SetMessageList(std::unique_ptr<nlohmann::json> list) { List() = std::move(list); }

// The client module: beside the program, else where the build put it (for
// the tests, which run from their own folders). Null when it cannot be
// loaded; the requests then fail as without a connection.
IWebClient* WebClient() {
  static IWebClient* const client = []() -> IWebClient* {
    static QLibrary module;
    QStringList paths{QCoreApplication::applicationDirPath() + "/dovrane-web.so"};
#ifdef ZUV_WEB_MODULE
    paths << QString(ZUV_WEB_MODULE);
#endif
    for (const QString& path : paths) {
      module.setFileName(path);
      if (auto entry = reinterpret_cast<TWebClientEntry>(module.resolve(kWebClientEntry))) return entry();
    }
    return nullptr;
  }();
  return client;
}

TFetchResult FetchBlocking(const QString& url, int connectMs, int responseMs) {
  TFetchResult r;
  const QUrl u(url);
  if (url.isEmpty() || !u.isValid()) return r;
  IWebClient* client = WebClient();
  if (client == nullptr) return r;
  const TWebReply reply = client->fetch(u, responseMs, connectMs + responseMs);
  if (!reply.finished) return r;
  r.status = reply.status;
  r.body = reply.body;
  r.ok = !reply.transportError && r.status == 200;
  return r;
}

TDownload::TDownload(const QString& url, const QString& target, std::function<void(bool, QString)> done,
                     QObject* parent)
    : QObject(parent), FUrl(url), FTarget(target), FDone(std::move(done)) {}

void TDownload::start() {
  IWebClient* client = WebClient();
  if (client == nullptr) {
    TWebReply none;
    none.transportError = true;
    none.errorString = "The web client cannot be loaded.";
    QTimer::singleShot(0, this, [this, none] { finished(none); });
    return;
  }
  FRequest = client->startDownload(QUrl(FUrl), kDownloadStallTimeoutMs, this,
                                   [this](const TWebReply& reply) { finished(reply); });
}

void TDownload::finished(const TWebReply& reply) {
  FRequest = nullptr;
  shell::TDownloadResult r;
  r.httpStatus = reply.status;
  r.timedOut = reply.timedOut;
  r.transportError = reply.transportError;
  r.announcedLength = reply.announcedLength;
  r.received = reply.body.size();
  QString error;
  bool ok = shell::DownloadAccepted(r);
  if (!ok) {
    error = r.transportError ? reply.errorString
                             : QString("HTTP %1, %2 of %3 bytes").arg(r.httpStatus).arg(r.received).arg(r.announcedLength);
  } else {
    std::string why;
    ok = shell::WriteFileReplacing(FTarget.toStdString(), reply.body.toStdString(), why);
    if (!ok) error = QString::fromStdString(why);
  }
  if (FDone) {
    auto done = std::move(FDone);
    FDone = nullptr;
    done(ok, error);
  }
}

}  // namespace zuv::gui
