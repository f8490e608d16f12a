// File watch on Linux with inotify. The directory of the name is watched, and, when the name
// is a symbolic link, the directory of the file it resolves to as well. Events are read
// without blocking whenever the caller asks.
#include "platform/file_watch.h"

#include <climits>  // Required for: PATH_MAX
#include <cstdio>
#include <cstdlib>  // Required for: realpath()
#include <cstring>
#include <errno.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

// A watched directory and the name in it that counts.
struct WatchedName {
    int descriptor = -1;
    std::string directory;
    std::string name;
};

// All mutable state of this file.
static int g_inotify = -1;
static WatchedName g_name;    // the name as given
static WatchedName g_target;  // what a symbolic link resolves to; descriptor -1 when none
static std::string g_path;

static const uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE;

// Splits path into its directory ("." when none) and its last component.
static void split_path(const std::string& path, std::string* directory, std::string* name) {
    const size_t slash = path.rfind('/');
    *directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Watches the directory of the file the link resolves to, when the name is a link to a file
// in another place; forgets an earlier target that no longer applies.
static void follow_link_target() {
    char resolved[PATH_MAX];
    std::string directory, name;
    struct stat info {};
    const bool is_link = lstat(g_path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    if (is_link && realpath(g_path.c_str(), resolved)) split_path(resolved, &directory, &name);
    if (directory == g_target.directory && name == g_target.name) return;
    // NOTE: the same directory twice gives the same descriptor; keep that one watched.
    if (g_target.descriptor >= 0 && g_target.descriptor != g_name.descriptor)
        inotify_rm_watch(g_inotify, g_target.descriptor);
    g_target = WatchedName{};
    if (name.empty()) return;
    g_target.descriptor = inotify_add_watch(g_inotify, directory.c_str(), kEvents);
    g_target.directory = directory;
    g_target.name = name;
}

bool file_watch_start(const char* path) {
    file_watch_stop();
    g_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (g_inotify < 0) {
        fprintf(stderr, "orvalis: cannot watch %s: %s\n", path, strerror(errno));
        return false;
    }
    g_path = path;
    split_path(g_path, &g_name.directory, &g_name.name);
    g_name.descriptor = inotify_add_watch(g_inotify, g_name.directory.c_str(), kEvents);
    if (g_name.descriptor < 0) {
        fprintf(stderr, "orvalis: cannot watch %s: %s\n", path, strerror(errno));
        file_watch_stop();
        return false;
    }
    follow_link_target();
    return true;
}

// True when the event finishes a save of the watched file: closed after writing, or moved in.
// A plain create is only the start of writing a new file, unless it made a link to a file
// that is already there (a symbolic or a hard link).
static bool finishes_save(const inotify_event& event, const WatchedName& watched) {
    if (watched.descriptor < 0 || event.wd != watched.descriptor || event.len == 0 ||
        watched.name != event.name)
        return false;
    if (event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) return true;
    if (!(event.mask & IN_CREATE)) return false;
    struct stat info {};
    const std::string path = watched.directory + "/" + watched.name;
    return lstat(path.c_str(), &info) == 0 && (S_ISLNK(info.st_mode) || info.st_nlink > 1);
}

bool file_watch_saved() {
    if (g_inotify < 0) return false;
    bool saved = false;
    bool name_changed = false;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t length = read(g_inotify, buffer, sizeof buffer);
        if (length <= 0) break;  // EAGAIN: nothing more for now
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (finishes_save(*event, g_name)) {
                saved = true;
                name_changed = true;  // it may be a link now, or no longer one
            } else if (finishes_save(*event, g_target)) {
                saved = true;
            }
        }
    }
    if (name_changed) follow_link_target();
    return saved;
}

void file_watch_stop() {
    if (g_inotify >= 0) close(g_inotify);  // closing drops every watch
    g_inotify = -1;
    g_name = WatchedName{};
    g_target = WatchedName{};
    g_path.clear();
}
