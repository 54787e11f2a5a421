/*
 * Fetches over HTTP in two ways: FetchBlocking waits in a local event loop and returns the body,
 * while TDownload returns at once and later writes the body to a file and reports. Both hold the
 * whole body in memory and refuse redirects from https to http. The message list lives in a single
 * slot, so a pointer from MessageList() is good only until the next SetMessageList.
 */
#include "shell/gui/ubWebNotices.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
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

TFetchResult FetchBlocking(const QString& url, int connectMs, int responseMs) {
  TFetchResult r;
  const QUrl u(url);
  // An empty or invalid address gives the default result: ok false, status 0, no body.
  if (url.isEmpty() || !u.isValid()) return r;
  QNetworkAccessManager manager;
  QNetworkRequest request(u);
  request.setTransferTimeout(responseMs);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = manager.get(request);
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  // The transfer time-out starts again whenever data arrives, so a slow trickle could go on for
  // long; this timer limits the whole request, by default to 3000 + 3000 = 6000 ms.
  deadline.start(connectMs + responseMs);
  // Clicks and keys are held back while waiting, so the user cannot start something else from
  // inside this call.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!reply->isFinished()) {
    reply->abort();
    delete reply;
    return r;
  }
  r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  r.body = reply->readAll();
  r.ok = reply->error() == QNetworkReply::NoError && r.status == 200;
  delete reply;
  return r;
}

TDownload::TDownload(const QString& url, const QString& target, std::function<void(bool, QString)> done,
                     QObject* parent)
    : QObject(parent), FUrl(url), FTarget(target), FDone(std::move(done)) {}

void TDownload::start() {
  QNetworkRequest request{QUrl(FUrl)};
  request.setTransferTimeout(kDownloadStallTimeoutMs);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  FReply = FManager.get(request);
  connect(FReply, &QNetworkReply::finished, this, [this] { finished(); });
}

void TDownload::finished() {
  QNetworkReply* reply = FReply.data();
  if (reply == nullptr) return;
  shell::TDownloadResult r;
  r.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Qt ends a reply with OperationCanceledError on a transfer time-out as well as on an abort, so
  // both errors count.
  r.timedOut = reply->error() == QNetworkReply::OperationCanceledError ||
               reply->error() == QNetworkReply::TimeoutError;
  r.transportError = reply->error() != QNetworkReply::NoError;
  const QVariant len = reply->header(QNetworkRequest::ContentLengthHeader);
  // -1 means the server announced no length.
  r.announcedLength = len.isValid() ? len.toLongLong() : -1;
  const QByteArray body = reply->readAll();
  r.received = body.size();
  QString error;
  bool ok = shell::DownloadAccepted(r);
  if (!ok) {
    error = r.transportError ? reply->errorString()
                             : QString("HTTP %1, %2 of %3 bytes").arg(r.httpStatus).arg(r.received).arg(r.announcedLength);
  } else {
    std::string why;
    // The target is touched only after the reply was accepted; a failed write turns ok to false
    // and supplies the error text.
    ok = shell::WriteFileReplacing(FTarget.toStdString(), body.toStdString(), why);
    if (!ok) error = QString::fromStdString(why);
  }
  // This runs inside the reply's own finished signal, so the reply must not be deleted on the
  // spot.
  reply->deleteLater();
  FReply.clear();
  if (FDone) {
    // Moved out and cleared before the call, so the callback cannot run a second time.
    auto done = std::move(FDone);
    FDone = nullptr;
    done(ok, error);
  }
}

}  // namespace zuv::gui
