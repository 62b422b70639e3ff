float4 Many[40];
float4 Crowded(float2 uv : TEXCOORD0) : COLOR { return Many[39]; }
technique T { pass { PixelShader = compile ps_2_0 Crowded(); } }
