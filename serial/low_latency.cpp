#include "serial/low_latency.h"

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace serial {

#ifdef Q_OS_LINUX

bool request_low_latency(qintptr handle)
{
    const int fd = static_cast<int>(handle);
    serial_struct settings{};
    if (::ioctl(fd, TIOCGSERIAL, &settings) != 0)
        return false;
    settings.flags |= ASYNC_LOW_LATENCY;
    return ::ioctl(fd, TIOCSSERIAL, &settings) == 0;
}

#else

bool request_low_latency(qintptr)
{
    return false;
}

#endif

} // namespace serial
