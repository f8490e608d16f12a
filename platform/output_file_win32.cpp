// Output files on Windows: an exclusively created temporary file in the target's folder,
// _commit, and MoveFileEx, which (unlike rename) replaces an existing target. A console
// control event (Ctrl+C, closing the console) removes the temporary file first. A device
// name (NUL, CON) is written directly.
#include "platform/output_file.h"

#include <windows.h>  // Required for: MoveFileExA(), SetConsoleCtrlHandler()

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>  // Required for: _open(), _commit()
#include <sys/stat.h>

// All mutable state of this file: the temporary file to remove on a console control event.
static char g_interrupted_temporary[MAX_PATH + 64];

// Removes the temporary file and lets the default handler end the process.
static BOOL WINAPI remove_on_control_event(DWORD) {
    if (g_interrupted_temporary[0]) DeleteFileA(g_interrupted_temporary);
    return FALSE;
}

static void guard_temporary(const std::string& temporary) {
    if (temporary.size() >= sizeof g_interrupted_temporary) return;
    memcpy(g_interrupted_temporary, temporary.c_str(), temporary.size() + 1);
    SetConsoleCtrlHandler(remove_on_control_event, TRUE);
}

static void unguard_temporary() {
    if (!g_interrupted_temporary[0]) return;
    SetConsoleCtrlHandler(remove_on_control_event, FALSE);
    g_interrupted_temporary[0] = '\0';
}

// The folder part of path, with its separator ("" when none).
static std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool output_file_open(const std::string& path, OutputFile* output) {
    *output = OutputFile{};
    output->path = path;
    struct _stat info {};
    if (_stat(path.c_str(), &info) == 0 && !(info.st_mode & _S_IFREG)) {
        output->file = fopen(path.c_str(), "wb");
        return output->file != nullptr;
    }
    output->target = path;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        output->temporary = folder_of(path) + ".orvalis-partial-" +
                            std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
        const int fd = _open(output->temporary.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                             _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            guard_temporary(output->temporary);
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

bool output_file_finish(OutputFile* output) {
    FILE* file = output->file;
    output->file = nullptr;
    bool ok = fflush(file) == 0;
    if (ok && !output->temporary.empty()) ok = _commit(_fileno(file)) == 0;
    int error = ok ? 0 : errno;
    if (fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && !output->temporary.empty() &&
        !MoveFileExA(output->temporary.c_str(), output->target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        error = EACCES;
    }
    if (!ok) {
        output_file_abandon(output);
        errno = error;
        return false;
    }
    unguard_temporary();
    output->temporary.clear();
    return true;
}

void output_file_abandon(OutputFile* output) {
    if (output->file) fclose(output->file);
    output->file = nullptr;
    if (!output->temporary.empty()) _unlink(output->temporary.c_str());
    unguard_temporary();
    output->temporary.clear();
}
