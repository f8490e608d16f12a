// The readers of each multi-pass form, for load_shader_set.
#pragma once

#include "source/pass_set.h"

#include <string>
#include <vector>

// Shadertoy's JSON export, text read from file.
bool load_shadertoy_json(const std::string& file, const std::string& text,
                         const std::vector<std::string>& include_dirs, ShaderSet* set,
                         std::string* error);

// True when the text names a pass file or "self" on an "#iChannelN" line, or a remote file,
// or names a channel past Shadertoy's four (the VS Code extension has ten).
bool is_vscode_passes(const std::string& text);
bool load_vscode_passes(const std::string& file, const std::string& text,
                        const std::vector<std::string>& include_dirs, ShaderSet* set,
                        std::string* error);

// True when the text tests glslViewer's BUFFER_N or DOUBLE_BUFFER_N, or the file (not an
// ISF source) has a vertex file beside it, "NAME.vert" (glslviewer_vertex_file).
bool is_glslviewer_buffers(const std::string& file, const std::string& text);

// glslViewer's vertex file of a fragment file: "NAME.vert" beside "NAME.frag" (or .fs, .glsl,
// any extension but .vert itself); "" when there is none.
std::string glslviewer_vertex_file(const std::string& file);
bool load_glslviewer_buffers(const std::string& file, const std::string& text,
                             const std::vector<std::string>& include_dirs, ShaderSet* set,
                             std::string* error);

// True when the text is an ISF source whose PASSES draw into buffers, that imports images,
// reads sound, or has a vertex shader beside it ("NAME.vs").
bool is_isf_passes(const std::string& file, const std::string& text);
bool load_isf_passes(const std::string& file, const std::string& text,
                     const std::vector<std::string>& include_dirs, ShaderSet* set,
                     std::string* error);

// True when the text, with its includes in place (looked up in g_include_dirs), has a line
// of Fragmentarium's renderer: "#vertex", "#endvertex", "#buffer" or "#buffershader".
bool is_fragmentarium_set(const std::string& file, const std::string& text);
bool load_fragmentarium_set(const std::string& file, const std::string& text,
                            const std::vector<std::string>& include_dirs, ShaderSet* set,
                            std::string* error);
