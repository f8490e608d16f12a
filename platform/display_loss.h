// Losing the display (the X server ends, an SSH connection that carried it drops): the
// workbench ends at once with a line on stderr and status 1, in every mode.
#pragma once

// Ends the process when the connection to the display is lost, after calling before_exit
// (which must stop any thread the process's exit would wait on). Call once the windowing
// library is initialised.
void end_on_display_loss(void (*before_exit)());
