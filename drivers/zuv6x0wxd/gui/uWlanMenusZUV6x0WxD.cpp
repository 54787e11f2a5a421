/*
 * Fills the pick menus from lists of captions and values and switches the key field between its
 * two states; the widgets belong to the callers.
 */
#include "drivers/zuv6x0wxd/gui/uWlanMenusZUV6x0WxD.h"

#include <QAction>

#include "shell/gui/ubQtText.h"

namespace zuv::gui {

void FillPickMenu(QMenu& menu, const std::vector<TPickEntry>& entries, QLineEdit& field, int limit) {
  menu.clear();
  for (const TPickEntry& e : entries) {
    // A menu caption shows "&" as itself, not as a shortcut mark.
    QAction* a = menu.addAction(Q(e.caption).replace('&', "&&"));
    const QString value = Q(e.value);
    a->setEnabled(value.size() <= limit);
    // The field is also the connection's context object, so Qt ends the connection if the field is
    // deleted before the menu.
    QObject::connect(a, &QAction::triggered, &field, [&field, value] { field.setText(value); });
  }
}

std::vector<TPickEntry> ScannedSsidEntries(IWlanSource* source) {
  std::vector<std::string> names;
  ScanWlanNetworks(true, names, source);
  return SsidEntries(names);
}

void SetWlanKeyUnlocked(QLineEdit& field, QWidget& writeKey, QWidget& lockKey, bool unlocked) {
  field.setReadOnly(!unlocked);
  QPalette p = field.palette();
  // Colours come from the parent because the field's own Base colour may already have been
  // replaced by an earlier lock.
  const QPalette window = field.parentWidget() ? field.parentWidget()->palette() : field.palette();
  p.setColor(QPalette::Base, unlocked ? window.color(QPalette::Base) : window.color(QPalette::Window));
  field.setPalette(p);
  writeKey.setVisible(!unlocked);
  lockKey.setVisible(unlocked);
  if (!unlocked) field.clear();
}

void PopupBelow(QMenu& menu, const QWidget& anchor) { menu.popup(anchor.mapToGlobal(QPoint(0, anchor.height()))); }

}  // namespace zuv::gui
