// Long time slices on Linux: the slice a thread asks for with sched_setattr (Linux 6.12 and
// later; older kernels ignore it). Under the kernel's scheduler a thread's deadline is its
// slice after it is next eligible, so a long slice puts its deadline late: a thread waking
// beside it runs first, and it does not run before one already running. Unprivileged threads
// may ask for it.
#include "platform/thread_slices.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

// The longest slice the scheduler takes.
static const uint64_t kSliceNanoseconds = 100000000;

// The kernel's struct sched_attr, as far as its first version goes (its header clashes with
// the C library's sched.h, and the C library has no call for it).
struct SchedulingAttributes {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime, deadline, period;
};

void ask_for_long_time_slices() {
    SchedulingAttributes attributes{};
    if (syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0 ||
        attributes.policy != SCHED_OTHER)
        return;  // its policy and nice level are kept: only the slice changes
    attributes.size = sizeof attributes;
    attributes.runtime = kSliceNanoseconds;
    syscall(SYS_sched_setattr, 0, &attributes, 0);
}
