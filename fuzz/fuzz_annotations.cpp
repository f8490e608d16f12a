// The controls' annotations (Fragmentarium's sliders, colours, groups and presets, the VS Code
// extension's "#iUniform" lines). They are blanked, never moved: the text the driver gets keeps
// every line end where it was, and every annotation and warning names a place in the source.
#include "fuzz_support.h"

#include "source/annotations.h"
#include "source/source_text.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string source(reinterpret_cast<const char*>(data), size);
    const std::string file = "fuzz.frag";
    const AnnotatedText read = read_annotations(source, file);
    fuzz_check(read.changed || read.text == source, "text changed but not said so");
    const std::vector<size_t> starts = line_starts(source);
    fuzz_check(line_starts(read.text).size() == starts.size(),
               "taking the annotations out changed the number of lines");
    for (const Annotation& annotation : read.annotations) {
        check_position(source, starts, annotation.line, annotation.column,
                       "annotation of " + annotation.name);
        fuzz_check(annotation.value_count >= 0 && annotation.value_count <= 16,
                   "value count outside 0..16");
    }
    check_message_positions(read.warnings, file, source);
    return 0;
}
