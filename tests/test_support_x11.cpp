// Helpers of the tests that drive the built program and the X server: child processes, X11
// windows, pixels and the clipboard as the X server has them, xdotool, PNG files. Linux only.
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

// ---- child processes -------------------------------------------------------------------

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>  // Required for: forkpty()
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>  // Required for: SYS_tgkill
#include <sys/wait.h>
#include <time.h>

// The monotonic clock keeps deadlines right when the system time is changed during a wait.
static double seconds_now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Returns the child's pid, or -1 when fork fails. Failures after the fork show only as exit status
// 127, which wait_process reports.
int start_process(const std::string& binary, const std::string& cwd,
                  const std::string& stderr_path, bool with_display,
                  const std::vector<std::string>& args, const std::string& stdout_path) {
    // The Windows build of the workbench, when one is named, runs in its place under wine.
    const char* windows_exe = getenv("ORVALIS_WINE_EXE");
    const bool under_wine = windows_exe && *windows_exe && binary == ORVALIS_BINARY;
    const std::string program = under_wine ? "/usr/bin/wine" : binary;
    // The list is built before fork, so the child need not allocate memory, which is risky when
    // another thread held the allocator's lock at that moment. The pointers borrow from program,
    // args and the environment, which all stay alive until execv.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    if (under_wine) argv.push_back(const_cast<char*>(windows_exe));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // The setting survives execv, so it holds for the started program as well.
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a test that was killed
    if (chdir(cwd.c_str()) != 0) _exit(127);
    // Opened after chdir, so a relative path is taken from cwd, not from the test's directory. If
    // it cannot be opened, the child keeps the test's stderr.
    const int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    if (!stdout_path.empty()) {
        const int out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) dup2(out, 1);
    }
    // Wine needs the X server for any window, as Windows always has a desktop.
    if (!with_display && !under_wine) unsetenv("DISPLAY");
    execv(program.c_str(), argv.data());
    // _exit, not exit: the child inherits the test's atexit handlers, and remove_temp_dirs would
    // delete directories the test still uses.
    _exit(127);
}

void send_signal(int pid, int signal_number) {
    if (under_wine() && signal_number == SIGINT) {
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        std::error_code error;
        // With the error_code overload, a process that has gone gives an empty loop instead of an
        // exception, and the plain kill below is reached.
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            // rfind with position 0 matches only at the start of the name, so this is a prefix
            // test.
            if (name.rfind("wine_", 0) != 0) continue;
            const long tid = std::strtol(task.path().filename().c_str(), nullptr, 10);
            // tgkill aims at this one thread, where kill lets the kernel choose one. It fails when
            // the thread has ended since the listing, and the next match is tried.
            if (syscall(SYS_tgkill, pid, tid, signal_number) == 0) return;
        }
    }
    kill(pid, signal_number);
}

// Runs the program on a pseudo-terminal, reads the terminal until it closes or the deadline
// passes, collects the exit status, then strips the control sequences from what was read.
ProcessOutcome run_on_terminal(const std::string& dir, const std::vector<std::string>& args) {
    const char* windows_exe = getenv("ORVALIS_WINE_EXE");
    const bool wine = windows_exe && *windows_exe;
    std::vector<std::string> words{wine ? "/usr/bin/wine" : ORVALIS_BINARY};
    if (wine) words.push_back(windows_exe);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken only once words is complete, since adding to it could move the
    // strings.
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    int terminal = -1;
    // In the child the new terminal becomes stdin, stdout and stderr; the parent holds the other
    // end in terminal.
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0) return ProcessOutcome{-1, ""};
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("LANG", "C.UTF-8", 1);  // the terminal takes UTF-8
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Everything the terminal is sent, until its last writer has gone.
    std::string sent;
    const double deadline = seconds_now() + 120;
    for (;;) {
        pollfd ready{terminal, POLLIN, 0};
        // The 100 ms timeout brings a silent program back here, so the deadline is checked even
        // when nothing arrives.
        if (poll(&ready, 1, 100) < 0 || seconds_now() > deadline) break;
        // A hang-up counts as readable, because output may still be buffered. Once that is
        // drained, read returns an error or 0 and the loop ends.
        if (!(ready.revents & (POLLIN | POLLHUP))) continue;
        char buffer[4096];
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got <= 0) break;
        sent.append(buffer, static_cast<size_t>(got));
    }
    // Waited for before the terminal is closed, as closing it first would hang up a program still
    // running. One that outlasts the deadline gets these 10 seconds more, is then killed and
    // reports -1.
    const int status = wait_process(pid, 10);
    close(terminal);
    // The terminal's control sequences (ESC [ digits ; ? then a letter) are no text.
    std::string text;
    // ESC[1;31mred becomes red: end stops at the m, at moves there and the loop's own step passes
    // it. A sequence that is cut off or does not end in a letter stays in the text.
    for (size_t at = 0; at < sent.size(); ++at) {
        if (sent[at] == '\x1b' && at + 1 < sent.size() && sent[at + 1] == '[') {
            size_t end = at + 2;
            while (end < sent.size() && (isdigit(static_cast<unsigned char>(sent[end])) ||
                                         sent[end] == ';' || sent[end] == '?'))
                ++end;
            if (end < sent.size() && isalpha(static_cast<unsigned char>(sent[end]))) {
                at = end;
                continue;
            }
        }
        text += sent[at];
    }
    sent = text;
    sent.erase(std::remove(sent.begin(), sent.end(), '\r'), sent.end());
    return ProcessOutcome{status, sent};
}

bool under_wine() {
    const char* exe = getenv("ORVALIS_WINE_EXE");
    return exe && *exe;
}

// Polls every 20 ms. exit(3) gives 3; death by a signal gives 128 plus its number, so SIGKILL (9)
// gives 137, as a shell reports it.
int wait_process(int pid, double timeout_seconds) {
    const double deadline = seconds_now() + timeout_seconds;
    while (seconds_now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        usleep(20000);
    }
    kill(pid, SIGKILL);
    // Reaps the killed child, which would otherwise stay as a zombie until the test process ends.
    waitpid(pid, nullptr, 0);
    return -1;
}

// ---- X11 windows -----------------------------------------------------------------------

// X errors on windows that are not (or no longer) shown are answers, not failures.
static int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// The process that owns the window, from _NET_WM_PID; 0 when it does not say.
static int window_pid(Display* display, Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int pid = 0;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1,
                           False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data) {
        // Xlib hands out format 32 data as an array of long, even where long has 64 bits, so it
        // must not be read as int.
        if (count == 1 && format == 32) pid = static_cast<int>(*reinterpret_cast<long*>(data));
        XFree(data);
    }
    return pid;
}

// Searches depth first, testing each child before its descendants, because a window manager may
// have put the window inside a frame of its own. The title must match in full. The caller must
// have ignore_x_error installed, as windows can vanish during the walk.
static Window find_named_child(Display* display, Window parent, const char* title, int pid) {
    Window root = 0, parent_of = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // A window that has gone ends this branch only; the search goes on with its siblings.
    if (!XQueryTree(display, parent, &root, &parent_of, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::string(name) == title && (pid == 0 || window_pid(display, children[i]) == pid))
                found = children[i];
            XFree(name);
        }
        if (!found) found = find_named_child(display, children[i], title, pid);
    }
    if (children) XFree(children);
    return found;
}

unsigned long find_window(const char* title, double timeout_seconds, int pid) {
    const double deadline = seconds_now() + timeout_seconds;
    // A server busy with other clients may refuse a connection for a moment: try again.
    Display* display = XOpenDisplay(nullptr);
    while (!display && seconds_now() < deadline) {
        usleep(100000);
        display = XOpenDisplay(nullptr);
    }
    if (!display) return 0;
    // Other programs' windows come and go while the tree is walked (wine makes and destroys
    // hidden ones at every start): a window gone between the listing and the question about
    // its name is no window of ours, not an error that ends the test.
    XErrorHandler old_handler = XSetErrorHandler(ignore_x_error);
    Window found = 0;
    // The deadline was set before connecting, so time spent on retries there is taken from the
    // search.
    while (!found && seconds_now() < deadline) {
        found = find_named_child(display, DefaultRootWindow(display), title, pid);
        if (!found) usleep(50000);
    }
    // Errors arrive asynchronously. XSync waits for the outstanding ones while ignore_x_error is
    // still in place; Xlib's default handler would end the test process.
    XSync(display, False);
    XSetErrorHandler(old_handler);
    XCloseDisplay(display);
    return found;
}

// True when inner is outer or lies inside it.
static bool window_within(Display* display, Window inner, Window outer) {
    // Climbs from inner towards the root. The focus can also be None (0) or PointerRoot, which are
    // not windows and end the loop with false.
    while (inner && inner != PointerRoot) {
        if (inner == outer) return true;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, inner, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        if (parent == root) return false;
        inner = parent;
    }
    return false;
}

unsigned long start_window(const std::string& dir, const std::vector<std::string>& args, int* pid) {
    *pid = start_process(ORVALIS_BINARY, dir, dir + "/stderr.txt", true, args);
    // Passing the pid keeps a window with the same title from another running copy from being
    // taken for this one.
    const unsigned long window = find_window("ImGui+demoscene example", kScreenWaitSeconds, *pid);
    if (window == 0) {
        ADD_FAILURE() << "no window; it said: " << read_file(dir + "/stderr.txt");
        kill(*pid, SIGKILL);
        wait_process(*pid, 10);
    }
    return window;
}

bool wait_for_focus(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XErrorHandler old_handler = XSetErrorHandler(ignore_x_error);  // the window may go
    bool focused = false;
    // 60 seconds at 20 tries a second are 1200 rounds of 50 ms; the time the queries take comes on
    // top.
    for (int i = 0; i < kScreenWaitSeconds * 20 && !focused; ++i) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        // The focus may sit on a child of the window, so an equality test would not be enough.
        focused = window_within(display, focus, window);
        if (!focused) usleep(50000);
    }
    XSync(display, False);
    XSetErrorHandler(old_handler);
    XCloseDisplay(display);
    return focused;
}

bool wait_until(const std::function<bool()>& ready) {
    // ready is called before the first sleep, so a condition that already holds costs no wait.
    for (int i = 0; i < kScreenWaitSeconds * 20; ++i) {
        if (ready()) return true;
        usleep(50000);
    }
    return false;
}

void send_close_request(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    XErrorHandler old_handler = XSetErrorHandler(ignore_x_error);  // the window may be gone
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client has selected.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XSetErrorHandler(old_handler);
    XCloseDisplay(display);
}

// Opens its own connection for each call, so it needs no GLFW window or GL context. The area must
// lie inside the window: XGetImage fails for one that reaches past its edge, and the result is
// then empty.
std::vector<Rgba> read_window_area(unsigned long window, int x, int y, int width, int height) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return {};
    XErrorHandler old_handler = XSetErrorHandler(ignore_x_error);
    XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    std::vector<Rgba> pixels;
    if (image) {
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column) {
                const unsigned long p = XGetPixel(image, column, row);
                // Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7: 0x3D85E0
                // gives 61, 133, 224. Alpha is set to 255 so that the pixels compare with opaque
                // colours.
                pixels.push_back(Rgba{static_cast<int>((p >> 16) & 0xFF),
                                      static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF),
                                      255});
            }
        XDestroyImage(image);
    }
    XSync(display, False);
    XSetErrorHandler(old_handler);
    XCloseDisplay(display);
    return pixels;
}

Rgba read_window_pixel(unsigned long window, int x, int y) {
    const std::vector<Rgba> pixels = read_window_area(window, x, y, 1, 1);
    // -1 marks a failed read. Its alpha is 256 away from an opaque 255, so it matches no opaque
    // colour at the tolerances used here.
    return pixels.empty() ? Rgba{-1, -1, -1, -1} : pixels[0];
}

bool wait_for_pixel(unsigned long window, int x, int y, Rgba colour, bool shows, int tolerance) {
    for (int i = 0; i < kScreenWaitSeconds * 20; ++i) {
        // A failed read counts as a different colour: it keeps the wait going when shows is true
        // and ends it with true when shows is false.
        if (near_colour(read_window_pixel(window, x, y), colour, tolerance) == shows) return true;
        usleep(50000);
    }
    return false;
}

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

unsigned long x11_window_of(GLFWwindow* window) { return glfwGetX11Window(window); }


bool window_geometry(unsigned long window, int* x, int* y, int* width, int* height) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XErrorHandler old_handler = XSetErrorHandler(ignore_x_error);
    XWindowAttributes attributes{};
    bool ok = XGetWindowAttributes(display, window, &attributes) != 0;
    if (ok) {
        Window child = 0;
        // The position in attributes is relative to the parent, which may be a window manager's
        // frame. Translating the window's own (0, 0) to the root gives its place on the screen.
        ok = XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, x, y,
                                   &child) != 0;
        *width = attributes.width;
        *height = attributes.height;
    }
    XSync(display, False);
    XSetErrorHandler(old_handler);
    XCloseDisplay(display);
    return ok;
}

// The clipboard's text stays with the program that owns it. This asks that owner to write the text
// into a property of a window made here, waits for its answer and reads the property.
std::string read_clipboard(double timeout_seconds) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return "";
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom property = XInternAtom(display, "ORVALIS_TEST_CLIPBOARD", False);
    XConvertSelection(display, XInternAtom(display, "CLIPBOARD", False),
                      XInternAtom(display, "UTF8_STRING", False), property, window, CurrentTime);
    XFlush(display);
    std::string text;
    const double deadline = seconds_now() + timeout_seconds;
    bool answered = false;
    while (!answered && seconds_now() < deadline) {
        // XNextEvent blocks when the queue is empty, so it is called only once something is
        // pending; otherwise the deadline would not be checked.
        if (!XPending(display)) {
            usleep(20000);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != SelectionNotify) continue;
        answered = true;
        if (event.xselection.property == None) break;  // nobody owns it, or no such form
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The length counts 32-bit units, so LONG_MAX / 4 asks for the whole property without
        // overflowing when turned into bytes. True deletes the property once it has been read in
        // full.
        if (XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, True, AnyPropertyType,
                               &type, &format, &count, &after, &data) == Success && data) {
            // The length comes from count, so the text may contain zero bytes.
            text.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return text;
}

#include <png.h>

Image read_png(const std::string& path) {
    Image image;
    png_image png{};
    // libpng checks the version first and refuses the read when it is not set.
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
    png.format = PNG_FORMAT_RGB;
    // The size depends on the format, so that is set first: in RGB a 4 x 2 image needs 4 * 2 * 3 =
    // 24 bytes.
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(png));
    // A row stride of 0 packs the rows without padding, top row first, which is the layout
    // Image::at computes its index for.
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return image;
    }
    // The size is filled in only after a successful read, so a failed one returns 0 x 0 with no
    // pixels.
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb = std::move(rgb);
    return image;
}

bool xdotool(const std::string& args) {
    // The string goes through the shell: spaces separate words, several xdotool commands can be
    // chained in one call, and characters special to the shell need quoting by the caller.
    return system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}

ProcessOutcome run_without_display(const std::string& dir, const std::vector<std::string>& args) {
    // stdout goes to a file of its own, so err holds stderr alone and the test's output stays free
    // of the program's.
    const int pid = start_process(ORVALIS_BINARY, dir, dir + "/err.txt", false, args, dir + "/out.txt");
    const int status = wait_process(pid, 300);
    std::string err = read_file(dir + "/err.txt");
    err.erase(std::remove(err.begin(), err.end(), '\r'), err.end());
    return ProcessOutcome{status, err};
}

bool row_shows_slider_grab(unsigned long window, int y, int from_x, int to_x) {
    // to_x is exclusive: 10 to 20 reads the pixels 10 to 19. An unreadable row gives no pixels and
    // so false.
    for (const Rgba& pixel : read_window_area(window, from_x, y, to_x - from_x, 1))
        if (near_colour(pixel, Rgba{61, 133, 224, 255}, 12)) return true;
    return false;
}

// x and y are relative to the window, while xdotool's mousemove takes screen coordinates, hence
// the window's position is asked for first. The grab's colour tells the two states apart: present
// while the slider is drawn, absent once the text field has replaced it.
void type_into_slider(unsigned long window, int x, int y, const std::string& value) {
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(window_geometry(window, &left, &top, &width, &height));
    // Clamped to the window, since reading past its edge yields nothing: x = 100 gives 0 to 260.
    const int from_x = std::max(0, x - 160), to_x = std::min(width, x + 160);
    ASSERT_TRUE(wait_until([&] { return row_shows_slider_grab(window, y, from_x, to_x); }))
        << "no slider at " << x << "," << y;
    ASSERT_TRUE(xdotool("mousemove " + std::to_string(left + x) + " " + std::to_string(top + y)));
    // One call holds ctrl down across the click and releases it, so the key is not left pressed
    // for later input.
    ASSERT_TRUE(xdotool("keydown ctrl click 1 keyup ctrl"));
    ASSERT_TRUE(wait_until([&] { return !row_shows_slider_grab(window, y, from_x, to_x); }))
        << "no text field at " << x << "," << y;
    // ctrl+a selects the old value, so the typed one replaces it. Return needs its own call
    // because type takes the rest of the line as text.
    ASSERT_TRUE(xdotool("key ctrl+a type " + value));
    ASSERT_TRUE(xdotool("key Return"));
}
