#!/usr/bin/python3
# The reference of bench_animation_graph's travel benchmark: networkx's astar_path over
# the same 64-state graph (transitions weighted by priority times the distance of the
# states' positions, the Euclidean distance to the target as the heuristic), for the same
# pairs. The graph comes on standard input: the state count, one "x y" line per state, the
# transition count, one "from to priority" line per transition, the pair count and one
# "from to" line per pair. The graph is built before the clock starts. Prints the CPU
# time of one run of the searches in milliseconds.
import math
import sys
import time

import networkx as nx


def main():
    words = sys.stdin.read().split()
    pos = 0

    def take():
        nonlocal pos
        pos += 1
        return words[pos - 1]

    n = int(take())
    points = [(float(take()), float(take())) for _ in range(n)]
    g = nx.DiGraph()
    g.add_nodes_from(range(n))
    for _ in range(int(take())):
        a, b, p = int(take()), int(take()), int(take())
        g.add_edge(a, b, weight=p * math.dist(points[a], points[b]))
    pairs = [(int(take()), int(take())) for _ in range(int(take()))]

    def h(a, b):
        return math.dist(points[a], points[b])

    found = 0
    start = time.process_time()
    for a, b in pairs:
        try:
            found += len(nx.astar_path(g, a, b, heuristic=h, weight='weight'))
        except nx.NetworkXNoPath:
            pass
    elapsed = (time.process_time() - start) * 1000.0
    print('%.3f %d' % (elapsed, found))


main()
