#!/usr/bin/env python3
"""Single-precision model of TileMap.world_to_map, the source of the expected cells in
test_tile_map.cpp's WorldToMapInEveryMode table. Run it to print them."""
import math
import struct


def f(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def world_to_map(mode, cell_size, half, p):
    w, h = f(cell_size[0]), f(cell_size[1])
    if mode == 'square':
        xa, ya = (w, 0.0), (0.0, h)
    else:
        xa, ya = (f(w * .5), f(h * .5)), (f(-w * .5), f(h * .5))
    idet = f(1 / f(f(xa[0] * ya[1]) - f(xa[1] * ya[0])))
    ix = (f(ya[1] * idet), f(-xa[1] * idet))
    iy = (f(-ya[0] * idet), f(xa[0] * idet))
    rx = f(f(f(ix[0] * p[0]) + f(iy[0] * p[1])) + f(0.00005))
    ry = f(f(f(ix[1] * p[0]) + f(iy[1] * p[1])) + f(0.00005))
    odd = lambda v: int(abs(math.floor(v))) & 1
    if half == 'x' and odd(ry):
        rx = f(rx - .5)
    if half == 'negative_y' and odd(rx):
        ry = f(ry + .5)
    return math.floor(rx), math.floor(ry)


for case in [('square', (64, 64), '', (63.9, 0)), ('square', (64, 64), '', (64, 0)),
             ('square', (64, 64), '', (63.998, 0)), ('square', (64, 64), 'x', (10, 70)),
             ('square', (64, 64), 'x', (40, 70)), ('iso', (64, 32), '', (33, 17)),
             ('iso', (64, 32), '', (-10, 0)), ('square', (64, 64), 'negative_y', (-10, 10))]:
    print(case, world_to_map(case[0], case[1], case[2], (f(case[3][0]), f(case[3][1]))))
