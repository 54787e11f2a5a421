/*
 * Wraps one plain-text box in a window of its own. The Qt::Window flag keeps it top-level even
 * when it has a parent, which still owns and deletes it. Read-only stops typing, while code can go
 * on changing the text.
 */
#include "shell/gui/ufInternDebug.h"

#include <QVBoxLayout>

#include "core/ucLanguage.h"
#include "shell/gui/ubQtText.h"

namespace zuv::gui {

TfrmInternDebug::TfrmInternDebug(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("frmInternDebug");
  setWindowTitle(Tr(rsInternDebug));
  auto* v = new QVBoxLayout(this);
  memOutput = new QPlainTextEdit(this);
  memOutput->setObjectName("memOutput");
  memOutput->setAccessibleName(Tr(rsDebugOutput));
  memOutput->setReadOnly(true);
  v->addWidget(memOutput);
  resize(640, 400);
}

void TfrmInternDebug::showText(const QString& text) { memOutput->setPlainText(text); }
void TfrmInternDebug::showText(const QStringList& lines) { memOutput->setPlainText(lines.join('\n')); }
void TfrmInternDebug::addText(const QString& text) { memOutput->appendPlainText(text); }

}  // namespace zuv::gui
