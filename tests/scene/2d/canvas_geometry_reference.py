#!/usr/bin/python3
# Outside checks of test_canvas_geometry_reference.cpp, one JSON case a line on standard
# input, one verdict a line ("ok <number>" or "bad <reason>") on standard output:
#   nav        a path found over square cells against the shortest path of the cells'
#              visibility graph (networkx): never shorter, equal along corridors; no
#              path exactly when the cells of the two ends are not joined by edges
#   partition  the union of the convex pieces against the outline less its holes
#              (pyclipper): the symmetric difference has no area
#   line       the union of the line's triangles against Clipper's offset of the
#              polyline (miter, limit 2, butt ends): the symmetric difference stays
#              under 0.5 % of the offset's area
import json
import math
import sys

import networkx as nx
import pyclipper

SCALE = 1e6


def cell_of(x, y, size):
    return (math.floor(x / size), math.floor(y / size))


def on_line(v, size):
    k = round(v / size)
    return abs(v - k * size) < 1e-7, k


def segment_inside(a, b, cells, size):
    ts = {0.0, 1.0}
    for axis in (0, 1):
        lo, hi = sorted((a[axis], b[axis]))
        d = b[axis] - a[axis]
        if abs(d) < 1e-12:
            continue
        k = math.ceil(lo / size)
        while k * size <= hi:
            t = (k * size - a[axis]) / d
            if 0.0 < t < 1.0:
                ts.add(t)
            k += 1
    ts = sorted(ts)
    for t0, t1 in zip(ts, ts[1:]):
        if t1 - t0 < 1e-12:
            continue
        tm = (t0 + t1) / 2
        x = a[0] + (b[0] - a[0]) * tm
        y = a[1] + (b[1] - a[1]) * tm
        onx, kx = on_line(x, size)
        ony, ky = on_line(y, size)
        xs = [kx - 1, kx] if onx else [math.floor(x / size)]
        ys = [ky - 1, ky] if ony else [math.floor(y / size)]
        if not any((cx, cy) in cells for cx in xs for cy in ys):
            return False
    return True


def length(path):
    return sum(math.dist(p, q) for p, q in zip(path, path[1:]))


def check_nav(c):
    size = c["size"]
    cells = {tuple(x) for x in c["cells"]}
    start, end, path = c["start"], c["end"], c["path"]
    adjacency = nx.Graph()
    for (x, y) in cells:
        adjacency.add_node((x, y))
        for n in ((x + 1, y), (x, y + 1)):
            if n in cells:
                adjacency.add_edge((x, y), n)
    sc = cell_of(start[0], start[1], size)
    ec = cell_of(end[0], end[1], size)
    joined = nx.has_path(adjacency, sc, ec)
    if not path:
        return "ok 0" if not joined else "bad no path between joined cells"
    if not joined:
        return "bad a path between cells that are not joined"
    for p, q in zip(path, path[1:]):
        if not segment_inside(p, q, cells, size):
            return "bad path leaves the cells at %s-%s" % (p, q)
    nodes = [tuple(start), tuple(end)]
    for (x, y) in cells:
        for dx in (0, 1):
            for dy in (0, 1):
                nodes.append(((x + dx) * size, (y + dy) * size))
    nodes = list(dict.fromkeys(nodes))
    g = nx.Graph()
    g.add_nodes_from(nodes)
    for i in range(len(nodes)):
        for j in range(i + 1, len(nodes)):
            if segment_inside(nodes[i], nodes[j], cells, size):
                g.add_edge(nodes[i], nodes[j], weight=math.dist(nodes[i], nodes[j]))
    shortest = nx.shortest_path_length(g, tuple(start), tuple(end), weight="weight")
    found = length(path)
    if found < shortest - 1e-3:
        return "bad shorter than the shortest path: %f < %f" % (found, shortest)
    if c["corridor"] and abs(found - shortest) > 1e-3 * max(1.0, shortest):
        return "bad corridor path %f differs from the shortest %f" % (found, shortest)
    return "ok %f" % (found - shortest)


def scaled(points):
    return [(round(x * SCALE), round(y * SCALE)) for x, y in points]


# Clipper orients outer paths positively and holes negatively.
def area(paths):
    return abs(sum(pyclipper.Area(p) for p in paths)) / (SCALE * SCALE)


def xor_area(subject_paths, clip_paths):
    pc = pyclipper.Pyclipper()
    pc.AddPaths(subject_paths, pyclipper.PT_SUBJECT, True)
    pc.AddPaths(clip_paths, pyclipper.PT_CLIP, True)
    return area(pc.Execute(pyclipper.CT_XOR, pyclipper.PFT_NONZERO, pyclipper.PFT_NONZERO))


def union(paths):
    pc = pyclipper.Pyclipper()
    oriented = []
    for p in paths:
        if len(p) < 3 or pyclipper.Area(p) == 0:
            continue
        oriented.append(p if pyclipper.Orientation(p) else list(reversed(p)))
    pc.AddPaths(oriented, pyclipper.PT_SUBJECT, True)
    return pc.Execute(pyclipper.CT_UNION, pyclipper.PFT_NONZERO, pyclipper.PFT_NONZERO)


def check_partition(c):
    pieces = union([scaled(p) for p in c["pieces"]])
    pc = pyclipper.Pyclipper()
    pc.AddPath(scaled(c["outer"]), pyclipper.PT_SUBJECT, True)
    if c["holes"]:
        pc.AddPaths([scaled(h) for h in c["holes"]], pyclipper.PT_CLIP, True)
    region = pc.Execute(pyclipper.CT_DIFFERENCE, pyclipper.PFT_NONZERO, pyclipper.PFT_NONZERO)
    x = xor_area(pieces, region)
    return ("ok %g" % x) if x < 1e-6 else ("bad xor area %g" % x)


def check_line(c):
    tris = union([scaled(t) for t in c["tris"]])
    offset = pyclipper.PyclipperOffset(miter_limit=2.0)
    offset.AddPath(scaled(c["points"]), pyclipper.JT_MITER, pyclipper.ET_OPENBUTT)
    reference = offset.Execute(c["width"] * 0.5 * SCALE)
    ref_area = area(reference)
    ratio = xor_area(tris, reference) / ref_area
    return ("ok %g" % ratio) if ratio < 0.005 else ("bad xor ratio %g" % ratio)


for line in sys.stdin:
    case = json.loads(line)
    kind = case["kind"]
    if kind == "nav":
        print(check_nav(case))
    elif kind == "partition":
        print(check_partition(case))
    else:
        print(check_line(case))
