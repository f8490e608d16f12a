// Driver options on POSIX: Mesa reads its options from the environment of the process.
#include "platform/driver_options.h"

#include <cstdlib>  // Required for: setenv()

void ask_driver_for_zeroed_locals() {
    setenv("glsl_zero_init", "true", 0);
    // NOTE: why MESA_DEBUG? Mesa announces every option set from the environment on stderr
    // unless it is told to be silent; the workbench's stderr is its users'.
    setenv("MESA_DEBUG", "silent", 0);
}
