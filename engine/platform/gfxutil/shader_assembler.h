// Shader assembly as games of this kind write it (vs_1_1, vs_2_0, ps_1_1 to ps_1_4, ps_2_0, in
// either spelling: "vs.1.1" or "vs_1_1"), assembled into GLSL on the device's shader-stage
// contract. Registers keep their meaning: c# reads the constant registers (vsFloat, psFloat), v#
// a vertex shader's declared inputs (by usage) or a pixel shader's colours, t# texture
// coordinates; oPos, oD0/oD1, oT#, oFog and oPts write qPosition, qDiffuse/qSpecular,
// qTexCoord#, qFog and qPointSize, so a vertex shader without a pixel shader feeds the device's
// own pixel stage. ps_1_x arithmetic is clamped to +-kPixelShader1xMaxValue, as the caps say.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/gfx_constants.h"

namespace quillon::platform::gfxutil {

// The range ps_1_x arithmetic keeps to is the caps' (gfx::kPixelShader1xMaxValue).
struct AssembledShader {
    bool ok = false;
    std::string error;  // "line N: what"
    bool pixel = false;
    int major = 0, minor = 0;
    std::string glsl;   // for Device::CreateVertexShader / CreatePixelShader
};

AssembledShader AssembleShader(const std::string& text);

}  // namespace quillon::platform::gfxutil
