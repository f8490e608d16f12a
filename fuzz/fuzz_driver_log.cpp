// The translation of GL drivers' logs. The input is a log, a source and the bytes of a
// mapping, split at "\n---\n". Every message names the file; a Mesa position mapped back
// exactly lies inside the source.
#include "fuzz_support.h"

#include "source/driver_log.h"
#include "source/source_text.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> pieces = split_pieces(data, size, "\n---\n");
    const std::string& log = pieces[0];
    const std::string source = pieces.size() > 1 ? pieces[1] : "";
    const std::string settings = pieces.size() > 2 ? pieces[2] : "";

    SourceMapping mapping;
    const bool with_mapping = settings.size() >= 3;
    if (with_mapping) {
        mapping.line_names_next = settings[0] & 1;
        mapping.full_precision = settings[0] & 2;
        mapping.generated_line = static_cast<signed char>(settings[1]);
        mapping.entry_line = static_cast<signed char>(settings[2]);
    }
    const std::string file = "fuzz.glsl";
    for (int failed = 0; failed < 2; ++failed) {
        const std::vector<std::string> messages = translate_driver_log(
            log, file, failed, pieces.size() > 1 ? &source : nullptr,
            with_mapping ? &mapping : nullptr);
        for (const std::string& message : messages)
            fuzz_check(message.compare(0, file.size(), file) == 0,
                       "a message does not name the file: " + message);
    }

    // Positions as Mesa reports them, from the mapping's bytes (a few: each call reads the
    // source whole, as a log's translation does once).
    const std::vector<size_t> starts = line_starts(source);
    for (size_t i = 3; i + 1 < settings.size() && i < 3 + 2 * 8; i += 2) {
        const int reported_line = static_cast<signed char>(settings[i]);
        const int reported_column = static_cast<unsigned char>(settings[i + 1]);
        int line = -7, column = -7;
        if (mesa_source_position(source, reported_line, reported_column, &line, &column,
                                 with_mapping ? &mapping : nullptr))
            check_position(source, starts, line, column,
                           "Mesa's " + std::to_string(reported_line) + ":" +
                               std::to_string(reported_column));
    }
    return 0;
}
