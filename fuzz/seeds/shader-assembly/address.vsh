vs.1.1
dcl_position v0
dcl_blendindices v1
mov a0.x, v1.x
m4x3 r0.xyz, v0, c[a0.x + 10]
mov r0.w, c0.w
m4x4 oPos, r0, c4
expp r1, v0.x
logp r2, r1.y
frc oT1, r2
dst oT2, r1, r2
sge r3, v0, c0
slt r4, v0, c0
mad oD1, r3, r4, -r1
