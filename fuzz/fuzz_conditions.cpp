// The preprocessor's conditions, as the include resolver follows them: every directive line of
// the input is fed in order; the last line is read as a "#if" expression as well.
#include "fuzz_support.h"

#include "source/preprocessor_conditions.h"
#include "source/source_text.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string source(reinterpret_cast<const char*>(data), size);
    const std::string text = without_comments(source);
    ConditionState state;
    std::string last_line;
    for (size_t start : line_starts(text)) {
        std::string name;
        size_t rest = 0;
        size_t end = start;
        while (end < text.size() && line_end_length(text, end) == 0) ++end;
        last_line = text.substr(start, end - start);
        if (!directive_at(text, start, &name, &rest)) continue;
        fuzz_check(rest >= start && rest <= end, "a directive's rest outside its line");
        follow_directive(&state, name, text.substr(rest, end - rest));
        surely_skipped(state);
    }
    condition_value(state, last_line);
    return 0;
}
