// The pictures Dovrane draws itself: the tile's tick box and lock, and the
// command buttons' icons (glyphs of the UI font).
#pragma once
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace zuv::gui {

// The tick box of a tile, empty or ticked (28 by 28 pixels).
QPixmap CheckPicture(bool ticked);
// The lock of a password-protected logger (28 by 32 pixels).
QPixmap LockPicture();
// The icon of a command button by its short name ("setup", "start", ...);
// an unknown name gets a question mark.
QIcon ActionIcon(const QString& name);

}  // namespace zuv::gui
