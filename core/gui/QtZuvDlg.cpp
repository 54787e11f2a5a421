/*
 * Builds Qt message, file and folder dialogs from plain request data and turns the outcome back
 * into a modal result, a list of paths or a folder. Each dialog blocks in exec() and takes
 * FMainWindow as its parent; as that is a QPointer, a destroyed main window just means no parent.
 * The file and folder dialogs share FitFileDialog for their layout.
 */
#include "core/gui/QtZuvDlg.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTreeView>
#include <algorithm>

namespace zuv {

// Parts are read in pairs of text and pattern, and an odd last part is ignored. "CSV
// (*.csv)|*.csv;*.txt" splits into two parts, loses the parenthesis in its text and gives "CSV
// (*.csv *.txt)"; an empty filter gives an empty string.
QString QtFilterFromPattern(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString pattern = parts[i + 1];
    pattern.replace(';', ' ');
    // "Text (*.csv)" already names its pattern; Qt reads the patterns from
    // the parentheses, so they are given once, from the pattern part.
    QString text = parts[i].trimmed();
    // The test for > 0 keeps a text that is nothing but a parenthesis, which would otherwise lose
    // its whole name.
    if (text.endsWith(')') && text.lastIndexOf('(') > 0) text = text.left(text.lastIndexOf('(')).trimmed();
    out << text + " (" + pattern + ")";
  }
  return out.join(";;");
}

namespace {
// Qt's own file dialog in its detail view, large enough that the name has
// room and the other columns fit their texts (a translated "Date Modified"
// is longer than Qt's default width).
void FitFileDialog(QFileDialog& dlg) {
  dlg.setViewMode(QFileDialog::Detail);
  const QSize hint = dlg.sizeHint();
  dlg.resize(std::max(hint.width(), 900), std::max(hint.height(), 540));
  // This is the object name of the detail view inside Qt's own dialog, so callers must set
  // DontUseNativeDialog first. If the view is not found, the column widths are left as they are.
  if (auto* tree = dlg.findChild<QTreeView*>("treeView")) {
    QHeaderView* h = tree->header();
    // Otherwise the last column would take spare width too; it should all go to column 0, the file
    // name.
    h->setStretchLastSection(false);
    h->setSectionResizeMode(QHeaderView::ResizeToContents);
    h->setSectionResizeMode(0, QHeaderView::Stretch);
  }
}
}  // namespace

int TQtZuvDlgBackend::ShowMsgBox(const TMsgBoxRequest& r) {
  QWidget* parent = FMainWindow.data();
  QMessageBox box(parent);
  box.setObjectName("ZuvMessageBox");
  box.setTextFormat(Qt::PlainText);  // texts may come from outside
  box.setWindowTitle(QString::fromStdString(r.Caption));
  box.setText(QString::fromStdString(r.Text));
  switch (r.Type) {
    case mtWarning: box.setIcon(QMessageBox::Warning); break;
    case mtError: box.setIcon(QMessageBox::Critical); break;
    case mtInformation: box.setIcon(QMessageBox::Information); break;
    case mtConfirmation: box.setIcon(QMessageBox::Question); break;
    default: box.setIcon(QMessageBox::NoIcon);
  }
  // Without a parent nothing keeps the box above the program's other windows.
  if (parent == nullptr) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  std::vector<std::pair<QAbstractButton*, int>> results;
  QAbstractButton* escape = nullptr;
  for (const auto& [btn, text] : r.ButtonTexts) {
    const int result = ModalResultOf(btn);
    // These two get no button here, so their results are never returned.
    if (btn == mbHelp || btn == mbClose) continue;
    QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
    if (btn == mbNo || btn == mbNoToAll) role = QMessageBox::NoRole;
    else if (btn == mbYes || btn == mbYesToAll) role = QMessageBox::YesRole;
    else if (btn == mbCancel || btn == mbAbort) role = QMessageBox::RejectRole;
    QPushButton* b = box.addButton(QString::fromStdString(text), role);
    b->setObjectName(QString("btn%1").arg(result));
    b->setAccessibleName(QString::fromStdString(text));
    results.emplace_back(b, result);
    // Escape and the window's close button act as Cancel only if Cancel was requested; otherwise
    // Qt looks for a suitable button by its own rules.
    if (btn == mbCancel) escape = b;
    if (r.HasDefault && btn == r.DefaultButton) {
      box.setDefaultButton(b);
      b->setFocus();
    }
  }
  if (escape) box.setEscapeButton(escape);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // Matched by pointer, since several buttons can share a role. A box that ends without one of
  // these buttons counts as cancelled.
  for (const auto& [b, result] : results)
    if (b == clicked) return result;
  return mrCancel;
}

bool TQtZuvDlgBackend::ShowFileDialog(const TFileDlgRequest& r, std::vector<std::string>& files) {
  QFileDialog dlg(FMainWindow.data(), QString::fromStdString(r.Title), QString::fromStdString(r.InitialDir));
  dlg.setObjectName(r.Save ? "ZuvSaveDialog" : "ZuvOpenDialog");
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  dlg.setNameFilter(QtFilterFromPattern(r.Filter));
  if (!r.DefaultExt.empty()) dlg.setDefaultSuffix(QString::fromStdString(r.DefaultExt));
  if (r.Save) {
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    // Qt asks before overwriting by default, so the question is switched off unless the request
    // wants it.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, (r.Options & ofOverwritePrompt) == 0);
    if (!r.FileName.empty()) dlg.selectFile(QString::fromStdString(r.FileName));
  } else {
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    // Multiple selection is tested first and wins; ExistingFiles also requires the files to exist,
    // even without ofFileMustExist.
    dlg.setFileMode((r.Options & ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                    : (r.Options & ofFileMustExist)  ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  }
  FitFileDialog(dlg);
  if (dlg.exec() != QDialog::Accepted) return false;
  // Appended, so entries the caller already had in the list stay.
  for (const QString& f : dlg.selectedFiles()) files.push_back(f.toStdString());
  return !files.empty();
}

bool TQtZuvDlgBackend::SelectFolder(const std::string& caption, const std::string& start, std::string& folder) {
  QFileDialog dlg(FMainWindow.data(), QString::fromStdString(caption), QString::fromStdString(start));
  dlg.setObjectName("ZuvFolderDialog");
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  dlg.setFileMode(QFileDialog::Directory);
  dlg.setOption(QFileDialog::ShowDirsOnly, true);
  FitFileDialog(dlg);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
  // Written only on success; after a cancel the caller's folder is unchanged.
  folder = dlg.selectedFiles().front().toStdString();
  return true;
}

TQtZuvDlgBackend& QtZuvDlgBackend() {
  static TQtZuvDlgBackend backend;
  return backend;
}

}  // namespace zuv
