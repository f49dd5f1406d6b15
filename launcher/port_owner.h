// Whose program listens on the service's port: the launcher hands this user's queries to no other user's.
#pragma once

#include <sys/types.h>

#include <optional>

namespace launcher {

// The user of a program listening on the port of the loopback address (or of every address), other than
// this user, when there is one.
std::optional<uid_t> strangerListeningOn(int port);

} // namespace launcher
