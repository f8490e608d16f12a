// File watch on Linux with inotify. The folder of the name is watched, and the folders of
// every symbolic link it leads through and of the name it ends at. Events are read without
// blocking whenever the caller asks. A save counts once a read lease can be had on the file:
// Linux refuses one while any program has the file open for writing, and while the lease is
// held a program that opens the file for writing waits, so the file is read between writers,
// never during one.
#include "platform/file_watch.h"

#include <cerrno>
#include <climits>  // Required for: PATH_MAX
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>  // Required for: clock_gettime()
#include <fcntl.h>  // Required for: F_SETLEASE
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

// A watched folder and the name in it that counts.
struct WatchedName {
    int descriptor = -1;
    std::string folder;
    std::string name;
};

// What a file was at its last counted save; an overflowed event queue is a save only when
// the file is no longer that.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{}, changed{};
};

// All mutable state of this file.
static int g_inotify = -1;
static std::string g_path;
static std::vector<WatchedName> g_chain;  // the name as given, each link's target, ..., the file
static bool g_pending = false;            // a save may have happened and is not yet reported
static bool g_writing = false;            // the file was modified after its last close
static bool g_overflowed = false;         // events were lost: compare the file's identity
static bool g_reported_gone = false;      // the name's going (or turning into no file) was told
static bool g_gone_pending = false;       // the name is gone; told once it stays gone a moment
static double g_gone_since = 0.0;         // when it was first seen gone, monotonic seconds

// How long a name must stay gone before that is told: an editor that saves by deleting and
// creating the file leaves it gone for a moment, which is no news.
static const double kGoneGraceSeconds = 0.2;

// Monotonic seconds.
static double seconds_now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
static FileIdentity g_identity;
static int g_lease = -1;                  // the descriptor holding a read lease, or -1
// The waking thread: it sleeps in poll until the watch has news, calls g_wake once and waits
// until file_watch_saved has read the news (g_armed) or the watch stops (g_stop_pipe).
static std::thread g_waker;
static std::mutex g_waker_mutex;
static std::condition_variable g_waker_armed;
static bool g_armed = false;
static bool g_stopping = false;
static int g_stop_pipe[2] = {-1, -1};
static void (*g_wake)() = nullptr;

static const uint32_t kEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MODIFY | IN_DELETE | IN_MOVED_FROM;

// Splits path into its folder ("." when none) and its last component.
static void split_path(const std::string& path, std::string* folder, std::string* name) {
    const size_t slash = path.rfind('/');
    *folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Watches the name, each link of its chain and where the chain ends (which need not exist
// yet). Folders that no longer take part are dropped.
static void follow_chain() {
    std::vector<WatchedName> chain;
    std::string path = g_path;
    for (int hops = 0; hops < 40; ++hops) {
        WatchedName watched;
        split_path(path, &watched.folder, &watched.name);
        watched.descriptor = inotify_add_watch(g_inotify, watched.folder.c_str(), kEvents);
        chain.push_back(watched);
        struct stat info {};
        char target[PATH_MAX];
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
        const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        if (length <= 0) break;
        target[length] = '\0';
        path = target[0] == '/' ? std::string(target) : watched.folder + "/" + target;
    }
    // NOTE: a folder watched twice has one descriptor; remove only those no longer used.
    for (const WatchedName& old : g_chain) {
        bool kept = old.descriptor < 0;
        for (const WatchedName& now : chain) kept = kept || now.descriptor == old.descriptor;
        if (!kept) inotify_rm_watch(g_inotify, old.descriptor);
    }
    g_chain = chain;
}

// The identity of the file the name leads to; size -1 when there is none.
static FileIdentity identity_of(const std::string& path) {
    FileIdentity identity;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return identity;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modified = info.st_mtim;
    identity.changed = info.st_ctim;
    return identity;
}

static bool same_identity(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
           a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
}

bool file_watch_start(const char* path) {
    file_watch_stop();
    g_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (g_inotify < 0) {
        fprintf(stderr, "orvalis: cannot watch %s: %s\n", path, strerror(errno));
        return false;
    }
    g_path = path;
    follow_chain();
    if (g_chain.empty() || g_chain.front().descriptor < 0) {
        fprintf(stderr, "orvalis: cannot watch %s: %s\n", path, strerror(errno));
        file_watch_stop();
        return false;
    }
    // A writer that opens the file while a lease is held makes the kernel send SIGIO, whose
    // default would end the program; the lease is given back within the frame anyway.
    signal(SIGIO, SIG_IGN);
    g_identity = identity_of(g_path);
    return true;
}

// Notes what one event says of the watched names.
static void take_event(const inotify_event& event, bool* rechain) {
    if (event.mask & IN_Q_OVERFLOW) {
        // Events were lost: any of them may have been a save, or a link changed.
        g_pending = true;
        g_overflowed = true;
        g_writing = false;
        *rechain = true;
        return;
    }
    if (event.len == 0) return;
    for (size_t i = 0; i < g_chain.size(); ++i) {
        const WatchedName& watched = g_chain[i];
        if (event.wd != watched.descriptor || watched.name != event.name) continue;
        const bool last = i + 1 == g_chain.size();
        if (event.mask & (IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM)) {
            // A name of the chain came or went: it may be a link now, or lead elsewhere.
            *rechain = true;
            if (event.mask & (IN_CREATE | IN_MOVED_TO)) g_pending = true;
            if (last && (event.mask & IN_MOVED_TO)) g_writing = false;  // moved in whole
            if (last && (event.mask & IN_CREATE)) {
                // A plain new file is only the start of writing it, and its close finishes
                // the save; a link (symbolic or hard) to a file that is there is whole.
                struct stat info {};
                const std::string path = watched.folder + "/" + watched.name;
                g_writing = lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                            info.st_nlink == 1;
            }
        }
        if (last && (event.mask & IN_MODIFY)) g_writing = true;
        if (last && (event.mask & IN_CLOSE_WRITE)) {
            g_pending = true;
            g_writing = false;
        }
    }
}

// Takes a read lease on the file, which Linux refuses while any program has it open for
// writing. Returns 1 when it is held, 0 when a writer is at it, -1 when no lease can be had
// here (a file of another owner, a file system without leases).
static int take_lease() {
    const int fd = open(g_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno == EWOULDBLOCK || errno == ETXTBSY ? 0 : -1;
    if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        g_lease = fd;
        return 1;
    }
    const int error = errno;
    close(fd);
    return error == EAGAIN ? 0 : -1;
}

// The waking thread's loop.
static void wake_on_news() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(g_waker_mutex);
            g_waker_armed.wait(lock, [] { return g_armed || g_stopping; });
            if (g_stopping) return;
        }
        pollfd fds[2] = {{g_inotify, POLLIN, 0}, {g_stop_pipe[0], POLLIN, 0}};
        while (poll(fds, 2, -1) < 0 && errno == EINTR) {
        }
        if (fds[1].revents) return;
        {
            std::lock_guard<std::mutex> lock(g_waker_mutex);
            g_armed = false;
        }
        g_wake();
    }
}

bool file_watch_wake_on_change(void (*wake)()) {
    if (g_inotify < 0 || g_waker.joinable()) return g_waker.joinable();
    if (pipe(g_stop_pipe) != 0) return false;
    g_wake = wake;
    g_stopping = false;
    g_armed = true;
    g_waker = std::thread(wake_on_news);
    return true;
}

// Lets the waking thread watch for the next news, once this one has been read.
static void arm_waker() {
    if (!g_waker.joinable()) return;
    std::lock_guard<std::mutex> lock(g_waker_mutex);
    g_armed = true;
    g_waker_armed.notify_one();
}

bool file_watch_saved() {
    if (g_inotify < 0) return false;
    file_watch_release();
    bool rechain = false;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = read(g_inotify, buffer, sizeof buffer);
        if (length <= 0) break;  // EAGAIN: nothing more for now
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            take_event(*event, &rechain);
        }
    }
    arm_waker();
    if (rechain) follow_chain();
    if (!rechain && !g_pending && !g_gone_pending) return false;  // nothing happened
    // A name that is gone, or is no regular file (a folder), is no save; once it has stayed
    // so for a moment it is told once, so the caller can say so (the file that was read stays
    // what it was).
    struct stat info {};
    const bool is_file = stat(g_path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    if (!is_file) {
        g_pending = g_overflowed = false;
        if (g_reported_gone) {
            g_gone_pending = false;
            return false;
        }
        if (!g_gone_pending) {
            g_gone_pending = true;
            g_gone_since = seconds_now();
        }
        if (seconds_now() - g_gone_since < kGoneGraceSeconds) return false;
        g_gone_pending = false;
        g_reported_gone = true;
        return true;
    }
    g_gone_pending = false;
    if (!g_pending || g_writing || !is_file) return false;
    const FileIdentity identity = identity_of(g_path);
    if (g_overflowed && same_identity(identity, g_identity)) {
        g_pending = g_overflowed = false;
        return false;
    }
    if (take_lease() == 0) return false;  // a writer is still at it: its close comes later
    g_pending = g_overflowed = g_reported_gone = false;
    g_identity = identity;
    return true;
}

void file_watch_release() {
    if (g_lease < 0) return;
    fcntl(g_lease, F_SETLEASE, F_UNLCK);
    close(g_lease);
    g_lease = -1;
}

void file_watch_stop() {
    if (g_waker.joinable()) {
        {
            std::lock_guard<std::mutex> lock(g_waker_mutex);
            g_stopping = true;
            g_waker_armed.notify_one();
        }
        const char stop = 1;
        if (write(g_stop_pipe[1], &stop, 1) < 0) {
            // The pipe is ours and empty; a failed write leaves the thread in poll, which
            // the closing below cannot end, so say so rather than hang silently.
            perror("orvalis: stopping the file watch");
        }
        g_waker.join();
        close(g_stop_pipe[0]);
        close(g_stop_pipe[1]);
        g_stop_pipe[0] = g_stop_pipe[1] = -1;
    }
    file_watch_release();
    if (g_inotify >= 0) close(g_inotify);  // closing drops every watch
    g_inotify = -1;
    g_chain.clear();
    g_path.clear();
    g_pending = g_writing = g_overflowed = g_reported_gone = g_gone_pending = false;
}
