#include "shell/gui/ufRibbon.h"

#include <QAction>
#include <QVBoxLayout>

namespace zuv::gui {

TRibbonGroup::TRibbonGroup(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::NoFrame);
  setObjectName("RibbonGroup");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(6, 4, 6, 2);
  v->setSpacing(2);
  FRow = new QHBoxLayout();
  FRow->setSpacing(2);
  v->addLayout(FRow, 1);
  FCaption = new QLabel(this);
  FCaption->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  FCaption->setObjectName("RibbonGroupCaption");
  FCaption->setTextFormat(Qt::PlainText);
  v->addWidget(FCaption);
}

void TRibbonGroup::setCaption(const QString& caption) {
  FCaption->setText(caption);
  setAccessibleName(caption);
}

void TRibbonGroup::setActions(const QList<QAction*>& actions) {
  // A button may be the one whose click runs this: it goes later.
  for (QToolButton* b : FButtons) {
    FRow->removeWidget(b);
    b->hide();
    b->setObjectName(QString());
    b->deleteLater();
  }
  FButtons.clear();
  for (QAction* a : actions) {
    auto* b = new QToolButton(this);
    b->setDefaultAction(a);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setIconSize(QSize(32, 32));
    b->setMinimumWidth(72);
    b->setObjectName(a->objectName());
    b->setAccessibleName(a->text());
    // A tool button follows its action's text and state, not whether it is
    // shown: that is passed on here, now and when it changes.
    if (!a->isVisible()) b->hide();
    connect(a, &QAction::visibleChanged, b, [a, b] { b->setVisible(a->isVisible()); });
    FRow->addWidget(b);
    FButtons << b;
  }
}

}  // namespace zuv::gui

namespace zuv::gui {

QToolButton* TRibbonGroup::addButton(const QIcon& icon, const QString& text, const QString& name) {
  auto* b = new QToolButton(this);
  b->setIcon(icon);
  b->setText(text);
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  b->setAutoRaise(true);
  b->setIconSize(QSize(32, 32));
  b->setMinimumWidth(72);
  b->setObjectName(name);
  b->setAccessibleName(text);
  FRow->addWidget(b);
  FButtons << b;
  return b;
}

}  // namespace zuv::gui
