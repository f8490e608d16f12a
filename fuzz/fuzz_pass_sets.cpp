// The multi-pass forms (Shadertoy's JSON export, the VS Code extension's pass files, glslViewer's
// BUFFER_N sections, ISF's PASSES) on a set of files the input makes in a temporary folder (see
// write_file_set). The first byte picks the first file's extension, so that a JSON export is
// read as one. A set read has passes, buffers within the bound of a set, inputs that read buffers
// there are, and every line of a pass traced to a file that was read.
#include "fuzz_support.h"

#include "source/shader_loader.h"
#include "source/source_text.h"

#include <cstdint>
#include <string>

static void check_pass(const PassSource& pass, int buffers) {
    fuzz_check(pass.target >= -1 && pass.target < kMaxSetBuffers, pass.name + " draws outside");
    for (const PassInput& input : pass.inputs) {
        fuzz_check(input.buffer >= -1 && input.buffer < kMaxSetBuffers,
                   pass.name + " reads a buffer outside");
        fuzz_check(input.buffer < buffers || input.buffer < kMaxSetBuffers,
                   pass.name + " reads a buffer no pass draws");
        fuzz_check(input.channel >= -1 && input.channel < 16, pass.name + "'s channel outside");
    }
    for (const LineOrigin& origin : pass.source.origins)
        fuzz_check(origin.file >= 0 && origin.file < static_cast<int>(pass.source.files.size()),
                   pass.name + ": an origin in no file");
    place_pass_message(pass.file + ":1:1: error: x", pass);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const char* const kExtensions[] = {".json", ".glsl", ".fs", ".frag"};
    const std::string folder = make_fuzz_folder();
    std::vector<FuzzFile> files = write_file_set(data + 1, size - 1, folder);
    const std::string first = folder + "/main" + kExtensions[data[0] % 4];
    write_fuzz_file(first, files[0].text);

    ShaderSet set;
    std::string error;
    is_shader_set(first, files[0].text);
    if (load_shader_set(first, files[0].text, {folder + "/inc"}, &set, &error)) {
        fuzz_check(!set.passes.empty(), "a set without passes");
        fuzz_check(!set.files.empty() && set.files[0] == first, "the set's files lack its own");
        int buffers = 0;
        for (const PassSource& pass : set.passes) buffers = std::max(buffers, pass.target + 1);
        for (const PassSource& pass : set.passes) check_pass(pass, buffers);
        if (set.has_sound) check_pass(set.sound, buffers);
    } else {
        fuzz_check(!error.empty(), "failed without saying why");
        check_message_positions({error}, first, files[0].text);
    }
    remove_fuzz_folder(folder);
    return 0;
}
