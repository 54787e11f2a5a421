/*
 * Edits a filter as a list of condition rows and turns the rows back into a TBuiltFilter. FRows is
 * the only record of the conditions: the buttons and setFilter add and remove rows, and filter()
 * reads the widgets afresh at each call. A row carries editors for text and for times, and
 * updateRow shows those that its column and operator call for. The columns have to be set before a
 * filter, since a condition needs its column in FColumns to get a row. BuiltFilterText works
 * without the dialog and writes a filter as text.
 */
#include "datafiles/gui/ufFilterBuilder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <algorithm>

#include "core/ubConvert.h"
#include "core/ucLanguage.h"
#include "datafiles/gui/ufDataFiles.h"
#include "datafiles/gui/ufWizardExportConfig.h"
#include "shell/gui/ubQtText.h"

namespace zuv::datafiles {
using gui::Q;
using gui::S;
using gui::Tr;

namespace {

// Indexed by TConditionOperator, and also the order of the operator box, whose index is cast
// straight to that type. A caption moved here without the enum would select another operator.
constexpr TLangString kOperatorCaptions[coOperatorCount] = {rsEquals,      rsDoesNotEqual, rsContains,  rsBeginsWith,
                                                            rsIsLessThan,  rsIsGreaterThan, rsIsBetween, rsIsBlank};

QLineEdit* ValueEdit(QWidget* parent, const QString& name, TLangString caption) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setAccessibleName(Tr(caption));
  e->setPlaceholderText(Tr(caption));
  return e;
}

QPushButton* Button(QWidget* parent, TLangString caption, const char* name) {
  auto* b = new QPushButton(Tr(caption), parent);
  b->setObjectName(name);
  // The caption keeps its '&' for the keyboard shortcut; the accessible name must not contain it.
  b->setAccessibleName(Tr(caption).remove('&'));
  return b;
}

}  // namespace

TFormFilterBuilder::TFormFilterBuilder(QWidget* parent) : QDialog(parent) {
  setObjectName("FormFilterBuilder");
  setWindowTitle(Tr(rsFilterBuilder));
  setMinimumWidth(640);
  auto* v = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* lblMatch = new QLabel(Tr(rsFilterMatch), this);
  cbxMatch = new QComboBox(this);
  cbxMatch->setObjectName("cbxMatch");
  cbxMatch->setAccessibleName(Tr(rsFilterMatch));
  cbxMatch->addItem(Tr(rsAND));
  cbxMatch->addItem(Tr(rsOR));
  lblMatch->setBuddy(cbxMatch);
  top->addWidget(lblMatch);
  top->addWidget(cbxMatch);
  top->addStretch(1);
  v->addLayout(top);
  FRowBox = new QVBoxLayout;
  v->addLayout(FRowBox);
  btnAddCondition = Button(this, rsAddConditionAccel, "btnAddCondition");
  auto* add = new QHBoxLayout;
  add->addWidget(btnAddCondition);
  add->addStretch(1);
  v->addLayout(add);
  v->addStretch(1);
  auto* bottom = new QHBoxLayout;
  btnClear = Button(this, rsClear, "btnClear");
  btnOK = Button(this, rsOK, "btnOK");
  btnCancel = Button(this, rsCancel, "btnCancel");
  btnOK->setDefault(true);
  bottom->addWidget(btnClear);
  bottom->addStretch(1);
  bottom->addWidget(btnOK);
  bottom->addWidget(btnCancel);
  v->addLayout(bottom);
  connect(btnAddCondition, &QPushButton::clicked, this, [this] { addCondition(); });
  connect(btnClear, &QPushButton::clicked, this, [this] {
    // Emptied before accept, so that a caller who reads filter() after the dialog closes gets no
    // conditions.
    setFilter(TBuiltFilter{});
    accept();
  });
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormFilterBuilder::setColumns(std::vector<int> columns) {
  FColumns = std::move(columns);
  // The column boxes are filled when a row is made, so the rows are rebuilt to offer the new
  // columns. filter() still reads the column ids from the old boxes; conditions on columns that
  // are gone then drop out in setFilter.
  setFilter(filter());
}

void TFormFilterBuilder::setFilter(const TBuiltFilter& filter) {
  while (!FRows.empty()) removeCondition(FRows.back().Row);
  cbxMatch->setCurrentIndex(filter.MatchAny ? 1 : 0);
  for (const TFilterCondition& c : filter.Conditions) {
    const auto at = std::find(FColumns.begin(), FColumns.end(), c.Column);
    if (at == FColumns.end()) continue;
    // The reference points into FRows and holds only until the next addCondition, which may move
    // the vector's elements.
    TConditionRow& row = addCondition();
    // addCondition fills the box in the order of FColumns, so the position is the index: with
    // columns 4, 7 and 9, a condition on 7 selects index 1.
    row.Column->setCurrentIndex(static_cast<int>(at - FColumns.begin()));
    row.Operator->setCurrentIndex(c.Operator);
    row.Value->setText(Q(c.Text));
    row.Value2->setText(Q(c.Text2));
    // Conditions keep their times in UTC and the editors show local time; filter() converts back.
    if (c.Time) row.Time->setDateTime(DateTimeToQt(UtcToLocal(*c.Time)));
    if (c.Time2) row.Time2->setDateTime(DateTimeToQt(UtcToLocal(*c.Time2)));
    updateRow(row);
  }
}

TBuiltFilter TFormFilterBuilder::filter() const {
  TBuiltFilter f;
  f.MatchAny = cbxMatch->currentIndex() == 1;
  for (const TConditionRow& row : FRows) {
    TFilterCondition c;
    c.Column = row.Column->currentData().toInt();
    c.Operator = static_cast<TConditionOperator>(row.Operator->currentIndex());
    // Only what the operator uses is read. Text left in a hidden editor, say after a change to an
    // operator without a value, stays out of the condition.
    if (OperatorTakesValue(c.Operator)) {
      if (IsTimeColumn(c.Column)) {
        c.Time = LocalToUtc(DateTimeFromQt(row.Time->dateTime()));
        if (OperatorTakesTwoValues(c.Operator)) c.Time2 = LocalToUtc(DateTimeFromQt(row.Time2->dateTime()));
      } else {
        c.Text = S(row.Value->text());
        if (OperatorTakesTwoValues(c.Operator)) c.Text2 = S(row.Value2->text());
      }
    }
    f.Conditions.push_back(std::move(c));
  }
  return f;
}

TFormFilterBuilder::TConditionRow& TFormFilterBuilder::addCondition() {
  // The number only goes up, so object names stay unique: after rows 1 and 2, with row 1 removed,
  // the next is 3.
  const QString n = QString::number(++FRowNames);
  TConditionRow row;
  row.Row = new QWidget(this);
  row.Row->setObjectName("pnlCondition" + n);
  auto* h = new QHBoxLayout(row.Row);
  h->setContentsMargins(0, 0, 0, 0);
  row.Column = new QComboBox(row.Row);
  row.Column->setObjectName("cbxColumn" + n);
  row.Column->setAccessibleName(Tr(rsFilterColumn));
  for (int c : FColumns) row.Column->addItem(CatalogueColumnCaption(c), c);
  row.Operator = new QComboBox(row.Row);
  row.Operator->setObjectName("cbxOperator" + n);
  row.Operator->setAccessibleName(Tr(rsFilterOperator));
  for (TLangString op : kOperatorCaptions) row.Operator->addItem(Tr(op));
  row.Value = ValueEdit(row.Row, "edtValue" + n, rsFilterValue);
  row.Value2 = ValueEdit(row.Row, "edtSecondValue" + n, rsFilterSecondValue);
  row.Time = NewDateTimeEdit(row.Row, "edtTime" + n, Tr(rsFilterValue));
  row.Time2 = NewDateTimeEdit(row.Row, "edtSecondTime" + n, Tr(rsFilterSecondValue));
  row.Remove = new QToolButton(row.Row);
  row.Remove->setObjectName("btnRemoveCondition" + n);
  row.Remove->setText(Tr(rsRemoveRowAccel));
  row.Remove->setAccessibleName(Tr(rsRemoveRowAccel).remove('&'));
  row.Remove->setFocusPolicy(Qt::StrongFocus);
  // The text and time editors of one value sit side by side; as only one of them is visible, they
  // appear to share a place. The editors take the spare width, the two boxes do not.
  for (QWidget* w : std::initializer_list<QWidget*>{row.Column, row.Operator, row.Value, row.Time, row.Value2, row.Time2})
    h->addWidget(w, w == row.Column || w == row.Operator ? 0 : 1);
  h->addWidget(row.Remove);
  FRowBox->addWidget(row.Row);
  FRows.push_back(row);
  // The handlers know the row by its widget, not by the address of its TConditionRow, which
  // changes when FRows grows or an earlier row is erased.
  QWidget* key = row.Row;
  auto refresh = [this, key] {
    for (const TConditionRow& r : FRows)
      if (r.Row == key) updateRow(r);
  };
  connect(row.Column, &QComboBox::currentIndexChanged, this, refresh);
  connect(row.Operator, &QComboBox::currentIndexChanged, this, refresh);
  connect(row.Remove, &QToolButton::clicked, this, [this, key] { removeCondition(key); });
  // The boxes were filled before they were connected, so no refresh has run yet and the first look
  // is set here.
  updateRow(row);
  updateTabOrder();
  row.Column->setFocus();
  return FRows.back();
}

void TFormFilterBuilder::removeCondition(QWidget* row) {
  const auto it = std::find_if(FRows.begin(), FRows.end(), [row](const TConditionRow& r) { return r.Row == row; });
  if (it == FRows.end()) return;
  // Only the record goes here; `row` is a copy of the pointer and remains usable below.
  FRows.erase(it);
  // This can run inside the clicked signal of the row's own button, so the widget may not be
  // deleted at once. Hiding it closes the gap in the layout until the deletion takes place.
  row->hide();
  row->deleteLater();
  updateTabOrder();
  if (!FRows.empty()) FRows.back().Column->setFocus();
  else btnAddCondition->setFocus();
}

// At most two of the four editors show: a time column with a two-value operator shows Time and
// Time2, a text column with a one-value operator just Value.
void TFormFilterBuilder::updateRow(const TConditionRow& row) {
  const bool time = IsTimeColumn(row.Column->currentData().toInt());
  const auto op = static_cast<TConditionOperator>(row.Operator->currentIndex());
  const bool one = OperatorTakesValue(op), two = OperatorTakesTwoValues(op);
  row.Value->setVisible(one && !time);
  row.Time->setVisible(one && time);
  row.Value2->setVisible(two && !time);
  row.Time2->setVisible(two && time);
}

// Rebuilds the whole chain, because a new row is created after the bottom buttons and Tab would
// otherwise reach it last. Hidden editors are linked too; Qt passes over them, so a change of
// operator needs no new order.
void TFormFilterBuilder::updateTabOrder() {
  QWidget* last = cbxMatch;
  auto chain = [&last](QWidget* w) {
    QWidget::setTabOrder(last, w);
    last = w;
  };
  for (const TConditionRow& r : FRows)
    for (QWidget* w : std::initializer_list<QWidget*>{r.Column, r.Operator, r.Value, r.Time, r.Value2, r.Time2, r.Remove})
      chain(w);
  for (QWidget* w : std::initializer_list<QWidget*>{btnAddCondition, btnClear, btnOK, btnCancel}) chain(w);
}

QString BuiltFilterText(const TBuiltFilter& filter) {
  QString out;
  for (const TFilterCondition& c : filter.Conditions) {
    if (!out.isEmpty()) out += " " + Tr(filter.MatchAny ? rsOR : rsAND) + " ";
    out += CatalogueColumnCaption(c.Column) + " " + Tr(kOperatorCaptions[c.Operator]);
    if (!OperatorTakesValue(c.Operator)) continue;
    // Texts are quoted, except for ccRecordedValues, whose values appear bare. A time that is not
    // set gives an empty text.
    auto value = [&](const std::string& text, const std::optional<TDateTime>& t) {
      if (IsTimeColumn(c.Column)) return t ? Q(FormatDateTimeKind(0, UtcToLocal(*t))) : QString();
      return c.Column == ccRecordedValues ? Q(text) : "\"" + Q(text) + "\"";
    };
    out += " " + value(c.Text, c.Time);
    // The word between the two values is rsAND even where rsOR joins the conditions.
    if (OperatorTakesTwoValues(c.Operator)) out += " " + Tr(rsAND) + " " + value(c.Text2, c.Time2);
  }
  // A line break in a typed text shows as a blank on the one line.
  return out.replace(QChar('\r'), QChar(' ')).replace(QChar('\n'), QChar(' '));
}

}  // namespace zuv::datafiles
