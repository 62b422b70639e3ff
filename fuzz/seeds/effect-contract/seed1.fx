float4x4 WorldViewProjection : WorldViewProjection;
float4 Tint = {1, 1, 1, 1};
float3x4 Bones[4];
bool Flag; int Count; float2 Scale;
texture Picture;
sampler2D PictureSampler = sampler_state { Texture = <Picture>; };
samplerCUBE Sky : register(s3);
struct Out { float4 position : POSITION; float2 uv : TEXCOORD0; float4 colour : COLOR0; float fog : FOG; };
Out VS(float4 position : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD0, int4 bones : BLENDINDICES, uniform float k) {
    Out o;
    float3 p = mul(Bones[bones.x], position);
    o.position = mul(float4(p, 1), WorldViewProjection) * k;
    o.uv = uv * Scale; o.colour = Flag ? Tint : float4(normal, Count); o.fog = 1;
    return o;
}
float4 PS(float2 uv : TEXCOORD0, float4 colour : COLOR0, float3 n : TEXCOORD1) : COLOR {
    return tex2D(PictureSampler, uv) * colour + texCUBE(Sky, n);
}
technique T { pass { VertexShader = compile vs_2_0 VS(2.0); PixelShader = compile ps_2_0 PS(); } }
