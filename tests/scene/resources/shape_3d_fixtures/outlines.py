# Recomputes the round and grid debug outlines of the 3D shapes in float32 with numpy,
# taking sine and cosine from the C library's float functions, and prints one point a
# line as "%.9g %.9g %.9g". Input: one request a line, "sphere r", "capsule r height",
# "cylinder r height" or "heightmap width depth h0 h1 ...".
import ctypes
import ctypes.util
import math
import sys

import numpy as np

libm = ctypes.CDLL(ctypes.util.find_library("m"))
libm.sinf.restype = ctypes.c_float
libm.sinf.argtypes = [ctypes.c_float]
libm.cosf.restype = ctypes.c_float
libm.cosf.argtypes = [ctypes.c_float]
f32 = np.float32


def circle(i, r):
    angle = float(f32(i * math.pi / 180.0))
    return f32(libm.sinf(angle)) * r, f32(libm.cosf(angle)) * r


def sphere(r):
    out = []
    for i in range(361):
        ax, ay = circle(i, r)
        bx, by = circle(i + 1, r)
        z = f32(0)
        out += [(ax, z, ay), (bx, z, by), (z, ax, ay), (z, bx, by), (ax, ay, z), (bx, by, z)]
    return out


def capsule(r, height):
    h = height * f32(0.5)
    z = f32(0)
    out = []
    for i in range(360):
        ax, ay = circle(i, r)
        bx, by = circle(i + 1, r)
        out += [(ax, ay, h), (bx, by, h), (ax, ay, -h), (bx, by, -h)]
        if i % 90 == 0:
            out += [(ax, ay, h), (ax, ay, -h)]
        s = h if i < 180 else -h
        out += [(z, ay, ax + s), (z, by, bx + s), (ay, z, ax + s), (by, z, bx + s)]
    return out


def cylinder(r, height):
    h = height * f32(0.5)
    out = []
    for i in range(360):
        ax, ay = circle(i, r)
        bx, by = circle(i + 1, r)
        out += [(ax, h, ay), (bx, h, by), (ax, -h, ay), (bx, -h, by)]
        if i % 90 == 0:
            out += [(ax, h, ay), (ax, -h, ay)]
    return out


def heightmap(w, d, heights):
    hs = np.array(heights, dtype=np.float32).reshape(d, w)
    xs = np.float32(w - 1) * f32(-0.5) + np.arange(w, dtype=np.float32)
    zs = np.float32(d - 1) * f32(-0.5) + np.arange(d, dtype=np.float32)
    out = []
    for r in range(d):
        for c in range(w):
            x, z, y = xs[c], zs[r], hs[r, c]
            if c != w - 1:
                out += [(x, y, z), (x + f32(1), hs[r, c + 1], z)]
            if r != d - 1:
                out += [(x, y, z), (x, hs[r + 1, c], z + f32(1))]
    return out


for line in sys.stdin:
    parts = line.split()
    if not parts:
        continue
    kind, args = parts[0], [f32(v) for v in parts[1:]]
    if kind == "sphere":
        points = sphere(args[0])
    elif kind == "capsule":
        points = capsule(args[0], args[1])
    elif kind == "cylinder":
        points = cylinder(args[0], args[1])
    else:
        points = heightmap(int(args[0]), int(args[1]), args[2:])
    for p in points:
        print("%.9g %.9g %.9g" % (float(p[0]), float(p[1]), float(p[2])))
