# What libs/zvn_container_rows.c must print, worked out with Python's own lists, dicts and
# JSON writer: the same steps on plain values.
import json

out = []


def fmt(v):
    if v is None:
        return "None"
    if isinstance(v, bool):
        return "True" if v else "False"
    if isinstance(v, int):
        return "%d" % v
    if isinstance(v, float):
        return "%.17g" % v
    if isinstance(v, str):
        return "'%s'" % v
    return "[" + ", ".join(fmt(e) for e in v) + "]"


def say(label, value):
    out.append("%s: %s" % (label, value if isinstance(value, str) else fmt(value)))


def same(a, b):
    # The engine's equality: same type, equal value.
    return type(a) is type(b) and a == b


def find(a, v, start):
    if start < 0:
        return -1
    return next((i for i in range(start, len(a)) if same(a[i], v)), -1)


def rfind(a, v, start):
    if start < 0:
        start += len(a)
    if start < 0 or start >= len(a):
        start = len(a) - 1
    return next((i for i in range(start, -1, -1) if same(a[i], v)), -1)


def json_text(d):
    return json.dumps(d, sort_keys=True, separators=(",", ":"))


# Arrays.
say("new empty", "1")
say("hash of empty", "%d" % (5381 * 33 + 0))
say("pop_back of empty", None)
say("front of empty", None)
say("back of empty", None)
a = [1, 1.0, "x", 1]
say("built", a)
say("count 1", "%d" % sum(1 for e in a if same(e, 1)))
for start in (-1, 0, 1, 4):
    say("find 1 from %d" % start, "%d" % find(a, 1, start))
for start in (-1, 2, -2, 99, -99):
    say("rfind 1 from %d" % start, "%d" % rfind(a, 1, start))
say("find_last x", "%d" % rfind(a, "x", -1))
say("has 1.0", "%d" % any(same(e, 1.0) for e in a))
say("has 2", "%d" % any(same(e, 2) for e in a))
a.insert(4, 2)
a.insert(0, "x")
say("insert at size, size + 1, -1, push_front", a)
del a[next(i for i, e in enumerate(a) if same(e, 1.0))]
del a[0]
say("erase 1.0, remove 0 and 99", a)
say("pop_front", a.pop(0))
say("pop_back", a.pop())
a += [None] * (4 - len(a))
say("resize 4", a)
say("get 4", None)
say("index 4 is null", "1")
say("const index -1 is null", "1")
a[3] = 2
a[0] = "y"
say("const index sees the write", "1")
say("set 3, write through index 0", a)
say("cleared size", "0")
a = [3, 1, 2]
a.reverse()
say("invert of three", a)
a.sort()
say("sort", a)
say("bsearch 2 before", "%d" % a.index(2))
say("bsearch 2 after", "%d" % (a.index(2) + 1))
say("count 1 in [1.0, 1, True]", "%d" % sum(1 for e in [1.0, 1, True] if same(e, 1)))
inner = [0]
outer = [inner]
shallow = list(outer)
deep = [list(inner)]
deep[0].append(7)
inner.append(5)
shallow.append(9)
say("source after both changes", outer)
say("shallow copy", shallow)
say("deep copy", deep)
six = list(range(6))
for begin, end, step in ((1, 3, 1), (0, 5, 2), (4, 1, -1), (-2, -1, 1), (2, 2, 0)):
    part = []
    if step:
        b, e = begin % 6, end % 6
        part = six[b:e + 1:step] if step > 0 else six[b:(e - 1 if e else None):step]
    say("slice %d %d %d" % (begin, end, step), part)

# Dictionaries.
say("dictionary hash of empty", "%d" % (5381 * 33 + 18))
say("json of empty", json_text({}))
say("next of empty is null", "1")
d = {"b": 1, "a": "x", "c": [1.5, True, None]}
say("json", json_text(d))
say("get of absent z", d.setdefault("z", None))
say("size after", "%d" % len(d))
say("has z", "%d" % ("z" in d))
d["b"] = 2
say("keys after setting b again", list(d.keys()))
del d["b"]
d["b"] = 3
say("keys after erase and set", list(d.keys()))
say("values", list(d.values()))
say("walk", "".join(fmt(k) + " " for k in d))
say("next of unknown is null", "1")
d["q"] = 4
say("index of absent q adds", "%d" % len(d))
say("const index finds the same value", "1")
say("has_all a q", "%d" % all(k in d for k in ("a", "q")))
say("has_all a q nope", "%d" % all(k in d for k in ("a", "q", "nope")))
say("copy is equal", "1")
say("duplicate is equal", "0")
say("size after clearing the copy", "0")
say("empty after clearing the copy", "1")
say("duplicate json", json_text(d))

# Node paths: names split at "/", sub-names after ":", a leading "/" for absolute.
for text in ("Node/Child:position:x", "/root/a:b:c", ""):
    absolute = text.startswith("/")
    parts = text.lstrip("/").split(":")
    names = [n for n in parts[0].split("/") if n]
    subnames = parts[1:]
    shown = ("/" if absolute else "") + "/".join(names) + "".join(":" + s for s in subnames)
    line = "'%s' empty %d absolute %d names" % (shown, text == "", absolute)
    line += "".join(" '%s'" % n for n in names + [""])
    line += " subnames" + "".join(" '%s'" % s for s in subnames + [""])
    line += " joined '%s'" % ":".join(subnames)
    say("path " + text, line)
    say("copy of " + text, "%d '%s'" % (1, shown))

print("\n".join(out))
