// The kernel's tables of TCP sockets (/proc/net/tcp and tcp6), which name each socket's user: the
// listening sockets on the port are looked up there before anything is sent to it.
#include "port_owner.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace launcher {
namespace {

constexpr const char* kListening = "0A";

// True for the loopback address or every address, as the tables write them (in the kernel's byte order).
bool reachesLoopback(const std::string& address)
{
    return address == "0100007F" || address.find_first_not_of('0') == std::string::npos ||
           address == "0000000000000000FFFF00000100007F" || address == "00000000000000000000000001000000";
}

std::optional<uid_t> strangerIn(const char* table, int port)
{
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        uid_t uid = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid))
            continue;
        const std::size_t colon = local.find(':');
        if (state != kListening || colon == std::string::npos ||
            std::stoi(local.substr(colon + 1), nullptr, 16) != port ||
            !reachesLoopback(local.substr(0, colon)))
            continue;
        if (uid != ::getuid())
            return uid;
    }
    return std::nullopt;
}

} // namespace

std::optional<uid_t> strangerListeningOn(int port)
{
    if (const std::optional<uid_t> stranger = strangerIn("/proc/net/tcp", port))
        return stranger;
    return strangerIn("/proc/net/tcp6", port);
}

} // namespace launcher
