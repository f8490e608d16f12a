// Local date on POSIX: the real-time clock, broken down in the local time zone.
#include "platform/local_date.h"

#include <ctime>

LocalDate local_date() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t seconds = now.tv_sec;
    tm local{};
    localtime_r(&seconds, &local);
    return LocalDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                         static_cast<double>(now.tv_nsec) * 1e-9};
}
