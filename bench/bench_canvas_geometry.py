#!/usr/bin/python3
# The references of bench_canvas_geometry, on the same data as the engine's runs:
#   astar SIDE  networkx.astar_path over the 4-neighbour adjacency graph of SIDE x SIDE
#               squares (edge weights the distance of their centres, the Euclidean
#               heuristic), for the query pairs of cell indices read from standard input,
#               one pair a line.
# Prints the median CPU time of seven runs of all queries, in milliseconds.
import math
import sys
import time

import networkx as nx

kind = sys.argv[1]


def median_ms(fn):
    times = []
    for _ in range(7):
        start = time.process_time()
        fn()
        times.append(time.process_time() - start)
    times.sort()
    return times[len(times) // 2] * 1000.0


if kind == "astar":
    side = int(sys.argv[2])
    g = nx.grid_2d_graph(side, side)
    for a, b in g.edges():
        g[a][b]["weight"] = 1.0
    pairs = []
    for line in sys.stdin:
        s, e = line.split()
        s, e = int(s), int(e)
        pairs.append(((s % side, s // side), (e % side, e // side)))

    def h(a, b):
        return math.hypot(a[0] - b[0], a[1] - b[1])

    def run():
        for s, e in pairs:
            nx.astar_path(g, s, e, heuristic=h, weight="weight")

    print("%.6f" % median_ms(run))
