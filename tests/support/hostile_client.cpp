// HostileClient on POSIX sockets; one thread drips the heads of all held connections.
#include "hostile_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string_view>

namespace {

// A real query's head, cut before its end: the server cannot answer before the blank line comes.
constexpr std::string_view kDrippedHead = "GET /postcode/s?q=&pn=1&prov=&city=&county= HTTP/1.1\r\n"
                                          "Host: 127.0.0.1\r\nX-Drip: ";
// The time between two drips; with one byte each, a head of n bytes takes n periods.
constexpr auto kDripPeriod = std::chrono::seconds(1);

int connectTo(int port)
{
    // SOCK_CLOEXEC keeps the socket out of any child process spawned meanwhile.
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // On failure a socket already made is closed before the throw, so callers only ever get a
    // connected descriptor.
    if (socket < 0 || ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (socket >= 0)
            ::close(socket);
        throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
    }
    return socket;
}

// True once the server has closed the connection: it reads as ended or failed, and nothing was sent to it.
bool isClosed(int socket)
{
    pollfd entry{socket, POLLIN, 0};
    // A zero timeout checks without waiting; no event means the connection still looks open.
    if (::poll(&entry, 1, 0) <= 0)
        return false;
    char byte;
    // MSG_PEEK leaves any byte the server sent unread; recv gives 0 for an orderly close and -1
    // for an error such as a reset, both counted as closed.
    return ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

} // namespace

HostileClient::HostileClient(int port) : m_port(port)
{
    // The drip thread starts at once, and sends nothing until hold adds dripping connections.
    m_dripper = std::thread(&HostileClient::drip, this);
}

HostileClient::~HostileClient()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_quit is set under the lock so the dripper's wait predicate cannot miss it.
        m_quit = true;
    }
    m_wake.notify_all();
    // The dripper is joined before release closes the sockets, so no drip goes to a closed
    // descriptor.
    m_dripper.join();
    release();
}

void HostileClient::hold(int count, Pace pace)
{
    for (int i = 0; i < count; ++i) {
        // connectTo runs before the lock is taken, so a slow connect does not hold up the dripper;
        // a throw leaves connections made earlier held.
        const int socket = connectTo(m_port);
        std::lock_guard<std::mutex> lock(m_mutex);
        (pace == Pace::Silent ? m_silent : m_dripping).push_back(socket);
    }
    m_wake.notify_all();
}

int HostileClient::closedByServer() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int closed = 0;
    for (const std::vector<int>* sockets : {&m_silent, &m_dripping})
        closed += static_cast<int>(std::count_if(sockets->begin(), sockets->end(), isClosed));
    return closed;
}

// Closes and forgets every held connection; the dripper keeps running with nothing to send, and
// hold may be called again.
void HostileClient::release()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::vector<int>* sockets : {&m_silent, &m_dripping}) {
        for (int socket : *sockets)
            ::close(socket);
        sockets->clear();
    }
}

// Every connection sends the next byte of its head each period; past the cut head, one more header
// character, so that the head never ends.
void HostileClient::drip()
{
    // The lock is held except while waiting, so hold, closedByServer and release get in between
    // periods; position is shared by all dripping connections.
    std::unique_lock<std::mutex> lock(m_mutex);
    std::size_t position = 0;
    while (!m_quit) {
        // Past the cut head every byte is 'a', lengthening the X-Drip value; with no line end the
        // head never finishes. If the cut head has n bytes, the period with position n sends 'a'.
        const char byte = position < kDrippedHead.size() ? kDrippedHead[position] : 'a';
        for (int socket : m_dripping)
            ::send(socket, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        ++position;
        // The predicate makes the wait end early only on quit; any other wake resumes waiting.
        m_wake.wait_for(lock, kDripPeriod, [this] { return m_quit; });
    }
}

HostileClient::Exchange HostileClient::push(const std::string& head, std::size_t bodyBytes,
                                            std::chrono::seconds limit) const
{
    const int socket = connectTo(m_port);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Body bytes are slices of this filler, and each send is capped at 64 KiB.
    const std::string filler(64 * 1024, 'x');
    const std::size_t total = head.size() + bodyBytes;
    Exchange exchange;
    char buffer[16384];
    while (std::chrono::steady_clock::now() < deadline) {
        const bool sending = exchange.sent < total;
        // The 100 ms poll timeout means the deadline is checked at least that often even when
        // nothing happens.
        pollfd entry{socket, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
        if (::poll(&entry, 1, 100) < 0 && errno != EINTR)
            break;
        // POLLHUP and POLLERR go through recv too, so a close or error shows up as its 0 or -1.
        if ((entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t received = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
            if (received > 0) {
                exchange.reply.append(buffer, static_cast<std::size_t>(received));
            } else if (received == 0 || (errno != EAGAIN && errno != EINTR)) {
                exchange.closedByServer = true;
                break;
            }
        }
        if (sending && (entry.revents & POLLOUT) != 0) {
            // The unsent part of the head comes first, never mixed with filler in one send. Head
            // 100 bytes, bodyBytes 100000: at sent 100 the filler slice is 65536 bytes; at sent
            // 65636 it is 34464, the bytes left.
            const std::string_view rest =
                exchange.sent < head.size()
                    ? std::string_view(head).substr(exchange.sent)
                    : std::string_view(filler).substr(0, std::min(filler.size(), total - exchange.sent));
            const ssize_t written = ::send(socket, rest.data(), std::min<std::size_t>(rest.size(), 64 * 1024),
                                           MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written > 0) {
                exchange.sent += static_cast<std::size_t>(written);
            } else if (errno != EAGAIN && errno != EINTR) {
                exchange.closedByServer = true;
                // The answer may still wait to be read after a reset of the sending side.
                const ssize_t received = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
                if (received > 0)
                    exchange.reply.append(buffer, static_cast<std::size_t>(received));
                break;
            }
        }
    }
    ::close(socket);
    return exchange;
}
