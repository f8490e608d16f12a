// Uploading the nine uniforms of the contract. Locations are looked up by name at every
// upload, so a program that a reload replaced is served in the very next upload without any
// bookkeeping.
#include "render/uniform_upload.h"

#include "platform/gl_entry_points.h"
#include "render/own_uniforms.h"
#include "source/uniform_contract.h"

void upload_contract_uniforms(GLuint program, const ShaderParams& params, const FrameInputs& inputs) {
    const auto location = gl_entry<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
    const auto uniform1f = gl_entry<PFNGLUNIFORM1FPROC>("glUniform1f");
    const auto uniform1i = gl_entry<PFNGLUNIFORM1IPROC>("glUniform1i");
    const auto uniform2f = gl_entry<PFNGLUNIFORM2FPROC>("glUniform2f");
    const auto uniform3f = gl_entry<PFNGLUNIFORM3FPROC>("glUniform3f");
    ShaderParams values = params;  // the table hands out fields of a block it may change

    for (const UniformEntry& entry : kUniformContract) {
        // An input named like one of the nine that the shader's host format declares is the
        // shader's own, of its own type: the own uniforms set it.
        if (nine_name_is_own(entry.name)) continue;
        const GLint at = location(program, entry.name);
        if (entry.source == UniformSource::time) {
            uniform1f(at, inputs.time_ms);
        } else if (entry.source == UniformSource::resolution) {
            uniform2f(at, inputs.resolution[0], inputs.resolution[1]);
        } else if (entry.type == GL_INT) {
            uniform1i(at, *static_cast<const int32_t*>(entry.field(values)));
        } else {
            const float* v = static_cast<const float*>(entry.field(values));
            if (entry.components == 3) uniform3f(at, v[0], v[1], v[2]);
            else uniform1f(at, v[0]);
        }
    }
}
