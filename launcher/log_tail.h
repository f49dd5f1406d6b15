// The service's last words, for the message of a failed start.
#pragma once

#include <cstddef>
#include <string>

#include "service_start.h"

namespace launcher {

// The last count lines the service started wrote into the log, once its keeper has written them all.
std::string lastLinesOf(const std::string& file, const Started& started, std::size_t count);

} // namespace launcher
