// Helpers shared by the tests: a real GLFW window with a current GL context, pixel
// read-back, a private working directory, a recorder for the message box, and the X11
// tools the end-to-end tests use to find and close windows.
#pragma once

#include <GL/gl.h>

#include <functional>
#include <string>
#include <vector>

struct GLFWwindow;

// Opens a visible window with a current context (the library's defaults, as the
// workbench uses them). Initialises the windowing library when needed.
GLFWwindow* open_test_window(int width = 1280, int height = 720);

// Reads one RGBA pixel of the buffer currently bound for reading (GL window coordinates,
// origin bottom left).
struct Rgba {
    int r, g, b, a;
};
Rgba read_pixel(int x, int y);
// True when every channel of a is within tolerance of b.
bool near_colour(Rgba a, Rgba b, int tolerance = 2);

// Makes a fresh empty directory under $TMPDIR (or /tmp), makes it the working directory and
// returns it. The directory and all in it are removed when the test process exits.
std::string enter_temp_dir();
void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);

// Message boxes shown while recording is on, in order.
struct RecordedBox {
    std::string title;
    std::string text;
};
extern std::vector<RecordedBox> g_recorded_boxes;
// Routes the message box to the recorder (and clears earlier records).
void record_message_boxes();

// Builds source as shader.fs of a fresh temporary directory (enter_temp_dir) on the current
// context, with the message boxes recorded, and starts the clock (t counts from now). Fails
// the test when the program does not link.
void build_in_temp_dir(const std::string& source);

// Runs n frames of the workbench's loop; the number of them that rebuilt the program (each
// rebuild makes a new one).
struct ShaderParams;
int count_rebuilds(GLFWwindow* window, ShaderParams& params, int n);

// Program and shader state queried from GL.
GLint current_program();
bool program_linked(GLuint program);
bool is_program(GLuint program);

// Child processes: the built workbench started in a working directory, stderr to a file.
// with_display false starts it with DISPLAY unset.
// args are the arguments after the program name; with stdout_path, stdout goes to that file.
// When ORVALIS_WINE_EXE names the Windows build, the workbench (ORVALIS_BINARY) is started as
// that .exe under wine instead, so the same cases drive it.
int start_process(const std::string& binary, const std::string& cwd,
                  const std::string& stderr_path, bool with_display = true,
                  const std::vector<std::string>& args = {}, const std::string& stdout_path = "");
// Sends signal_number to a process start_process started, as a user's Ctrl+C or kill does.
// Under wine, a SIGINT goes to one of wine's own service threads once there is one: wine
// raises Windows' console event from inside its signal handler, which creates a thread and so
// allocates, and on a thread that is inside the C library's allocator (the driver compiling a
// shader, for one) the process hangs. Windows raises the event on a new thread of its own,
// interrupting no running one; a wine thread waiting in the kernel is the nearest to that.
void send_signal(int pid, int signal_number);
// Runs the workbench (as start_process does) in dir with args and no display, and waits up to
// five minutes: its exit status (-1 when it did not end), and its stderr without the carriage
// returns Windows' text mode adds.
struct ProcessOutcome {
    int status;
    std::string err;
};
ProcessOutcome run_without_display(const std::string& dir, const std::vector<std::string>& args);
// Runs the workbench (as start_process does) in dir with args on a terminal of its own (a
// pseudo-terminal: under wine, a console), and waits up to two minutes: its exit status and
// what the terminal was sent (stdout and stderr both), without the terminal's control
// sequences and carriage returns.
ProcessOutcome run_on_terminal(const std::string& dir, const std::vector<std::string>& args);
// A JSON string of text.
std::string json_quoted(const std::string& text);
// A Shadertoy export of these passes: (type, name, output id or 0, code, inputs as JSON).
struct JsonPass {
    const char* type;
    const char* name;
    int output;
    std::string code;
    std::string inputs;
};
std::string shadertoy_json(const std::vector<JsonPass>& passes);
// True when the workbench the tests start is the Windows build under wine.
bool under_wine();

// Waits for the process to end; returns its exit status, or -1 (after killing it) when it
// has not ended within timeout_seconds.
int wait_process(int pid, double timeout_seconds);

// X11: the top-level window titled title (and, when pid is not 0, owned by that process) on
// the test display, waited for up to
// timeout_seconds; 0 when none appears.
unsigned long find_window(const char* title, double timeout_seconds, int pid = 0);
// Starts the workbench in dir with args (its standard error to dir/stderr.txt) and finds its
// window; 0, with the test failed and the process gone, when none came.
unsigned long start_window(const std::string& dir, const std::vector<std::string>& args, int* pid);
// Waits until the X input focus is in the window (a window that takes the focus once it is
// mapped is then up and gets the keys typed); false when it is not within kScreenWaitSeconds.
bool wait_for_focus(unsigned long window);
// Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW).
void send_close_request(unsigned long window);
// Reads one pixel of what the X server shows in the window (origin top left), as a
// screenshot would.
Rgba read_window_pixel(unsigned long window, int x, int y);
// The pixels of a width x height area of the window at (x, y), row by row; empty when it
// cannot be read.
std::vector<Rgba> read_window_area(unsigned long window, int x, int y, int width, int height);
// How long the tests wait at most for a state of a window they drive from outside (a first
// frame, a panel, the answer to a key): a ceiling against hanging, never a speed target; on
// a loaded machine one frame can take seconds.
const int kScreenWaitSeconds = 60;
// Waits until the pixel at (x, y) of the window shows colour within tolerance (or, with
// shows false, anything else); false when it does not within kScreenWaitSeconds.
bool wait_for_pixel(unsigned long window, int x, int y, Rgba colour, bool shows = true,
                    int tolerance = 30);
// The X window behind a GLFW window.
unsigned long x11_window_of(GLFWwindow* window);
// The window's position on the screen and its size; false when it no longer exists.
bool window_geometry(unsigned long window, int* x, int* y, int* width, int* height);
// The text on the clipboard (the CLIPBOARD selection, as UTF-8), or "" when nobody offers
// any within timeout_seconds.
std::string read_clipboard(double timeout_seconds = 5);
// A PNG file read as RGB rows, top row first; empty pixels when it cannot be read.
struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    Rgba at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        return Rgba{rgb[i], rgb[i + 1], rgb[i + 2], 255};
    }
};
Image read_png(const std::string& path);

// Waits, polling, until ready() is true; false when it is not within kScreenWaitSeconds.
bool wait_until(const std::function<bool()>& ready);

// True when the row y of the window shows a slider's grab (the UI library's opaque blue)
// between from_x and to_x.
bool row_shows_slider_grab(unsigned long window, int y, int from_x, int to_x);
// Types value into the slider at (x, y) of the window as a user does: waits for the slider
// to be drawn, ctrl-clicks it, waits for the text field that replaces it (keys typed before
// a frame has opened it go nowhere) and types the value and Return. Fails the test when the
// slider or the field does not come.
void type_into_slider(unsigned long window, int x, int y, const std::string& value);

// Runs xdotool with these arguments; true when it succeeded.
bool xdotool(const std::string& args);

// True when the system has a video device, where "the first camera" could be a real one.
bool has_video_device();
