#!/usr/bin/python3
# The 2D CPU particle simulation recomputed with numpy in 32-bit floats, straight from the
# formulas: the global PCG32 draws, the per-record Park-Miller sequence, the emission
# schedule with randomness and explosiveness, the three accelerations, orbit, damping,
# rotation, animation, hue rotation, rectangle emission and the 13-float instance layout.
# The float functions are the C library's own (cosf, sinf, atan2f through ctypes), so
# every step can be judged bit for bit.
#
# Reads one JSON case on standard input; prints "ok STEPS" or "bad WHAT DETAIL".
import ctypes
import ctypes.util
import json
import math
import struct
import sys

import numpy as np

f32 = np.float32
PI = 3.1415926535897932384626433833
MASK32 = 0xffffffff
MASK64 = (1 << 64) - 1
MULTIPLIER = 6364136223846793005
DEFAULT_INC = 1442695040888963407

libm = ctypes.CDLL(ctypes.util.find_library('m'))
for _name in ('cosf', 'sinf'):
    getattr(libm, _name).restype = ctypes.c_float
    getattr(libm, _name).argtypes = [ctypes.c_float]
libm.atan2f.restype = ctypes.c_float
libm.atan2f.argtypes = [ctypes.c_float, ctypes.c_float]


def cosf(x):
    return f32(libm.cosf(float(x)))


def sinf(x):
    return f32(libm.sinf(float(x)))


def atan2f(y, x):
    return f32(libm.atan2f(float(y), float(x)))


def bits(x):
    return struct.unpack('<I', struct.pack('<f', float(f32(x))))[0]


class PCG32:
    def __init__(self, seed):
        self.inc = (DEFAULT_INC * 2 + 1) & MASK64
        self.state = ((seed + self.inc) * MULTIPLIER + self.inc) & MASK64

    def rand(self):
        old = self.state
        self.state = (old * MULTIPLIER + (self.inc | 1)) & MASK64
        xorshifted = (((old >> 18) ^ old) >> 27) & MASK32
        rot = old >> 59
        return ((xorshifted >> rot) | (xorshifted << ((32 - rot) & 31))) & MASK32

    def randf(self):
        return f32(self.rand()) * f32(2.0 ** -32)


def park_miller(state):
    # One step on a 32-bit state in Schrage's form; returns (new state, value).
    s = state - (1 << 32) if state >= 1 << 31 else state
    if s == 0:
        s = 719435623
    else:
        q = int(s / 127773)
        s = 16807 * (s - q * 127773) - 2836 * q
        if s < 0:
            s += 2147483647
    s &= MASK32
    return s, f32(s % 65536) / f32(65535.0)


def phase_hash(x):
    x = (((x >> 16) ^ x) * 73244475) & MASK32
    x = (((x >> 16) ^ x) * 73244475) & MASK32
    return ((x >> 16) ^ x) & MASK32


def lerp(a, b, t):
    return f32(f32(a) + f32(f32(b) - f32(a)) * f32(t))


def v2(x, y):
    return np.array([x, y], dtype=f32)


def length(v):
    return np.sqrt(f32(v[0] * v[0] + v[1] * v[1]))


def normalized(v):
    l = f32(v[0] * v[0] + v[1] * v[1])
    if l == 0:
        return v.copy()
    l = np.sqrt(l)
    return v2(v[0] / l, v[1] / l)


def scaled(v, *factors):
    out = v.copy()
    for f in factors:
        out = out * f32(f)
    return out


U = [f32(0.299), f32(0.587), f32(0.114)]
V = [[f32(0.701), f32(-0.587), f32(-0.114)], [f32(-0.299), f32(0.413), f32(-0.114)], [f32(-0.300), f32(-0.588), f32(0.886)]]
W = [[f32(0.168), f32(0.330), f32(-0.497)], [f32(-0.328), f32(0.035), f32(0.292)], [f32(1.250), f32(-1.050), f32(-0.203)]]


def hue_rotated(rgb, c, s):
    m = [[f32(f32(U[i] + f32(V[j][i] * c)) + f32(W[j][i] * s)) for i in range(3)] for j in range(3)]
    return [f32(f32(f32(m[0][i] * rgb[0]) + f32(m[1][i] * rgb[1])) + f32(m[2][i] * rgb[2])) for i in range(3)]


def pack(rgba):
    b = []
    for c in rgba:
        v = float(c) * 255.0
        b.append(0 if v < 0 else (255 if v > 255 else int(v)))
    return struct.unpack('<I', bytes(b))[0]


class Record:
    def __init__(self):
        self.e = [v2(0, 0), v2(0, 0), v2(0, 0)]
        self.color = [f32(0)] * 4
        self.custom = [f32(0)] * 4
        self.rotation = f32(0)
        self.velocity = v2(0, 0)
        self.active = 0
        self.random_angle = self.random_scale = self.random_hue = self.random_anim = f32(0)
        self.age = self.lifetime = f32(0)
        self.seed = 0


class System:
    def __init__(self, c):
        self.c = c
        self.rng = PCG32(c['seed'])
        self.n = c['amount']
        self.L = f32(c['lifetime'])
        self.records = [Record() for _ in range(self.n)]
        self.cycle = f32(0)
        self.cycle_count = 0
        self.p = {k: f32(v) for k, v in c['params'].items()}
        self.r = {k: f32(v) for k, v in c['randomness'].items()}

    def restarts(self, i, prev, time, delta, age, span):
        c = self.c
        local = delta
        phase = f32(f32(i) / f32(self.n))
        rnd = f32(c['randomness_ratio'])
        if rnd > 0:
            system_phase = f32(time / self.L)
            seed = (self.cycle_count - 1 if phase >= system_phase else self.cycle_count) & MASK32
            seed = (seed * self.n + i) & MASK32
            h = phase_hash(seed)
            phase = f32(float(phase) + float(f32(f32(f32(h % 65536) / f32(65536.0)) * rnd)) / float(self.n))
        expl = float(f32(c['explosiveness']))
        restart_time = f32(f32(float(phase) * (1.0 - expl)) * self.L)
        if time > prev:
            if restart_time >= prev and restart_time < time:
                return True, f32(time - restart_time)
        elif delta > 0:
            if restart_time >= prev:
                return True, f32(f32(self.L - restart_time) + time)
            if restart_time < time:
                return True, f32(time - restart_time)
        return float(age) * (1.0 - expl) > float(span), local

    def spawn(self, p):
        c, rng, P, R = self.c, self.rng, self.p, self.r
        p.active = 1
        p.seed = rng.rand()
        p.random_angle = rng.randf()
        p.random_scale = rng.randf()
        p.random_hue = rng.randf()
        p.random_anim = rng.randf()
        spread_term = f32(float(f32(f32(f32(2.0) * rng.randf()) - f32(1.0))) * PI * float(f32(c['spread'])) / 180.0)
        d = c['direction']
        angle = f32(atan2f(f32(d[1]), f32(d[0])) + spread_term)
        speed = f32(P['initial_velocity'] * lerp(1, rng.randf(), R['initial_velocity']))
        p.velocity = scaled(v2(cosf(angle), sinf(angle)), speed)
        p.rotation = f32(float(f32(f32(P['angle'] + f32(0)) * lerp(1, p.random_angle, R['angle']))) * PI / 180.0)
        p.custom = [f32(0), f32(0), f32(f32(P['anim_offset'] + f32(0)) * lerp(1, p.random_anim, R['anim_offset'])), f32(0)]
        p.e = [v2(1, 0), v2(0, 1), v2(0, 0)]
        p.age = f32(0)
        p.lifetime = f32(float(self.L) * (1.0 - float(f32(rng.randf() * f32(c['lifetime_randomness'])))))
        ext = c['rect_extents']
        y = f32(f32(2.0 * float(rng.randf()) - 1.0) * f32(ext[1]))
        x = f32(f32(2.0 * float(rng.randf()) - 1.0) * f32(ext[0]))
        p.e[2] = v2(x, y)

    def live(self, p, delta):
        P, R = self.p, self.r
        p.age = f32(p.age + delta)
        p.custom[1] = f32(p.age / self.L)
        seq = p.seed
        pos = p.e[2]
        force = v2(*self.c['gravity'])
        if length(p.velocity) > 0:
            seq, x = park_miller(seq)
            force = force + scaled(normalized(p.velocity), P['linear_accel'] + f32(0), lerp(1, x, R['linear_accel']))
        diff = pos - v2(0, 0)
        if length(diff) > 0:
            seq, x = park_miller(seq)
            force = force + scaled(normalized(diff), P['radial_accel'] + f32(0), lerp(1, x, R['radial_accel']))
        if length(v2(diff[1], diff[0])) > 0:
            seq, x = park_miller(seq)
            force = force + scaled(normalized(v2(-diff[1], diff[0])), P['tangential_accel'] + f32(0),
                                   lerp(1, x, R['tangential_accel']))
        p.velocity = p.velocity + scaled(force, delta)
        seq, x = park_miller(seq)
        orbit = f32(f32(P['orbit_velocity'] + f32(0)) * lerp(1, x, R['orbit_velocity']))
        if orbit != 0:
            a = f32(float(f32(orbit * delta)) * PI * 2.0)
            c, s = cosf(a), sinf(a)
            turned = v2(f32(diff[0] * c) + f32(diff[1] * s), f32(-diff[0] * s) + f32(diff[1] * c))
            p.e[2] = (p.e[2] - diff) + turned
        damping = f32(P['damping'] + f32(0))
        if damping > 0:
            seq, x = park_miller(seq)
            v = f32(length(p.velocity) - f32(f32(damping * lerp(1, x, R['damping'])) * delta))
            p.velocity = v2(0, 0) if v < 0 else scaled(normalized(p.velocity), v)
        seq, x = park_miller(seq)
        term1 = f32(f32(P['angle'] + f32(0)) * lerp(1, p.random_angle, R['angle']))
        term2 = f32(f32(f32(p.custom[1] * self.L) * f32(P['angular_velocity'] + f32(0))) *
                    lerp(1, f32(f32(x * f32(2.0)) - f32(1.0)), R['angular_velocity']))
        p.rotation = f32(float(f32(term1 + term2)) * PI / 180.0)
        seq, x = park_miller(seq)
        p.custom[2] = f32(f32(f32(P['anim_offset'] + f32(0)) * lerp(1, p.random_anim, R['anim_offset'])) +
                          f32(f32(p.custom[1] * f32(P['anim_speed'] + f32(0))) * lerp(1, x, R['anim_speed'])))

    def tail(self, p, delta):
        P, R = self.p, self.r
        h = f32(f32(float(f32(P['hue_variation'] + f32(0))) * PI * 2.0) *
                lerp(1, f32(f32(f32(2.0) * p.random_hue) - f32(1.0)), R['hue_variation']))
        c, s = cosf(h), sinf(h)
        base = [f32(x) for x in self.c['color']]
        rgb = hue_rotated(base, c, s)
        p.color = [f32(rgb[0] * f32(1)), f32(rgb[1] * f32(1)), f32(rgb[2] * f32(1)), f32(base[3] * f32(1))]
        p.e[0] = v2(cosf(p.rotation), -sinf(p.rotation))
        p.e[1] = v2(sinf(p.rotation), cosf(p.rotation))
        k = f32(f32(1) * lerp(P['scale_amount'], 1, f32(p.random_scale * R['scale_amount'])))
        if float(k) < 0.000001:
            k = f32(0.000001)
        p.e[0] = scaled(p.e[0], k)
        p.e[1] = scaled(p.e[1], k)
        p.e[2] = p.e[2] + scaled(p.velocity, delta)

    def step(self, delta):
        prev = self.cycle
        self.cycle = f32(self.cycle + delta)
        if self.cycle > self.L:
            self.cycle = f32(math.fmod(float(self.cycle), float(self.L)))
            self.cycle_count += 1
        for i, p in enumerate(self.records):
            restart, local = self.restarts(i, prev, self.cycle, delta, p.age, p.lifetime)
            if restart:
                self.spawn(p)
            elif not p.active:
                continue
            elif p.age > p.lifetime:
                p.active = 0
            else:
                self.live(p, delta)
            self.tail(p, local)

    def buffer(self):
        out = []
        for p in self.records:
            if not p.active:
                out += [0] * 13
                continue
            e = p.e
            out += [bits(e[0][0]), bits(e[1][0]), 0, bits(e[2][0]), bits(e[0][1]), bits(e[1][1]), 0, bits(e[2][1])]
            out.append(pack(p.color))
            out += [bits(x) for x in p.custom]
        return out

    def record_bits(self, p):
        e = p.e
        return ([bits(e[k][j]) for k in range(3) for j in range(2)] + [bits(x) for x in p.color] +
                [bits(x) for x in p.custom] + [bits(p.rotation), bits(p.velocity[0]), bits(p.velocity[1]), p.active,
                 bits(p.random_angle), bits(p.random_scale), bits(p.random_hue), bits(p.random_anim), bits(p.age),
                 bits(p.lifetime), p.seed])


def main():
    case = json.loads(sys.stdin.read())
    system = System(case['config'])
    delta = f32(struct.unpack('<f', struct.pack('<I', case['delta']))[0])
    for step, got in enumerate(case['buffers']):
        system.step(delta)
        want = system.buffer()
        got = list(struct.unpack('<%dI' % len(want), bytes.fromhex(got)))
        if want != got:
            i = next(k for k in range(len(want)) if want[k] != got[k])
            print('bad step %d particle %d float %d %08x %08x' % (step, i // 13, i % 13, want[i], got[i]))
            return
    for i, got in enumerate(case['records']):
        want = system.record_bits(system.records[i])
        if want != got:
            k = next(j for j in range(len(want)) if want[j] != got[j])
            print('bad record %d field %d %08x %08x' % (i, k, want[k], got[k]))
            return
    print('ok %d' % len(case['buffers']))


main()
