#!/usr/bin/python3
# The references of bench_shapes, on the same inputs as the engine's runs (the formulas
# below are the ones bench_shapes.cpp uses):
#   path      builds the visibility graph of the 200-corner outline with holes with
#             shapely (prepared region, one covers test per corner pair) and answers the
#             100 queries with networkx's Dijkstra (ends joined to the corners they see);
#   intersect intersects the 10k polygon pairs with shapely.
# Prints the median CPU time of five runs in milliseconds.
import math
import sys
import time

import networkx as nx
from shapely.geometry import LineString, Polygon
from shapely.prepared import prep


def median_ms(fn):
    times = []
    for _ in range(5):
        start = time.process_time()
        fn()
        times.append(time.process_time() - start)
    times.sort()
    return times[len(times) // 2] * 1000.0


def outline():
    outer = []
    for i in range(160):
        a = i * 2 * math.pi / 160
        r = 100 if i % 2 == 0 else 85
        outer.append((math.cos(a) * r, math.sin(a) * r))
    holes = []
    for h in range(10):
        a = h * 2 * math.pi / 10
        cx, cy = math.cos(a) * 50, math.sin(a) * 50
        holes.append([(cx - 5, cy - 5), (cx + 5, cy - 5), (cx + 5, cy + 5), (cx - 5, cy + 5)])
    return outer, holes


def queries():
    q = []
    for k in range(100):
        a = k * 2.399963
        b = a + math.pi
        q.append(((math.cos(a) * 70, math.sin(a) * 70), (math.cos(b) * 70, math.sin(b) * 70)))
    return q


def pairs():
    out = []
    for i in range(10000):
        polys = []
        for side in range(2):
            n = 3 + (i + side) % 6
            cx = (i * 7.31 + side * 9.0) % 100.0
            cy = (i * 3.17 + side * 4.0) % 100.0
            r = 5.0 + (i % 7)
            polys.append(Polygon([(cx + math.cos(k * 2 * math.pi / n) * r, cy + math.sin(k * 2 * math.pi / n) * r)
                                  for k in range(n)]))
        out.append(polys)
    return out


kind = sys.argv[1]
if kind == "path":
    outer, holes = outline()
    nodes = outer + [p for h in holes for p in h]
    qs = queries()

    def run():
        region = prep(Polygon(outer, holes))
        g = nx.Graph()
        for i in range(len(nodes)):
            for j in range(i + 1, len(nodes)):
                if region.covers(LineString([nodes[i], nodes[j]])):
                    g.add_edge(i, j, weight=math.dist(nodes[i], nodes[j]))
        for f, t in qs:
            s, e = len(nodes), len(nodes) + 1
            for idx, p in ((s, f), (e, t)):
                for i in range(len(nodes)):
                    if region.covers(LineString([p, nodes[i]])):
                        g.add_edge(idx, i, weight=math.dist(p, nodes[i]))
            nx.dijkstra_path(g, s, e)
            g.remove_node(s)
            g.remove_node(e)

    print(median_ms(run))
elif kind == "intersect":
    ps = pairs()

    def run():
        for a, b in ps:
            a.intersection(b)

    print(median_ms(run))
