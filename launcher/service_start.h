// Starting the bundled service beside the window, its output relayed into the log.
#pragma once

#include <sys/types.h>

#include "lock_folder.h"
#include "probe.h"

namespace launcher {

struct Started
{
    pid_t service = -1;
    pid_t keeper = -1;
};

// Starts the service under a keeper of its own: a process in a session of its own that runs the service
// and appends its output to the log. The keeper is the launcher's child; the service is the keeper's.
Started startService(const Paths& paths);

// A process that has ended but is not yet waited for counts as ended.
bool isRunning(pid_t pid);

// Who answers once the service started has had its time: it listens, or it has ended (another program
// holds the port), or the limit is reached.
Answerer awaitService(const Started& started);

} // namespace launcher
