// The standard streams as a command-line tool needs them: whether stderr is a terminal (a
// progress line is drawn only there), stdout made binary (frames of a video stream must
// reach a pipe byte for byte; Windows would turn "\n" into "\r\n"), and a console that shows
// the UTF-8 the program writes (file names beyond ASCII).
#pragma once

// Makes a console the streams write to show UTF-8 text as such. Call once, at start.
void show_utf8_on_console();

bool stderr_is_terminal();

void set_stdout_binary();
