#!/usr/bin/python3
# The surface arrays of the primitive meshes, built with numpy straight from the shapes'
# formulas (vectorised over every grid point), to judge what the engine generates.
#
#   check          reads JSON cases on standard input, one per line: {"class", "params",
#                  "P", "N", "T", "U", "I"}; prints one line per case, "ok NAME VOLUME"
#                  or "bad NAME WHAT DETAIL" (VOLUME: the signed volume of the triangles,
#                  negative when they turn clockwise seen from outside).
#   time CLASS K=V ...
#                  builds the arrays of one shape seven times and prints the median CPU
#                  time in milliseconds (the reference of the benchmark).
import json
import sys
import time

import numpy as np

f32 = np.float32
f64 = np.float64
TAU = 6.283185307179586
PI = 3.141592653589793
HALF_PI = 1.5707963267948966
THIRD = f32(1.0 / 3.0)
TWO_THIRDS = f32(2.0 / 3.0)


def angles(segments):
    u = np.arange(segments + 1, dtype=f32) / f32(segments)
    s = np.sin(TAU * u.astype(f64)).astype(f32)
    c = np.cos(TAU * u.astype(f64)).astype(f32)
    return u, s, c


def steps(start, length, divisions):
    # Loop coordinates advance one step at a time, each step in double and narrowed.
    out = np.empty(divisions + 2, dtype=f32)
    x = f32(start)
    step = f64(f32(length)) / f64(divisions + 1)
    for k in range(divisions + 2):
        out[k] = x
        x = f32(f64(x) + step)
    return out


def normalize(p):
    l = p[:, 0] * p[:, 0] + p[:, 1] * p[:, 1] + p[:, 2] * p[:, 2]
    root = np.sqrt(l)
    safe = np.where(l == 0, f32(1), root)
    out = p / safe[:, None]
    out[l == 0] = 0
    return out.astype(f32)


def row_indices(base, rows, cols):
    j, i = np.meshgrid(np.arange(1, rows), np.arange(1, cols), indexing="ij")
    prev = base + (j - 1) * cols
    this = base + j * cols
    t = np.stack([prev + i - 1, prev + i, this + i - 1, prev + i, this + i, this + i - 1], axis=-1)
    return t.reshape(-1)


def pair_indices(base, rows, cols, first_row=1):
    # Two vertices per grid point: face A at even offsets, face B at odd ones.
    j, i = np.meshgrid(np.arange(first_row, rows), np.arange(1, cols), indexing="ij")
    prev = base + (j - 1) * cols * 2
    this = base + j * cols * 2
    k = 2 * i
    t = np.stack([prev + k - 2, prev + k, this + k - 2, prev + k, this + k, this + k - 2,
                  prev + k - 1, prev + k + 1, this + k - 1, prev + k + 1, this + k + 1, this + k - 1], axis=-1)
    return t.reshape(-1)


class Surface:
    def __init__(self):
        self.parts = []
        self.indices = []
        self.count = 0

    def add(self, p, n, t, uv):
        count = p.shape[0]
        t4 = np.concatenate([t, np.ones((count, 1), f32)], axis=1)
        self.parts.append((p.astype(f32), n.astype(f32), t4.astype(f32), uv.astype(f32)))
        base = self.count
        self.count += count
        return base

    def index(self, idx):
        self.indices.append(np.asarray(idx, dtype=np.int64))

    def arrays(self):
        p, n, t, uv = (np.concatenate([x[k] for x in self.parts]) for k in range(4))
        idx = np.concatenate(self.indices) if self.indices else np.zeros(0, np.int64)
        return p, n, t.reshape(-1), uv, idx


def const(count, values):
    return np.tile(np.array(values, dtype=f32), (count, 1))


def grid_pairs(a, b):
    # Interleaves face A and face B vertices: A0 B0 A1 B1 ...
    out = np.empty((a.shape[0] * 2,) + a.shape[1:], dtype=a.dtype)
    out[0::2] = a
    out[1::2] = b
    return out


def capsule(prm):
    radius, mid, segs, rings = f32(prm["radius"]), f32(prm["mid_height"]), prm["radial_segments"], prm["rings"]
    u, s, c = angles(segs)
    S = Surface()
    rows = rings + 2
    j = np.arange(rows)
    half = mid * f32(0.5)
    for section in range(3):
        v = j.astype(f32) / f32(rings + 1)
        if section == 2:
            v = v + f32(1)
        vv, uu = np.meshgrid(v, u, indexing="ij")
        ss = np.broadcast_to(s, vv.shape)
        cc = np.broadcast_to(c, vv.shape)
        if section == 1:
            z = (f64(mid) * 0.5 - f64(mid) * vv.astype(f64)).astype(f32)
            p = np.stack([ss * radius, -cc * radius, z], axis=-1).reshape(-1, 3)
            n = np.stack([ss, -cc, np.zeros_like(ss)], axis=-1).reshape(-1, 3)
            uvv = vv * THIRD + THIRD
        else:
            phi = HALF_PI * vv.astype(f64)
            w = np.sin(phi).astype(f32)
            h = (f64(radius) * np.cos(phi)).astype(f32)
            d = np.stack([ss * radius * w, -cc * radius * w, h], axis=-1).reshape(-1, 3)
            p = d + np.array([0, 0, half if section == 0 else -half], f32)
            n = normalize(d)
            if section == 0:
                uvv = vv * THIRD
            else:
                uvv = ((vv - f32(1)).astype(f64) * f64(THIRD) + f64(TWO_THIRDS)).astype(f32)
        t = np.stack([cc, ss, np.zeros_like(ss)], axis=-1).reshape(-1, 3)
        uv = np.stack([uu, uvv], axis=-1).reshape(-1, 2)
        base = S.add(p, n, t, uv)
        S.index(row_indices(base, rows, segs + 1))
    return S


def cube(prm):
    size = np.array(prm["size"], f32)
    nw, nh, nd = prm["subdivide_width"], prm["subdivide_height"], prm["subdivide_depth"]
    start = size * f32(-0.5)
    xs, ys, zs = steps(start[0], size[0], nw), steps(start[1], size[1], nh), steps(start[2], size[2], nd)
    S = Surface()

    def frac(count, parts, divisions):
        return (np.arange(count, dtype=f64) / (f64(parts) * f64(divisions + 1))).astype(f32)

    def one_pass(inner, outer, ni, nj, make):
        oo, ii = np.meshgrid(outer, inner, indexing="ij")
        vv, uu = np.meshgrid(frac(nj + 2, 2, nj), frac(ni + 2, 3, ni), indexing="ij")
        a, b = make(ii.reshape(-1), oo.reshape(-1), uu.reshape(-1), vv.reshape(-1))
        parts = [grid_pairs(x, y) for x, y in zip(a, b)]
        base = S.add(*parts)
        S.index(pair_indices(base, nj + 2, ni + 2))

    hx, hy, hz = size * f32(0.5)
    cnt = lambda x: x.shape[0]
    zero = lambda x: np.zeros_like(x)

    def front_back(x, y, u, v):
        a = (np.stack([x, -y, zero(x) + hz], 1), const(cnt(x), [0, 0, 1]), const(cnt(x), [1, 0, 0]), np.stack([u, v], 1))
        b = (np.stack([-x, -y, zero(x) - hz], 1), const(cnt(x), [0, 0, -1]), const(cnt(x), [-1, 0, 0]),
             np.stack([TWO_THIRDS + u, v], 1))
        return a, b

    def right_left(z, y, u, v):
        a = (np.stack([zero(z) + hx, -y, -z], 1), const(cnt(z), [1, 0, 0]), const(cnt(z), [0, 0, -1]),
             np.stack([THIRD + u, v], 1))
        b = (np.stack([zero(z) - hx, -y, z], 1), const(cnt(z), [-1, 0, 0]), const(cnt(z), [0, 0, 1]),
             np.stack([u, f32(0.5) + v], 1))
        return a, b

    def top_bottom(x, z, u, v):
        a = (np.stack([-x, zero(x) + hy, -z], 1), const(cnt(x), [0, 1, 0]), const(cnt(x), [-1, 0, 0]),
             np.stack([THIRD + u, f32(0.5) + v], 1))
        b = (np.stack([x, zero(x) - hy, -z], 1), const(cnt(x), [0, -1, 0]), const(cnt(x), [1, 0, 0]),
             np.stack([TWO_THIRDS + u, f32(0.5) + v], 1))
        return a, b

    one_pass(xs, ys, nw, nh, front_back)
    one_pass(zs, ys, nd, nh, right_left)
    one_pass(xs, zs, nw, nd, top_bottom)
    return S


def cylinder(prm):
    top, bottom, height = f32(prm["top_radius"]), f32(prm["bottom_radius"]), f32(prm["height"])
    segs, rings = prm["radial_segments"], prm["rings"]
    u, s, c = angles(segs)
    S = Surface()
    half = height * f32(0.5)
    v = np.arange(rings + 2, dtype=f32) / f32(rings + 1)
    vv, uu = np.meshgrid(v, u, indexing="ij")
    r = (bottom - top) * vv + top
    y = half - height * vv
    ss = np.broadcast_to(s, vv.shape)
    cc = np.broadcast_to(c, vv.shape)
    p = np.stack([ss * r, y, cc * r], -1).reshape(-1, 3)
    n = np.stack([ss, np.zeros_like(ss), cc], -1).reshape(-1, 3)
    t = np.stack([cc, np.zeros_like(ss), -ss], -1).reshape(-1, 3)
    uv = np.stack([uu, vv * f32(0.5)], -1).reshape(-1, 2)
    base = S.add(p, n, t, uv)
    S.index(row_indices(base, rings + 2, segs + 1))
    i = np.arange(1, segs + 1)
    for radius, y_cap, ny, centre_uv in ((top, half, 1, (0.25, 0.75)), (bottom, -half, -1, (0.75, 0.75))):
        if not radius > 0:
            continue
        p = np.concatenate([[[0, y_cap, 0]], np.stack([s * radius, np.full_like(s, y_cap), c * radius], 1)])
        count = segs + 2
        if ny > 0:
            rim_uv = np.stack([(s + f32(1)) * f32(0.25), (c + f32(1)) * f32(0.25) + f32(0.5)], 1)
        else:
            rim_uv = np.stack([(s + f32(1)) * f32(0.25) + f32(0.5), f32(1) - (c + f32(1)) * f32(0.25)], 1)
        uv = np.concatenate([[centre_uv], rim_uv])
        base = S.add(p, const(count, [0, ny, 0]), const(count, [1, 0, 0]), uv)
        centre = np.full_like(i, base)
        if ny > 0:
            S.index(np.stack([centre, base + 1 + i, base + i], 1).reshape(-1))
        else:
            S.index(np.stack([centre, base + i, base + 1 + i], 1).reshape(-1))
    return S


def plane(prm):
    size = np.array(prm["size"], f32)
    nw, nd = prm["subdivide_width"], prm["subdivide_depth"]
    start = size * f32(-0.5)
    xs, zs = steps(start[0], size[0], nw), steps(start[1], size[1], nd)
    zz, xx = np.meshgrid(zs, xs, indexing="ij")
    jj, ii = np.meshgrid(np.arange(nd + 2, dtype=f64), np.arange(nw + 2, dtype=f64), indexing="ij")
    count = xx.size
    p = np.stack([-xx, np.zeros_like(xx), -zz], -1).reshape(-1, 3)
    uv = np.stack([(1.0 - ii / (nw + 1)).astype(f32), (1.0 - jj / (nd + 1)).astype(f32)], -1).reshape(-1, 2)
    S = Surface()
    base = S.add(p, const(count, [0, 1, 0]), const(count, [1, 0, 0]), uv)
    S.index(row_indices(base, nd + 2, nw + 2))
    return S


def prism(prm):
    size = np.array(prm["size"], f32)
    ltr = f64(f32(prm["left_to_right"]))
    nw, nh, nd = prm["subdivide_width"], prm["subdivide_height"], prm["subdivide_depth"]
    start = size * f32(-0.5)
    ys = steps(start[1], size[1], nh)
    scale = (ys - start[1]) / size[1]
    left = (f64(start[0]) + (1.0 - scale.astype(f64)) * f64(size[0]) * ltr).astype(f32)
    width = size[0] * scale
    vj = (np.arange(nh + 2, dtype=f64) / (2.0 * (nh + 1))).astype(f32)
    S = Surface()

    # Front and back: the horizontal offset runs along the row's own width.
    xs = np.stack([steps(0, sc * size[0], nw) for sc in scale])
    ui = (np.arange(nw + 2, dtype=f64) / (3.0 * (nw + 1))).astype(f32)
    uu = ui[None, :] * scale[:, None]
    front = ((1.0 - scale.astype(f64)) * f64(THIRD) * ltr).astype(f32)
    back = ((1.0 - scale.astype(f64)) * f64(THIRD) * (1.0 - ltr)).astype(f32)
    yy = np.broadcast_to(ys[:, None], xs.shape)
    vv = np.broadcast_to(vj[:, None], xs.shape)
    L = left[:, None]
    count = xs.size
    a = (np.stack([L + xs, -yy, np.full_like(xs, size[2] * f32(0.5))], -1).reshape(-1, 3), const(count, [0, 0, 1]),
         const(count, [1, 0, 0]), np.stack([front[:, None] + uu, vv], -1).reshape(-1, 2))
    b = (np.stack([L + width[:, None] - xs, -yy, np.full_like(xs, -size[2] * f32(0.5))], -1).reshape(-1, 3),
         const(count, [0, 0, -1]), const(count, [-1, 0, 0]),
         np.stack([back[:, None] + TWO_THIRDS + uu, vv], -1).reshape(-1, 2))
    base = S.add(*[grid_pairs(x, y) for x, y in zip(a, b)])
    cols = nw + 2
    i = np.arange(1, cols)
    k = 2 * i
    prev, this = base, base + cols * 2
    fan = np.stack([prev + k, this + k, this + k - 2, prev + k + 1, this + k + 1, this + k - 1], 1).reshape(-1)
    S.index(fan)
    S.index(pair_indices(base, nh + 2, cols, first_row=2))

    # The sloped sides.
    right = normalize(np.array([[size[1], size[0] * (f32(1) - f32(ltr)), 0]], f32))[0]
    leftn = normalize(np.array([[-size[1], size[0] * f32(ltr), 0]], f32))[0]
    zs = steps(start[2], size[2], nd)
    zz = np.broadcast_to(zs[None, :], (nh + 2, nd + 2))
    yy = np.broadcast_to(ys[:, None], zz.shape)
    L = np.broadcast_to(left[:, None], zz.shape)
    W = np.broadcast_to((size[0] * scale)[:, None], zz.shape)
    ui = (np.arange(nd + 2, dtype=f64) / (3.0 * (nd + 1))).astype(f32)
    uu = np.broadcast_to(ui[None, :], zz.shape)
    vv = np.broadcast_to(vj[:, None], zz.shape)
    count = zz.size
    a = (np.stack([L + W, -yy, -zz], -1).reshape(-1, 3), const(count, right), const(count, [0, 0, -1]),
         np.stack([THIRD + uu, vv], -1).reshape(-1, 2))
    b = (np.stack([L, -yy, zz], -1).reshape(-1, 3), const(count, leftn), const(count, [0, 0, 1]),
         np.stack([uu, f32(0.5) + vv], -1).reshape(-1, 2))
    base = S.add(*[grid_pairs(x, y) for x, y in zip(a, b)])
    S.index(pair_indices(base, nh + 2, nd + 2))

    # The base.
    xs = steps(start[0], size[0], nw)
    zz, xx = np.meshgrid(zs, xs, indexing="ij")
    jj, ii = np.meshgrid(np.arange(nd + 2, dtype=f64), np.arange(nw + 2, dtype=f64), indexing="ij")
    count = xx.size
    uv = np.stack([TWO_THIRDS + (ii / (3.0 * (nw + 1))).astype(f32), f32(0.5) + (jj / (2.0 * (nd + 1))).astype(f32)],
                  -1).reshape(-1, 2)
    base = S.add(np.stack([xx, np.full_like(xx, -size[1] * f32(0.5)), -zz], -1).reshape(-1, 3), const(count, [0, -1, 0]),
                 const(count, [1, 0, 0]), uv)
    S.index(row_indices(base, nd + 2, nw + 2))
    return S


def quad(prm):
    h = np.array(prm["size"], f32) * f32(0.5)
    corners = np.array([[-h[0], -h[1], 0], [-h[0], h[1], 0], [h[0], h[1], 0], [h[0], -h[1], 0]], f32)
    uvs = np.array([[0, 1], [0, 0], [1, 0], [1, 1]], f32)
    order = [0, 1, 2, 0, 2, 3]
    S = Surface()
    S.add(corners[order], const(6, [0, 0, 1]), const(6, [1, 0, 0]), uvs[order])
    return S


def sphere(prm):
    radius, height = f32(prm["radius"]), f32(prm["height"])
    segs, rings, hemi = prm["radial_segments"], prm["rings"], prm["is_hemisphere"]
    u, s, c = angles(segs)
    v = np.arange(rings + 2, dtype=f32) / f32(rings + 1)
    scale = f64(height) if hemi else f64(height) * 0.5
    w = np.sin(PI * v.astype(f64)).astype(f32)
    y = (np.cos(PI * v.astype(f64)) * scale).astype(f32)
    vv, uu = np.meshgrid(v, u, indexing="ij")
    ww = np.broadcast_to(w[:, None], vv.shape)
    yy = np.broadcast_to(y[:, None], vv.shape)
    ss = np.broadcast_to(s, vv.shape)
    cc = np.broadcast_to(c, vv.shape)
    p = np.stack([ss * radius * ww, yy, cc * radius * ww], -1).reshape(-1, 3)
    n = normalize(p)
    if hemi:
        below = (yy < 0).reshape(-1)
        p[below, 1] = 0
        n[below] = [0, -1, 0]
    t = np.stack([cc, np.zeros_like(cc), -ss], -1).reshape(-1, 3)
    S = Surface()
    base = S.add(p, n, t, np.stack([uu, vv], -1).reshape(-1, 2))
    S.index(row_indices(base, rings + 2, segs + 1))
    return S


SHAPES = {"CapsuleMesh": capsule, "CubeMesh": cube, "CylinderMesh": cylinder, "PlaneMesh": plane,
          "PrismMesh": prism, "QuadMesh": quad, "SphereMesh": sphere}


def signed_volume(p, idx):
    if idx.size == 0:
        return 0.0
    tri = p.astype(f64)[idx.reshape(-1, 3)]
    return float(np.einsum("ij,ij->i", tri[:, 0], np.cross(tri[:, 1], tri[:, 2])).sum() / 6.0)


def check(case):
    name = case["name"]
    p, n, t, uv, idx = SHAPES[case["class"]](case["params"]).arrays()
    got = {"P": np.array(case["P"], f32).reshape(-1, 3), "N": np.array(case["N"], f32).reshape(-1, 3),
           "T": np.array(case["T"], f32), "U": np.array(case["U"], f32).reshape(-1, 2)}
    want = {"P": p, "N": n, "T": t, "U": uv}
    for key in "PNTU":
        if got[key].shape != want[key].shape:
            return "bad %s %s shape %s != %s" % (name, key, got[key].shape, want[key].shape)
        diff = np.abs(got[key].astype(f64) - want[key].astype(f64))
        if diff.size and (not np.all(np.isfinite(diff)) or diff.max() > 1e-6):
            at = int(np.argmax(np.where(np.isfinite(diff), diff, np.inf)))
            return "bad %s %s max %g at %d" % (name, key, float(np.nanmax(diff)), at)
    got_i = np.array(case["I"], np.int64)
    if got_i.shape != idx.shape or not np.array_equal(got_i, idx):
        first = int(np.argmax(got_i[:min(got_i.size, idx.size)] != idx[:min(got_i.size, idx.size)])) if idx.size else 0
        return "bad %s I sizes %d/%d first difference %d" % (name, got_i.size, idx.size, first)
    return "ok %s %.9g" % (name, signed_volume(p, idx))


def parse_value(text):
    if "," in text:
        return [float(x) for x in text.split(",")]
    if text in ("true", "false"):
        return text == "true"
    return int(text) if text.lstrip("-").isdigit() else float(text)


if sys.argv[1] == "check":
    for line in sys.stdin:
        if line.strip():
            print(check(json.loads(line)))
elif sys.argv[1] == "time":
    shape = SHAPES[sys.argv[2]]
    params = {k: parse_value(v) for k, v in (arg.split("=", 1) for arg in sys.argv[3:])}
    times = []
    for _ in range(7):
        begin = time.process_time()
        shape(params).arrays()
        times.append(time.process_time() - begin)
    times.sort()
    print("%.4f" % (times[3] * 1000.0))
