// Window tests of both programs: waits with a deadline, a scripted answerer
// for modal windows (message boxes, file dialogs), and readable texts in
// failed comparisons.
#pragma once
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>

#include <gtest/gtest.h>

#include <ostream>

// Failed comparisons of texts print the text, not its UTF-16 units.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace zuv::gui::test {

// Processes events until cond() holds or the deadline passes.
inline bool WaitFor(const std::function<bool()>& cond, int ms = 5000) { return QTest::qWaitFor(cond, ms); }

// Answers modal windows in turn: each step gets the modal window that is up
// and returns true once it has dealt with it. A message box that no step
// takes within 15 s is a test failure: it is reported with its text
// and closed, so the test goes on to its checks instead of waiting in the
// box's own event loop until the test runner kills it.
class ScriptedAnswerer {
 public:
  using Step = std::function<bool(QWidget* modal)>;
  ScriptedAnswerer() {
    FTimer.setInterval(10);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { tick(); });
    FTimer.start();
  }
  void add(Step s) { FSteps.push_back(std::move(s)); }
  bool done() const { return FSteps.empty(); }
  int answered() const { return FAnswered; }
  // How long a message box may wait for a step (shorter in the answerer's own test).
  void setUnansweredMs(int ms) { FUnansweredMs = ms; }

  static Step ClickButton(const QString& text) {
    return [text](QWidget* m) {
      auto* box = qobject_cast<QMessageBox*>(m);
      if (!box) return false;
      for (QAbstractButton* b : box->buttons())
        if (b->text() == text) {
          QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
          return true;
        }
      return false;
    };
  }
  static Step AcceptFile(const QString& path) {
    return [path](QWidget* m) {
      auto* fd = qobject_cast<QFileDialog*>(m);
      if (!fd) return false;
      const int slash = path.lastIndexOf('/');
      fd->setDirectory(path.left(slash + 1));
      auto* edit = fd->findChild<QLineEdit*>("fileNameEdit");
      if (!edit) return false;
      fd->selectFile(path.mid(slash + 1));
      edit->setText(path.mid(slash + 1));
      // Queued: accepting may open a question of its own, which must not
      // run inside this step.
      QMetaObject::invokeMethod(fd, "accept", Qt::QueuedConnection);
      return true;
    };
  }

 private:
  void tick() {
    QWidget* m = QApplication::activeModalWidget();
    // The same window shown again later is a new question.
    if (FLast && !FLast->isVisible()) FLast = nullptr;
    if (m == nullptr || m == FLast) return;
    if (!m->isVisible()) return;
    // A dialog settles its widgets after it is shown (a file dialog fills
    // its name box when its folder has loaded): answer it a moment later.
    if (m != FSeen) {
      FSeen = m;
      FSeenSince.start();
      return;
    }
    if (FSeenSince.elapsed() < 100) return;
    if (auto* box = qobject_cast<QMessageBox*>(m); box && FSeenSince.elapsed() > FUnansweredMs) {
      ADD_FAILURE() << "no step answered the message box \"" << box->text().toStdString() << "\" ("
                    << FSteps.size() << " steps left)";
      FLast = box;
      FSeen = nullptr;
      QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
      return;
    }
    if (FSteps.empty()) return;
    Step s = FSteps.front();
    QPointer<QWidget> guard(m);
    if (s(m)) {
      FSteps.pop_front();
      ++FAnswered;
      // A window already closed may come back at once (the same dialog
      // run again): only one still showing is remembered as answered.
      FLast = guard && guard->isVisible() ? guard.data() : nullptr;
      FSeen = nullptr;
    }
  }
  QTimer FTimer;
  std::deque<Step> FSteps;
  QPointer<QWidget> FLast, FSeen;
  QElapsedTimer FSeenSince;
  int FAnswered = 0;
  int FUnansweredMs = 15000;
};

}  // namespace zuv::gui::test
