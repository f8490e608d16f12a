// Output files on Windows: an exclusively created temporary file in the target's folder,
// _commit, and MoveFileEx, which (unlike rename) replaces an existing target. A console
// control event (Ctrl+C, closing the console) ends the process without the temporary file
// (close_request_win32.cpp). A device name (NUL, CON) is written directly. Names are UTF-8
// and go to the system's wide calls. The temporary file's name carries the writer's process
// id, so that what a killed writer left is known as such; a named mutex per folder is the
// writers' lock.
#include "platform/output_file.h"

#include "platform/interrupted_end.h"
#include "platform/wide_text.h"

#include <windows.h>  // Required for: MoveFileExW(), SetConsoleCtrlHandler()

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <io.h>  // Required for: _open(), _commit()
#include <sys/stat.h>

// How many outputs may be open at once and still be removed by remove_unfinished_outputs.
static const int kUnfinishedSlots = 256;

// A slot's state: free, its name being written, naming an open file, or that file removed.
enum : LONG { kSlotFree = 0, kSlotFilling = 1, kSlotInUse = 2, kSlotRemoved = 3 };

// All mutable state of this file: whether an interrupt must end the process at once (a
// guarded output is open), and the temporary files of all open outputs with their handles.
static volatile LONG g_guarded = 0;
static volatile LONG g_opening = 0;  // threads between creating a temporary file and noting it
static wchar_t g_unfinished[kUnfinishedSlots][MAX_PATH + 64];
static HANDLE g_unfinished_handle[kUnfinishedSlots];
static volatile LONG g_unfinished_state[kUnfinishedSlots];

// Notes an output's temporary file, open as handle, among the unfinished ones.
static void note_unfinished_output(OutputFile* output, HANDLE handle) {
    const std::wstring wide = wide_text(output->temporary.c_str());
    if (wide.size() >= MAX_PATH + 64) return;
    for (int i = 0; i < kUnfinishedSlots; ++i) {
        if (InterlockedCompareExchange(&g_unfinished_state[i], kSlotFilling, kSlotFree) != kSlotFree)
            continue;
        memcpy(g_unfinished[i], wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
        g_unfinished_handle[i] = handle;
        InterlockedExchange(&g_unfinished_state[i], kSlotInUse);
        output->slot = i;
        return;
    }
}

void forget_unfinished_output(OutputFile* output) {
    if (output->slot >= 0) InterlockedExchange(&g_unfinished_state[output->slot], kSlotFree);
    output->slot = -1;
}

// The handle is closed first: the file goes at once, not when the system gets round to
// closing the handles of a process that has ended (a reader would see it until then). Each
// file is removed once, however many threads ask.
void remove_unfinished_outputs() {
    // A file being created now is noted first (for two seconds at most: a creation that hangs
    // does not hold the end up); one created after an interrupt's end began is not made.
    for (int waited = 0; waited < 2000 && InterlockedCompareExchange(&g_opening, 0, 0) > 0; ++waited)
        Sleep(1);
    for (int i = 0; i < kUnfinishedSlots; ++i) {
        if (InterlockedCompareExchange(&g_unfinished_state[i], kSlotRemoved, kSlotInUse) != kSlotInUse)
            continue;
        CloseHandle(g_unfinished_handle[i]);
        DeleteFileW(g_unfinished[i]);
    }
}

// A guarded output is open: the first control event ends the process without it.
static BOOL WINAPI remove_on_control_event(DWORD) {
    if (InterlockedCompareExchange(&g_guarded, 0, 0)) end_process_on_interrupt();
    return FALSE;  // the program ends anyway: the next handler decides
}

// The C library's error number for the system's last error.
static int errno_of_last_error() {
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return ENOENT;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_NOT_SAME_DEVICE: return EXDEV;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EBUSY;
        case ERROR_WRITE_PROTECT: return EROFS;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: return EEXIST;
        default: return EACCES;
    }
}

// True when the last part of path is one of the names Windows keeps for devices in every
// folder (NUL, CON, PRN, AUX, COM1-9, LPT1-9), with or without an extension.
static bool is_device_name(const std::string& path) {
    const size_t slash = path.find_last_of("/\\:");
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    if (name == "NUL" || name == "CON" || name == "PRN" || name == "AUX" || name == "CONIN$" ||
        name == "CONOUT$")
        return true;
    return name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) &&
           name[3] >= '1' && name[3] <= '9';
}

static void guard_temporary() {
    if (InterlockedExchange(&g_guarded, 1) == 0) SetConsoleCtrlHandler(remove_on_control_event, TRUE);
}

void unguard_temporary() {
    if (InterlockedExchange(&g_guarded, 0) == 1) SetConsoleCtrlHandler(remove_on_control_event, FALSE);
}

// The folder part of path, with its separator ("" when none).
static std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

static const char kTemporaryPrefix[] = ".orvalis-partial-";

// Opens an output; with regular_only, a path that is there as anything but a regular file is
// refused instead of written directly.
static bool open_output(const std::string& path, OutputFile* output, bool guard_interrupts,
                        bool regular_only) {
    *output = OutputFile{};
    output->path = path;
    output->regular_only = regular_only;
    struct _stat info {};
    if (is_device_name(path) ||
        (_wstat(wide_text(path.c_str()).c_str(), &info) == 0 && !(info.st_mode & _S_IFREG))) {
        if (regular_only) {
            output->not_regular = true;
            errno = EINVAL;
            return false;
        }
        output->file = _wfopen(wide_text(path.c_str()).c_str(), L"wb");
        return output->file != nullptr;
    }
    output->target = path;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        output->temporary = folder_of(path) + kTemporaryPrefix +
                            std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
        // Delete sharing lets the file be removed while a handle to it is still open.
        // An interrupt's handler runs beside this thread and removes what is noted: it waits
        // while a file is between its creation and its note, and once it has begun, no file
        // is created (this thread waits for the end).
        InterlockedIncrement(&g_opening);
        if (interrupt_is_ending_process()) {
            InterlockedDecrement(&g_opening);
            for (;;) Sleep(INFINITE);
        }
        const HANDLE handle = CreateFileW(wide_text(output->temporary.c_str()).c_str(),
                                          GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            InterlockedDecrement(&g_opening);
            errno = errno_of_last_error();
            if (errno != EEXIST) break;
            continue;
        }
        note_unfinished_output(output, handle);
        InterlockedDecrement(&g_opening);
        if (interrupt_is_ending_process()) {  // it may have looked before the note
            remove_unfinished_outputs();
            for (;;) Sleep(INFINITE);
        }
        if (guard_interrupts) guard_temporary();
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
        output->file = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
        if (!output->file) {
            const int error = errno;
            if (fd >= 0) _close(fd);
            else CloseHandle(handle);
            output_file_abandon(output);
            errno = error;
            return false;
        }
        return true;
    }
    const int error = errno;
    *output = OutputFile{};
    errno = error;
    return false;
}

bool output_file_open(const std::string& path, OutputFile* output, bool guard_interrupts) {
    return open_output(path, output, guard_interrupts, false);
}

bool output_file_open_regular(const std::string& path, OutputFile* output) {
    return open_output(path, output, false, true);
}

bool regular_file_or_nothing(const std::string& target) {
    if (is_device_name(target)) return false;
    struct _stat info {};
    if (_wstat(wide_text(target.c_str()).c_str(), &info) != 0) return errno == ENOENT;
    return (info.st_mode & _S_IFREG) != 0;
}

int lock_output_folder(const std::string& path, int wait_ms, FolderLock* lock) {
    lock->handle = -1;
    // The mutex is named after the folder's full path, in one case (Windows' names are
    // caseless), hashed: a mutex name may not hold a backslash.
    const std::wstring folder = wide_text((folder_of(path).empty() ? "." : folder_of(path)).c_str());
    wchar_t full[MAX_PATH * 4];
    const DWORD length = GetFullPathNameW(folder.c_str(), MAX_PATH * 4, full, nullptr);
    if (length == 0 || length >= MAX_PATH * 4) return -1;
    CharLowerBuffW(full, length);
    unsigned long long hash = 14695981039346656037ull;  // FNV-1a
    for (DWORD i = 0; i < length; ++i) {
        if (full[i] == L'\\' && i + 1 == length) break;  // a trailing separator: the same folder
        hash = (hash ^ full[i]) * 1099511628211ull;
    }
    const std::wstring name = L"Local\\orvalis-folder-" + std::to_wstring(hash);
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex) return -1;
    const DWORD waited = WaitForSingleObject(mutex, static_cast<DWORD>(wait_ms));
    // An abandoned mutex (its holder died) is held now all the same.
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        lock->handle = reinterpret_cast<intptr_t>(mutex);
        return 1;
    }
    CloseHandle(mutex);
    return waited == WAIT_TIMEOUT ? 0 : -1;
}

void unlock_output_folder(FolderLock* lock) {
    if (lock->handle < 0) return;
    const HANDLE mutex = reinterpret_cast<HANDLE>(static_cast<intptr_t>(lock->handle));
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    lock->handle = -1;
}

// True when no process of that id runs.
static bool process_gone(unsigned long pid) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool gone = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return gone;
}

void remove_dead_writers_leftovers(const std::string& path) {
    const std::string folder = folder_of(path);
    WIN32_FIND_DATAW found;
    const HANDLE search =
        FindFirstFileW(wide_text((folder + kTemporaryPrefix + "*").c_str()).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    const size_t prefix = sizeof kTemporaryPrefix - 1;
    do {
        // ".orvalis-partial-PID-ATTEMPT": a name without a process id stays.
        const wchar_t* digits = found.cFileName + prefix;
        wchar_t* end = nullptr;
        const unsigned long pid = wcstoul(digits, &end, 10);
        if (end == digits || *end != L'-' || pid == 0 || pid == GetCurrentProcessId()) continue;
        if (process_gone(pid))
            DeleteFileW((wide_text(folder.c_str()) + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

bool sync_output_file(FILE* file) { return _commit(_fileno(file)) == 0; }

bool put_output_in_place(const std::string& temporary, const std::string& target) {
    if (MoveFileExW(wide_text(temporary.c_str()).c_str(), wide_text(target.c_str()).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    errno = errno_of_last_error();
    return false;
}

void remove_output_temporary(const std::string& temporary) {
    _wunlink(wide_text(temporary.c_str()).c_str());
}
