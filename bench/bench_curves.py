#!/usr/bin/python3
# The references of bench_curves, on the same samples as the engine's runs:
#   bezier N K   evaluates K cubic points on each of N Bezier segments, vectorised (the
#                points a path bake of those segments evaluates);
#   polyval R    evaluates R samples of a cubic per segment with numpy.polyval;
#   interp W     samples a 3-point colour ramp at W offsets with numpy.interp (4 channels)
#                and quantises to bytes.
# Prints the median CPU time of seven runs in milliseconds.
import sys
import time

import numpy as np

kind = sys.argv[1]
f32 = np.float32


def median_ms(fn):
    times = []
    for _ in range(7):
        start = time.process_time()
        fn()
        times.append(time.process_time() - start)
    times.sort()
    return times[len(times) // 2] * 1000.0


if kind == "bezier":
    segments, per = int(sys.argv[2]), int(sys.argv[3])
    i = np.arange(segments + 1, dtype=np.float32)
    pos = np.stack([i * f32(10), np.sin(i).astype(np.float32) * f32(5)], axis=1)
    out_h = np.tile(np.array([3, 4], np.float32), (segments + 1, 1))
    in_h = -out_h
    t = np.linspace(0, 1, per, dtype=np.float32)[None, :, None]

    def run():
        p0 = pos[:-1, None, :]
        c0 = p0 + out_h[:-1, None, :]
        p1 = pos[1:, None, :]
        c1 = p1 + in_h[1:, None, :]
        s = f32(1) - t
        pts = p0 * (s * s * s) + c0 * (f32(3) * s * s * t) + c1 * (f32(3) * s * t * t) + p1 * (t * t * t)
        d = np.diff(pts.reshape(-1, 2), axis=0)
        return np.sqrt((d * d).sum(axis=1))

    print("%.4f" % median_ms(run))
elif kind == "polyval":
    r = int(sys.argv[2])
    x = (np.arange(r, dtype=np.float32) / f32(r))
    coeffs = np.array([2.0, -3.0, 0.5, 0.25], np.float32)

    def run():
        return np.polyval(coeffs, x)

    print("%.4f" % median_ms(run))
elif kind == "interp":
    w = int(sys.argv[2])
    xs = np.array([0.0, 0.25, 1.0], np.float32)
    cols = np.array([[0, 0, 0, 1], [1, 0, 0, 1], [1, 1, 1, 1]], np.float32)
    x = np.arange(w, dtype=np.float32) / f32(w - 1)

    def run():
        out = np.empty((w, 4), np.uint8)
        for c in range(4):
            v = np.interp(x, xs, cols[:, c]).astype(np.float64) * 255.0
            out[:, c] = np.clip(v, 0, 255).astype(np.uint8)
        return out

    print("%.4f" % median_ms(run))
