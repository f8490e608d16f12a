// Local date on Windows: GetLocalTime, to the millisecond.
#include "platform/local_date.h"

#include <windows.h>  // Required for: GetLocalTime()

LocalDate local_date() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return LocalDate{now.wYear, now.wMonth, now.wDay,
                     now.wHour * 3600.0 + now.wMinute * 60.0 + now.wSecond +
                         now.wMilliseconds / 1000.0};
}
