// The network fields of the ZUV6x0WxD's device wizard and WLAN connection
// test: the write-only key field and the pick menus, whose entries show
// their captions and put their own values into the field, so a caption is
// never parsed back (a network "Cafe:5G" or "A&B" is entered as it is).
#pragma once
#include <QLineEdit>
#include <QMenu>
#include <vector>

#include "drivers/zuv6x0wxd/setup/uModuleWizardZUV6x0WxD.h"

namespace zuv::gui {

// Replaces the menu's entries with `entries`; choosing one sets `field`'s
// text to its value. An entry whose value the field cannot hold whole
// (longer than `limit` characters) is offered disabled rather than cut.
void FillPickMenu(QMenu& menu, const std::vector<TPickEntry>& entries, QLineEdit& field, int limit);
// The networks the PC sees, from a scan through `source` (null: the
// system's); a failed scan leaves the menu empty.
std::vector<TPickEntry> ScannedSsidEntries(IWlanSource* source);
// The write-only key field: unlocked it takes a key (drawn as an edit,
// `lockKey` shown); locked it is read-only, drawn in the window's colour,
// cleared, and `writeKey` is shown.
void SetWlanKeyUnlocked(QLineEdit& field, QWidget& writeKey, QWidget& lockKey, bool unlocked);
// Opens the menu below `anchor`.
void PopupBelow(QMenu& menu, const QWidget& anchor);

}  // namespace zuv::gui
