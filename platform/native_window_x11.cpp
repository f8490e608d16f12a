// Native window handle on X11. The UI library uses the handle only to place the Windows
// input-method composition window; on X11 there is nothing for it to do, so it gets none.
#include "platform/native_window.h"

void* native_window_handle(GLFWwindow*) { return nullptr; }
