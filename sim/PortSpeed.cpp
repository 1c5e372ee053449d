// Kept apart: Linux's termios2 header clashes with <termios.h>.
#include "sim/PortSpeed.h"

#ifdef __linux__
#include <asm/termbits.h>
#include <sys/ioctl.h>
#else
#include <termios.h>
#endif

namespace zu::sim {

int ReadBaudRate(int fd) {
#ifdef __linux__
    // termios2 carries the rate as a number, which also covers rates without
    // a B constant (14400, 56000, 128000, 256000) that the application may set.
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return 0;
    return static_cast<int>(t.c_ospeed);
#else
    struct termios t {};
    if (tcgetattr(fd, &t) != 0)
        return 0;
    static const struct {
        speed_t code;
        int baud;
    } kRates[] = {{B50, 50},         {B75, 75},        {B110, 110},     {B134, 134},
                  {B150, 150},       {B200, 200},      {B300, 300},     {B600, 600},
                  {B1200, 1200},     {B1800, 1800},    {B2400, 2400},   {B4800, 4800},
                  {B9600, 9600},     {B19200, 19200},  {B38400, 38400}, {B57600, 57600},
                  {B115200, 115200}, {B230400, 230400}};
    const speed_t s = cfgetospeed(&t);
    for (const auto& r : kRates)
        if (r.code == s)
            return r.baud;
    return 0;
#endif
}

} // namespace zu::sim
