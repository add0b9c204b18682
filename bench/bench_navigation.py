#!/usr/bin/python3
# The reference of bench_navigation's path benchmark: networkx's astar_path over the
# polygon adjacency of the same 100 x 100 floor of unit cells (cells sharing a side are
# neighbours, weighted by the distance of their centres, with the Euclidean distance of
# centres as the heuristic), for the same 100 pairs as bench_navigation.cpp. The graph is
# built before the clock starts, as the engine's mesh is linked before its clock starts.
# Prints the CPU time of one run of the 100 searches in milliseconds.
import math
import time

import networkx as nx

N = 100


def pairs():
    return [((k * 7919 + 13) % (N * N), (k * 104729 + 7) % (N * N)) for k in range(100)]


def centre(cell):
    return (cell % N + 0.5, cell // N + 0.5)


def main():
    g = nx.Graph()
    for z in range(N):
        for x in range(N):
            c = z * N + x
            if x + 1 < N:
                g.add_edge(c, c + 1, weight=1.0)
            if z + 1 < N:
                g.add_edge(c, c + N, weight=1.0)

    def h(a, b):
        (ax, az), (bx, bz) = centre(a), centre(b)
        return math.hypot(ax - bx, az - bz)

    queries = pairs()
    start = time.process_time()
    for a, b in queries:
        nx.astar_path(g, a, b, heuristic=h, weight='weight')
    print('%.3f' % ((time.process_time() - start) * 1000.0))


main()
