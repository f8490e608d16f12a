// The "2nd_Parameters" window: a control for each of the shader's own uniforms, beside the
// panel, shown only while the shader has such uniforms. Sliders for floats, ints and uints,
// each edited in its own type (a value typed with ctrl-click widens the range to hold it),
// checkboxes for bools, one slider per component of a vector and one row per element of an
// array, numbers for a matrix's rows, and a button that sets every control back to its
// default. The window fits its controls up to the display's size, scrolls past it, and stays
// whole on the display wherever imgui.ini placed it. Fragmentarium's "#info" text is shown at
// its top (a shader with only that shows the window too), and its camera (controls/camera.h)
// moves before the controls are drawn.
#pragma once

// Draws the window (the UI frame must have begun).
void draw_uniform_controls();
