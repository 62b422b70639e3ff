float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float4 Tint <string UIName = "Tint colour"; float UIMin = 0.0;> = {1.0, 0.5, 0.25, 1.0};
static const float Scale = 2.0;
texture WallTexture <string ResourceName = "wall.bmp"; string ResourceType = "2D";>;
sampler2D Wall : register(s1) = sampler_state {
    Texture = <WallTexture>;
    MinFilter = Linear; AddressU[0] = Wrap;
};
struct Out { float4 position : POSITION; float2 uv : TEXCOORD0; };
Out VS(float4 position : POSITION, float2 uv : TEXCOORD0, uniform float lift) {
    Out o; o.position = mul(position, WorldViewProj); o.uv = uv * Scale + lift; return o;
}
float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(Wall, uv) * Tint; }
technique Lit <string Description = "two passes";> {
    pass P0 {
        VertexShader = compile vs_2_0 VS(1.0);
        PixelShader = compile ps_2_0 PS();
        ColorOp[0] = Modulate;
        ZEnable = (Scale);
    }
    pass {
        AlphaBlendEnable = TRUE; SrcBlend = SrcAlpha;
        PixelShader = asm { ps_1_1 tex t0 mov r0, t0 };
    }
}
