// Output files on Windows: an exclusively created temporary file in the target's folder,
// _commit, and MoveFileEx, which (unlike rename) replaces an existing target. A console
// control event (Ctrl+C, closing the console) removes the temporary file first. A device
// name (NUL, CON) is written directly. Names are UTF-8 and go to the system's wide calls.
#include "platform/output_file.h"

#include "platform/wide_text.h"

#include <windows.h>  // Required for: MoveFileExW(), SetConsoleCtrlHandler()

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>  // Required for: _open(), _commit()
#include <sys/stat.h>

// All mutable state of this file: the temporary file to remove on a console control event.
static wchar_t g_interrupted_temporary[MAX_PATH + 64];

// Removes the temporary file and lets the default handler end the process.
static BOOL WINAPI remove_on_control_event(DWORD) {
    if (g_interrupted_temporary[0]) DeleteFileW(g_interrupted_temporary);
    return FALSE;
}

static void guard_temporary(const std::string& temporary) {
    const std::wstring wide = wide_text(temporary.c_str());
    if (wide.size() >= MAX_PATH + 64) return;
    memcpy(g_interrupted_temporary, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    SetConsoleCtrlHandler(remove_on_control_event, TRUE);
}

void unguard_temporary() {
    if (!g_interrupted_temporary[0]) return;
    SetConsoleCtrlHandler(remove_on_control_event, FALSE);
    g_interrupted_temporary[0] = '\0';
}

// The folder part of path, with its separator ("" when none).
static std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool output_file_open(const std::string& path, OutputFile* output, bool guard_interrupts) {
    *output = OutputFile{};
    output->path = path;
    struct _stat info {};
    if (_wstat(wide_text(path.c_str()).c_str(), &info) == 0 && !(info.st_mode & _S_IFREG)) {
        output->file = _wfopen(wide_text(path.c_str()).c_str(), L"wb");
        return output->file != nullptr;
    }
    output->target = path;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        output->temporary = folder_of(path) + ".orvalis-partial-" +
                            std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
        const int fd = _wopen(wide_text(output->temporary.c_str()).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                             _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            if (guard_interrupts) guard_temporary(output->temporary);
            output->file = _fdopen(fd, "wb");
            if (!output->file) {
                _close(fd);
                output_file_abandon(output);
                return false;
            }
            return true;
        }
        if (errno != EEXIST) break;
    }
    *output = OutputFile{};
    return false;
}

bool sync_output_file(FILE* file) { return _commit(_fileno(file)) == 0; }

bool put_output_in_place(const std::string& temporary, const std::string& target) {
    if (MoveFileExW(wide_text(temporary.c_str()).c_str(), wide_text(target.c_str()).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    errno = EACCES;
    return false;
}

void remove_output_temporary(const std::string& temporary) {
    _wunlink(wide_text(temporary.c_str()).c_str());
}
