// X11: the windowing library frees nothing that runs on after it.
#include "platform/windowing_libraries.h"

void keep_windowing_libraries_loaded() {}
