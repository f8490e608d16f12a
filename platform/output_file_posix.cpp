// Output files on POSIX: the target found through every symbolic link, mkstemp in its
// folder, fsync and rename; a signal handler removes the temporary file on an interrupt. The
// temporary file's name carries the writer's process id, so that what a killed writer left
// is known as such; flock on the folder is the writers' lock.
#include "platform/output_file.h"

#include <atomic>
#include <cerrno>
#include <climits>     // Required for: PATH_MAX
#include <csignal>
#include <cstdlib>     // Required for: mkstemp(), realpath()
#include <cstring>
#include <dirent.h>    // Required for: opendir(), readdir()
#include <fcntl.h>
#include <sys/file.h>  // Required for: flock()
#include <sys/stat.h>  // Required for: fchmod(), umask()
#include <time.h>      // Required for: nanosleep()
#include <unistd.h>

// How many outputs may be open at once and still be removed by remove_unfinished_outputs:
// more than the encoders of a sequence ever hold.
static const int kUnfinishedSlots = 256;

// All mutable state of this file: the temporary file to remove on an interrupt, the handlers
// that were there before, and the temporary files of all open outputs (a slot's state is 0
// when free, 1 while its name is written, 2 when it names a file).
static char g_interrupted_temporary[PATH_MAX + 64];
static struct sigaction g_previous_int, g_previous_term;
static char g_unfinished[kUnfinishedSlots][PATH_MAX + 64];
static std::atomic<int> g_unfinished_state[kUnfinishedSlots];
// Threads between making a temporary file and noting it, and whether an interrupt's removal
// has begun (after which no temporary file is made: the process is ending).
static std::atomic<int> g_opening{0};
static std::atomic<bool> g_removing{false};

// Notes an output's temporary file among the unfinished ones.
static void note_unfinished_output(OutputFile* output) {
    if (output->temporary.size() >= sizeof g_unfinished[0]) return;
    for (int i = 0; i < kUnfinishedSlots; ++i) {
        int free_slot = 0;
        if (!g_unfinished_state[i].compare_exchange_strong(free_slot, 1)) continue;
        memcpy(g_unfinished[i], output->temporary.c_str(), output->temporary.size() + 1);
        g_unfinished_state[i].store(2);
        output->slot = i;
        return;
    }
}

void forget_unfinished_output(OutputFile* output) {
    if (output->slot >= 0) g_unfinished_state[output->slot].store(0);
    output->slot = -1;
}

// Called from a signal handler on one thread while others may be opening outputs: a file
// being made now is noted first (for two seconds at most, so that a making that hangs does
// not hold the end up), and none is made once this has begun.
void remove_unfinished_outputs() {
    g_removing.store(true);
    const timespec millisecond{0, 1000000};
    for (int waited = 0; waited < 2000 && g_opening.load() > 0; ++waited) nanosleep(&millisecond, nullptr);
    for (int i = 0; i < kUnfinishedSlots; ++i)
        if (g_unfinished_state[i].load() == 2) unlink(g_unfinished[i]);
}

// Removes the temporary file, then ends the process as the signal would have.
static void remove_on_signal(int signal_number) {
    if (g_interrupted_temporary[0]) unlink(g_interrupted_temporary);
    ::signal(signal_number, SIG_DFL);
    raise(signal_number);
}

static void guard_temporary(const std::string& temporary) {
    if (temporary.size() >= sizeof g_interrupted_temporary) return;
    memcpy(g_interrupted_temporary, temporary.c_str(), temporary.size() + 1);
    struct sigaction action {};
    action.sa_handler = remove_on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &g_previous_int);
    sigaction(SIGTERM, &action, &g_previous_term);
}

void unguard_temporary() {
    if (!g_interrupted_temporary[0]) return;
    sigaction(SIGINT, &g_previous_int, nullptr);
    sigaction(SIGTERM, &g_previous_term, nullptr);
    g_interrupted_temporary[0] = '\0';
}

// The folder part of path ("." when none).
static std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Follows the symbolic links of path to the name they end at, which may not exist yet (a
// dangling link). Sets *descriptor_name when a link leads into /proc: such names
// (/dev/stdout, /dev/fd/N) stand for an open descriptor, not for a file in a folder.
static std::string final_name(const std::string& path, bool* descriptor_name) {
    std::string name = path;
    *descriptor_name = name.compare(0, 6, "/proc/") == 0;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return name;
        char target[PATH_MAX];
        const ssize_t length = readlink(name.c_str(), target, sizeof target - 1);
        if (length <= 0) return name;
        target[length] = '\0';
        name = target[0] == '/' ? std::string(target) : folder_of(name) + "/" + target;
        if (name.compare(0, 6, "/proc/") == 0) *descriptor_name = true;
    }
    return name;
}

// Opens an existing path that is not to be replaced, for writing in place.
static bool open_directly(const std::string& path, OutputFile* output) {
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    output->file = fdopen(fd, "wb");
    if (!output->file) {
        const int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    return true;
}

static const char kTemporaryPrefix[] = ".orvalis-partial-";

// Opens an output; with regular_only, a path that is there as anything but a regular file is
// refused instead of written directly.
static bool open_output(const std::string& path, OutputFile* output, bool guard_interrupts,
                        bool regular_only) {
    *output = OutputFile{};
    output->path = path;
    output->regular_only = regular_only;
    bool descriptor_name = false;
    const std::string name = final_name(path, &descriptor_name);
    struct stat info {};
    const bool exists = stat(path.c_str(), &info) == 0;
    if (exists && (!S_ISREG(info.st_mode) || descriptor_name)) {
        if (!regular_only) return open_directly(path, output);
        output->not_regular = true;
        errno = EINVAL;
        return false;
    }
    if (!exists && errno != ENOENT) return false;

    // A regular file, or nothing yet: a temporary file in the folder of the final name. Its
    // own name is short, so a target name near the system's limit still leaves room.
    char resolved[PATH_MAX];
    output->target = exists && realpath(path.c_str(), resolved) ? std::string(resolved) : name;
    output->temporary = folder_of(output->target) + "/" + kTemporaryPrefix +
                        std::to_string(getpid()) + "-XXXXXX";
    // An interrupt between the file's making and its guard would leave it behind: hold
    // interrupts back over both.
    sigset_t interrupts, previous;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    // That holds them back on this thread only: a handler on another thread that removes the
    // unfinished files waits while one is between its making and its note, and once it has
    // begun, this thread makes none and waits for the end it brings.
    sigprocmask(SIG_BLOCK, &interrupts, &previous);
    g_opening.fetch_add(1);
    if (g_removing.load()) {
        g_opening.fetch_sub(1);
        for (;;) pause();
    }
    const int fd = mkstemp(&output->temporary[0]);
    const int make_error = errno;
    if (fd >= 0) note_unfinished_output(output);
    g_opening.fetch_sub(1);
    if (fd >= 0 && guard_interrupts) guard_temporary(output->temporary);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (fd < 0) {
        *output = OutputFile{};
        errno = make_error;
        return false;
    }
    // mkstemp makes the file private; give it the mode a plain new file would get.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    output->file = fdopen(fd, "wb");
    if (!output->file) {
        const int error = errno;
        close(fd);
        output_file_abandon(output);
        errno = error;
        return false;
    }
    return true;
}

bool output_file_open(const std::string& path, OutputFile* output, bool guard_interrupts) {
    return open_output(path, output, guard_interrupts, false);
}

bool output_file_open_regular(const std::string& path, OutputFile* output) {
    return open_output(path, output, false, true);
}

bool regular_file_or_nothing(const std::string& target) {
    struct stat info {};
    if (lstat(target.c_str(), &info) != 0) return errno == ENOENT;
    return S_ISREG(info.st_mode);
}

// The folder the file path ends at is in.
static std::string final_folder(const std::string& path) {
    bool descriptor_name = false;
    return folder_of(final_name(path, &descriptor_name));
}

int lock_output_folder(const std::string& path, int wait_ms, FolderLock* lock) {
    lock->handle = -1;
    const int fd = open(final_folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    // Never a blocking wait: the frame loop holds the lock's taker.
    for (int waited_ms = 0;; waited_ms += 5) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            lock->handle = fd;
            return 1;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        if (waited_ms >= wait_ms) {
            close(fd);
            return 0;
        }
        const timespec pause{0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    close(fd);
    return -1;
}

void unlock_output_folder(FolderLock* lock) {
    if (lock->handle < 0) return;
    // Closing the only descriptor of the folder releases the lock.
    close(static_cast<int>(lock->handle));
    lock->handle = -1;
}

void remove_dead_writers_leftovers(const std::string& path) {
    const std::string folder = final_folder(path);
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    const size_t prefix = sizeof kTemporaryPrefix - 1;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (strncmp(name, kTemporaryPrefix, prefix) != 0) continue;
        // ".orvalis-partial-PID-XXXXXX": a name without a process id stays.
        char* end = nullptr;
        errno = 0;
        const long pid = strtol(name + prefix, &end, 10);
        if (end == name + prefix || *end != '-' || errno || pid <= 0 || pid > INT_MAX) continue;
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        unlinkat(dirfd(dir), name, 0);
    }
    closedir(dir);
}

bool sync_output_file(FILE* file) { return fsync(fileno(file)) == 0; }

bool put_output_in_place(const std::string& temporary, const std::string& target) {
    return rename(temporary.c_str(), target.c_str()) == 0;
}

void remove_output_temporary(const std::string& temporary) {
    unlink(temporary.c_str());
}
