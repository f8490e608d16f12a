// Save to image: how long after a save of shader.fs the new image is on screen, measured from
// outside as a user sees it (the file written by this process, a pixel of the workbench's
// window polled through the X server). Two ways, each in a workbench process of its own:
//   --watch   the save alone (the clock starts when the file is closed)
//   R key     the file saved first, then a tap of R sent to the window (the clock starts
//             with the tap)
// Printed: median and range in milliseconds over many saves, and the ratio of the medians;
// and the frame rate seen on screen (a shader whose grey level follows t changes in every
// frame; the changes are counted over three seconds).
// Then held time (Space) under --watch: the CPU seconds per second the workbench uses while
// running and while held (goal: at most 0.02 held), and save to image while held against
// running (goal: no worse).
//
//   bench_reload_latency ORVALIS_BINARY [SAVES]
// ORVALIS_BINARY may be a script that runs `wine orvalis.exe "$@"`, for the Windows build.
#include "bench/bench_timing.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <climits>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// A shader filling the window with the grey level.
static void save_shader(int level) {
    std::ofstream("shader.fs", std::ios::binary)
        << "void main(){gl_FragColor=vec4(vec3(" << level << ".0/255.0),1.0);}";
}

static int start_workbench(const char* binary, bool watch) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (watch) execl(binary, binary, "--watch", static_cast<char*>(nullptr));
        else execl(binary, binary, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The workbench window of the process under parent, found by its _NET_WM_PID and its title;
// 0 when none.
static Window window_of(Display* display, Window parent, long pid) {
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type,
                               &format, &items, &after, &data) == Success && data) {
            char* name = nullptr;
            // Wine makes windows of its own for the process too: the workbench's has its title.
            if (items == 1 && *reinterpret_cast<long*>(data) == pid &&
                XFetchName(display, children[i], &name) && name) {
                if (std::string(name) == "ImGui+demoscene example") found = children[i];
                XFree(name);
            }
            XFree(data);
        }
        if (!found) found = window_of(display, children[i], pid);
    }
    if (children) XFree(children);
    return found;
}

// The window of the process (its child windows searched too, as wine nests them); 0 after
// 30 s without one.
static Window find_window_of(Display* display, int pid) {
    for (int attempt = 0; attempt < 600; ++attempt) {
        if (const Window found = window_of(display, DefaultRootWindow(display), pid)) return found;
        usleep(50000);
    }
    return 0;
}

// X errors for a window not yet shown are answers (no pixel yet), not failures.
static int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// The grey level of the pixel at (x, y) of the window, or -1.
static int grey_at(Display* display, Window window, int x, int y) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return -1;
    const int level = static_cast<int>(XGetPixel(image, 0, 0) & 0xFF);
    XDestroyImage(image);
    return level;
}

// Waits until the window shows the level; seconds waited, or -1 after 5 s.
static double wait_for_level(Display* display, Window window, int level, double since) {
    while (seconds_now() - since < 5.0) {
        if (abs(grey_at(display, window, 1000, 600) - level) <= 2) return seconds_now() - since;
        usleep(500);
    }
    return -1.0;
}

// Sends a press and a release of the key to the window, as a quick tap.
static void tap_key(Display* display, Window window, KeySym symbol) {
    XKeyEvent key{};
    key.display = display;
    key.window = window;
    key.root = DefaultRootWindow(display);
    key.same_screen = True;
    key.keycode = XKeysymToKeycode(display, symbol);
    key.type = KeyPress;
    XSendEvent(display, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&key));
    key.type = KeyRelease;
    XSendEvent(display, window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&key));
    XFlush(display);
}

// Frames per second the workbench shows, from the changes of a pixel over three seconds.
static double measure_frame_rate(Display* display, const char* binary) {
    std::ofstream("shader.fs", std::ios::binary)
        << "uniform float t;void main(){gl_FragColor=vec4(vec3(mod(t,256.0)/255.0),1.0);}";
    const int pid = start_workbench(binary, false);
    const Window window = find_window_of(display, pid);
    int changes = 0;
    if (window) {
        usleep(2000000);  // past start-up
        int last = grey_at(display, window, 1000, 600);
        const double start = seconds_now();
        while (seconds_now() - start < 3.0) {
            const int level = grey_at(display, window, 1000, 600);
            if (level != last) ++changes;
            last = level;
            usleep(200);
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return changes / 3.0;
}

struct Latency {
    double median, low, high;
    int missed;
};

// The CPU seconds (user and system) the process has used, from /proc.
static double cpu_seconds(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    unsigned long long user = 0, system = 0;
    // The command field may hold spaces; count fields after its closing parenthesis.
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return 0.0;
    std::istringstream rest(line.substr(close + 2));
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) user = std::stoull(field);
        if (i == 15) system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU seconds per second used by the process over seconds.
static double cpu_rate(int pid, double seconds) {
    const double before = cpu_seconds(pid), start = seconds_now();
    usleep(static_cast<useconds_t>(seconds * 1e6));
    return (cpu_seconds(pid) - before) / (seconds_now() - start);
}

// Measures saves of alternating grey levels, in milliseconds. With held, time is held
// (Space) first, and the CPU use running and held goes to *running_cpu and *held_cpu.
static Latency measure(Display* display, const char* binary, bool watch, int saves,
                       bool held = false, double* running_cpu = nullptr,
                       double* held_cpu = nullptr) {
    save_shader(0);
    const int pid = start_workbench(binary, watch);
    const Window window = find_window_of(display, pid);
    if (held && window && wait_for_level(display, window, 0, seconds_now()) >= 0) {
        usleep(500000);
        *running_cpu = cpu_rate(pid, 3.0);
        tap_key(display, window, XK_space);
        usleep(500000);  // the UI settles
        *held_cpu = cpu_rate(pid, 3.0);
    }
    std::vector<double> times;
    int missed = 0;
    if (!window) fprintf(stderr, "bench_reload_latency: no window\n");
    else if (wait_for_level(display, window, 0, seconds_now()) < 0)
        fprintf(stderr, "bench_reload_latency: the first image shows level %d\n",
                grey_at(display, window, 1000, 600));
    if (window && wait_for_level(display, window, 0, seconds_now()) >= 0) {
        usleep(500000);  // past start-up
        for (int i = 1; i <= saves; ++i) {
            const int level = i % 2 ? 200 : 60;
            double since = 0.0;
            if (watch) {
                save_shader(level);
                since = seconds_now();
            } else {
                save_shader(level);
                usleep(20000);
                since = seconds_now();
                tap_key(display, window, XK_r);
            }
            const double waited = wait_for_level(display, window, level, since);
            if (waited < 0) ++missed;
            else times.push_back(waited * 1000.0);
            usleep(100000 + (i * 37 % 50) * 1000);  // saves at no fixed phase of the frame
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (times.empty()) return Latency{-1, -1, -1, saves};
    std::sort(times.begin(), times.end());
    return Latency{times[times.size() / 2], times.front(), times.back(), missed};
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: bench_reload_latency ORVALIS_BINARY [SAVES]\n");
        return 2;
    }
    const int saves = argc > 2 ? atoi(argv[2]) : 40;
    char binary[4096];
    if (!realpath(argv[1], binary)) {
        fprintf(stderr, "bench_reload_latency: no %s\n", argv[1]);
        return 2;
    }
    const char* tmpdir = getenv("TMPDIR");
    std::string dir = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/orvalis-bench-XXXXXX";
    if (!mkdtemp(&dir[0]) || chdir(dir.c_str()) != 0) return 1;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "bench_reload_latency: no display\n");
        return 1;
    }
    XSetErrorHandler(ignore_x_error);
    const Latency watch = measure(display, binary, true, saves);
    const Latency key = measure(display, binary, false, saves);
    const double frame_rate = measure_frame_rate(display, binary);
    double running_cpu = -1, held_cpu = -1;
    const Latency held = measure(display, binary, true, saves, true, &running_cpu, &held_cpu);
    XCloseDisplay(display);
    printf("save to image over %d saves (ms): median, range, missed\n", saves);
    printf("  --watch  %7.1f  %6.1f .. %6.1f  %d\n", watch.median, watch.low, watch.high,
           watch.missed);
    printf("  R key    %7.1f  %6.1f .. %6.1f  %d\n", key.median, key.low, key.high, key.missed);
    if (key.median > 0)
        printf("  ratio --watch / R key: %.2f\n", watch.median / key.median);
    printf("frames per second on screen (trivial shader): %.1f\n", frame_rate);
    printf("time held (Space) under --watch\n");
    printf("  CPU seconds per second: running %.3f, held %.3f (goal <= 0.02)\n", running_cpu,
           held_cpu);
    printf("  save to image held (ms): %7.1f  %6.1f .. %6.1f  %d\n", held.median, held.low,
           held.high, held.missed);
    if (watch.median > 0)
        printf("  ratio held / running: %.2f (goal <= 1, within the noise)\n",
               held.median / watch.median);
    remove("shader.fs");
    remove("imgui.ini");
    if (chdir("/") == 0) rmdir(dir.c_str());
    return watch.missed + key.missed + held.missed > 0 ? 1 : 0;
}
