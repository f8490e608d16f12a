// The standard streams as a command-line tool needs them: whether stderr is a terminal (a
// progress line is drawn only there), and stdout made binary (frames of a video stream must
// reach a pipe byte for byte; Windows would turn "\n" into "\r\n").
#pragma once

bool stderr_is_terminal();

void set_stdout_binary();
