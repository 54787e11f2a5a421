// A termination request (SIGTERM) turned into something a program's own
// loop can wait for: the handler only writes a byte to a pipe, so the
// program closes as its window's close would, on its own thread.
#pragma once

namespace zuv::platform {

// Installs the SIGTERM handler (once per process) and returns the read end
// of its pipe (non-blocking), readable while a request is pending; -1 when
// no pipe could be made (the signal then keeps its default action).
int CatchTermSignal();

// Empties the pipe after a request was taken.
void DrainTermSignal();

}  // namespace zuv::platform
