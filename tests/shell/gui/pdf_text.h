// The text of a loaded PDF, for the Setup view tests that read its report.
#pragma once
#include <QPdfDocument>
#include <QPdfSelection>
#include <QString>

namespace zuv::gui::test {

// Every page's text in one line, runs of white space made one space.
inline QString AllText(QPdfDocument& doc) {
  QString text;
  for (int p = 0; p < doc.pageCount(); ++p) text += doc.getAllText(p).text() + "\n";
  return text.simplified();
}

}  // namespace zuv::gui::test
