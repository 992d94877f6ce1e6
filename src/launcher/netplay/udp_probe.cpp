// UDP port probes: whether this machine can bind a port, and the search for
// a free one. A probe only binds and closes an IPv4 datagram socket; nothing
// is ever sent. SO_REUSEADDR stays off so that a port another socket holds
// reads as busy.
#include "launcher/netplay/netplay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kDefaultPort = 7777;
constexpr int kJoinFirst = 7778;
constexpr int kJoinCount = 32;
constexpr int kDefaultTries = 32;

bool g_loopback = false;

} // namespace

extern "C" {

void pvs_netplay_udp_probe_bind_loopback(int on)
{
    g_loopback = on != 0;
}

bool pvs_netplay_udp_port_is_free(int port)
{
    if (port < 1 || port > 65535)
        return false;
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(g_loopback ? INADDR_LOOPBACK : INADDR_ANY);
    a.sin_port = htons(uint16_t(port));
    bool ok = bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

int pvs_netplay_find_free_udp_port(int base, int tries)
{
    if (base < 1 || base > 65535)
        base = kDefaultPort;
    if (tries < 1)
        tries = kDefaultTries;
    for (int i = 0; i < tries; i++) {
        int port = base + i;
        if (port > 65535)
            break;
        if (pvs_netplay_udp_port_is_free(port))
            return port;
    }
    return -1;
}

int pvs_netplay_lan_bind_address(char *buffer, int size)
{
    if (!buffer || size < 16)
        return -1;
    int port = pvs_netplay_find_free_udp_port(kJoinFirst, kJoinCount);
    if (port < 0)
        return -1;
    int n = std::snprintf(buffer, size_t(size), "0.0.0.0:%d", port);
    return n > 0 && n < size ? 0 : -1;
}

int pvs_netplay_port_of_address(const char *address)
{
    if (!address || !address[0])
        return kDefaultPort;
    const char *colon = std::strrchr(address, ':');
    if (!colon || !colon[1])
        return kDefaultPort;
    // Decimal digits after the colon; what follows them is ignored.
    long value = 0;
    const char *p = colon + 1;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        p++;
    }
    bool any = false;
    for (; *p >= '0' && *p <= '9'; p++) {
        any = true;
        if (value <= 65536)
            value = value * 10 + (*p - '0');
    }
    if (!any || negative || value < 1 || value > 65535)
        return kDefaultPort;
    return int(value);
}

int pvs_netplay_address_set_port(char *address, int size, int port)
{
    if (!address || size <= 3 || port < 1 || port > 65535)
        return -1;
    std::string text = address;
    size_t colon = text.rfind(':');
    std::string host = colon == std::string::npos ? text : text.substr(0, colon);
    if (host.size() > 63)
        host.resize(63);
    if (host.empty())
        host = "0.0.0.0";
    std::string result = host + ":" + std::to_string(port);
    if (result.size() + 1 > size_t(size))
        return -1;
    std::memcpy(address, result.c_str(), result.size() + 1);
    return 0;
}

} // extern "C"
