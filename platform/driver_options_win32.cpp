// Driver options on Windows: Mesa (under wine, or Mesa's own opengl32.dll) reads its options
// from the environment of the process; other drivers ignore them.
#include "platform/driver_options.h"

#include <cstdlib>  // Required for: getenv(), _putenv_s()

void ask_driver_for_zeroed_locals() {
    if (!getenv("glsl_zero_init")) _putenv_s("glsl_zero_init", "true");
    // NOTE: Mesa announces every option set from the environment on stderr unless told to be
    // silent; the workbench's stderr is its users'.
    if (!getenv("MESA_DEBUG")) _putenv_s("MESA_DEBUG", "silent");
}
