// How an interrupt ends a process on Windows (close_request_win32.cpp), for the other
// Windows files that take part: an output file's guard, and the console writer.
#pragma once

// True once an interrupt is ending the process: what the program still writes then is lost
// with it, and its failures are not worth a word.
bool interrupt_is_ending_process();

// Ends the process as an interrupt does: the unfinished output files closed and removed,
// then status 130. Returns only when the program's own end has begun already (the request
// came too late to change it).
void end_process_on_interrupt();
