// Who opened a connection to the service: the owner of its other end, asked of the kernel.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <optional>

namespace service {

class PeerOwners
{
public:
    PeerOwners();
    ~PeerOwners();
    PeerOwners(const PeerOwners&) = delete;
    PeerOwners& operator=(const PeerOwners&) = delete;

    // The user of the socket at peer that is connected to localPort on the loopback address, or nothing
    // when the kernel does not tell (the peer has gone already). From one thread at a time.
    std::optional<uid_t> ofLoopbackPeer(const sockaddr_in& peer, in_port_t localPort);

private:
    int m_socket;
};

} // namespace service
