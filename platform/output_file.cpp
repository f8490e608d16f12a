// Finishing and abandoning an output file, the same on every platform; the platform files
// open it and provide the steps that differ (syncing, renaming, removing).
#include "platform/output_file.h"

#include <cerrno>

bool output_file_finish(OutputFile* output) {
    FILE* file = output->file;
    output->file = nullptr;
    bool ok = fflush(file) == 0;
    // Only a file in a folder is made durable; a pipe or a terminal cannot be synced.
    if (ok && !output->temporary.empty()) ok = sync_output_file(file);
    int error = ok ? 0 : errno;
    if (fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // A regular file's place is taken by nothing else: not even what appeared there since.
    if (ok && output->regular_only && !regular_file_or_nothing(output->target)) {
        ok = false;
        output->not_regular = true;
        error = EINVAL;
    }
    if (ok && !output->temporary.empty() && !put_output_in_place(output->temporary, output->target)) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        output_file_abandon(output);
        errno = error;
        return false;
    }
    unguard_temporary();
    forget_unfinished_output(output);
    output->temporary.clear();
    return true;
}

void output_file_abandon(OutputFile* output) {
    if (output->file) fclose(output->file);
    output->file = nullptr;
    if (!output->temporary.empty()) remove_output_temporary(output->temporary);
    unguard_temporary();
    forget_unfinished_output(output);
    output->temporary.clear();
}
