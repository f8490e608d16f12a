// File watch on Windows with ReadDirectoryChangesW. The directory of the name is watched with
// an overlapped read that is checked, never waited for, whenever the caller asks. Windows
// reports no "closed after writing": a change to the name only makes a save pending, and it
// counts as finished once the file can be opened while refusing other writers, that is once
// no program has it open for writing any more (a file renamed onto the name is closed already,
// so it counts at once).
#include "platform/file_watch.h"
#include "platform/wide_text.h"

#include <windows.h>

#include <cstdio>
#include <string>

// All mutable state of this file.
static HANDLE g_directory = INVALID_HANDLE_VALUE;
static OVERLAPPED g_overlapped{};
static std::wstring g_path;  // the file, as given
static std::wstring g_name;  // its last component, compared without regard to case
static bool g_pending = false;  // changed since the last finished save
static bool g_reading = false;  // a read of changes is under way
// ReadDirectoryChangesW needs a DWORD-aligned buffer.
alignas(DWORD) static unsigned char g_buffer[16 * 1024];

static const DWORD kFilter =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;

// Asks for the next batch of changes; false when the directory can no longer be read.
static bool ask_for_changes() {
    ResetEvent(g_overlapped.hEvent);
    g_reading = ReadDirectoryChangesW(g_directory, g_buffer, sizeof g_buffer, FALSE, kFilter,
                                      nullptr, &g_overlapped, nullptr) != 0;
    return g_reading;
}

static void report_failure(const char* path) {
    fprintf(stderr, "orvalis: cannot watch %s: error %lu\n", path,
            static_cast<unsigned long>(GetLastError()));
}

bool file_watch_start(const char* path) {
    file_watch_stop();
    g_path = wide_text(path);
    const size_t slash = g_path.find_last_of(L"\\/");
    const std::wstring directory = slash == std::wstring::npos ? L"." : g_path.substr(0, slash + 1);
    g_name = slash == std::wstring::npos ? g_path : g_path.substr(slash + 1);
    g_directory = CreateFileW(directory.c_str(), FILE_LIST_DIRECTORY,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                              nullptr);
    g_overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (g_directory == INVALID_HANDLE_VALUE || !g_overlapped.hEvent || !ask_for_changes()) {
        report_failure(path);
        file_watch_stop();
        return false;
    }
    return true;
}

// Notes what one batch of changes did to the name.
static void read_changes(DWORD length) {
    if (length == 0) {  // the batch did not fit: the name may have changed, so check it
        g_pending = true;
        return;
    }
    for (DWORD at = 0; at < length;) {
        const auto* change = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(g_buffer + at);
        const std::wstring name(change->FileName, change->FileNameLength / sizeof(WCHAR));
        if (CompareStringOrdinal(name.c_str(), -1, g_name.c_str(), -1, TRUE) == CSTR_EQUAL) {
            if (change->Action != FILE_ACTION_REMOVED &&
                change->Action != FILE_ACTION_RENAMED_OLD_NAME)
                g_pending = true;
        }
        if (change->NextEntryOffset == 0) break;
        at += change->NextEntryOffset;
    }
}

// True when nobody has the file open for writing: it opens while refusing other writers.
// False too when the file is not there (deleted: nothing to show until it is back).
static bool nobody_writes() {
    const HANDLE file = CreateFileW(g_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (GetLastError() != ERROR_SHARING_VIOLATION) g_pending = false;
        return false;
    }
    CloseHandle(file);
    return true;
}

bool file_watch_saved() {
    if (g_directory == INVALID_HANDLE_VALUE) return false;
    DWORD length = 0;
    while (g_reading && GetOverlappedResult(g_directory, &g_overlapped, &length, FALSE)) {
        read_changes(length);
        ask_for_changes();
    }
    if (!g_pending || !nobody_writes()) return false;
    g_pending = false;
    return true;
}

// NOTE: no waking thread here yet; a sleeping caller looks now and then instead.
bool file_watch_wake_on_change(void (*)()) { return false; }

// Windows counts a save only once the file opens while refusing other writers, so there is
// nothing held to release.
void file_watch_release() {}

void file_watch_stop() {
    if (g_directory != INVALID_HANDLE_VALUE) {
        if (g_reading) {
            CancelIo(g_directory);
            // The read must be over before its buffer and event may be used again.
            DWORD length = 0;
            GetOverlappedResult(g_directory, &g_overlapped, &length, TRUE);
        }
        CloseHandle(g_directory);
    }
    if (g_overlapped.hEvent) CloseHandle(g_overlapped.hEvent);
    g_directory = INVALID_HANDLE_VALUE;
    g_overlapped = OVERLAPPED{};
    g_path.clear();
    g_name.clear();
    g_pending = false;
    g_reading = false;
}
