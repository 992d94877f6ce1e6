// UDP ports on 127.0.0.1 for the netplay tests: one held for the length of a
// test, and one that was free a moment ago for a child program to bind.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace netplaytest {

// A UDP socket held on 127.0.0.1 (port 0: any free one); port stays 0 when
// the bind fails.
struct HeldPort {
    int fd = -1;
    int port = 0;
    explicit HeldPort(int wanted = 0)
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(wanted));
        if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
            socklen_t len = sizeof a;
            getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
            port = ntohs(a.sin_port);
        }
    }
    ~HeldPort() { close(fd); }
    HeldPort(const HeldPort &) = delete;
    HeldPort &operator=(const HeldPort &) = delete;
};

// A UDP port on 127.0.0.1 that was free a moment ago; 0 when none was had.
inline int free_udp_port()
{
    return HeldPort().port;
}

} // namespace netplaytest
