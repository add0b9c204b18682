#!/usr/bin/python3
# The CPU particle simulation of one record recomputed with numpy in 32-bit floats,
# straight from the formulas (the global PCG32 draws, the per-record Park-Miller
# sequence, the frame stepping, gravity, accelerations, damping, orbit, hue rotation and
# the 17-float instance layout), to judge the engine's uploads bit for bit.
#
# Reads JSON cases on standard input, one per line; prints "ok NAME" or
# "bad NAME WHAT DETAIL" per case.
import json
import math
import struct
import sys

import numpy as np

f32 = np.float32
PI = 3.141592653589793
MASK64 = (1 << 64) - 1
MULTIPLIER = 6364136223846793005
DEFAULT_INC = 1442695040888963407


def from_bits(u):
    return f32(struct.unpack('<f', struct.pack('<I', u))[0])


def bits(x):
    return struct.unpack('<I', struct.pack('<f', float(f32(x))))[0]


class PCG32:
    def __init__(self, seed):
        self.inc = (DEFAULT_INC * 2 + 1) & MASK64
        self.state = ((seed + self.inc) * MULTIPLIER + self.inc) & MASK64

    def rand(self):
        old = self.state
        self.state = (old * MULTIPLIER + (self.inc | 1)) & MASK64
        xorshifted = (((old >> 18) ^ old) >> 27) & 0xffffffff
        rot = old >> 59
        return ((xorshifted >> rot) | (xorshifted << ((32 - rot) & 31))) & 0xffffffff

    def randf(self):
        return f32(self.rand()) * f32(2.0 ** -32)


def park_miller(state):
    # One step on a 32-bit state (Schrage's form); returns (new state, value).
    s = state
    if s >= 1 << 31:
        s -= 1 << 32
    if s == 0:
        s = 305420679
    k = int(s / 127773)
    s = 16807 * (s - k * 127773) - 2836 * k
    if s < 0:
        s += 2147483647
    s &= 0xffffffff
    return s, f32(s % 65536) / f32(65535.0)


def lerp(a, b, t):
    return f32(f32(a) + f32(f32(b) - f32(a)) * f32(t))


def v3(x, y, z):
    return np.array([x, y, z], dtype=f32)


def length(v):
    return np.sqrt(f32(f32(v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]))


def normalized(v):
    l = f32(f32(v[0] * v[0] + v[1] * v[1]) + v[2] * v[2])
    if l == 0:
        return v3(0, 0, 0)
    l = np.sqrt(l)
    return v3(v[0] / l, v[1] / l, v[2] / l)


def cross(a, b):
    return v3(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def scaled(v, *factors):
    out = v.copy()
    for f in factors:
        out = out * f32(f)
    return out


def fcos(x):
    return f32(math.cos(float(x)))


def fsin(x):
    return f32(math.sin(float(x)))


U = [f32(0.299), f32(0.587), f32(0.114)]
V = [[f32(0.701), f32(-0.587), f32(-0.114)], [f32(-0.299), f32(0.413), f32(-0.114)], [f32(-0.300), f32(-0.588), f32(0.886)]]
W = [[f32(0.168), f32(0.330), f32(-0.497)], [f32(-0.328), f32(0.035), f32(0.292)], [f32(1.250), f32(-1.050), f32(-0.203)]]


def hue_rotated(rgb, c, s):
    m = [[f32(f32(U[i] + f32(V[j][i] * c)) + f32(W[j][i] * s)) for i in range(3)] for j in range(3)]
    out = []
    for i in range(3):
        out.append(f32(f32(f32(m[0][i] * rgb[0]) + f32(m[1][i] * rgb[1])) + f32(m[2][i] * rgb[2])))
    return out


def pack(rgba):
    b = []
    for c in rgba:
        v = float(c) * 255.0
        b.append(0 if v < 0 else (255 if v > 255 else int(v)))
    return struct.unpack('<I', bytes(b))[0]


class Record:
    pass


def simulate(case):
    c = case['config']
    rng = PCG32(case['seed'])
    L = f32(c['lifetime'])
    flat = c['flat']
    gravity = v3(*c['gravity'])
    speed, speed_rnd = f32(c['speed']), f32(c['speed_random'])
    lin, lin_rnd = f32(c['linear_accel']), f32(c['linear_accel_random'])
    rad, rad_rnd = f32(c['radial_accel']), f32(c['radial_accel_random'])
    tan_, tan_rnd = f32(c['tangential_accel']), f32(c['tangential_accel_random'])
    damp, damp_rnd = f32(c['damping']), f32(c['damping_random'])
    orbit, orbit_rnd = f32(c['orbit']), f32(c['orbit_random'])
    hue, hue_rnd = f32(c['hue']), f32(c['hue_random'])
    scale, scale_rnd = f32(c['scale']), f32(c['scale_random'])
    angle, angle_rnd = f32(c['angle']), f32(c['angle_random'])
    angular, angular_rnd = f32(c['angular']), f32(c['angular_random'])
    anim_speed, anim_speed_rnd = f32(c['anim_speed']), f32(c['anim_speed_random'])
    anim_offset, anim_offset_rnd = f32(c['anim_offset']), f32(c['anim_offset_random'])
    color = [f32(x) for x in c['color']]
    pre_process = f32(c['preprocess'])

    st = {'cycle': f32(0), 'count': 0}
    r = Record()
    r.active = False

    def finish(tv, local_delta):
        h = f32(f32(float(f32(hue + f32(0))) * PI * 2.0) * lerp(1, f32(r.hue_draw * f32(2)) - f32(1), hue_rnd))
        rgb = hue_rotated(color[:3], fcos(h), fsin(h))
        r.color = rgb + [color[3]]
        if flat:
            a = r.custom[0]
            axes = [v3(fcos(a), -fsin(a), 0), v3(fsin(a), fcos(a), 0), v3(0, 0, 1)]
        else:
            axes = [v3(1, 0, 0), v3(0, 1, 0), v3(0, 0, 1)]
        k = f32(f32(1) * lerp(scale, 1, f32(r.scale_draw * scale_rnd)))
        if float(k) < 0.000001:
            k = f32(0.000001)
        r.axes = [scaled(ax, k) for ax in axes]
        if flat:
            r.vel[2] = f32(0)
            r.origin[2] = f32(0)
        r.origin = r.origin + scaled(r.vel, local_delta)

    def spawn():
        r.active = True
        r.seed = rng.rand()
        r.angle_draw, r.scale_draw, r.hue_draw, r.anim_draw = rng.randf(), rng.randf(), rng.randf(), rng.randf()
        if flat:
            a1 = f32(f32(0) + f32(float(f32(rng.randf() * f32(2)) - f32(1)) * 0.0))
            r.vel = scaled(v3(fcos(a1), fsin(a1), 0), speed, lerp(1, rng.randf(), speed_rnd))
        else:
            rng.randf()
            rng.randf()  # the spread draws: a spread of 0 leaves the direction (0, 0, 1)
            r.vel = scaled(v3(0, 0, 1), speed, lerp(1, rng.randf(), speed_rnd))
        r.custom = [f32(0)] * 4
        r.custom[0] = f32(float(f32(f32(angle + f32(0)) * lerp(1, r.angle_draw, angle_rnd))) * PI / 180.0)
        r.custom[2] = f32(f32(anim_offset + f32(0)) * lerp(1, r.anim_draw, anim_offset_rnd))
        r.origin = v3(0, 0, 0)
        r.age = f32(0)
        r.life_span = f32(float(L) * (1.0 - float(f32(rng.randf() * f32(0)))))
        if flat:
            r.vel[2] = f32(0)

    def integrate(d):
        r.age = f32(r.age + d)
        r.custom[1] = f32(r.age / L)
        state = r.seed
        pos = r.origin.copy()
        if flat:
            pos[2] = f32(0)
        force = gravity.copy()
        diff = pos.copy()
        if length(r.vel) > 0:
            state, x = park_miller(state)
            force = force + scaled(normalized(r.vel), f32(lin + f32(0)), lerp(1, x, lin_rnd))
        if length(diff) > 0:
            state, x = park_miller(state)
            force = force + scaled(normalized(diff), f32(rad + f32(0)), lerp(1, x, rad_rnd))
        ta = f32(tan_ + f32(0))
        if flat:
            if np.sqrt(f32(diff[1] * diff[1] + diff[0] * diff[0])) > 0:
                state, x = park_miller(state)
                tx, ty = -diff[1], diff[0]
                l = np.sqrt(f32(tx * tx + ty * ty))
                force = force + scaled(v3(tx / l, ty / l, 0), ta, lerp(1, x, tan_rnd))
        else:
            cr = cross(normalized(diff), normalized(gravity))
            if length(cr) > 0:
                state, x = park_miller(state)
                force = force + scaled(normalized(cr), ta, lerp(1, x, tan_rnd))
        r.vel = r.vel + scaled(force, d)
        if flat:
            state, x = park_miller(state)
            amount = f32(f32(orbit + f32(0)) * lerp(1, x, orbit_rnd))
            if amount != 0:
                ang = f32(float(f32(amount * d)) * PI * 2.0)
                cs, sn = fcos(ang), fsin(ang)
                qx = f32(f32(diff[0] * cs) + f32(diff[1] * sn))
                qy = f32(f32(-diff[0] * sn) + f32(diff[1] * cs))
                r.origin[0] = f32(r.origin[0] + f32(qx - diff[0]))
                r.origin[1] = f32(r.origin[1] + f32(qy - diff[1]))
        dv = f32(damp + f32(0))
        if dv > 0:
            v = length(r.vel)
            state, x = park_miller(state)
            v = f32(v - f32(f32(dv * lerp(1, x, damp_rnd)) * d))
            r.vel = v3(0, 0, 0) if v < 0 else scaled(normalized(r.vel), v)
        state, x = park_miller(state)
        base = f32(f32(f32(angle + f32(0)) * lerp(1, r.angle_draw, angle_rnd)) +
                   f32(f32(f32(r.custom[1] * L) * f32(angular + f32(0))) * lerp(1, f32(f32(x * f32(2)) - f32(1)), angular_rnd)))
        r.custom[0] = f32(float(base) * PI / 180.0)
        state, x = park_miller(state)
        r.custom[2] = f32(f32(f32(anim_offset + f32(0)) * lerp(1, r.anim_draw, anim_offset_rnd)) +
                          f32(f32(r.custom[1] * f32(anim_speed + f32(0))) * lerp(1, x, anim_speed_rnd)))

    def step(delta):
        d = f32(delta * f32(1))
        prev = st['cycle']
        st['cycle'] = f32(st['cycle'] + d)
        if st['cycle'] > L:
            st['cycle'] = np.fmod(st['cycle'], L)
            st['count'] += 1
        cyc = st['cycle']
        local = d
        restart = False
        if cyc > prev:
            if prev <= 0 < cyc:
                restart, local = True, f32(cyc - f32(0))
        elif d > 0:
            restart, local = True, f32(cyc - f32(0))
        if not restart and float(r.age if r.active else f32(0)) > float(r.life_span if r.active else f32(0)):
            restart, local = True, d
        if restart:
            spawn()
            finish(f32(0), local)
        elif r.active:
            integrate(d)
            finish(f32(r.age / r.life_span), local)

    out = []
    steps = []
    for frame in case['frames']:
        dt = from_bits(frame)  # frames and floats travel as their bits
        n = 0
        if st['cycle'] == 0 and pre_process > 0:
            remaining = pre_process
            while True:
                step(f32(0.033333335))
                n += 1
                remaining = f32(remaining - f32(0.033333335))
                if not remaining >= 0:
                    break
        step(dt)
        n += 1
        steps.append(n)
        buf = []
        for row in range(3):
            buf += [bits(r.axes[0][row]), bits(r.axes[1][row]), bits(r.axes[2][row]), bits(r.origin[row])]
        buf.append(pack(r.color))
        buf += [bits(x) for x in r.custom]
        out.append((buf, bits(st['cycle'])))
    return out, steps


def main():
    for line in sys.stdin:
        case = json.loads(line)
        name = case['name']
        if name == 'random':
            rng = PCG32(case['seed'])
            draws = [rng.rand() for _ in case['pcg']]
            if draws != case['pcg']:
                print('bad random pcg %s %s' % (draws, case['pcg']))
                continue
            state, seq = 0, []
            for _ in case['park_miller']:
                state, x = park_miller(state)
                seq.append(bits(x))
            if seq != case['park_miller']:
                print('bad random park_miller %s %s' % (seq, case['park_miller']))
                continue
            print('ok random')
            continue
        expected, steps = simulate(case)
        bad = None
        for f, ((buf, cycle), got, got_cycle) in enumerate(zip(expected, case['uploads'], case['cycle'])):
            if cycle != got_cycle:
                bad = 'frame %d cycle %08x %08x (%d steps)' % (f, cycle, got_cycle, steps[f])
                break
            for i in range(17):
                if buf[i] != got[i]:
                    bad = 'frame %d float %d %08x %08x' % (f, i, buf[i], got[i])
                    break
            if bad:
                break
        if len(expected) != len(case['uploads']):
            bad = 'uploads %d %d' % (len(expected), len(case['uploads']))
        print('ok %s %s' % (name, ','.join(str(s) for s in steps)) if not bad else 'bad %s %s' % (name, bad))


main()
