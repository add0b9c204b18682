#!/usr/bin/env python3
"""Shortest route lengths for the path finder's outline cases, on the visibility graph.

The graph's nodes are the outline corners and the two ends; two nodes are joined when
the segment between them stays in the closed region (outer ring minus holes). Plain
Dijkstra gives the shortest length. Run it and copy the lengths into
test_polygon_path_finder.cpp:
    python3 path_finder_shortest.py
"""
import heapq
import math

CASES = {
    "square": ([[(0, 0), (10, 0), (10, 10), (0, 10)]], (1, 1), (9, 9)),
    "l_shape": ([[(0, 0), (10, 0), (10, 4), (4, 4), (4, 10), (0, 10)]], (8, 2), (2, 8)),
    "hole": ([[(0, 0), (10, 0), (10, 10), (0, 10)], [(4, 4), (6, 4), (6, 6), (4, 6)]], (5, 1), (5, 9)),
}


def on_segment(p, a, b):
    cross = (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0])
    return abs(cross) < 1e-12 and min(a[0], b[0]) - 1e-12 <= p[0] <= max(a[0], b[0]) + 1e-12 and \
        min(a[1], b[1]) - 1e-12 <= p[1] <= max(a[1], b[1]) + 1e-12


def in_ring(p, ring):
    inside = False
    for i in range(len(ring)):
        a, b = ring[i], ring[(i + 1) % len(ring)]
        if (a[1] > p[1]) != (b[1] > p[1]):
            x = a[0] + (p[1] - a[1]) * (b[0] - a[0]) / (b[1] - a[1])
            if x > p[0]:
                inside = not inside
    return inside


def in_region(p, rings):
    edges = [(r[i], r[(i + 1) % len(r)]) for r in rings for i in range(len(r))]
    if any(on_segment(p, a, b) for a, b in edges):
        return True
    return in_ring(p, rings[0]) and not any(in_ring(p, h) for h in rings[1:])


def visible(p, q, rings):
    # Sampled finely: every outline here has integer corners, so a segment leaving the
    # region does so over a stretch far longer than the step.
    steps = 2000
    return all(in_region((p[0] + (q[0] - p[0]) * k / steps, p[1] + (q[1] - p[1]) * k / steps), rings)
               for k in range(steps + 1))


def shortest(rings, start, end):
    nodes = [c for r in rings for c in r] + [start, end]
    s, g = len(nodes) - 2, len(nodes) - 1
    dist = {s: 0.0}
    heap = [(0.0, s)]
    while heap:
        d, i = heapq.heappop(heap)
        if i == g:
            return d
        if d > dist[i]:
            continue
        for j in range(len(nodes)):
            if j != i and visible(nodes[i], nodes[j], rings):
                nd = d + math.dist(nodes[i], nodes[j])
                if nd < dist.get(j, math.inf):
                    dist[j] = nd
                    heapq.heappush(heap, (nd, j))
    return None


if __name__ == "__main__":
    for name, (rings, start, end) in CASES.items():
        print("%s %.17g" % (name, shortest(rings, start, end)))
