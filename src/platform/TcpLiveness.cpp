// The POSIX (Linux) version; other systems keep their defaults for now.
#include "platform/TcpLiveness.h"

#ifdef __linux__
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace zu {

bool BoundDeadConnection(qintptr socketDescriptor) {
#ifdef __linux__
    const int fd = static_cast<int>(socketDescriptor);
    if (fd < 0)
        return false;
    // A silent idle peer is given up after about 5 + 3 * 2 = 11 seconds.
    const int on = 1, idleS = 5, intervalS = 2, probes = 3;
    // This option counts in milliseconds, the keep-alive times above in seconds.
    const unsigned int unackedMs = 10000;
    bool ok = ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0;
    // The call stands before "&& ok" so that an earlier failure does not skip it; each option is
    // tried, and one failure makes the result false.
    ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleS, sizeof idleS) == 0 && ok;
    ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalS, sizeof intervalS) == 0 && ok;
    ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) == 0 && ok;
    ok = ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unackedMs, sizeof unackedMs) == 0 && ok;
    return ok;
#else
    (void)socketDescriptor;
    return false;
#endif
}

} // namespace zu
