#!/usr/bin/env python3
"""Expected results of the vector commands, worked out in double precision from the reference
formulas of the platform's maths library (row vectors, v x M), independently of the engine's
code. Prints the rows of reference_table.inc:  python3 reference.py > reference_table.inc

Inputs are float32 values, as the engine stores them. Rows marked exact are compared bit for
bit; their results are float32 by the same rules (division multiplies by the reciprocal
rounded to a float first)."""
import math
import struct

def f32(x):
    """x rounded to the nearest float32."""
    return struct.unpack('<f', struct.pack('<f', x))[0]

def vec(*c):
    return [f32(x) for x in c]

# Matrices are 4 lists of 4 (rows _11.._44).
def identity():
    return [[1.0 if i == j else 0.0 for j in range(4)] for i in range(4)]

def mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]

def flat(m):
    return [x for row in m for x in row]

def rows(values):
    return [values[0:4], values[4:8], values[8:12], values[12:16]]

def transform4(v, m):
    return [sum(v[k] * m[k][j] for k in range(4)) for j in range(4)]

def dot(a, b):
    return sum(x * y for x, y in zip(a, b))

def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]

def norm(v):
    length = math.sqrt(dot(v, v))
    return [0.0] * len(v) if length == 0 else [x / length for x in v]

def sub(a, b):
    return [x - y for x, y in zip(a, b)]

def det3(m):
    return (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
            + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))

def minor(m, i, j):
    return [[m[r][c] for c in range(4) if c != j] for r in range(4) if r != i]

def det4(m):
    return sum((-1) ** j * m[0][j] * det3(minor(m, 0, j)) for j in range(4))

def inverse(m):
    d = det4(m)
    # adjugate: the transpose of the cofactor matrix
    return [[(-1) ** (i + j) * det3(minor(m, j, i)) / d for j in range(4)] for i in range(4)], d

def rot_x(a):
    c, s = math.cos(a), math.sin(a)
    return [[1, 0, 0, 0], [0, c, s, 0], [0, -s, c, 0], [0, 0, 0, 1]]

def rot_y(a):
    c, s = math.cos(a), math.sin(a)
    return [[c, 0, -s, 0], [0, 1, 0, 0], [s, 0, c, 0], [0, 0, 0, 1]]

def rot_z(a):
    c, s = math.cos(a), math.sin(a)
    return [[c, s, 0, 0], [-s, c, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]

def look_at(eye, at, up, left):
    z = norm(sub(at, eye) if left else sub(eye, at))
    x = norm(cross(up, z))
    y = cross(z, x)
    return [[x[0], y[0], z[0], 0], [x[1], y[1], z[1], 0], [x[2], y[2], z[2], 0],
            [-dot(x, eye), -dot(y, eye), -dot(z, eye), 1]]

def perspective(w, h, n, f, left):
    m = [[0.0] * 4 for _ in range(4)]
    m[0][0] = 2 * n / w
    m[1][1] = 2 * n / h
    m[2][2] = f / (f - n) if left else f / (n - f)
    m[2][3] = 1 if left else -1
    m[3][2] = n * f / (n - f)
    return m

def perspective_fov(fov, aspect, n, f, left):
    m = [[0.0] * 4 for _ in range(4)]
    y = 1 / math.tan(fov / 2)
    m[0][0] = y / aspect
    m[1][1] = y
    m[2][2] = f / (f - n) if left else f / (n - f)
    m[2][3] = 1 if left else -1
    m[3][2] = n * f / (n - f)
    return m

def ortho(w, h, n, f, left):
    m = identity()
    m[0][0] = 2 / w
    m[1][1] = 2 / h
    m[2][2] = 1 / (f - n) if left else 1 / (n - f)
    m[3][2] = n / (n - f)
    return m

def reflect(a, b, c, d):
    length = math.sqrt(a * a + b * b + c * c)
    if length == 0:
        return identity()
    p = [a / length, b / length, c / length, d / length]
    m = identity()
    for i in range(4):
        for j in range(3):
            m[i][j] = -2 * p[i] * p[j] + (1 if i == j else 0)
    return m

def rotation_axis(axis, angle):
    x, y, z = norm(axis)
    c, s, t = math.cos(angle), math.sin(angle), 1 - math.cos(angle)
    return [[t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0],
            [t * x * y - s * z, t * y * y + c, t * y * z + s * x, 0],
            [t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0],
            [0, 0, 0, 1]]

def coord(v, m):
    r = transform4(v + [0.0] * (3 - len(v)) + [1.0], m)
    return [x / r[3] for x in r[:len(v)]]

def catmull_rom(a, b, c, d, s):
    return [0.5 * (2 * b[i] + (c[i] - a[i]) * s + (2 * a[i] - 5 * b[i] + 4 * c[i] - d[i]) * s * s
                   + (-a[i] + 3 * b[i] - 3 * c[i] + d[i]) * s ** 3) for i in range(len(a))]

def hermite(p0, t0, p1, t1, s):
    h1, h2, h3, h4 = 2 * s ** 3 - 3 * s ** 2 + 1, s ** 3 - 2 * s ** 2 + s, -2 * s ** 3 + 3 * s ** 2, s ** 3 - s ** 2
    return [h1 * p0[i] + h2 * t0[i] + h3 * p1[i] + h4 * t1[i] for i in range(len(p0))]

KIND = {2: 1, 3: 2, 4: 3, 16: 4}
out = []

def row(command, operands, scalars, expected, result_kind=None, alias=-1, returned=None, exact=False):
    """operands: values (lists); expected: the result's components (or [] for queries)."""
    if result_kind is None:
        result_kind = KIND[len(expected)] if expected else 0
    out.append((command, operands, scalars, expected, result_kind, alias, returned, exact))

def num(x):
    if x is None:
        return 'kUnchecked'
    if isinstance(x, float) and math.isnan(x):
        return 'kNaN'
    if isinstance(x, float) and math.isinf(x):
        return 'kInfinity' if x > 0 else '-kInfinity'
    return repr(float(x))

# Vectors of each size.
A = {2: vec(1.5, -2.25), 3: vec(1.5, -2.25, 3.125), 4: vec(1.5, -2.25, 3.125, -0.5)}
B = {2: vec(-4.0, 0.75), 3: vec(-4.0, 0.75, 2.5), 4: vec(-4.0, 0.75, 2.5, 6.0)}
C = {2: vec(0.25, 5.0), 3: vec(0.25, 5.0, -1.0), 4: vec(0.25, 5.0, -1.0, 2.0)}
D = {2: vec(3.0, 3.5), 3: vec(3.0, 3.5, 0.5), 4: vec(3.0, 3.5, 0.5, -2.5)}
S = f32(0.3)

for n in (2, 3, 4):
    a, b, c, d = A[n], B[n], C[n], D[n]
    row(f'AddVector{n}', [a, b], [], [x + y for x, y in zip(a, b)])
    row(f'SubtractVector{n}', [a, b], [], sub(a, b))
    row(f'MultiplyVector{n}', [a], [S], [x * S for x in a], alias=0)
    row(f'DivideVector{n}', [a], [f32(1.75)], [f32(x * f32(1 / f32(1.75))) for x in a], alias=0, exact=True)
    row(f'IsEqualVector{n}', [a, list(a)], [], [], returned=1, exact=True)
    row(f'IsEqualVector{n}', [a, b], [], [], returned=0, exact=True)
    row(f'IsNotEqualVector{n}', [a, b], [], [], returned=1, exact=True)
    row(f'IsNotEqualVector{n}', [a, list(a)], [], [], returned=0, exact=True)
    for i, axis in enumerate('XYZW'[:n]):
        row(f'Get{axis}Vector{n}', [a], [], [], returned=a[i], exact=True)
    row(f'GetLengthVector{n}', [a], [], [], returned=math.sqrt(dot(a, a)))
    row(f'GetLengthSquaredVector{n}', [a], [], [], returned=dot(a, a))
    row(f'NormalizeVector{n}', [a], [], norm(a), result_kind=KIND[n])
    row(f'NormalizeVector{n}', [[0.0] * n], [], [0.0] * n, exact=True)
    row(f'ScaleVector{n}', [a], [S], [x * S for x in a])
    row(f'LinearInterpolationVector{n}', [a, b], [S], [x + S * (y - x) for x, y in zip(a, b)])
    row(f'MaximizeVector{n}', [a, b], [], [max(x, y) for x, y in zip(a, b)])
    row(f'MinimizeVector{n}', [a, b], [], [min(x, y) for x, y in zip(a, b)])
    f, g = f32(0.25), f32(0.6)
    row(f'GetBaryCentricCoordinatesVector{n}', [a, b, c], [f, g],
        [a[i] + f * (b[i] - a[i]) + g * (c[i] - a[i]) for i in range(n)])
    for s in (0.0, 0.5, 1.0):
        row(f'CatmullRomVector{n}', [a, b, c, d], [s], catmull_rom(a, b, c, d, s))
        row(f'HermiteVector{n}', [a, b, c, d], [s], hermite(a, b, c, d, s))
    row(f'CopyVector{n}', [a, b], [], a if n >= 4 else b, alias=1 if n >= 4 else 0, exact=True)
    row(f'SetVector{n}', [c], a, a, alias=0, exact=True)

row('DivideVector2', [vec(5, 10)], [f32(3)], [f32(5 * f32(1 / 3)), f32(10 * f32(1 / 3))], alias=0, exact=True)
row('DivideVector2', [vec(5, 0)], [0.0], [math.inf, math.nan], alias=0, exact=True)
row('DivideVector3', [vec(-1, 0, 2)], [0.0], [-math.inf, math.nan, math.inf], alias=0, exact=True)
row('DotProductVector2', [A[2], B[2]], [], [], returned=dot(A[2], B[2]))
row('DotProductVector3', [A[3], B[3]], [], [], returned=dot(A[3], B[3]))
row('GetCCWVector2', [A[2], B[2]], [], [], returned=A[2][0] * B[2][1] - A[2][1] * B[2][0])
row('CrossProductVector3', [A[3], B[3]], [], cross(A[3], B[3]))

# Matrices.
M = [vec(1, 2, 0.5, 0), vec(-1, 3, 2, 0), vec(0.25, -2, 4, 0), vec(5, -6, 7, 1)]
N = [vec(0.5, 0, 1, 0.25), vec(2, 1, -1, 0), vec(0, 3, 1, 0.5), vec(1, 1, 1, 1)]
V3, V4 = vec(2.5, -1.25, 0.75), vec(2.5, -1.25, 0.75, 2)
row('AddMatrix', [flat(M), flat(N)], [], [x + y for x, y in zip(flat(M), flat(N))])
row('SubtractMatrix', [flat(M), flat(N)], [], [x - y for x, y in zip(flat(M), flat(N))])
row('MultiplyMatrix', [flat(M), flat(N)], [], flat(mul(M, N)))
row('MultiplyMatrix', [flat(M)], [S], [x * S for x in flat(M)], alias=0)
row('DivideMatrix', [flat(M)], [f32(4)], [f32(x * f32(1 / 4)) for x in flat(M)], alias=0, exact=True)
row('IsEqualMatrix', [flat(M), flat(M)], [], [], returned=1, exact=True)
row('IsNotEqualMatrix', [flat(M), flat(N)], [], [], returned=1, exact=True)
row('IsIdentityMatrix', [flat(identity())], [], [], returned=1, exact=True)
row('IsIdentityMatrix', [flat(M)], [], [], returned=0, exact=True)
row('SetIdentityMatrix', [flat(M)], [], flat(identity()), alias=0, exact=True)
row('GetWorldMatrix', [flat(M)], [], flat(identity()), alias=0, exact=True)
row('CopyMatrix', [flat(M), flat(N)], [], flat(M), alias=1, exact=True)
row('TransposeMatrix', [flat(M)], [], [M[j][i] for i in range(4) for j in range(4)])
inv, d = inverse(M)
row('InverseMatrix', [flat(M)], [], flat(inv), returned=d)
S2 = [[2, 0, 0, 0], [0, 2, 0, 0], [0, 0, 2, 0], [0, 0, 0, 1]]
row('InverseMatrix', [flat(S2)], [], flat(inverse(S2)[0]), returned=8.0)
row('TransformVectorCoordinates2', [vec(2.5, -1.25), flat(N)], [], coord(vec(2.5, -1.25), N))
row('TransformVectorCoordinates3', [V3, flat(N)], [], coord(V3, N))
row('TransformVectorNormalCoordinates3', [V3, flat(N)], [], transform4(V3 + [0.0], N)[:3])
row('TransformVectorCoordinates4', [V4, flat(N)], [], transform4(V4, N))

eye, at, up = vec(1, 2, 3), vec(4, 6, 3), vec(0, 0, 1)
row('BuildLookAtLHMatrix', [eye, at, up], [], flat(look_at(eye, at, up, True)), result_kind=4)
row('BuildLookAtRHMatrix', [eye, at, up], [], flat(look_at(eye, at, up, False)), result_kind=4)
for name, build in (('Perspective', perspective), ('Ortho', ortho)):
    for hand, left in (('LH', True), ('RH', False)):
        args = vec(4, 3, 1, 100)
        row(f'Build{name}{hand}Matrix', [], args, flat(build(*args, left)), result_kind=4)
for hand, left in (('LH', True), ('RH', False)):
    args = vec(math.pi / 3, 4 / 3, 1, 100)
    row(f'BuildPerspectiveFov{hand}Matrix', [], args, flat(perspective_fov(*args, left)), result_kind=4)
row('BuildReflectionMatrix', [], vec(0, 2, 0, -4), flat(reflect(0, 2, 0, -4)), result_kind=4)
row('BuildReflectionMatrix', [], vec(0, 0, 0, 5), flat(identity()), result_kind=4)
row('BuildRotationAxisMatrix', [vec(1, 2, -2)], [f32(0.7)], flat(rotation_axis(vec(1, 2, -2), f32(0.7))), result_kind=4)
row('BuildRotationAxisMatrix', [vec(0, 2, 0)], [f32(0.7)], flat(rot_y(f32(0.7))), result_kind=4)
for axis, build in (('X', rot_x), ('Y', rot_y), ('Z', rot_z)):
    row(f'Rotate{axis}Matrix', [], [f32(0.7)], flat(build(f32(0.7))), result_kind=4)
yaw, pitch, roll = f32(0.3), f32(0.5), f32(0.7)
row('RotateYawPitchRollMatrix', [], [yaw, pitch, roll], flat(mul(mul(rot_z(roll), rot_x(pitch)), rot_y(yaw))), result_kind=4)
row('ScaleMatrix', [], vec(2, -3, 0.5), flat([[2, 0, 0, 0], [0, -3, 0, 0], [0, 0, 0.5, 0], [0, 0, 0, 1]]), result_kind=4)
row('TranslateMatrix', [], vec(2, -3, 0.5), flat([[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0], [2, -3, 0.5, 1]]), result_kind=4)

# Projection on a 640 x 480 viewport, depth 0 to 1: v x world x view x projection, divided by w.
proj = perspective_fov(f32(math.pi / 3), f32(4 / 3), 1, 100, True)
view = look_at(vec(0, 0, -10), vec(0, 0, 0), vec(0, 1, 0), True)
clip = coord(vec(1, 1, 0), mul(mul(identity(), view), proj))
row('ProjectVector3', [vec(1, 1, 0), flat(proj), flat(view), flat(identity())], [],
    [(1 + clip[0]) * 640 / 2, (1 - clip[1]) * 480 / 2, clip[2]])

# A result number that is also an operand gives what a separate result number gets.
row('CrossProductVector3', [A[3], B[3]], [], cross(A[3], B[3]), alias=0)
row('MultiplyMatrix', [flat(M), flat(N)], [], flat(mul(M, N)), alias=0)
row('MultiplyMatrix', [flat(M), flat(N)], [], flat(mul(M, N)), alias=1)
row('TransformVectorCoordinates3', [V3, flat(N)], [], coord(V3, N), alias=0)
row('InverseMatrix', [flat(M)], [], flat(inv), alias=0, returned=d)
row('CatmullRomVector3', [A[3], B[3], C[3], D[3]], [0.5], catmull_rom(A[3], B[3], C[3], D[3], 0.5), alias=1)
row('HermiteVector3', [A[3], B[3], C[3], D[3]], [0.5], hermite(A[3], B[3], C[3], D[3], 0.5), alias=2)
row('LinearInterpolationVector3', [A[3], B[3]], [S], [x + S * (y - x) for x, y in zip(A[3], B[3])], alias=1)

print('// Made by reference.py; do not edit. Command, operands, scalars, expected result, result kind,')
print('// the operand the result number is (-1: a number of its own), expected return, exact.')
for command, operands, scalars, expected, kind, alias, returned, exact in out:
    ops = ', '.join('{' + ', '.join(num(x) for x in o) + '}' for o in operands)
    print(f'{{"{command}", {{{ops}}}, {{{", ".join(num(x) for x in scalars)}}}, '
          f'{{{", ".join(num(x) for x in expected)}}}, {kind}, {alias}, {num(returned)}, {"true" if exact else "false"}}},')
