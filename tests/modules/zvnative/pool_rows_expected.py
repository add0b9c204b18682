# What libs/zvn_pool_rows.c must print, worked out on plain Python lists: the same steps,
# with each kind's elements as the C side makes them (32-bit floats through struct).
import struct

KINDS = ["byte", "int", "real", "string", "vector2", "vector3", "color"]


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def g(x):
    return "%.9g" % f32(x)


def make(kind, k):
    return {
        "byte": (k * 50) & 0xFF,
        "int": k * 1000 - 1,
        "real": f32(k + 0.1),
        "string": "s%d" % k,
        "vector2": (float(k), k / 4.0),
        "vector3": (float(k), float(-k), 0.5),
        "color": (k / 8.0, 0.25, 0.0, 1.0),
    }[kind]


# What resize adds and what a bad get answers: zero, the empty text, opaque black.
def default(kind):
    return {"byte": 0, "int": 0, "real": 0.0, "string": "", "vector2": (0.0, 0.0),
            "vector3": (0.0, 0.0, 0.0), "color": (0.0, 0.0, 0.0, 1.0)}[kind]


def fmt(kind, e):
    if kind in ("byte", "int"):
        return "%d" % e
    if kind == "real":
        return g(e)
    if kind == "string":
        return e
    return "(" + ", ".join(g(c) for c in e) + ")"


def lst(kind, items):
    return "[" + ", ".join(fmt(kind, e) for e in items) + "]"


def ints(kind, codes, items):
    return "".join("%d " % c for c in codes) + lst(kind, items)


ERR_INVALID_PARAMETER = 31
ERR_LOCKED = 23

out = []


def say(kind, label, text):
    out.append("%s %s: %s" % (kind, label, text))


for kind in KINDS:
    e = lambda k: make(kind, k)
    say(kind, "new size", "0")
    say(kind, "empty read is null", "1")
    a = [e(1), e(2), e(3)]
    say(kind, "three", lst(kind, a))
    say(kind, "insert -1 4 5", ints(kind, [ERR_INVALID_PARAMETER] * 3, a))
    a.insert(3, e(4))
    say(kind, "insert at size", ints(kind, [0], a))
    a.append(e(5))
    say(kind, "set 5 and -1", lst(kind, a))
    copy = list(a)
    copy[0] = e(9)
    say(kind, "copy after set", lst(kind, copy))
    say(kind, "its source", lst(kind, a))
    shared = list(a)
    a[0] = e(8)
    say(kind, "written", lst(kind, a))
    say(kind, "its copy", lst(kind, shared))
    a.reverse()
    say(kind, "invert", lst(kind, a))
    del a[0]
    say(kind, "remove 0 4 -1", lst(kind, a))
    a += [default(kind)] * (6 - len(a))
    say(kind, "resize -1, under a read, after", ints(kind, [ERR_INVALID_PARAMETER, ERR_LOCKED, ERR_LOCKED, 0], a))
    say(kind, "growth under a write", ints(kind, [ERR_LOCKED], a))
    a = a[:2]
    a = a + a
    say(kind, "append to itself", lst(kind, a))
    say(kind, "get 99", fmt(kind, default(kind)))
    moved = [e(1)] + [default(kind)] * 2
    say(kind, "assign moves the lock", ints(kind, [0, ERR_LOCKED, 1, ERR_LOCKED], moved))
    a = a[:3]
    say(kind, "last access gone", ints(kind, [0], a))
    a = a[:1]
    say(kind, "write copies", ints(kind, [1, ERR_LOCKED, 0], a))

# The engine array the test hands over: 300, -1, 2.9, "12", "", true, Vector2(1, 2),
# Vector3(3, 4, 5), each converted as the dynamic value converts it.
numbers = [300, -1, 2.9, 12, 0, 1]
say("byte", "from array", lst("byte", [int(x) & 0xFF for x in numbers] + [0, 0]))
say("int", "from array", lst("int", [int(x) for x in numbers] + [0, 0]))
say("real", "from array", lst("real", [f32(x) for x in numbers] + [0.0, 0.0]))
say("string", "from array", "[300, -1, 2.9, 12, , True, (1, 2), (3, 4, 5)]")
say("vector2", "from array", lst("vector2", [(0.0, 0.0)] * 6 + [(1.0, 2.0), (3.0, 4.0)]))
say("vector3", "from array", lst("vector3", [(0.0, 0.0, 0.0)] * 6 + [(1.0, 2.0, 0.0), (3.0, 4.0, 5.0)]))


# An integer colour is 0xRRGGBBAA, each byte over 255; other non-colour values are opaque
# black, and a text is read as HTML notation ("12" is not a colour).
def rgba(n):
    b = struct.pack(">I", n & 0xFFFFFFFF)
    return tuple(f32(c / 255.0) for c in b)


say("color", "from array", lst("color", [rgba(300), rgba(-1)] + [(0.0, 0.0, 0.0, 1.0)] * 6))

print("\n".join(out))
