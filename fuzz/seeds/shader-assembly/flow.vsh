vs_2_0
dcl_position v0
def c20, 1, 0.5, 0.25, 0
mova a0.x, c20.x
if b0
mov r0, c[a0.x]
else
mov r0, c20
endif
rep i0
add r0, r0, c20.yyyy
endrep
loop aL, i1
nrm r1, r0
endloop
sincos r2.xy, r0.x
crs r3.xyz, r0, r1
pow r4, r0.x, c20.y
mov oPos, r0
mov oPts, r4.x
