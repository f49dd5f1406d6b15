// The owner of a loopback peer through the kernel's socket diagnostics (sock_diag over netlink): one exact
// lookup of the peer's socket, which on loopback lives in this same kernel with its user recorded.
#include "service/peer_owner.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace service {

PeerOwners::PeerOwners() : m_socket(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG))
{
    // The kernel answers at once; a lookup must never hold up the thread that asks.
    const timeval limit{1, 0};
    ::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

PeerOwners::~PeerOwners()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

std::optional<uid_t> PeerOwners::ofLoopbackPeer(const sockaddr_in& peer, in_port_t localPort)
{
    if (m_socket < 0)
        return std::nullopt;
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0U;
    // The peer's own socket: its source is the peer, its destination this service.
    message.request.id.idiag_sport = peer.sin_port;
    message.request.id.idiag_dport = localPort;
    message.request.id.idiag_src[0] = peer.sin_addr.s_addr;
    message.request.id.idiag_dst[0] = htonl(INADDR_LOOPBACK);
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::optional<uid_t> owner;
    if (::sendto(m_socket, &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel) == static_cast<ssize_t>(sizeof message)) {
        alignas(nlmsghdr) char buffer[8192];
        const ssize_t received = ::recv(m_socket, buffer, sizeof buffer, 0);
        const auto* reply = reinterpret_cast<const nlmsghdr*>(buffer);
        if (received > 0 && NLMSG_OK(reply, static_cast<unsigned>(received)) &&
            reply->nlmsg_type == SOCK_DIAG_BY_FAMILY)
            owner = static_cast<const inet_diag_msg*>(NLMSG_DATA(reply))->idiag_uid;
    }
    return owner;
}

} // namespace service
