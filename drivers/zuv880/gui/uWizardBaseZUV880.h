// What the ZUV880's two wizards share: the introduction page, its skip
// setting, and a Finish that keeps the wizard open when ApplyWizzard
// refuses (result 0).
#pragma once
#include <QLabel>

#include "core/gui/ubWizard.h"
#include "shell/settings/ubApplicationSettings.h"
#include "shell/setup/gui/ubWizardPages.h"

namespace zuv::gui {

class TWizardZUV880 : public TBaseWizard, public TWizardStartPage {
 public:
  TWizardZUV880();
  void accept() override;
  void loadLanguageRes() override;

 protected:
  static QLabel* addWrappedLabel(QWidget* parent, const char* name);
  // The skip setting of this wizard (null without settings).
  virtual shell::TApplicationSetting* SkipSetting() const = 0;
  void loadSkipSetting();
  void storeSkipSetting();
};

}  // namespace zuv::gui
