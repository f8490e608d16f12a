// The libraries the windowing library loads for itself and frees when it ends.
#pragma once

// Called after the windowing library has started: its game-controller libraries stay loaded
// until the process ends, however often it ends and starts again. On Windows it loads XInput
// and frees it when it ends; wine's XInput runs a thread of its own that can still be running
// when the library is unmapped, and the process then faults at its end (a render's exit under
// load, one run in a few). Nothing to do elsewhere.
void keep_windowing_libraries_loaded();
