// The launcher's two ends: it becomes the window, or it shows why it cannot.
#pragma once

#include <QString>

#include "lock_folder.h"

namespace launcher {

// Execs the window under its own name, which is what the desktop and screen readers know it by; the lock
// descriptor, when there is one, stays open across exec. Returns only when the window cannot be started.
int becomeWindow(const Paths& paths, int lockFd, int argc, char** argv);

// The text on standard error and in a message box; the launcher's failing exit status.
int showFailure(int argc, char** argv, const QString& text);

} // namespace launcher
