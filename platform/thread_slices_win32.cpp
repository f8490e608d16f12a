// Long time slices on Windows: its scheduler takes no such hint from a thread, so threads run
// as they are.
#include "platform/thread_slices.h"

void ask_for_long_time_slices() {}
