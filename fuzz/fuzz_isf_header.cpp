// ISF headers: the JSON comment, what the host declares from it for each pass, the controls
// of its INPUTS, and the size expressions of its PASSES. The input is the source, then size
// expressions of its own after "\n---\n" lines. A header's place lies in the source, a size
// read is within 1..16384, and a size not read says why.
#include "fuzz_support.h"

#include "source/isf.h"
#include "source/source_text.h"

#include <cstdint>
#include <string>

static void check_size(const std::string& expression, const IsfValueOf& values) {
    int size = -1;
    std::string error;
    if (isf_pass_size(expression, 640, 360, values, &size, &error))
        fuzz_check(size >= 1 && size <= 16384, "size " + std::to_string(size) + " of " + expression);
    else
        fuzz_check(!error.empty(), "no reason given for the size " + expression);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> pieces = split_pieces(data, size, "\n---\n");
    const std::string& source = pieces[0];
    const bool isf = is_isf(source);
    const IsfHeader header = read_isf_header(source);
    fuzz_check(!header.present || isf || !header.readable, "a header read from no ISF source");
    if (header.present)
        check_position(source, line_starts(source), header.line, header.column,
                       "the header's place");
    if (header.present && !header.readable) fuzz_check(!header.error.empty(), "no reason given");

    if (header.readable) {
        const int pass_count = static_cast<int>(header.passes.size());
        for (int pass = 0; pass <= pass_count; ++pass) {
            isf_prelude(header, pass);
            isf_prelude(header, pass, IsfStage::vertex);
        }
        const int version = isf_glsl_version(without_comments(source));
        fuzz_check(version == 120 || version == 130, "a GLSL version ISF hosts do not use");
        isf_annotations(header);
        const IsfValueOf values = isf_default_values(header);
        for (const IsfPass& pass : header.passes) {
            fuzz_check(pass.buffer < static_cast<int>(header.targets.size()),
                       "a pass draws into a buffer that is not there");
            check_size(pass.width, values);
            check_size(pass.height, values);
        }
        for (size_t i = 1; i < pieces.size(); ++i) check_size(pieces[i], values);
    } else {
        const IsfValueOf none = [](const std::string&, double*) { return false; };
        for (size_t i = 1; i < pieces.size(); ++i) check_size(pieces[i], none);
    }
    return 0;
}
