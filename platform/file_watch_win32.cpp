// File watch on Windows with ReadDirectoryChangesW. The directory of the name is watched with
// an overlapped read that is checked, never waited for, whenever the caller asks. Windows
// reports no "closed after writing": a change to the name only makes a save pending, and it
// counts as finished once the file can be opened while refusing other writers, that is once
// no program has it open for writing any more (a file renamed onto the name is closed already,
// so it counts at once). A name deleted or renamed away is told once, after it has stayed
// gone for a moment (an editor that deletes and creates the file is no news). A thread of its
// own can wake a sleeping caller when the directory changes.
#include "platform/file_watch.h"

#include "platform/standard_streams.h"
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
static bool g_gone_pending = false;   // the name went; told once it stays gone a moment
static bool g_reported_gone = false;  // its going was told
static ULONGLONG g_gone_since = 0;    // when it was first seen gone, in milliseconds
// The waking thread, the event that stops it, the event that lets it wait for the next
// change (set once the caller has read the last one), and what it calls.
static HANDLE g_waker = nullptr;
static HANDLE g_waker_stop = nullptr;
static HANDLE g_waker_armed = nullptr;
static void (*g_wake)() = nullptr;

// How long a name must stay gone before that is told.
static const ULONGLONG kGoneGraceMilliseconds = 200;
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
    print_text(stderr, "orvalis: cannot watch %s: error %lu\n", path,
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
            if (change->Action == FILE_ACTION_REMOVED ||
                change->Action == FILE_ACTION_RENAMED_OLD_NAME) {
                if (!g_gone_pending && !g_reported_gone) g_gone_since = GetTickCount64();
                g_gone_pending = !g_reported_gone;
            } else {
                g_pending = true;
            }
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

// True when the watched name is there (a file or not).
static bool name_exists() { return GetFileAttributesW(g_path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool file_watch_saved() {
    if (g_directory == INVALID_HANDLE_VALUE) return false;
    DWORD length = 0;
    while (g_reading && GetOverlappedResult(g_directory, &g_overlapped, &length, FALSE)) {
        read_changes(length);
        ask_for_changes();
    }
    if (g_waker_armed) SetEvent(g_waker_armed);
    if (g_gone_pending) {
        // Gone and still gone after a moment: told once, so the caller can say so.
        if (name_exists()) {
            g_gone_pending = false;
        } else {
            if (GetTickCount64() - g_gone_since < kGoneGraceMilliseconds) return false;
            g_gone_pending = false;
            g_reported_gone = true;
            g_pending = false;
            return true;
        }
    }
    if (!g_pending || !nobody_writes()) return false;
    g_pending = false;
    g_reported_gone = false;
    return true;
}

// The waking thread: waits until it is armed, then for the directory's next change, and
// wakes the caller; the stop event ends it at either wait.
static DWORD WINAPI wake_on_news(void*) {
    for (;;) {
        const HANDLE armed[2] = {g_waker_stop, g_waker_armed};
        if (WaitForMultipleObjects(2, armed, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return 0;
        const HANDLE news[2] = {g_waker_stop, g_overlapped.hEvent};
        if (WaitForMultipleObjects(2, news, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return 0;
        g_wake();
    }
}

bool file_watch_wake_on_change(void (*wake)()) {
    if (g_directory == INVALID_HANDLE_VALUE || g_waker) return g_waker != nullptr;
    g_wake = wake;
    g_waker_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_waker_armed = CreateEventW(nullptr, FALSE, TRUE, nullptr);  // armed from the start
    if (g_waker_stop && g_waker_armed)
        g_waker = CreateThread(nullptr, 0, wake_on_news, nullptr, 0, nullptr);
    if (!g_waker) {
        if (g_waker_stop) CloseHandle(g_waker_stop);
        if (g_waker_armed) CloseHandle(g_waker_armed);
        g_waker_stop = g_waker_armed = nullptr;
        return false;
    }
    return true;
}

// Windows counts a save only once the file opens while refusing other writers, so there is
// nothing held to release.
void file_watch_release() {}

void file_watch_stop() {
    if (g_waker) {
        SetEvent(g_waker_stop);
        WaitForSingleObject(g_waker, INFINITE);
        CloseHandle(g_waker);
        CloseHandle(g_waker_stop);
        CloseHandle(g_waker_armed);
        g_waker = g_waker_stop = g_waker_armed = nullptr;
    }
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
    g_gone_pending = g_reported_gone = false;
}
