/*
 * Turns a broken expectation into an abort and gives the fuzz targets their place checks and
 * temporary files. Message checks read a line and column out of each text and pass them to the
 * position check, which ends in the same abort as the other checks. File sets are cut from the
 * input by the splitter and written one by one into a folder that must already exist. The caller
 * removes that folder once its readers are done.
 */
#include "fuzz_support.h"

#include "source/source_text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

void fuzz_check(bool ok, const std::string& what) {
    if (ok) return;
    fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    abort();
}

void check_position(const std::string& text, const std::vector<size_t>& starts, int line,
                    int column, const std::string& what) {
    fuzz_check(line >= 1 && static_cast<size_t>(line) <= starts.size(),
               what + ": line " + std::to_string(line) + " outside 1.." +
                   std::to_string(starts.size()));
    // The check above aborts on a bad line, so this index stays within starts.
    const size_t start = starts[line - 1];
    size_t end = start;
    while (end < text.size() && line_end_length(text, end) == 0) ++end;
    // For "ab\n" start is 0 and end is 2, so columns 1 to 3 pass, 3 being the line end itself.
    fuzz_check(column >= 1 && static_cast<size_t>(column) <= end - start + 1,
               what + ": column " + std::to_string(column) + " of line " + std::to_string(line) +
                   " outside 1.." + std::to_string(end - start + 1));
}

void check_message_positions(const std::vector<std::string>& messages, const std::string& file,
                             const std::string& text) {
    if (messages.empty()) return;
    const std::vector<size_t> starts = line_starts(text);
    for (const std::string& message : messages) {
        if (message.compare(0, file.size() + 1, file + ":") != 0) continue;
        const char* at = message.c_str() + file.size() + 1;
        char* end = nullptr;
        const long line = strtol(at, &end, 10);
        // Without digits closed by a colon the message names no line, so it is passed over.
        if (end == at || *end != ':') continue;
        long column = 1;
        const char* after = end + 1;
        const long maybe_column = strtol(after, &end, 10);
        // A second number counts as a column only when a colon follows: "a.glsl:3: 2 errors" keeps
        // column 1.
        if (end != after && *end == ':') column = maybe_column;
        check_position(text, starts, static_cast<int>(line), static_cast<int>(column),
                       "message \"" + message + "\"");
    }
}

std::string make_fuzz_folder() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvalis-fuzz.XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fuzz_check(mkdtemp(name.data()) != nullptr, "cannot make a temporary folder");
    return name.data();
}

static int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

void remove_fuzz_folder(const std::string& folder) {
    // FTW_DEPTH visits contents before their folder, which remove needs empty; FTW_PHYS keeps the
    // walk from following symbolic links.
    nftw(folder.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void write_fuzz_file(const std::string& path, const std::string& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    fuzz_check(file != nullptr, "cannot write " + path);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

std::vector<std::string> split_pieces(const uint8_t* data, size_t size, const char* separator) {
    const std::string all(reinterpret_cast<const char*>(data), size);
    const size_t length = strlen(separator);
    std::vector<std::string> pieces;
    size_t from = 0;
    for (;;) {
        const size_t at = all.find(separator, from);
        if (at == std::string::npos) break;
        pieces.push_back(all.substr(from, at - from));
        from = at + length;
    }
    // The rest is added even when empty, so there is at least one piece and callers may read
    // pieces[0].
    pieces.push_back(all.substr(from));
    return pieces;
}

std::vector<FuzzFile> write_file_set(const uint8_t* data, size_t size, const std::string& folder) {
    std::vector<FuzzFile> files;
    mkdir((folder + "/inc").c_str(), 0700);
    for (const std::string& piece : split_pieces(data, size, "\n---\n")) {
        const size_t line_end = piece.find('\n');
        std::string raw = piece.substr(0, line_end);
        FuzzFile file;
        file.text = line_end == std::string::npos ? "" : piece.substr(line_end + 1);
        if (raw.compare(0, 4, "inc/") == 0) {
            file.name = "inc/";
            raw = raw.substr(4);
        }
        std::string name;
        for (char c : raw)
            if ((isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-') &&
                name.size() < 24)
                name += c;
        // A name that cannot be a file here ("inc" beside the include folder) gets a made one.
        if (name.empty() || name == "." || name == ".." || (file.name.empty() && name == "inc"))
            name = "f" + std::to_string(files.size()) + ".glsl";
        file.name += name;
        bool seen = false;
        for (const FuzzFile& other : files) seen = seen || other.name == file.name;
        // The first file of a name wins. The first piece has nothing to collide with, so files[0]
        // exists even for empty input.
        if (seen) continue;
        write_fuzz_file(folder + "/" + file.name, file.text);
        files.push_back(file);
    }
    return files;
}
