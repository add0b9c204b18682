#!/usr/bin/python3
# Prints the reference table of test_audio_effects_filters.cpp: each response's
# coefficients from the published cookbook formulas (in double) and scipy's lfilter /
# sosfilt output of a fixed signal at a few frames.
import numpy as np
from scipy.signal import lfilter, sosfilt

SR = 44100.0
n = np.arange(2048)
x = (np.sin(0.05 * n) * 0.6 + 0.3 * np.sin(1.3 * n)).astype(np.float32).astype(np.float64)
FRAMES = (1, 100, 1000, 2047)

def cookbook(mode, f0, q, g, stages=1):
    w = 2 * np.pi * f0 / SR
    s, c = np.sin(w), np.cos(w)
    if mode == 'band_pass':
        q *= 2
    if stages > 1:
        if q > 1:
            q = q ** (1.0 / stages)
        g = g ** (1.0 / (stages + 1))
    al = s / (2 * q)
    if mode == 'low_pass':
        b = [(1 - c) / 2, 1 - c, (1 - c) / 2]; a = [1 + al, -2 * c, 1 - al]
    elif mode == 'high_pass':
        b = [(1 + c) / 2, -(1 + c), (1 + c) / 2]; a = [1 + al, -2 * c, 1 - al]
    elif mode == 'band_pass':
        k = al * np.sqrt(q + 1); b = [k, 0, -k]; a = [1 + al, -2 * c, 1 - al]
    elif mode == 'notch':
        b = [1, -2 * c, 1]; a = [1 + al, -2 * c, 1 - al]
    elif mode in ('low_shelf', 'high_shelf'):
        A = g; be = np.sqrt(A) / np.sqrt(q)
        if mode == 'low_shelf':
            b = [A * ((A + 1) - (A - 1) * c + be * s), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - be * s)]
            a = [(A + 1) + (A - 1) * c + be * s, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - be * s]
        else:
            b = [A * ((A + 1) + (A - 1) * c + be * s), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - be * s)]
            a = [(A + 1) - (A - 1) * c + be * s, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - be * s]
    elif mode == 'band_limit':
        centre = (f0 + q) / 2; bw = np.log2(centre / q)
        w = 2 * np.pi * centre / SR; s, c = np.sin(w), np.cos(w)
        al = s * np.sinh(np.log(2) / 2 * bw * w / s)
        b = [al, 0, -al]; a = [1 + al, -2 * c, 1 - al]
    return np.array(b) / a[0], np.array(a) / a[0]

rows = [('low_pass', 2000, 0.5, 1.0, 1), ('high_pass', 2000, 0.5, 1.0, 1), ('band_pass', 2000, 0.5, 1.0, 1),
        ('notch', 2000, 0.5, 1.0, 1), ('low_shelf', 2000, 0.5, 2.0, 1), ('high_shelf', 2000, 0.5, 2.0, 1),
        ('band_limit', 2000, 0.5, 1.0, 1), ('low_pass', 800, 0.5, 1.0, 4), ('band_pass', 1200, 1.0, 1.0, 2),
        ('low_shelf', 300, 0.7, 3.0, 3)]
for mode, f0, q, g, st in rows:
    b, a = cookbook(mode, f0, q, g, st)
    if st == 1:
        y = lfilter(b, a, x)
    else:
        y = sosfilt(np.tile(np.concatenate([b, a]), (st, 1)), x)
    vals = ', '.join('%.9g' % y[i] for i in FRAMES)
    print('{ "%s", %g, %g, %g, %d, { %.9g, %.9g, %.9g, %.9g, %.9g }, { %s } },' % (
        mode, f0, q, g, st, b[0], b[1], b[2], -a[1], -a[2], vals))
