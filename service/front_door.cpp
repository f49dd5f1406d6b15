// The front door on epoll: connections are accepted, checked for their user, and watched until their head
// is whole, read ahead with MSG_PEEK so that the server later reads it as if it had just come. A head too
// large is answered here and the connection drained a little before it closes, so that the answer is read
// rather than lost to a reset.
#include "service/front_door.h"

#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "query/page_format.h"
#include "service/peer_owner.h"

namespace service {
namespace {

using Clock = std::chrono::steady_clock;

// How long and how much of what follows a refused head is read and dropped before the connection closes.
constexpr std::chrono::seconds kDrainTime{2};
constexpr std::size_t kDrainLimit = 1 << 20;
constexpr std::chrono::milliseconds kSweepPeriod{200};
constexpr int kEventsAtOnce = 64;

enum class Head { Incomplete, Whole, TargetTooLong, FieldsTooLarge };

// The length of the head up to and with its blank line, or npos while it has not come.
std::size_t headLength(std::string_view bytes)
{
    for (std::size_t lineEnd = bytes.find('\n'); lineEnd != std::string_view::npos;
         lineEnd = bytes.find('\n', lineEnd + 1)) {
        const std::size_t next = lineEnd + 1;
        if (bytes.compare(next, 1, "\n") == 0)
            return next + 1;
        if (bytes.compare(next, 2, "\r\n") == 0)
            return next + 2;
    }
    return std::string_view::npos;
}

// What comes of the bytes so far; full when they filled the whole look ahead.
Head judgeHead(std::string_view bytes, bool full)
{
    const std::size_t length = headLength(bytes);
    if (length == std::string_view::npos || length > FrontDoor::kHeadLimit) {
        if (!full)
            return Head::Incomplete;
        return bytes.substr(0, FrontDoor::kHeadLimit).find('\n') == std::string_view::npos
                   ? Head::TargetTooLong
                   : Head::FieldsTooLarge;
    }
    const std::string_view head = bytes.substr(0, length);
    const std::string_view requestLine = head.substr(0, head.find('\n'));
    const std::size_t question = requestLine.find('?');
    const std::size_t parameters = question == std::string_view::npos
                                       ? 0
                                       : 1 + static_cast<std::size_t>(std::count(
                                                 requestLine.begin() + question, requestLine.end(), '&'));
    if (parameters > FrontDoor::kParameterLimit)
        return Head::TargetTooLong;
    // The request line and the blank line are no header lines.
    const auto lines = static_cast<std::size_t>(std::count(head.begin(), head.end(), '\n'));
    return lines - 2 > FrontDoor::kHeaderLineLimit ? Head::FieldsTooLarge : Head::Whole;
}

std::string refusal(Head head)
{
    const bool target = head == Head::TargetTooLong;
    const std::string body = target ? "The request's target is too long or holds too many parameters\n"
                                    : "The request's header lines are too many or too large\n";
    return std::string(target ? "HTTP/1.1 414 URI Too Long"
                              : "HTTP/1.1 431 Request Header Fields Too Large") +
           "\r\nServer: " + std::string(query::kServerName) +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

struct FrontDoor::Impl
{
    struct Waiting
    {
        Clock::time_point since;
        sockaddr_in address;
    };
    struct Draining
    {
        Clock::time_point until;
        std::size_t drained = 0;
    };

    Impl(int listening, HandOver handOver) : listening(listening), handOver(std::move(handOver))
    {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length);
        port = address.sin_port;
        epoll = ::epoll_create1(EPOLL_CLOEXEC);
        wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        watch(listening, EPOLLIN);
        watch(wake, EPOLLIN);
        thread = std::thread(&Impl::run, this);
    }

    ~Impl()
    {
        const std::uint64_t one = 1;
        (void)!::write(wake, &one, sizeof one);
        thread.join();
        for (const auto& entry : waiting)
            ::close(entry.first);
        for (const auto& entry : draining)
            ::close(entry.first);
        ::close(wake);
        ::close(epoll);
    }

    void watch(int fd, std::uint32_t events)
    {
        epoll_event event{};
        event.events = events;
        event.data.fd = fd;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
    }

    void run()
    {
        epoll_event events[kEventsAtOnce];
        for (;;) {
            const int count =
                ::epoll_wait(epoll, events, kEventsAtOnce, static_cast<int>(kSweepPeriod.count()));
            for (int i = 0; i < count; ++i) {
                const int fd = events[i].data.fd;
                if (fd == wake)
                    return;
                if (fd == listening)
                    acceptAll();
                else if (waiting.count(fd) != 0)
                    lookAtHead(fd, (events[i].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0);
                else
                    drain(fd);
            }
            sweep();
        }
    }

    void acceptAll()
    {
        for (;;) {
            sockaddr_in address{};
            socklen_t length = sizeof address;
            const int fd = ::accept4(listening, reinterpret_cast<sockaddr*>(&address), &length,
                                     SOCK_NONBLOCK | SOCK_CLOEXEC);
            // Out of descriptors, the connection that waited longest gives its own to the newcomer.
            if (fd < 0 && (errno == EMFILE || errno == ENFILE) && !waiting.empty()) {
                closeLongestWaiting();
                continue;
            }
            if (fd < 0)
                return;
            // Another user may not read what this user asks, nor learn it from the answers.
            const std::optional<uid_t> owner = owners.ofLoopbackPeer(address, port);
            if (!owner || *owner != ::getuid()) {
                ++refused;
                ::close(fd);
                continue;
            }
            if (waiting.size() >= kWaitingLimit)
                closeLongestWaiting();
            waiting[fd] = {Clock::now(), address};
            watch(fd, EPOLLIN | EPOLLRDHUP | EPOLLET);
            lookAtHead(fd, false);
        }
    }

    void lookAtHead(int fd, bool ended)
    {
        char bytes[kHeadLimit + 1];
        const ssize_t received = ::recv(fd, bytes, sizeof bytes, MSG_PEEK);
        if (received < 0 && errno == EAGAIN && !ended)
            return;
        if (received <= 0)
            return forget(fd);
        const Head head = judgeHead(std::string_view(bytes, static_cast<std::size_t>(received)),
                                    static_cast<std::size_t>(received) == sizeof bytes);
        if (head == Head::Incomplete) {
            if (ended)
                forget(fd);
            return;
        }
        ::epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
        const sockaddr_in address = waiting[fd].address;
        waiting.erase(fd);
        if (head == Head::Whole) {
            handOver(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            return;
        }
        // What was looked at is taken, so that the answer comes after it.
        (void)!::recv(fd, bytes, static_cast<std::size_t>(received), 0);
        const std::string answer = refusal(head);
        (void)!::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::shutdown(fd, SHUT_WR);
        draining[fd] = {Clock::now() + kDrainTime, 0};
        watch(fd, EPOLLIN | EPOLLRDHUP);
    }

    void drain(int fd)
    {
        const auto found = draining.find(fd);
        if (found == draining.end())
            return;
        char bytes[16384];
        const ssize_t received = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
        if (received > 0)
            found->second.drained += static_cast<std::size_t>(received);
        if (received == 0 || (received < 0 && errno != EAGAIN && errno != EINTR) ||
            found->second.drained > kDrainLimit) {
            ::close(fd);
            draining.erase(found);
        }
    }

    void forget(int fd)
    {
        waiting.erase(fd);
        ::close(fd);
    }

    void closeLongestWaiting()
    {
        const auto longest =
            std::min_element(waiting.begin(), waiting.end(),
                             [](const auto& a, const auto& b) { return a.second.since < b.second.since; });
        if (longest != waiting.end())
            forget(longest->first);
    }

    // Closes the connections whose head is late and ends the draining of those whose time is up.
    void sweep()
    {
        const auto now = Clock::now();
        for (auto i = waiting.begin(); i != waiting.end();) {
            if (now - i->second.since < kHeadDeadline) {
                ++i;
                continue;
            }
            ::close(i->first);
            i = waiting.erase(i);
        }
        for (auto i = draining.begin(); i != draining.end();) {
            if (now < i->second.until) {
                ++i;
                continue;
            }
            ::close(i->first);
            i = draining.erase(i);
        }
    }

    int listening;
    HandOver handOver;
    in_port_t port = 0;
    int epoll = -1;
    int wake = -1;
    PeerOwners owners;
    std::map<int, Waiting> waiting;
    std::map<int, Draining> draining;
    std::atomic<std::size_t> refused{0};
    std::thread thread;
};

FrontDoor::FrontDoor(int listeningSocket, HandOver handOver)
    : m_impl(std::make_unique<Impl>(listeningSocket, std::move(handOver)))
{
}

FrontDoor::~FrontDoor() = default;

std::size_t FrontDoor::refusedStrangers() const
{
    return m_impl->refused;
}

} // namespace service
