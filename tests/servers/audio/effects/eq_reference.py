#!/usr/bin/python3
# Prints the reference values of test_audio_effects_eq.cpp: the ten-band equalizer's
# band recursions through scipy's lfilter, weighted and summed, for a fixed signal.
import numpy as np
from scipy.signal import lfilter

SR = 44100.0
F10 = [31.25, 62.5, 125, 250, 500, 1000, 2000, 4000, 8000, 16000]

def coefficients(freqs, sr):
    f32 = [float(np.float32(f)) for f in freqs]
    out = []
    for i, f in enumerate(f32):
        lg = lambda v: np.log(v) / np.log(2)
        lgf = lambda v: float(np.log(np.float32(v))) / 0.6931471805599453
        if i == 0:
            w = lgf(f32[1]) - lg(f)
        elif i == len(f32) - 1:
            w = lg(f) - lgf(f32[i - 1])
        else:
            w = ((lg(f) - lgf(f32[i - 1])) + (lgf(f32[i + 1]) - lg(f))) * 0.5
        fl = np.floor(f / 2 ** (w * 0.5) + 0.5)
        th = 2 * np.pi * f / sr; thl = 2 * np.pi * fl / sr
        G2 = 0.5
        c2a = np.cos(th) ** 2 * G2 - 2 * G2 * np.cos(thl) * np.cos(th) + G2 - np.sin(thl) ** 2
        c2b = 2 * G2 * np.cos(thl) ** 2 + np.cos(th) ** 2 * G2 - 2 * G2 * np.cos(thl) * np.cos(th) - G2 + np.sin(thl) ** 2
        c2c = np.cos(th) ** 2 * G2 / 4 - G2 / 2 * np.cos(thl) * np.cos(th) + G2 / 4 - 0.25 * np.sin(thl) ** 2
        r = (np.sqrt(c2b ** 2 - 4 * c2a * c2c) - c2b) / (2 * c2a)
        out.append((f, fl, (0.5 - r), 2 * r, (r + 0.5) * 2 * np.cos(th)))
    return out

co = coefficients(F10, SR)
print('// 1000 Hz band:', co[5])
print('// 32 Hz band of six at 48000:', coefficients([32, 100, 320, 1000, 3200, 10000], 48000.0)[0][1])
n = np.arange(2048)
x = (np.sin(0.05 * n) * 0.6 + 0.3 * np.sin(1.3 * n) + 0.1 * np.sin(0.002 * n)).astype(np.float32).astype(np.float64)
gains_db = [0, -60, 24, 3, -3, 6, 0, -12, 1, 0]
y = np.zeros_like(x)
for (f, fl, c1, c2, c3), g in zip(co, gains_db):
    band = lfilter([np.float32(c1), 0, -np.float32(c1)], [1, -np.float32(c3), np.float32(c2)], x)
    y += band * np.float32(np.exp(g * 0.11512925464970228))
print(', '.join('%.9g' % y[i] for i in (1, 100, 1000, 2047)))
