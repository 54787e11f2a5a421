// The Data Files grid's filter builder: a list of conditions (a column, an
// operator and its values) that all or any of must hold. The rules behind
// it are in datafiles/ubDataFilesRows.
#pragma once

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <vector>

#include "datafiles/ubDataFilesRows.h"

namespace zuv::datafiles {

class TFormFilterBuilder : public QDialog {
 public:
  explicit TFormFilterBuilder(QWidget* parent = nullptr);

  // The columns a condition may name (the grid's visible ones).
  void setColumns(std::vector<int> columns);
  // Shows the conditions of `filter` (those on columns not offered are left out).
  void setFilter(const TBuiltFilter& filter);
  // The conditions as they stand in the dialog.
  TBuiltFilter filter() const;

  struct TConditionRow {
    QWidget* Row = nullptr;
    QComboBox* Column = nullptr;
    QComboBox* Operator = nullptr;
    QLineEdit* Value = nullptr;
    QLineEdit* Value2 = nullptr;
    QDateTimeEdit* Time = nullptr;
    QDateTimeEdit* Time2 = nullptr;
    QToolButton* Remove = nullptr;
  };
  const std::vector<TConditionRow>& conditions() const { return FRows; }
  // A new condition at the end; the focus goes to its column.
  TConditionRow& addCondition();

  QComboBox* cbxMatch;  // 0: all conditions, 1: any
  QPushButton* btnAddCondition;
  QPushButton* btnClear;  // no conditions, and closes as accepted
  QPushButton* btnOK;
  QPushButton* btnCancel;

 private:
  void removeCondition(QWidget* row);
  void updateRow(const TConditionRow& row);
  void updateTabOrder();
  std::vector<int> FColumns;
  std::vector<TConditionRow> FRows;
  int FRowNames = 0;  // the number in the object names of the last row made
  QVBoxLayout* FRowBox;
};

// The filter in one line: "Channel Equals "temp" AND Measured values Is
// between 9 AND 100".
QString BuiltFilterText(const TBuiltFilter& filter);

}  // namespace zuv::datafiles
