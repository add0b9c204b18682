#!/usr/bin/python3
# One wheel's ray hit, suspension and tyre friction of a vehicle step recomputed with
# numpy in 32-bit floats, operation by operation, from the state the engine logged: the
# body's transform, velocities, inverse inertia and masses, the wheel's tuning and frame,
# the hit, and the steered axle of its pose. The impulses move the velocities as the
# test's body state does (v += j / m, w += I^-1 (r x j)).
#
# Reads one JSON case on standard input (floats as their 32-bit patterns); prints
# "ok" or "bad WHAT ours engine" lines.
import json
import struct
import sys

import numpy as np

f32 = np.float32


def f(u):
    return f32(struct.unpack('<f', struct.pack('<I', u))[0])


def bits(x):
    return struct.unpack('<I', struct.pack('<f', float(f32(x))))[0]


def vec(a):
    return [f(u) for u in a]


def add(a, b):
    return [f32(a[i] + b[i]) for i in range(3)]


def sub(a, b):
    return [f32(a[i] - b[i]) for i in range(3)]


def scale(a, s):
    return [f32(a[i] * s) for i in range(3)]


def dot(a, b):
    return f32(f32(f32(a[0] * b[0]) + f32(a[1] * b[1])) + f32(a[2] * b[2]))


def cross(a, b):
    return [f32(f32(a[1] * b[2]) - f32(a[2] * b[1])), f32(f32(a[2] * b[0]) - f32(a[0] * b[2])),
            f32(f32(a[0] * b[1]) - f32(a[1] * b[0]))]


def length(a):
    return f32(np.sqrt(dot(a, a)))


def normalized(a):
    l2 = dot(a, a)
    if l2 == 0:
        return [f32(0), f32(0), f32(0)]
    l = f32(np.sqrt(l2))
    return [f32(a[i] / l) for i in range(3)]


def xform(rows, v):
    return [dot(rows[i], v) for i in range(3)]


def xform_inv(rows, v):
    cols = [[rows[0][i], rows[1][i], rows[2][i]] for i in range(3)]
    return [dot(cols[i], v) for i in range(3)]


def column(rows, i):
    return [rows[0][i], rows[1][i], rows[2][i]]


case = json.loads(sys.stdin.read())
basis = [vec(r) for r in case['basis']]
origin = vec(case['origin'])
lv = vec(case['linear_velocity'])
av = vec(case['angular_velocity'])
inertia = [vec(r) for r in case['inverse_inertia']]
inv_mass = f(case['inverse_mass'])
mass = f(case['mass'])
step = f(case['step'])
w = {k: f(v) for k, v in case['wheel'].items()}
mount_local = vec(case['local_mount'])
direction_local = vec(case['local_direction'])
hit = vec(case['hit_position'])
normal = vec(case['hit_normal'])
axle_pose = vec(case['pose_axle'])
impulses = []


def velocity_at(offset):
    return add(lv, cross(av, offset))


def apply(pos, j):
    global lv, av
    impulses.append((pos, j))
    lv = add(lv, scale(j, inv_mass))
    av = add(av, xform(inertia, cross(pos, j)))


# The ray.
mount = add(xform(basis, mount_local), origin)
direction = normalized(xform(basis, direction_local))
ray = f32(w['rest'] + w['radius'])
end = add(mount, scale(direction, ray))
source = sub(mount, scale(direction, w['radius']))
fraction = f32(length(sub(hit, source)) / length(sub(end, source)))
spring = f32(f32(fraction * ray) - w['radius'])
travel = f32(w['travel_cm'] * f32(0.01))
low = f32(w['rest'] - travel)
high = f32(w['rest'] + travel)
if spring < low:
    spring = low
if spring > high:
    spring = high
denominator = dot(normal, direction)
projected = dot(normal, velocity_at(sub(hit, origin)))
if denominator >= f32(-0.1):
    speed = f32(0)
    factor = f32(10)
else:
    inverse = f32(f32(-1) / denominator)
    speed = f32(projected * inverse)
    factor = inverse

# The suspension.
force = f32(f32(w['stiffness'] * f32(w['rest'] - spring)) * factor)
damping = w['compression'] if speed < 0 else w['relaxation']
force = f32(force - f32(damping * speed))
suspension = f32(force * mass)
if suspension < 0:
    suspension = f32(0)
applied = min(suspension, w['max_force'])
apply(sub(hit, origin), scale(scale(normal, applied), step))

# The tyre.
axle = sub(axle_pose, scale(normal, dot(axle_pose, normal)))
lateral = normalized(axle)
traction = normalized(cross(normal, lateral))
if dot(lateral, lateral) > f32(1.1):
    side = f32(0)
else:
    relative = dot(lateral, velocity_at(sub(hit, origin)))
    d = f32(0.2)
    if w['roll'] > 0:
        d = min(f32(0.2), f32(step / w['roll']))
    m = f32(1.0 / (1.0 / float(mass) + 0.0))
    side = f32(f32(-d * relative) * m)
if w['engine'] != 0:
    rolling = f32(-w['engine'] * step)
else:
    r0 = sub(hit, origin)
    t = xform_inv(inertia, cross(r0, traction))
    lever = cross(t, r0)
    k = f32(f32(1) / f32(inv_mass + dot(traction, lever)))
    j = f32(-dot(traction, velocity_at(sub(hit, origin))) * k)
    b = w['brake']
    rolling = -b if j < -b else min(b, j)
skid = f32(1)
limit = f32(f32(suspension * step) * w['slip'])
x = f32(rolling * f32(0.5))
squared = f32(f32(side * side) + f32(x * x))
forward = rolling
if squared > f32(limit * limit):
    skid = f32(skid * f32(limit / f32(np.sqrt(squared))))
    if side != 0 and skid < 1:
        forward = f32(forward * skid)
        side = f32(side * skid)
arm = sub(hit, origin)
if forward != 0:
    apply(arm, scale(traction, forward))
if side != 0:
    up = column(basis, 1)
    arm = sub(arm, scale(up, f32(dot(up, arm) * f32(f32(1) - w['roll']))))
    apply(arm, scale(lateral, side))

expected = {
    'spring_length': [spring], 'contact_factor': [factor], 'suspension_speed': [speed],
    'suspension_force': [suspension], 'skid': [skid],
}
engine = {k: [f(u) for u in case['out'][k]] for k in expected}
bad = False
for k, ours in expected.items():
    if [bits(v) for v in ours] != [bits(v) for v in engine[k]]:
        print('bad', k, [float(v) for v in ours], [float(v) for v in engine[k]])
        bad = True
theirs = case['out']['impulses']
if len(theirs) != len(impulses):
    print('bad impulse_count', len(impulses), len(theirs))
    bad = True
else:
    for i, (pos, j) in enumerate(impulses):
        if [bits(v) for v in pos + j] != theirs[i]:
            print('bad impulse', i, [float(v) for v in pos + j], [float(f(u)) for u in theirs[i]])
            bad = True
if not bad:
    print('ok')
