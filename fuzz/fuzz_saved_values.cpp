// The values file: read, written back, and read again. What is written reads back to the same
// file (it is a fixed point of reading and writing), and warnings name a line of the text.
#include "fuzz_support.h"

#include "controls/saved_values.h"
#include "source/source_text.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string file = "fuzz.fs.values";
    std::vector<std::string> warnings;
    const ValuesFile values = parse_values_text(text, file, &warnings);
    fuzz_check(!values.sections.empty() && values.sections[0].preset.empty(),
               "the current values are not first");
    check_message_positions(warnings, file, text);

    const std::string written = format_values_text(values);
    std::vector<std::string> again_warnings;
    const ValuesFile again = parse_values_text(written, file, &again_warnings);
    fuzz_check(format_values_text(again) == written, "what was written reads back otherwise");
    fuzz_check(again.sections.size() == values.sections.size(),
               "what was written has another number of sections");
    return 0;
}
