/*
 * One function returns a Python program as a string literal with static lifetime, so the caller
 * frees nothing. In it compare_lines decodes the hex as little-endian 32-bit words and calls
 * render, which turns each pixel into a direction, picks the ground or sky gradient by the sign of
 * ny, lays the sun disc and its halo over the sky, and packs the result with encode. The
 * texture_size parameter is an index into the widths, so 0 gives 256 by 128 pixels. If the sizes
 * differ, a line with the word size and both lengths replaces the three counts.
 */
#ifndef ZARVO_TESTS_PROCEDURAL_SKY_REFERENCE_H
#define ZARVO_TESTS_PROCEDURAL_SKY_REFERENCE_H

// The procedural sky painted again with numpy, from the formulas alone: the tests compare
// its words with the engine's image, the benchmark times it. Run as a program it reads
// one JSON object a line (the parameters and the image bytes in hex) and writes, for
// each, the number of words that are equal, within one mantissa step, and further off.
// Imported, it offers render(parameters).

inline const char *procedural_sky_reference() {
	// The raw literal keeps the Python text unescaped and ends at the first )PY followed by a
	// quote, so the script must not contain that. The f32 and f64 casts fix where each value is
	// rounded; dropping one can turn exact words into near ones. In encode, a maximum of 1.0 gives
	// e0 16 and mantissa 256. For 0.9999, e0 is 15 and q rounds to 512, too big for nine bits, so
	// e becomes 16 and the mantissa 256. In within_one_step the larger exponent sets the step, so
	// 511 at exponent 15 and 256 at 16 are near.
	return R"PY(
# The procedural sky painted again with numpy, from the formulas alone, and compared word
# by word with the engine's image. Each input line is a JSON object with the parameters
# and the image bytes in hex; each output line counts the words that are equal, those
# within one mantissa step, and those further off.
import json
import sys

import numpy as np

f32 = np.float32
f64 = np.float64
PI = f64(3.1415926535897932384626433833)
TAU = f64(6.2831853071795864769252867666)


def linear(c):
    out = []
    for x in c[:3]:
        x = f64(f32(x))
        out.append(f32(x * 0.07739938080495357) if x < 0.04045 else f32(((x + 0.055) * 0.9478672985781991) ** 2.4))
    return out


def ease(x, c):
    c = f64(f32(c))
    x = np.clip(x, 0.0, 1.0)
    with np.errstate(all='ignore'):
        if c > 0:
            if c < 1.0:
                return 1.0 - np.power(1.0 - x, 1.0 / c)
            return np.power(x, c)
        if c < 0:
            return np.where(x < 0.5, np.power(x * 2.0, -c) * 0.5, (1.0 - np.power(1.0 - (x - 0.5) * 2.0, -c)) * 0.5 + 0.5)
    return np.zeros_like(x)


# Sine and cosine of single-precision angles, rounded once from double.
def sin32(a):
    return np.sin(a.astype(f64)).astype(f32)


def cos32(a):
    return np.cos(a.astype(f64)).astype(f32)


def normalize(x, y, z):
    l = x * x + y * y + z * z
    l = np.sqrt(l)
    return x / l, y / l, z / l


def encode(r, g, b):
    r, g, b = [np.clip(np.nan_to_num(c.astype(f64), nan=0.0), 0.0, 65408.0) for c in (r, g, b)]
    m = np.maximum(np.maximum(r, g), b)
    with np.errstate(divide='ignore'):
        l = np.floor(np.log2(m))
    e0 = np.where(l < -16, 0.0, l + 16.0)
    q = np.floor(m / np.exp2(e0 - 24.0) + 0.5)
    e = np.where((q >= 0) & (q < 512), e0, e0 + 1.0)
    step = np.exp2(e - 24.0)
    mant = [np.floor(c / step + 0.5).astype(np.uint32) & 0x1FF for c in (r, g, b)]
    return mant[0] | (mant[1] << 9) | (mant[2] << 18) | ((e.astype(np.uint32) & 0x1F) << 27)


def render(p):
    w = [256, 512, 1024, 2048, 4096][p['texture_size']]
    h = w // 2
    top, hor = linear(p['sky_top_color']), linear(p['sky_horizon_color'])
    bottom, ghor = linear(p['ground_bottom_color']), linear(p['ground_horizon_color'])
    sky_energy, ground_energy = f32(p['sky_energy']), f32(p['ground_energy'])
    sun_energy = f32(p['sun_energy'])
    sun = [f32(f32(c) * sun_energy) for c in p['sun_color'][:3]]

    lat = np.array([f32(f64(f32(p['sun_latitude'])) * PI / 180.0)], dtype=f32)
    lon = np.array([f32(f64(f32(p['sun_longitude'])) * PI / 180.0)], dtype=f32)
    sx, sy, sz = normalize(-(cos32(lat) * sin32(lon)), sin32(lat), -(cos32(lat) * cos32(lon)))

    u = np.arange(w, dtype=f32) / f32(w - 1)
    phi = (u.astype(f64) * TAU).astype(f32)
    v = np.arange(h, dtype=f32) / f32(h - 1)
    theta = (v.astype(f64) * PI).astype(f32)
    sp, cp = sin32(phi)[None, :], cos32(phi)[None, :]
    st, ct = sin32(theta)[:, None], cos32(theta)[:, None]
    nx, ny, nz = normalize(-(sp * st), np.broadcast_to(ct, (h, w)), -(cp * st))

    a = np.arccos(np.clip(ny.astype(f64), -1.0, 1.0))
    below = ny < 0
    tg = ease((a - PI * 0.5) / (PI * 0.5), p['ground_curve']).astype(f32)
    ts = ease(1.0 - a / (PI * 0.5), p['sky_curve']).astype(f32)
    rgb = []
    for ch in range(3):
        ground = (ghor[ch] + (bottom[ch] - ghor[ch]) * tg) * ground_energy
        sky = (hor[ch] + (top[ch] - hor[ch]) * ts) * sky_energy
        rgb.append(np.where(below, ground, sky).astype(f32))

    d = nx * sx[0] + ny * sy[0] + nz * sz[0]
    s = np.arccos(np.clip(d.astype(f64), -1.0, 1.0)) * 180.0 / PI
    amin, amax = f64(f32(p['sun_angle_min'])), f64(f32(p['sun_angle_max']))
    disc = (~below) & (s < amin)
    halo = (~below) & ~(s < amin) & (s < amax)
    with np.errstate(all='ignore'):
        k = ease((s - amin) / (amax - amin), p['sun_curve']).astype(f32)
    for ch in range(3):
        blended = sun[ch] + (rgb[ch] - sun[ch]) * k
        rgb[ch] = np.where(disc, sun[ch], np.where(halo, blended, rgb[ch])).astype(f32)
    return encode(*rgb).reshape(-1)


def within_one_step(a, b):
    ea, eb = a >> 27, b >> 27
    out = np.ones(a.shape, dtype=bool)
    for shift in (0, 9, 18):
        ma = ((a >> shift) & 0x1FF).astype(np.float64) * np.exp2(ea.astype(np.float64) - 24.0)
        mb = ((b >> shift) & 0x1FF).astype(np.float64) * np.exp2(eb.astype(np.float64) - 24.0)
        step = np.exp2(np.maximum(ea, eb).astype(np.float64) - 24.0)
        out &= np.abs(ma - mb) <= step
    return out


def compare_lines():
    for line in sys.stdin:
        case = json.loads(line)
        got = np.frombuffer(bytes.fromhex(case['hex']), dtype='<u4')
        want = render(case['params'])
        if got.shape != want.shape:
            print('size %d %d' % (got.size, want.size))
            continue
        differ = got != want
        near = differ & within_one_step(got, want)
        print('exact %d near %d far %d' % (int((~differ).sum()), int(near.sum()), int((differ & ~near).sum())))


if __name__ == '__main__':
    compare_lines()
)PY";
}

#endif // ZARVO_TESTS_PROCEDURAL_SKY_REFERENCE_H
