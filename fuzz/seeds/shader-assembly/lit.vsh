vs.1.1
dcl_position v0
dcl_normal v1
dcl_texcoord0 v3
m4x4 oPos, v0, c4
dp3 r1.x, v1, c0
dp3 r1.y, v1, c1
dp3 r1.z, v1, c2
dp3 r1.w, r1, r1
rsq r1.w, r1.w
mul r1, r1, r1.w
dp3 r3, r1, c8
lit r5, r3
mul oD0, r5.y, c9
mov oT0, v3
mov oFog, c8.w
