// The nine uniforms of the contract, set in a program.
#pragma once

#include "render/shader_inputs.h"
#include "source/shader_params.h"

#include <GL/gl.h>

// Uploads the nine uniforms into program (which is in use), in the order of the contract,
// with inputs.time_ms as "t" and inputs.resolution as "resolution".
void upload_contract_uniforms(GLuint program, const ShaderParams& params, const FrameInputs& inputs);
