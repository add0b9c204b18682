#!/usr/bin/python3
# The reference of bench_textures' mask growth: scipy.ndimage.binary_dilation of the same
# 1024 x 1024 mask by the same disc of radius 8. Prints the median CPU time of seven
# runs in milliseconds.
import sys
import time

import numpy as np
from scipy import ndimage

side = 1024
radius = int(sys.argv[1]) if len(sys.argv) > 1 else 8
y, x = np.mgrid[0:side, 0:side].astype(np.int64)
mask = ((x * 73856093) ^ (y * 19349663)) % 101 == 0

disc = np.zeros((2 * radius + 1, 2 * radius + 1), bool)
for dy in range(-radius, radius + 1):
    for dx in range(-radius, radius + 1):
        d = np.float32(np.sqrt(np.float32(dx * dx + dy * dy)))
        disc[dy + radius, dx + radius] = not (np.float32(np.float64(d) - 0.00001) > radius)

times = []
for _ in range(7):
    start = time.process_time()
    grown = ndimage.binary_dilation(mask, structure=disc)
    times.append(time.process_time() - start)
times.sort()
print("%.3f %d" % (times[len(times) // 2] * 1000.0, int(grown.sum())))
