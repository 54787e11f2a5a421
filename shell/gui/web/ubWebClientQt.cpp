// The web notices' HTTP client on Qt Network (see shell/gui/ubWebClient.h).
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include "shell/gui/ubWebClient.h"

namespace zuv::gui {
namespace {

// The transfer timeout limits the time without progress, not the total time. Redirects are
// followed, except from an encrypted to an unencrypted address.
QNetworkRequest RequestOf(const QUrl& url, int transferTimeoutMs) {
  QNetworkRequest request(url);
  request.setTransferTimeout(transferTimeoutMs);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  return request;
}

// Copies everything needed out of the reply so that the reply can be deleted afterwards. Call it
// once per reply, since readAll empties the body. Without an HTTP answer the status is 0; without
// a length header announcedLength is -1.
TWebReply ReplyOf(QNetworkReply& reply) {
  TWebReply r;
  r.finished = true;
  r.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  r.transportError = reply.error() != QNetworkReply::NoError;
  // Qt reports an expired transfer timeout as a cancelled operation, so both codes count as a
  // timeout.
  r.timedOut = reply.error() == QNetworkReply::OperationCanceledError || reply.error() == QNetworkReply::TimeoutError;
  const QVariant len = reply.header(QNetworkRequest::ContentLengthHeader);
  r.announcedLength = len.isValid() ? len.toLongLong() : -1;
  r.body = reply.readAll();
  r.errorString = reply.errorString();
  return r;
}

// One running download with its own network manager. The manager owns the reply, so neither
// outlives this object.
class TDownloadQt : public QObject {
 public:
  TDownloadQt(const QUrl& url, int stallTimeoutMs, QObject* parent, std::function<void(const TWebReply&)> done)
      : QObject(parent), FDone(std::move(done)) {
    FReply = FManager.get(RequestOf(url, stallTimeoutMs));
    connect(FReply, &QNetworkReply::finished, this, [this] { finished(); });
  }

 private:
  void finished() {
    QNetworkReply* reply = FReply.data();
    if (reply == nullptr) return;
    const TWebReply r = ReplyOf(*reply);
    reply->deleteLater();
    FReply.clear();
    if (FDone) {
      // The callback is moved to a local first because it may delete this object; nothing of the
      // object is used after the call.
      auto done = std::move(FDone);
      FDone = nullptr;
      done(r);
    }
  }
  QNetworkAccessManager FManager;
  QPointer<QNetworkReply> FReply;
  std::function<void(const TWebReply&)> FDone;
};

class TWebClientQt : public IWebClient {
 public:
  TWebReply fetch(const QUrl& url, int transferTimeoutMs, int deadlineMs) override {
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(RequestOf(url, transferTimeoutMs));
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(deadlineMs);
    // Waits in a local event loop until the reply finishes or the deadline fires. User input is
    // held back, but timers and other events still run, so other code can be entered during the
    // wait.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Reached when the deadline came first. The default reply returned here differs from one
    // filled by ReplyOf, which sets finished.
    if (!reply->isFinished()) {
      reply->abort();
      delete reply;
      return {};
    }
    const TWebReply r = ReplyOf(*reply);
    delete reply;
    return r;
  }

  QObject* startDownload(const QUrl& url, int stallTimeoutMs, QObject* parent,
                         std::function<void(const TWebReply&)> done) override {
    return new TDownloadQt(url, stallTimeoutMs, parent, std::move(done));
  }
};

}  // namespace
}  // namespace zuv::gui

extern "C" Q_DECL_EXPORT zuv::gui::IWebClient* ZuvWebClient() {
  // One client for all callers, created on the first call; callers must not delete it.
  static zuv::gui::TWebClientQt client;
  return &client;
}
