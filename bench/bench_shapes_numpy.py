# Times numpy building the debug outline points of one shape kind, vectorized, and prints
# the median seconds per build over five runs. Argument: sphere, capsule or heightmap.
import sys
import timeit

import numpy as np

f32 = np.float32


def ring(n, r):
    a = (np.arange(n + 1, dtype=np.float64) * np.pi / 180.0).astype(np.float32)
    return np.sin(a) * r, np.cos(a) * r


def sphere():
    s, c = ring(361, f32(1))
    ax, ay, bx, by = s[:-1], c[:-1], s[1:], c[1:]
    z = np.zeros(361, dtype=np.float32)
    out = np.stack([np.stack(p, axis=1) for p in ((ax, z, ay), (bx, z, by), (z, ax, ay), (z, bx, by), (ax, ay, z), (bx, by, z))], axis=1)
    return out.reshape(-1, 3)


def capsule():
    s, c = ring(360, f32(1))
    ax, ay, bx, by = s[:-1], c[:-1], s[1:], c[1:]
    h = np.full(360, f32(0.5))
    z = np.zeros(360, dtype=np.float32)
    sh = np.where(np.arange(360) < 180, h, -h)
    rings = np.stack([np.stack(p, axis=1) for p in ((ax, ay, h), (bx, by, h), (ax, ay, -h), (bx, by, -h))], axis=1)
    caps = np.stack([np.stack(p, axis=1) for p in ((z, ay, ax + sh), (z, by, bx + sh), (ay, z, ax + sh), (by, z, bx + sh))], axis=1)
    side = np.stack([np.stack(p, axis=1) for p in ((ax, ay, h), (ax, ay, -h))], axis=1)[::90]
    return np.concatenate([rings.reshape(-1, 3), caps.reshape(-1, 3), side.reshape(-1, 3)])


heights = np.random.default_rng(1).random((256, 256), dtype=np.float32)


def heightmap():
    w = d = 256
    xs = f32(w - 1) * f32(-0.5) + np.arange(w, dtype=np.float32)
    zs = f32(d - 1) * f32(-0.5) + np.arange(d, dtype=np.float32)
    X, Z = np.meshgrid(xs, zs)
    p = np.stack([X, heights, Z], axis=2)
    across = np.stack([p[:, :-1], p[:, 1:]], axis=2).reshape(-1, 3)
    down = np.stack([p[:-1, :], p[1:, :]], axis=2).reshape(-1, 3)
    return np.concatenate([across, down])


build = {"sphere": sphere, "capsule": capsule, "heightmap": heightmap}[sys.argv[1]]
number = 2000 if sys.argv[1] != "heightmap" else 20
runs = timeit.repeat(build, number=number, repeat=5)
print(sorted(runs)[2] / number)
