// The service's front door: every connection waits here, its head read ahead without taking it, until the
// whole head has come; only then does the HTTP server get it. No client holds a place at the door for long.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace service {

class FrontDoor
{
public:
    // A head must be whole within this long of the connection's opening, however slowly it comes.
    static constexpr std::chrono::seconds kHeadDeadline{10};
    // Past this many connections waiting for their heads, the one that has waited longest is closed.
    static constexpr std::size_t kWaitingLimit = 1024;
    // The largest head let in, and the most query parameters and header lines in it; a larger head is
    // answered 414 (its target) or 431 (its header lines) at once.
    static constexpr std::size_t kHeadLimit = 8 * 1024;
    static constexpr std::size_t kParameterLimit = 32;
    static constexpr std::size_t kHeaderLineLimit = 64;

    // Called with each connection whose head is whole and within the limits; it then owns the socket.
    using HandOver = std::function<void(int socket, const sockaddr* address, socklen_t length)>;

    // Takes connections from the listening socket (which stays the caller's) from a thread of its own
    // until destroyed; only those of this process's user are let in.
    FrontDoor(int listeningSocket, HandOver handOver);
    ~FrontDoor();
    FrontDoor(const FrontDoor&) = delete;
    FrontDoor& operator=(const FrontDoor&) = delete;

    // Connections refused so far because another user opened them.
    std::size_t refusedStrangers() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace service
