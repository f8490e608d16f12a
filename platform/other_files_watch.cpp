// The other files' watch, the same on every platform: the standard library's file times and
// sizes, compared when asked.
#include "platform/other_files_watch.h"

#include <chrono>
#include <filesystem>
#include <system_error>

// What a file looked like: its size and modification time (size -1: no file there).
struct FileLook {
    long long size = -1;
    long long modified = 0;
    bool operator==(const FileLook& other) const {
        return size == other.size && modified == other.modified;
    }
};

struct OtherFile {
    std::string path;
    FileLook counted;  // at the last change counted
    FileLook seen;     // at the last look
    std::chrono::steady_clock::time_point seen_since;  // since when it has looked so
};

// How long a changed file must stay the same before the change counts.
static const std::chrono::milliseconds kSettle(150);

// All mutable state of this file.
static std::vector<OtherFile> g_files;

static FileLook look_at(const std::string& path) {
    FileLook look;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) return look;
    const auto modified = std::filesystem::last_write_time(path, error);
    if (error) return look;
    look.size = static_cast<long long>(size);
    look.modified = static_cast<long long>(modified.time_since_epoch().count());
    return look;
}

void watch_other_files(const std::vector<std::string>& paths) {
    std::vector<OtherFile> files;
    const auto now = std::chrono::steady_clock::now();
    for (const std::string& path : paths) {
        // A file watched already goes on as it was, so a change under way is not lost.
        bool known = false;
        for (const OtherFile& old : g_files)
            if (old.path == path && !known) {
                files.push_back(old);
                known = true;
            }
        if (known) continue;
        OtherFile file;
        file.path = path;
        file.counted = file.seen = look_at(path);
        file.seen_since = now;
        files.push_back(file);
    }
    g_files = files;
}

bool other_files_changed() {
    const auto now = std::chrono::steady_clock::now();
    bool changed = false;
    for (OtherFile& file : g_files) {
        const FileLook look = look_at(file.path);
        if (!(look == file.seen)) {
            file.seen = look;
            file.seen_since = now;
        } else if (!(look == file.counted) && now - file.seen_since >= kSettle) {
            file.counted = look;
            changed = true;
        }
    }
    return changed;
}

bool other_files_changing() {
    for (const OtherFile& file : g_files)
        if (!(look_at(file.path) == file.counted)) return true;
    return false;
}
