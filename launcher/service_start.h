// Starting the bundled service beside the window under a keeper that relays its output into the log and
// starts it again when it dies while windows use it.
#pragma once

#include <sys/types.h>

#include "lock_folder.h"
#include "probe.h"

namespace launcher {

struct Started
{
    pid_t service = -1; // the first service the keeper started
    pid_t keeper = -1;
    int report = -1; // the first service's lines until it listens or ends, and notes about the log
};

// Starts the service under a keeper of its own: a process in a session of its own, the launcher's child,
// whose child the service is. The keeper appends the service's output to the log; when the service dies
// while windows hold the lock, it logs the death and its signal and starts the service again.
Started startService(const Paths& paths);

// A process that has ended but is not yet waited for counts as ended.
bool isRunning(pid_t pid);

// Who answers once the service started has had its time: it listens, or it has ended (another program
// holds the port), or the limit is reached.
Answerer awaitService(const Started& started);

} // namespace launcher
