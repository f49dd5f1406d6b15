// One page request to the service's address, read within a time limit, and judged by what comes back.
#include "probe.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "file_descriptor.h"
#include "query/page_format.h"
#include "timing.h"

namespace launcher {
namespace {

constexpr std::size_t kProbeReplyLimit = 1 << 20;
// The service names itself in every answer, a refusal when it is busy too.
const std::string kServiceHeader = "\r\nServer: " + std::string(query::kServerName) + "\r\n";

// Waits for the socket to be ready for events within the deadline.
bool ready(int socket, short events, Clock::time_point deadline)
{
    pollfd wanted{socket, events, 0};
    int result;
    do {
        result = ::poll(&wanted, 1, static_cast<int>(remaining(deadline).count()));
    } while (result < 0 && errno == EINTR);
    return result > 0;
}

// A reply cut short by the probe's limit is a program that does not answer, whatever it sent so far.
Answerer judge(const std::string& reply, bool complete)
{
    if (reply.find(query::kPageMarker) != std::string::npos)
        return Answerer::PostcodeService;
    if (!complete)
        return Answerer::SilentProgram;
    const std::size_t headEnd = reply.find("\r\n\r\n");
    const bool fromService = reply.rfind("HTTP/1.", 0) == 0 && headEnd != std::string::npos &&
                             reply.substr(0, headEnd + 2).find(kServiceHeader) != std::string::npos;
    return fromService ? Answerer::BusyPostcodeService : Answerer::SomethingElse;
}

} // namespace

Answerer probe()
{
    const auto deadline = Clock::now() + kProbeLimit;
    FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0)
        return Answerer::Nobody;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(kServicePort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS)
            return Answerer::Nobody;
        int error = 0;
        socklen_t length = sizeof error;
        if (!ready(socket.get(), POLLOUT, deadline))
            return Answerer::SilentProgram;
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return Answerer::Nobody;
    }

    const std::string request = "GET " + std::string(query::kPagePath) +
                                "?q=&pn=1&prov=&city=&county= HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    for (std::size_t sent = 0; sent < request.size();) {
        if (!ready(socket.get(), POLLOUT, deadline))
            return Answerer::SilentProgram;
        const ssize_t written =
            ::send(socket.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (written < 0 && errno != EAGAIN && errno != EINTR)
            return Answerer::SomethingElse;
        sent += written > 0 ? static_cast<std::size_t>(written) : 0;
    }
    std::string reply;
    char buffer[16384];
    while (reply.size() < kProbeReplyLimit && reply.find(query::kPageMarker) == std::string::npos) {
        if (!ready(socket.get(), POLLIN, deadline))
            return judge(reply, false);
        const ssize_t received = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (received < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // A listener that vanished while the probe waited in its queue.
        if (received < 0 && reply.empty())
            return Answerer::Nobody;
        if (received <= 0)
            break;
        reply.append(buffer, static_cast<std::size_t>(received));
    }
    return judge(reply, true);
}

} // namespace launcher
