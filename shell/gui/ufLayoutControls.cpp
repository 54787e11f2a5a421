/*
 * Builds form pages piece by piece: one function finds or creates a captioned group box, the other
 * appends a control to such a group as a new form row. Both rely on FormOf, which gives a group
 * its form layout on first use, so a group made elsewhere without a layout also works. Object
 * names are derived from the group, which makes them depend on the order of the calls.
 */
#include "shell/gui/ufLayoutControls.h"

#include <QHeaderView>
#include <QVBoxLayout>

namespace zuv::gui {
namespace {

// Tests a child before going into it, so an outer group wins over one nested inside it. The widget
// passed in is never tested itself, and null means no match.
QGroupBox* FindGroup(QWidget* w, const QString& caption) {
  for (QObject* o : w->children()) {
    auto* child = qobject_cast<QWidget*>(o);
    if (!child) continue;
    if (auto* g = qobject_cast<QGroupBox*>(child); g && g->title() == caption) return g;
    if (QGroupBox* g = FindGroup(child, caption)) return g;
  }
  return nullptr;
}

QFormLayout* FormOf(QGroupBox* group) {
  if (auto* f = qobject_cast<QFormLayout*>(group->layout())) return f;
  auto* f = new QFormLayout(group);
  f->setLabelAlignment(Qt::AlignLeft);
  f->setFormAlignment(Qt::AlignRight | Qt::AlignTop);
  f->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  return f;
}

}  // namespace

QGroupBox* FindOrAddLayoutGroup(QWidget* root, const QString& caption, QGroupBox* parent, bool border) {
  // An existing group is returned as it is; parent and border count only for a new one.
  if (QGroupBox* found = FindGroup(root, caption)) return found;
  QWidget* owner = parent ? static_cast<QWidget*>(parent) : root;
  auto* g = new QGroupBox(caption, owner);
  g->setObjectName("grp" + QString(caption).remove(' '));
  g->setFlat(!border);
  FormOf(g);
  if (parent) {
    FormOf(parent)->addRow(g);
  } else {
    auto* v = qobject_cast<QBoxLayout*>(root->layout());
    if (!v) v = new QVBoxLayout(root);
    v->addSpacing(15);
    v->addWidget(g);
  }
  return g;
}

QWidget* AddLayoutControlTo(QGroupBox* group, QWidget* control, const QString& caption) {
  int components = 0;
  // The control is usually a child of the group already, so it is left out of the count. Row
  // labels made by the form have no object name and don't count either. With two controls in
  // "grpView", the next becomes "grpViewComponent3".
  for (QObject* o : group->children())
    if (o != control && o->isWidgetType() && !o->objectName().isEmpty() &&
        o->objectName().startsWith(group->objectName() + "Component"))
      ++components;
  control->setObjectName(group->objectName() + "Component" + QString::number(components + 1));
  control->setAccessibleName(caption);
  QFormLayout* form = FormOf(group);
  if (auto* combo = qobject_cast<QComboBox*>(control)) {
    combo->setEditable(false);
    combo->setStyleSheet("QComboBox { background: white; }");
    form->addRow(caption, combo);
  } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
    check->setText(QString());
    form->addRow(caption, check);
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAutoFillBackground(false);
    if (caption.isEmpty()) form->addRow(label);
    else form->addRow(caption + ":", label);
  } else if (auto* tree = qobject_cast<QTreeWidget*>(control)) {
    tree->setRootIsDecorated(false);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree->setEnabled(false);
    form->addRow(tree);
  } else {
    form->addRow(caption, control);
  }
  return control;
}

}  // namespace zuv::gui
