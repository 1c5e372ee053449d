#pragma once
// Reads the line rate that the far end set on a terminal.

namespace zu::sim {

// The output rate in baud of the terminal open on fd, custom rates included
// where the system supports them; 0 when it cannot be read.
int ReadBaudRate(int fd);

} // namespace zu::sim
