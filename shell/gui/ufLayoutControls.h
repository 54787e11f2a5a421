// Builders of generated pages (settings, wizards): groups found by their
// caption or added, and controls added to a group with a caption and the
// look their kind takes there.
#pragma once
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <type_traits>

namespace zuv::gui {

// The group captioned `caption` below `root` (depth first), or a new one
// under `parent` (at the top of `root` without one), with the border as
// asked, its fields aligned right and 15 pixels above it at the top level.
QGroupBox* FindOrAddLayoutGroup(QWidget* root, const QString& caption, QGroupBox* parent, bool border);

// A control of the kind in a new row of the group, named after the group,
// "Component" and the number of the group's controls: a combo box is a
// fixed drop-down list on white, a check box carries the caption as its row's
// label, a label is transparent with the caption and ":" beside it (no label
// for an empty caption), a tree shows no root, sizes its columns to their
// content, is disabled and has no label; any other kind has the caption as
// its label.
QWidget* AddLayoutControlTo(QGroupBox* group, QWidget* control, const QString& caption);

template <class T>
T* AddLayoutControl(QGroupBox* group, const QString& caption) {
  static_assert(std::is_base_of_v<QWidget, T>);
  return static_cast<T*>(AddLayoutControlTo(group, new T(group), caption));
}

}  // namespace zuv::gui
