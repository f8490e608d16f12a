// Display loss on Windows: a desktop session does not go away under a running program the
// way an X server can, so there is nothing to do.
#include "platform/display_loss.h"

void end_on_display_loss(void (*)()) {}
