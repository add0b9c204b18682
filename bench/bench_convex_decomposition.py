#!/usr/bin/python3
# The reference of bench_convex_decomposition's voxelization row: the same torus-knot tube
# (float32 points, as the engine's run gets them) on the same grid (resolution R along the
# longest axis, identity frame), every triangle tested against the cells of its rounded
# range by the separating-axis triangle/box test, all (triangle, cell) pairs at once in
# numpy. Only the overlap is measured (no outside fill). Prints the median CPU time of
# five runs in milliseconds, then the number of surface cells.
import math
import sys
import time

import numpy as np

res = int(sys.argv[1])
rings, sides = 500, 20


def centre(t):
	r = math.cos(3 * t) + 2
	return np.array([r * math.cos(2 * t), r * math.sin(2 * t), -math.sin(3 * t)])


pts = []
for i in range(rings):
	t = 2 * math.pi * i / rings
	a = centre(t)
	tangent = centre(t + 1e-4) - a
	tangent /= math.sqrt(tangent @ tangent)
	n = np.cross(tangent, [0, 0, 1])
	n /= math.sqrt(n @ n)
	b = np.cross(tangent, n)
	for j in range(sides):
		s = 2 * math.pi * j / sides
		pts.append(a + (n * math.cos(s) + b * math.sin(s)) * 0.5)
pts = np.array(pts, dtype=np.float32).astype(np.float64)
tris = []
for i in range(rings):
	for j in range(sides):
		a, b = i * sides + j, ((i + 1) % rings) * sides + j
		c, d = ((i + 1) % rings) * sides + (j + 1) % sides, i * sides + (j + 1) % sides
		tris += [(a, b, c), (a, c, d)]
tris = np.array(tris)

lo, hi = pts.min(0), pts.max(0)
e = hi - lo
L = e.max()
axis = 0 if (e[1] <= e[0] and e[2] <= e[0]) else (1 if (e[1] >= e[0] and e[1] >= e[2]) else 2)
dims = np.array([res if a == axis else int(math.floor(res * e[a] / L)) + 2 for a in range(3)])


def run():
	g = (pts - lo) * ((res - 1) / L)
	v = g[tris]  # T x 3 x 3
	cells = np.floor(v + 0.5)
	clo = np.maximum(cells.min(1) - 1, 0).astype(np.int64)
	chi = np.minimum(cells.max(1), dims - 1).astype(np.int64)
	span = chi - clo + 1
	counts = span.prod(1)
	tri_of = np.repeat(np.arange(len(tris)), counts)
	offset = np.arange(counts.sum()) - np.repeat(np.cumsum(counts) - counts, counts)
	sp = span[tri_of]
	k = offset % sp[:, 2]
	j = (offset // sp[:, 2]) % sp[:, 1]
	i = offset // (sp[:, 2] * sp[:, 1])
	c = clo[tri_of] + np.stack([i, j, k], 1)
	w = v[tri_of] - c[:, None, :]
	h = 0.5
	ok = np.ones(len(c), bool)
	edges = [w[:, 1] - w[:, 0], w[:, 2] - w[:, 1], w[:, 0] - w[:, 2]]
	for ed in edges:
		for a in range(3):
			ax = np.zeros(3)
			ax[a] = 1
			axis_v = np.cross(ax, ed)
			p = np.einsum('ij,ikj->ik', axis_v, w)
			r = h * np.abs(axis_v).sum(1)
			ok &= ~((p.min(1) > r) | (p.max(1) < -r))
	ok &= ~((w.min(1) > h) | (w.max(1) < -h)).any(1)
	n = np.cross(edges[0], edges[1])
	vmin = np.where(n > 0, -h - w[:, 0], h - w[:, 0])
	vmax = np.where(n > 0, h - w[:, 0], -h - w[:, 0])
	ok &= ~((n * vmin).sum(1) > 0) & ((n * vmax).sum(1) >= 0)
	grid = np.zeros(dims[0] * dims[1] * dims[2], bool)
	hit = c[ok]
	grid[hit[:, 0] + hit[:, 1] * dims[0] + hit[:, 2] * dims[0] * dims[1]] = True
	return int(grid.sum())


times = []
surface = 0
for _ in range(5):
	start = time.process_time()
	surface = run()
	times.append(time.process_time() - start)
times.sort()
print("%.3f %d" % (times[2] * 1000.0, surface))
