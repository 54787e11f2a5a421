// The maker's web endpoint: the notice at start and the message list of
// the Welcome view, fetched with connection and response time-outs, and the
// new version's download, which lands in the user's file only when it came
// complete with HTTP 200.
#pragma once
#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

class QNetworkReply;

namespace zuv::gui {

inline constexpr int kWebConnectTimeoutMs = 3000;
inline constexpr int kWebResponseTimeoutMs = 3000;
// A download that receives nothing for this long is given up.
inline constexpr int kDownloadStallTimeoutMs = 15000;

struct TFetchResult {
  bool ok = false;  // HTTP 200 and a body
  int status = 0;
  QByteArray body;
};

// GET with a local event loop: waits at most connect + response time.
TFetchResult FetchBlocking(const QString& url, int connectMs = kWebConnectTimeoutMs,
                           int responseMs = kWebResponseTimeoutMs);

// The message list of this run (null until loaded).
const nlohmann::json* MessageList();
void SetMessageList(std::unique_ptr<nlohmann::json> list);

// The download of the new version into `target`.
class TDownload : public QObject {
 public:
  // done(ok, error text) runs on the GUI thread once.
  TDownload(const QString& url, const QString& target, std::function<void(bool, QString)> done,
            QObject* parent = nullptr);
  void start();
  QNetworkReply* reply() const { return FReply.data(); }

 private:
  void finished();
  QString FUrl, FTarget;
  std::function<void(bool, QString)> FDone;
  QNetworkAccessManager FManager;
  QPointer<QNetworkReply> FReply;
};

}  // namespace zuv::gui
