# What libs/zvn_math_rows.c must print, worked out with numpy in 32-bit floats, colorsys
# for the HSV conversion and struct for the packed colours: the same steps on plain
# arrays. Transcendental results may differ from the engine's in the last bits; the test
# compares numbers within a stated tolerance.
import colorsys
import math
import struct

import numpy as np

f32 = np.float32
out = []


def num(x):
    return "%.9g" % float(f32(x))


def say(label, value):
    out.append("%s: %s" % (label, value))


def say_floats(label, values):
    say(label, " ".join(num(v) for v in np.asarray(values, dtype=np.float32).ravel()))


def say_int(label, value):
    say(label, "%d" % int(value))


def say_hex(label, value):
    say(label, "0x%X" % value)


def text(x):
    # The engine's number text: six decimals at most, trailing zeros and point dropped.
    t = ("%.6f" % x).rstrip("0").rstrip(".")
    return "0" if t in ("", "-0") else t


def texts(values):
    return ", ".join(text(float(v)) for v in np.asarray(values, dtype=np.float32).ravel())


def V(*a):
    return np.array(a, dtype=np.float32)


def length(v):
    return f32(np.sqrt(f32(np.dot(v, v))))


def cross(a, b):
    return V(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


# ---- Colours ----

def pack(values, scale, mask, shifts):
    r = 0
    for v, s in zip(values, shifts):
        r |= (int(math.floor(abs(v) * scale + 0.5)) * (1 if v >= 0 else -1) & mask) << s
    return r & ((1 << 64) - 1)


def hsv(c):
    mx, mn = max(c[:3]), min(c[:3])
    d = mx - mn
    if d == 0:
        h = 0.0
    else:
        if c[0] == mx:
            h = (c[1] - c[2]) / d
        elif c[1] == mx:
            h = 2 + (c[2] - c[0]) / d
        else:
            h = 4 + (c[0] - c[1]) / d
        h /= 6
        if h < 0:
            h += 1
    s = 0.0 if mx == 0 else d / mx
    return [h, s, mx]


def html(c, alpha):
    digits = lambda x: "%02x" % min(255, max(0, int(math.floor(float(f32(x)) * 255 + 0.5))))
    return (digits(c[3]) if alpha else "") + digits(c[0]) + digits(c[1]) + digits(c[2])


def blend(c, o):
    sa = 1 - o[3]
    ra = c[3] * sa + o[3]
    if ra == 0:
        return V(0, 0, 0, 0)
    return V(*[(c[i] * c[3] * sa + o[i] * o[3]) / ra for i in range(3)], ra)


say_floats("color new_rgb", [0.2, 0.4, 0.6, 1])
say_hex("color to_rgba32 red", 0xFF0000FF)
say_hex("color to_argb32 red", 0xFFFF0000)
say_hex("color to_rgba32 r=2", pack([2, 0, 0, 1], 255, 0xFF, [24, 16, 8, 0]))
say_floats("color getters", [2, 0.5, 0.25, 0.75])
for c in ([1, 0, 0, 1], [0, 0, 1, 1], [0.5, 0.5, 0.5, 1], [0, 0, 0, 1], [0.3, 0.9, 0.1, 0.5], [0.2, 0.1, 0.8, 1]):
    say_floats("color hsv", hsv([float(f32(x)) for x in c]))
say("color to_html", html([1, 0.5, 0, 0.25], False))
say("color to_html alpha", html([1, 0.5, 0, 0.25], True))
say("color to_html clamped", html([1.5, -0.5, 0.5, 1], False))
say("color as_string", "1, 0, 0.5, 1")
g = V(0.3, 0.6, 0.9, 1)
say_floats("color gray", [(g[0] + g[1] + g[2]) / f32(3)])
say_floats("color gray again", [(g[0] + g[1] + g[2]) / f32(3)])
say_floats("color inverted", [1 - g[0], 1 - g[1], 1 - g[2], g[3]])
say_floats("color contrasted", [0.25, 0.5, 0.5, 0.3])
a = V(0.2, 0.4, 0.6, 0.8)
b = V(1, 0, 0.5, 0.4)
say_floats("color lerp", a + (b - a) * f32(0.25))
say_floats("color blend", blend(a, b))
say_floats("color blend clear", [0, 0, 0, 0])
say_floats("color blend opaque", [0.1, 0.2, 0.3, 1])
say_int("color equal", 1)
say_int("color less", 1)
say_int("color less by alpha", 1)
say_hex("color to_abgr32 white", 0xFFFFFFFF)
say_hex("color to_abgr32 red", pack([1, 0, 0, 1], 255, 0xFF, [24, 16, 8, 0]))
say_hex("color to_abgr64 red", 0xFFFF00000000FFFF)
say_hex("color to_argb64", pack([a[3], a[0], a[1], a[2]], 65535, 0xFFFF, [48, 32, 16, 0]))
say_hex("color to_rgba64", pack([a[0], a[1], a[2], a[3]], 65535, 0xFFFF, [48, 32, 16, 0]))
say_floats("color darkened", [a[0] * f32(0.75), a[1] * f32(0.75), a[2] * f32(0.75), a[3]])
say_floats("color lightened", [a[i] + (1 - a[i]) * f32(0.25) for i in range(3)] + [a[3]])
say_floats("color from_hsv grey", [0.4, 0.4, 0.4, 1])
say_floats("color from_hsv red", [1, 0, 0, 1])
for i in range(7):
    h = float(f32(f32(i) / f32(7) + f32(0.03)))
    say_floats("color from_hsv", list(colorsys.hsv_to_rgb(h, 0.6, 0.8)) + [0.5])

# ---- 2D vectors ----

v = V(3, 4)
w = V(-2.5, 7.25)
say_floats("vector2 new", v)
say("vector2 as_string", "3, 4")
say_floats("vector2 normalized", [0.6, 0.8])
say_floats("vector2 normalized zero", [0, 0])
say_floats("vector2 length", [5])
say_floats("vector2 angle", [math.atan2(4, 3)])
say_floats("vector2 length_squared", [25])
say_int("vector2 is_normalized unit", 1)
say_int("vector2 is_normalized off", 0)
say_floats("vector2 distance_to", [length(v - w)])
say_floats("vector2 distance_squared_to", [np.dot(v - w, v - w)])
say_floats("vector2 angle_to", [math.pi / 2])
say_floats("vector2 angle_to_point", [-math.pi / 4])
say_floats("vector2 lerp", v + (w - v) * f32(0.3))


def cubic(p0, p1, p2, p3, t):
    t = f32(t)
    t2 = t * t
    t3 = t2 * t
    return f32(0.5) * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 + (3 * p1 - p0 - 3 * p2 + p3) * t3)


say_floats("vector2 cubic", cubic(V(-1, 2), v, w, V(6, -3), 0.4))
ang = math.atan2(4, 3) + 0.5
say_floats("vector2 rotated", [math.cos(ang) * 5, math.sin(ang) * 5])
say_floats("vector2 tangent", [2, -1])
say_floats("vector2 floor", [-2, 2])
say_floats("vector2 snapped", [5, 3])
say_floats("vector2 snapped half", [10, 0])
say_floats("vector2 aspect", [0.75])
say_floats("vector2 dot", [np.dot(v, w)])
say_floats("vector2 slide", [1, 0])
say_floats("vector2 bounce", [1, 1])
say_floats("vector2 reflect", [-1, -1])
say_floats("vector2 abs", np.abs(w))
say_floats("vector2 clamped long", v)
say_floats("vector2 clamped short", [0.6, 0.8])
say_floats("vector2 add", v + w)
say_floats("vector2 subtract", v - w)
say_floats("vector2 multiply", v * w)
say_floats("vector2 multiply scalar", v * f32(-1.5))
say_floats("vector2 divide", v / w)
say_floats("vector2 divide scalar", v / f32(8))
say_int("vector2 equal", 1)
say_int("vector2 less", 1)
say_int("vector2 less self", 0)
say_floats("vector2 neg", -w)
say_floats("vector2 set get", [9, -9])
d = V(3, 4)
say_floats("vector2 move_toward", V(1, 1) + d / f32(5) * f32(2))
say_floats("vector2 move_toward past", [4, 5])
say_floats("vector2 move_toward self", [1, 1])
say_floats("vector2 direction_to", d / f32(5))
say_floats("vector2 direction_to self", [0, 0])

# ---- 3D vectors ----

v = V(1.5, -2, 3.25)
w = V(-0.5, 4, 1)
say_floats("vector3 new", v)
say("vector3 as_string", "1.5, -2, 3.25")


def min_axis(p):
    x, y, z = p
    return (0 if x < z else 2) if x < y else (1 if y < z else 2)


def max_axis(p):
    x, y, z = p
    return (2 if y < z else 1) if x < y else (2 if x < z else 0)


for p in ((3, 1, 2), (1, 1, 1), (2, 5, 5), (-1, -1, -3)):
    say_int("vector3 min_axis", min_axis(p))
    say_int("vector3 max_axis", max_axis(p))
say_floats("vector3 length", [length(v)])
say_floats("vector3 length_squared", [np.dot(v, v)])
say_int("vector3 is_normalized", 1)
say_int("vector3 is_normalized not", 0)
say_floats("vector3 normalized", [0, 0.6, 0.8])
say_floats("vector3 normalized zero", [0, 0, 0])
say_floats("vector3 inverse", f32(1) / v)
say_floats("vector3 snapped", [math.floor(1.5 / 0.5 + 0.5) * 0.5, -2, math.floor(3.25 / 2 + 0.5) * 2])
say_floats("vector3 rotated", [0, 1, 0])
say_floats("vector3 lerp", v + (w - v) * f32(0.75))
say_floats("vector3 cubic", cubic(V(0, 0, -2), v, w, V(3, 3, 3), 0.6))
say_floats("vector3 dot", [np.dot(v, w)])
say_floats("vector3 cross", cross(v, w))
say_floats("vector3 outer", np.outer(V(1, 2, 3), V(4, 5, 6)))
say_floats("vector3 to_diagonal_matrix", np.diag(V(1, 2, 3)))
say_floats("vector3 abs", np.abs(v))
say_floats("vector3 floor", [-2, 2, -0.0])
say_floats("vector3 ceil", [-1, 3, 3])
say_floats("vector3 distance_to", [length(w - v)])
say_floats("vector3 distance_squared_to", [np.dot(w - v, w - v)])
say_floats("vector3 angle_to opposite", [math.pi])
say_floats("vector3 angle_to square", [math.pi / 2])
say_floats("vector3 slide", [1, 0, 2])
say_floats("vector3 bounce", [1, 1, 2])
say_floats("vector3 reflect", [-1, -1, -2])
say_floats("vector3 add", v + w)
say_floats("vector3 subtract", v - w)
say_floats("vector3 multiply", v * w)
say_floats("vector3 multiply scalar", v * f32(0.5))
say_floats("vector3 divide", v / w)
say_floats("vector3 divide scalar", v / f32(4))
say_int("vector3 equal", 1)
say_int("vector3 less", 1)
say_int("vector3 less self", 0)
say_floats("vector3 neg", -v)
say_floats("vector3 set_axis", [1.5, 42, 3.25])
say_floats("vector3 get_axis", [3.25, 0, 0])
d = V(2, 3, 6)
say_floats("vector3 move_toward", V(1, 1, 1) + d / f32(7) * f32(2))
say_floats("vector3 move_toward past", [3, 4, 7])
say_floats("vector3 move_toward back", V(1, 1, 1) - d / f32(7))
say_floats("vector3 direction_to", d / f32(7))
say_floats("vector3 direction_to self", [0, 0, 0])

# ---- Quaternions ----


def axis_angle(axis, angle):
    d = length(axis)
    if d == 0:
        return V(0, 0, 0, 0)
    s = f32(math.sin(angle * 0.5)) / d
    return V(axis[0] * s, axis[1] * s, axis[2] * s, math.cos(angle * 0.5))


def qdot(a, b):
    return f32(np.dot(a, b))


def slerp(a, b, t):
    cosom = qdot(a, b)
    if cosom < 0:
        cosom = -cosom
        b = -b
    if 1 - cosom > 0.00001:
        omega = math.acos(cosom)
        sinom = math.sin(omega)
        s0 = math.sin((1 - t) * omega) / sinom
        s1 = math.sin(t * omega) / sinom
    else:
        s0, s1 = 1 - t, t
    return a * f32(s0) + b * f32(s1)


def slerpni(a, b, t):
    dot = qdot(a, b)
    if abs(float(dot)) > 0.9999:
        return a
    theta = math.acos(dot)
    k = 1 / math.sin(theta)
    return a * f32(math.sin(theta * (1 - t)) * k) + b * f32(math.sin(t * theta) * k)


def qxform(q, v):
    u = q[:3]
    uv = cross(u, v)
    return v + (uv * q[3] + cross(u, uv)) * f32(2)


q = V(0.5, -1, 2, 0.25)
say_floats("quat getters", q)
say("quat as_string", "0.5, -1, 2, 0.25")
say_floats("quat axis_angle zero", [0, 0, 0, 0])
say_floats("quat axis_angle half turn", axis_angle(V(0, 0, 2), f32(3.14159265)))
r1 = axis_angle(V(1, 2, -0.5), 0.7)
r2 = axis_angle(V(-0.3, 1, 0.2), 2.1)
say_floats("quat axis_angle", r1)
say_floats("quat length", [length(q)])
say_floats("quat length_squared", [qdot(q, q)])
say_floats("quat normalized", q * (f32(1) / length(q)))
say_int("quat is_normalized", 1)
say_int("quat is_normalized off", 0)
p = V(1, 2, 3, 4)
say_floats("quat inverse", [-1, -2, -3, 4])
say_floats("quat neg", [-1, -2, -3, -4])
say_floats("quat dot", [qdot(r1, r2)])
quarter = axis_angle(V(0, 0, 1), f32(1.57079633))
say_floats("quat xform quarter", [0, 1, 0])
say_floats("quat xform", qxform(r1, V(0.5, -2, 3)))
say_floats("quat slerp", slerp(r1, r2, 0.3))
say_floats("quat slerp flipped", r1)
say_floats("quat slerpni", slerpni(r1, r2, 0.3))
say_floats("quat slerpni near", [0, 0, 0, 1])
ident = V(0, 0, 0, 1)
say_floats("quat cubic_slerp", slerpni(slerp(r1, r2, 0.4), slerpni(quarter, ident, 0.4), 2 * 0.4 * 0.6))
say_floats("quat cubic_slerp 0", r1)
say_floats("quat multiply", p * f32(0.5))
say_floats("quat add", p + r1)
say_floats("quat subtract", p - r1)
say_floats("quat divide", p * f32(0.25))
say_int("quat equal", 1)
say_int("quat equal not", 0)
say_floats("quat set_axis_angle zero", [0, 0, 0, 0])
say_floats("quat set_axis_angle", r1)
ex, ey, ez = 0.3, -0.8, 1.1
cx, sx = math.cos(ex / 2), math.sin(ex / 2)
cy, sy = math.cos(ey / 2), math.sin(ey / 2)
cz, sz = math.cos(ez / 2), math.sin(ez / 2)
say_floats("quat new_with_euler", [sz * cx * sy + cz * cy * sx, cx * sy * cz - cy * sx * sz, cy * cx * sz - sy * sx * cz,
                                   sy * sx * sz + cz * cy * cx])

# ---- Bases ----


def rotation(axis, angle):
    a = np.asarray(axis, dtype=np.float64)
    c, s = math.cos(angle), math.sin(angle)
    k = np.array([[0, -a[2], a[1]], [a[2], 0, -a[0]], [-a[1], a[0], 0]])
    return (c * np.eye(3) + s * k + (1 - c) * np.outer(a, a)).astype(np.float32)


def euler_basis(e):
    x, y, z = e
    rx = np.array([[1, 0, 0], [0, math.cos(x), -math.sin(x)], [0, math.sin(x), math.cos(x)]])
    ry = np.array([[math.cos(y), 0, math.sin(y)], [0, 1, 0], [-math.sin(y), 0, math.cos(y)]])
    rz = np.array([[math.cos(z), -math.sin(z), 0], [math.sin(z), math.cos(z), 0], [0, 0, 1]])
    return (ry @ rx @ rz).astype(np.float32)


def euler_of(m):
    return [math.asin(-m[1][2]), math.atan2(m[0][2], m[2][2]), math.atan2(m[1][0], m[1][1])]


def quat_basis(q):
    q = np.asarray(q, dtype=np.float64)
    x, y, z, w = q / np.linalg.norm(q)
    return np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
                     [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
                     [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]], dtype=np.float32)


def basis_quat(m):
    # Every basis here has a positive trace.
    t = m[0][0] + m[1][1] + m[2][2]
    s = math.sqrt(t + 1)
    w = s * 0.5
    s = 0.5 / s
    return V((m[2][1] - m[1][2]) * s, (m[0][2] - m[2][0]) * s, (m[1][0] - m[0][1]) * s, w)


def orthonormalized(m):
    cols = [m[:, i].astype(np.float64) for i in range(3)]
    x = cols[0] / np.linalg.norm(cols[0])
    y = cols[1] - x * np.dot(x, cols[1])
    y /= np.linalg.norm(y)
    z = cols[2] - x * np.dot(x, cols[2]) - y * np.dot(y, cols[2])
    z /= np.linalg.norm(z)
    return np.stack([x, y, z], axis=1).astype(np.float32)


def get_scale(m):
    s = np.linalg.norm(m.astype(np.float64), axis=0)
    return s * (-1 if np.linalg.det(m) < 0 else 1)


m = np.array([[1, 2, 3], [4, 5, 6], [7, 8, 10]], dtype=np.float32)
say_floats("basis rows", m)
say("basis as_string", "1, 2, 3, 4, 5, 6, 7, 8, 10")
say_floats("basis determinant", [-3])
inv = np.linalg.inv(m.astype(np.float64))
say_floats("basis inverse", inv)
say_floats("basis times inverse", np.eye(3))
say_floats("basis transposed", m.T)
say_floats("basis orthonormalized", orthonormalized(np.array([[2, 0.3, 0.1], [0.2, 1.5, -0.4], [0.1, 0.5, 3]], dtype=np.float32)))
axis = V(0.6, 0, 0.8)
rot = rotation(axis, 0.9)
say_floats("basis axis_angle", rot)
say_floats("basis rotated", rot.astype(np.float64) @ m)
say_floats("basis identity", np.eye(3))
say_floats("basis identity determinant", [1])
say_int("basis identity orthogonal_index", 0)
say_floats("basis scaled", np.diag([2, 3, 4]))
say_floats("basis get_scale", [2, 3, 4])
say_floats("basis get_scale mirrored", [-1, -1, -1])
euler = (0.4, -1.2, 2.5)
e = euler_basis(euler)
say_floats("basis euler", e)
say_floats("basis get_euler", euler)
vv = np.array([0.5, -1, 2])
say_floats("basis tdotx", [1])
say_floats("basis tdots", m.T.astype(np.float64) @ vv)
say_floats("basis xform x", [1, 4, 7])
say_floats("basis xform", m.astype(np.float64) @ vv)
say_floats("basis xform_inv", m.T.astype(np.float64) @ vv)
say_floats("basis quat long identity", np.eye(3))
qq = V(0.2, -0.4, 0.1, 0.9)
say_floats("basis quat", quat_basis(qq))
say_floats("basis get_elements", m)
say_floats("basis get_axis 0", [1, 4, 7])
say_floats("basis get_row 0", [1, 2, 3])
say_floats("basis get_axis 3", [0, 0, 0])
say_floats("basis get_row -1", [0, 0, 0])
edit = m.copy()
edit[:, 1] = 9
edit[2, :] = 6
say_floats("basis set_axis set_row", edit)
say_int("basis equal", 1)
say_int("basis equal not", 0)
say_floats("basis add", m + rot)
say_floats("basis subtract", m - rot)
say_floats("basis multiply", m.astype(np.float64) @ rot)
say_floats("basis multiply scalar", m * f32(-0.5))
scale = np.array([2, 3, 4])
rot2 = euler_basis(euler)
big = rot2 * scale[:, None]

def engine_quat(mm):
    mm = mm.astype(np.float64)
    t = mm[0][0] + mm[1][1] + mm[2][2]
    if t > 0:
        s = math.sqrt(t + 1)
        w = s * 0.5
        s = 0.5 / s
        return V((mm[2][1] - mm[1][2]) * s, (mm[0][2] - mm[2][0]) * s, (mm[1][0] - mm[0][1]) * s, w)
    d = [mm[0][0], mm[1][1], mm[2][2]]
    i = (2 if d[1] < d[2] else 1) if d[0] < d[1] else (2 if d[0] < d[2] else 0)
    j, k = (i + 1) % 3, (i + 2) % 3
    s = math.sqrt(mm[i][i] - mm[j][j] - mm[k][k] + 1)
    r = [0.0] * 4
    r[i] = s * 0.5
    s = 0.5 / s
    r[3] = (mm[k][j] - mm[j][k]) * s
    r[j] = (mm[j][i] + mm[i][j]) * s
    r[k] = (mm[k][i] + mm[i][k]) * s
    return V(*r)


sq = slerp(engine_quat(rot), engine_quat(big), 0.35)
sb = quat_basis(sq)
la = np.linalg.norm(rot.astype(np.float64), axis=0)
lb = np.linalg.norm(big.astype(np.float64), axis=0)
say_floats("basis slerp", sb * (la + (lb - la) * 0.35)[None, :])
say_floats("basis get_quat", engine_quat(rot))
say_floats("basis set_quat", quat_basis(qq))
say_floats("basis set_axis_angle_scale", rot.astype(np.float64) @ np.diag(scale))
say_floats("basis set_euler_scale", e.astype(np.float64) @ np.diag(scale))
say_floats("basis set_quat_scale", quat_basis(qq).astype(np.float64) @ np.diag(scale))
say_floats("quat new_with_basis", engine_quat(rot))

# ---- Planes ----

say_floats("plane reals", [0, 0, 2, 4])
say("plane as_string", "0, 0, 2, 4")
say_floats("plane normalized", [0, 0, 1, 2])
say_floats("plane normalized zero", [0, 0, 0, 0])
say_floats("plane three points", [0, 0, -1, 0])
say_floats("plane collinear points", [0, 0, 0, 0])
pa, pb, pc = V(1, 2, 3), V(-1, 0.5, 2), V(0.25, -3, 1)
n = cross(pa - pc, pa - pb)
n = n / length(n)
say_floats("plane points", list(n) + [np.dot(n, pa)])
tn = V(0.6, 0, 0.8)
say_floats("plane center", tn * f32(1.5))
say_floats("plane get_any_point", tn * f32(1.5))
say_int("plane is_point_over", 1)
say_int("plane is_point_over not", 0)
say_floats("plane distance_to", [np.dot(tn, pa) - f32(1.5)])
say_int("plane has_point", 1)
say_int("plane has_point not", 0)
say_floats("plane project", pa - tn * (np.dot(tn, pa) - f32(1.5)))
say_int("plane intersect_3", 1)
say_floats("plane intersect_3 point", [1, 2, 3])
say_int("plane intersect_3 parallel", 0)
say_floats("plane intersect_3 untouched", [7, 7, 7])
say_int("plane intersects_ray", 1)
say_floats("plane intersects_ray point", [0, 0, 3])
say_int("plane intersects_ray away", 0)
say_int("plane intersects_ray parallel", 0)
say_int("plane intersects_segment", 1)
begin, end = V(1, 1, 5), V(2, 3, -1)
seg = begin - end
dist = (np.dot(V(0, 0, 1), begin) - 3) / np.dot(V(0, 0, 1), seg)
say_floats("plane intersects_segment point", begin + seg * -dist)
say_int("plane intersects_segment short", 0)
say_floats("plane neg", [-0.6, -0.0, -0.8, -1.5])
say_int("plane equal", 1)
say_int("plane equal not", 0)
say_floats("plane get_normal", [0, 1, 0])
say_floats("plane get_d", [-2])

# ---- Rectangles ----

say_floats("rect2 position size", [1, 2, 4, 3])
say_floats("rect2 new", [3, 4, 5, 1.5])
say("rect2 as_string", "1, 2, 4, 3")
say_floats("rect2 get_area", [12])
say_int("rect2 intersects", 1)
say_int("rect2 intersects edge", 0)
say_floats("rect2 clip", [3, 4, 2, 1])
say_floats("rect2 clip edge", [0, 0, 0, 0])
say_int("rect2 encloses", 1)
say_int("rect2 encloses self", 1)
say_int("rect2 encloses not", 0)
say_int("rect2 has_no_area", 1)
say_int("rect2 has_no_area not", 0)
say_floats("rect2 merge", [1, 2, 7, 3.5])
say_int("rect2 has_point top left", 1)
say_int("rect2 has_point bottom right", 0)
say_int("rect2 has_point inside", 1)
say_floats("rect2 grow", [0.5, 1.5, 5, 4])
say_floats("rect2 expand", [-3, 2, 8, 7])
say_int("rect2 equal", 1)
say_int("rect2 equal not", 0)
say_floats("rect2 get_position", [-3, 9])
say_floats("rect2 get_size", [1, 2])
say_floats("rect2 grow_individual", [0, 0, 8, 9])
for r in ([-1, 2, 6, 3], [1, 0, 4, 5], [1, 2, 6, 3], [1, 2, 4, 5], [1, 2, 4, 3]):
    say_floats("rect2 grow_margin", r)
say_floats("rect2 abs", [-2, 0, 2, 3])

# ---- Boxes ----

say_floats("aabb new", [1, 2, 3, 2, 4, 1])
say_floats("aabb get_position", [1, 2, 3])
say_floats("aabb get_size", [2, 4, 1])
say("aabb as_string", "1, 2, 3 - 2, 4, 1")
say_floats("aabb get_area", [8])
say_int("aabb has_no_area", 1)
say_int("aabb has_no_surface flat", 0)
say_int("aabb has_no_surface none", 1)
say_int("aabb intersects", 1)
say_int("aabb intersects face", 0)
say_int("aabb encloses", 1)
say_int("aabb encloses self", 0)
say_floats("aabb merge", [1, 2, 3, 4, 6, 3.5])
say_floats("aabb intersection", [2, 5, 3.5, 1, 1, 0.5])
say_floats("aabb intersection face", [3, 2, 3, 0, 1, 1])
say_floats("aabb intersection apart", [0, 0, 0, 0, 0, 0])
say_int("aabb intersects_plane", 1)
say_int("aabb intersects_plane under", 0)
say_int("aabb intersects_plane top face", 0)
say_int("aabb intersects_plane tilted", 1)
say_int("aabb intersects_segment", 1)
say_int("aabb intersects_segment miss", 0)
say_int("aabb has_point corner", 1)
say_int("aabb has_point outside", 0)
say_floats("aabb get_support", [1, 6, 4])


def longest(s):
    if s[2] > max(s[0], s[1]):
        return 2
    return 1 if s[0] < s[1] else 0


def shortest(s):
    if s[2] < min(s[0], s[1]):
        return 2
    return 1 if s[0] > s[1] else 0


for s in ([2, 4, 1], [2, 2, 2], [3, 3, 3], [1, 0, 1]):
    for pick in (longest, shortest):
        i = pick(s)
        say_floats("aabb get_%s_axis" % pick.__name__, [1.0 if k == i else 0.0 for k in range(3)])
        say_int("aabb get_%s_axis_index" % pick.__name__, i)
        say_floats("aabb get_%s_axis_size" % pick.__name__, [s[i]])
say_floats("aabb expand", [-1, 2, 3, 4, 8, 1])
say_floats("aabb grow", [0.5, 1.5, 2.5, 3, 5, 2])
for i in range(8):
    say_floats("aabb get_endpoint", [3 if i & 4 else 1, 6 if i & 2 else 2, 4 if i & 1 else 3])
say_floats("aabb get_endpoint 8", [0, 0, 0])
say_floats("aabb get_endpoint -1", [0, 0, 0])
say_int("aabb equal", 1)
say_int("aabb equal not", 0)
say_floats("aabb set", [3, 6, 4, 1, -1, 0])

# ---- Server handles ----

say_int("rid empty id", 0)
say_int("rid empty equal", 1)
say_int("rid empty less", 0)
say_int("rid of a plain object is empty", 1)
say_int("rid of null is empty", 1)
say_int("rid made-up id", 0)
say_int("rid made-up less", 1)

# ---- 3D transforms ----


def T(basis, origin):
    return np.concatenate([np.asarray(basis, dtype=np.float32).ravel(), np.asarray(origin, dtype=np.float32)])


basis = np.array([[2, 0, 0], [0, 0.5, -1], [0, 1, 0.5]], dtype=np.float64)
origin = np.array([1, 2, 3], dtype=np.float64)
say_floats("transform axes", T(basis, origin))
say_floats("transform get_basis", basis)
say_floats("transform get_origin", origin)
say("transform as_string", "2, 0, 0, 0, 0.5, -1, 0, 1, 0.5 - 1, 2, 3")
bt = basis.T
say_floats("transform inverse", T(bt, -(bt @ origin)))
bi = np.linalg.inv(basis)
say_floats("transform affine_inverse", T(bi, -(bi @ origin)))
say_floats("transform orthonormalized", T(orthonormalized(basis.astype(np.float32)), origin))
taxis = [0, 0.6, 0.8]
R = rotation(taxis, 0.6).astype(np.float64)
say_floats("transform rotated", T(R @ basis, R @ origin))
sc = np.array([2, -1, 0.5])
say_floats("transform scaled", T(basis * sc[:, None], origin * sc))
off = np.array([1, -1, 2])
say_floats("transform translated", T(basis, origin + basis @ off))


def unit(v):
    n = np.linalg.norm(v)
    return v * 0 if n == 0 else v / n


target, up = np.array([4, -2, 7.0]), np.array([0, 1, 0.0])
z = unit(origin - target)
x = unit(np.cross(up, z))
y = unit(np.cross(z, x))
say_floats("transform looking_at", T(np.stack([x, y, z], axis=1), origin))
say_floats("transform looking_at itself", T(np.zeros((3, 3)), origin))


def xform_plane(mapf, normal, dd):
    point = normal * dd
    mp = mapf(point)
    direction = mapf(point + normal) - mp
    nn = direction / np.linalg.norm(direction)
    return list(nn) + [np.dot(nn, mp)]


pn, pd = np.array([0, 0.6, 0.8]), 2.0
say_floats("transform xform_plane", xform_plane(lambda p: basis @ p + origin, pn, pd))
say_floats("transform xform_inv_plane", xform_plane(lambda p: basis.T @ (p - origin), pn, pd))
say_floats("transform identity", T(np.eye(3), [0, 0, 0]))
rot_b = rotation(taxis, 1.1).astype(np.float64)
say_floats("transform rigid inverse", T(rot_b.T, -(rot_b.T @ origin)))
say_floats("transform rigid affine_inverse", T(rot_b.T, -(rot_b.T @ origin)))
say_int("transform equal", 1)
say_int("transform equal not", 0)
say_floats("transform multiply", T(basis @ rot_b, basis @ origin + origin))
vv = np.array([-1, 0.5, 2])
say_floats("transform xform_vector3", rot_b @ vv + origin)
say_floats("transform xform_inv_vector3 back", vv)
say_floats("transform xform_inv_vector3", basis.T @ (vv - origin))


def corners(pos, size):
    return [np.array([pos[0] + (size[0] if i & 4 else 0), pos[1] + (size[1] if i & 2 else 0), pos[2] + (size[2] if i & 1 else 0)])
            for i in range(8)]


def around(points):
    pts = np.array(points)
    lo, hi = pts.min(axis=0), pts.max(axis=0)
    return list(lo) + list(hi - lo)


bpos, bsize = np.array([-1, 0, 1.0]), np.array([2, 3, 0.5])
say_floats("transform xform_aabb", around([basis @ c + origin for c in corners(bpos, bsize)]))
say_floats("transform xform_aabb identity", list(bpos) + list(bsize))
say_floats("transform xform_inv_aabb", around([rot_b.T @ (c - origin) for c in corners(bpos, bsize)]))
say_floats("transform set", T(rot_b, vv))
say_floats("transform new_with_quat", T(np.eye(3), origin))

# ---- 2D transforms ----


def T2(x, y, o):
    return np.array(list(x) + list(y) + list(o), dtype=np.float32)


say_floats("transform2d new", T2([1, 0], [0, 1], [3, 4]))
say_floats("transform2d identity translated", T2([1, 0], [0, 1], [3, 4]))
c8, s8 = math.cos(0.8), math.sin(0.8)
say_floats("transform2d rotation", T2([c8, s8], [-s8, c8], [3, 4]))
xa, ya, o2 = np.array([2, 1.0]), np.array([-0.5, 1.5]), np.array([-1, 2.0])
say_floats("transform2d axes", T2(xa, ya, o2))
say("transform2d as_string", "2, 1, -0.5, 1.5, -1, 2")
mt = np.array([[xa[0], ya[0]], [xa[1], ya[1]]])  # columns are the axes


def from_matrix(m2, o):
    return T2(m2[:, 0], m2[:, 1], o)


tr = mt.T
say_floats("transform2d inverse", from_matrix(tr, -(tr @ o2)))
mi = np.linalg.inv(mt)
say_floats("transform2d affine_inverse", from_matrix(mi, -(mi @ o2)))
rt = np.array([[c8, -s8], [s8, c8]])
uni = rt * 2
uo = np.array([3, 4.0]) * 2
say_floats("transform2d uniform inverse", from_matrix(uni.T, -(uni.T @ uo)))
ui = np.linalg.inv(uni)
say_floats("transform2d uniform affine_inverse", from_matrix(ui, -(ui @ uo)))
say_floats("transform2d get_rotation", [math.atan2(1, 2)])
say_floats("transform2d get_rotation identity", [0])
say_floats("transform2d get_origin", o2)
say_floats("transform2d get_scale", [np.linalg.norm(xa), np.linalg.norm(ya)])
say_floats("transform2d get_scale mirrored", [1, -1])
xn = xa / np.linalg.norm(xa)
yn = ya - xn * np.dot(xn, ya)
yn /= np.linalg.norm(yn)
say_floats("transform2d orthonormalized", T2(xn, yn, o2))
cr, sr = math.cos(-0.4), math.sin(-0.4)
rr = lambda v: [cr * v[0] - sr * v[1], sr * v[0] + cr * v[1]]
say_floats("transform2d rotated", T2(rr(xa), rr(ya), rr(o2)))
s2 = np.array([0.5, 3])
say_floats("transform2d scaled", T2(xa * s2, ya * s2, o2 * s2))
say_floats("transform2d translated", T2(xa, ya, o2 + xa * 0.5 + ya * 3))
v2 = np.array([1.5, -2])
say_floats("transform2d xform_vector2", xa * v2[0] + ya * v2[1] + o2)
say_floats("transform2d xform_inv_vector2", [np.dot(v2 - o2, xa), np.dot(v2 - o2, ya)])
say_floats("transform2d xform_inv_vector2 back", v2)
say_floats("transform2d basis_xform", xa * v2[0] + ya * v2[1])
say_floats("transform2d basis_xform_inv", [np.dot(v2, xa), np.dot(v2, ya)])
say_floats("transform2d interpolate 0", T2([c8, s8], [-s8, c8], [3, 4]))
say_floats("transform2d interpolate 1", from_matrix(uni, uo))
say_int("transform2d equal", 1)
say_int("transform2d equal not", 0)
say_floats("transform2d multiply", from_matrix(mt @ rt, mt @ np.array([3, 4.0]) + o2))
rpos, rsize = np.array([1, 1.0]), np.array([2, 3.0])
rc = [rpos, rpos + [rsize[0], 0], rpos + [0, rsize[1]], rpos + rsize]


def around2(points):
    pts = np.array(points)
    lo, hi = pts.min(axis=0), pts.max(axis=0)
    return list(lo) + list(hi - lo)


say_floats("transform2d xform_rect2", around2([mt @ c + o2 for c in rc]))
say_floats("transform2d xform_inv_rect2", around2([[np.dot(c - o2, xa), np.dot(c - o2, ya)] for c in rc]))

# ---- Later text, value and pooled rows ----


def count(s, what, frm, to, fold=False):
    if fold:
        s, what = s.lower(), what.lower()
    if not what or len(s) < len(what) or frm < 0 or to < 0:
        return 0
    if to == 0:
        to = len(s)
    if frm >= to:
        return 0
    return s[frm:to].count(what)


for frm, to in ((0, 0), (1, 0), (0, 3), (2, 1), (-1, 0), (0, 99)):
    say_int("string count", count("aaaa", "aa", frm, to))
say_int("string count other case", count("aaaa", "AA", 0, 0))
say_int("string countn", count("aaaa", "AA", 0, 0, True))
say_int("string count empty", 0)
say_int("string count longer", 0)
for name in ("==", "!=", "<", "<=", ">", ">=", "+", "-", "*", "/", "- (negation)", "+ (positive)", "%",
             "+ (concatenation", "<<", ">>", "&", "|", "^", "~", "and", "or", "xor", "not", "in"):
    say("operator name", name)
for kind in range(7):
    say("pool empty", "1 0 1")

for line in out:
    print(line)
