// The ribbon's parts: a group of tool buttons with its caption underneath.
// A group shows the actions it is given; the same QAction may sit in a
// view's toolbar and in the ribbon (the ribbon shows "links" to it).
#pragma once
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QToolButton>

class QAction;

namespace zuv::gui {

// The property of an action that gives its button an accessible name of its
// own, for buttons whose captions read alike; without it the caption is used.
inline constexpr char kActionAccessibleName[] = "accessibleName";

class TRibbonGroup : public QFrame {
 public:
  explicit TRibbonGroup(QWidget* parent);
  void setCaption(const QString& caption);
  QString caption() const { return FCaption->text(); }
  // Replaces the buttons by one per action (large, text under the icon).
  void setActions(const QList<QAction*>& actions);
  void clearActions() { setActions({}); }
  // A large button of its own (not tied to an action).
  QToolButton* addButton(const QIcon& icon, const QString& text, const QString& name);
  QList<QToolButton*> buttons() const { return FButtons; }

 private:
  QHBoxLayout* FRow;
  QLabel* FCaption;
  QList<QToolButton*> FButtons;
};

}  // namespace zuv::gui
