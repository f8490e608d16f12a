// The include resolver on a set of files the input makes in a temporary folder (see
// write_file_set): the first file is read with "#include" lines resolved beside it and in its
// "inc" folder. Every line of the result is traced to a line of a file that was read, and
// every error names a place in the file it is about.
#include "fuzz_support.h"

#include "source/includes.h"
#include "source/source_text.h"

#include <cstdint>
#include <map>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = make_fuzz_folder();
    const std::vector<FuzzFile> files = write_file_set(data, size, folder);
    std::map<std::string, std::string> text_of;
    std::map<std::string, int> lines_of;
    for (const FuzzFile& file : files) {
        text_of[folder + "/" + file.name] = file.text;
        lines_of[folder + "/" + file.name] = static_cast<int>(line_starts(file.text).size());
    }

    const std::string first = folder + "/" + files[0].name;
    AssembledSource source;
    std::string error;
    const std::vector<std::string> predefined = {"BUFFER_0"};
    if (append_with_includes(first, files[0].text, {folder + "/inc"}, &source, &error, predefined)) {
        const size_t lines = line_starts(source.text).size();
        fuzz_check(source.origins.empty() || source.origins.size() >= lines - 1,
                   "lines of the assembled text without an origin");
        for (const LineOrigin& origin : source.origins) {
            fuzz_check(origin.file >= 0 && origin.file < static_cast<int>(source.files.size()),
                       "an origin in no file");
            auto known = lines_of.find(source.files[origin.file]);
            if (known == lines_of.end()) continue;  // the same file by another path
            const int file_lines = known->second;
            fuzz_check(origin.line >= 1 && origin.line <= file_lines,
                       "origin line " + std::to_string(origin.line) + " outside " +
                           source.files[origin.file]);
        }
        file_texts(source);
        place_message(first + ":" + std::to_string(lines) + ":1: error: x", first, source);
        place_message(first + ":1: error: x", first, source);
    } else {
        fuzz_check(!error.empty(), "failed without saying why");
        for (const auto& file : text_of)
            check_message_positions({error}, file.first, file.second);
    }
    remove_fuzz_folder(folder);
    return 0;
}
