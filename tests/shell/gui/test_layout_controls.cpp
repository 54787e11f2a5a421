/*
 * Looks up layout groups by caption anywhere below a page, adds controls whose name, label and
 * look depend on their widget class, and checks that the debug window's text is either replaced or
 * extended. The widgets are built but not shown, and the results are read back from them directly.
 */
#include <QLineEdit>

#include "shell/gui/ufInternDebug.h"
#include "shell/gui/ufLayoutControls.h"
#include "tests/shell/gui/gui_support.h"

namespace zuv::gui::test {
namespace {

TEST(LayoutControls, GroupsAreFoundByCaptionAndControlsTakeTheLookOfTheirKind) {
  QWidget page;
  QGroupBox* general = FindOrAddLayoutGroup(&page, "General", nullptr, true);
  QGroupBox* nested = FindOrAddLayoutGroup(&page, "Details", general, false);
  // The last argument differs from the creating call, yet the existing group comes back and keeps
  // its look, as the isFlat checks show.
  EXPECT_EQ(FindOrAddLayoutGroup(&page, "General", nullptr, false), general) << "the same caption, the same group";
  EXPECT_EQ(FindOrAddLayoutGroup(&page, "Details", nullptr, true), nested) << "found below the top level too";
  EXPECT_EQ(nested->parentWidget(), general);
  EXPECT_FALSE(general->isFlat());
  EXPECT_TRUE(nested->isFlat());

  auto* combo = AddLayoutControl<QComboBox>(general, "Language");
  auto* check = AddLayoutControl<QCheckBox>(general, "Use internet");
  auto* label = AddLayoutControl<QLabel>(general, "Version");
  auto* tree = AddLayoutControl<QTreeWidget>(general, "Channels");
  auto* edit = AddLayoutControl<QLineEdit>(general, "Folder");
  // Numbering starts at 1 and runs through the group whatever the class, so the fifth control ends
  // in 5.
  EXPECT_EQ(combo->objectName(), "grpGeneralComponent1");
  EXPECT_EQ(edit->objectName(), "grpGeneralComponent5");
  EXPECT_FALSE(combo->isEditable());
  EXPECT_TRUE(check->text().isEmpty());
  auto* form = qobject_cast<QFormLayout*>(general->layout());
  ASSERT_NE(form, nullptr);
  auto labelText = [form](QWidget* field) {
    auto* l = qobject_cast<QLabel*>(form->labelForField(field));
    // A row without a label reads as an empty string, like a row with an empty one.
    return l ? l->text() : QString();
  };
  EXPECT_EQ(labelText(check), "Use internet");
  EXPECT_EQ(labelText(label), "Version:");
  EXPECT_EQ(labelText(tree), "");
  EXPECT_FALSE(tree->isEnabled());
  EXPECT_FALSE(tree->rootIsDecorated());
  EXPECT_EQ(labelText(edit), "Folder");
  EXPECT_EQ(edit->accessibleName(), "Folder");
}

TEST(InternDebug, ShowReplacesAndAddAppends) {
  TfrmInternDebug debug;
  debug.showText("one");
  debug.addText("two");
  EXPECT_EQ(debug.memOutput->toPlainText(), "one\ntwo");
  debug.showText(QStringList{"a", "b"});
  EXPECT_EQ(debug.memOutput->toPlainText(), "a\nb");
}

}  // namespace
}  // namespace zuv::gui::test
