// Process entry: runs the workbench. It takes no arguments and reads no configuration.
#include "app/app.h"

int main() { return run_workbench(); }
