#pragma once
// Bounds how long a TCP connection to a host that vanished without closing
// it (power lost, cable pulled) stays "connected": unacknowledged data and
// silent keep-alive probes end it within about ten seconds, so the port
// closes as it does when a board is unplugged.
#include <QtGlobal>

namespace zu {

// Sets the bounds on a connected socket. Best effort: false where the system
// has no such settings, which leaves the system's defaults.
bool BoundDeadConnection(qintptr socketDescriptor);

} // namespace zu
