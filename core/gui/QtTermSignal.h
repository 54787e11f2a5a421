// A termination request (SIGTERM) closes a program's main window as its
// close button does, so the program's own closing order runs.
#pragma once
#include <QWidget>

namespace zuv {

// From now on a termination request (also one that came before this call,
// once platform::CatchTermSignal() was called) closes `window` on the GUI
// thread.
void CloseOnTermSignal(QWidget* window);

}  // namespace zuv
