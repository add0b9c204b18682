# A debugging tool for the remote debugger, written from the wire format alone: it
# listens on loopback, takes the game's connection and checks what the game answers.
# Prints one line per check: "check NAME pass|fail DETAIL", then "stopped yes|no".
import socket
import struct
import sys
import time

# Where to write the port it listens on: the first line of standard input.
PORT_FILE = sys.stdin.readline().strip()


def pad4(n):
    return (4 - n % 4) % 4


def enc_string(text):
    raw = text.encode("utf-8")
    return struct.pack("<i", len(raw)) + raw + b"\0" * pad4(len(raw))


def encode(value):
    if value is None:
        return struct.pack("<I", 0)
    if isinstance(value, bool):
        return struct.pack("<Ii", 1, 1 if value else 0)
    if isinstance(value, int):
        if -2**31 <= value < 2**31:
            return struct.pack("<Ii", 2, value)
        return struct.pack("<Iq", 2 | 0x10000, value)
    if isinstance(value, float):
        return struct.pack("<Id", 3 | 0x10000, value)
    if isinstance(value, str):
        return struct.pack("<I", 4) + enc_string(value)
    if isinstance(value, list):
        return struct.pack("<II", 19, len(value)) + b"".join(encode(v) for v in value)
    raise TypeError(value)


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("truncated")
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def floats(self, n):
        return list(struct.unpack("<%df" % n, self.take(4 * n)))

    def string(self):
        n = self.i32()
        raw = self.take(n)
        self.take(pad4(n))
        return raw.decode("utf-8", "replace").split("\0")[0]

    def value(self):
        header = self.u32()
        kind = header & 0xFF
        wide = header & 0x10000
        if kind == 0 or kind == 16:
            return None
        if kind == 1:
            return self.i32() != 0
        if kind == 2:
            return struct.unpack("<q", self.take(8))[0] if wide else self.i32()
        if kind == 3:
            return struct.unpack("<d", self.take(8))[0] if wide else self.floats(1)[0]
        if kind == 4:
            return self.string()
        sizes = {5: 2, 6: 4, 7: 3, 8: 6, 9: 4, 10: 4, 11: 6, 12: 9, 13: 12, 14: 4}
        if kind in sizes:
            return tuple(self.floats(sizes[kind]))
        if kind == 15:
            names = self.u32()
            if not names & 0x80000000:
                raise ValueError("old node path")
            names &= 0x7FFFFFFF
            subs = self.u32()
            flags = self.u32()
            if flags & 2:
                subs += 1
            parts = [self.string() for _ in range(names + subs)]
            return ("NodePath", flags & 1, parts)
        if kind == 17:
            if wide:
                return ("Object", struct.unpack("<Q", self.take(8))[0])
            raise ValueError("full object")
        if kind == 18:
            n = self.u32() & 0x7FFFFFFF
            out = {}
            for _ in range(n):
                k = self.value()
                out[k if not isinstance(k, (list, dict)) else repr(k)] = self.value()
            return out
        if kind == 19:
            n = self.u32() & 0x7FFFFFFF
            return [self.value() for _ in range(n)]
        if kind == 20:
            n = self.i32()
            raw = self.take(n)
            self.take(pad4(n))
            return raw
        if kind in (21, 22):
            n = self.i32()
            fmt = "<%di" if kind == 21 else "<%df"
            return list(struct.unpack(fmt % n, self.take(4 * n)))
        if kind == 23:
            return [self.string() for _ in range(self.i32())]
        per = {24: 2, 25: 3, 26: 4}
        if kind in per:
            n = self.i32()
            return [tuple(self.floats(per[kind])) for _ in range(n)]
        raise ValueError("kind %d" % kind)


class Peer:
    def __init__(self, sock):
        self.sock = sock
        self.buf = b""
        self.closed = False

    def send_value(self, value):
        body = encode(value)
        self.sock.sendall(struct.pack("<I", len(body)) + body)

    def send_raw(self, data):
        self.sock.sendall(data)

    def _fill(self, timeout):
        self.sock.settimeout(timeout)
        try:
            chunk = self.sock.recv(65536)
        except socket.timeout:
            return False
        except OSError:
            chunk = b""
        if not chunk:
            self.closed = True
            return False
        self.buf += chunk
        return True

    def value(self, timeout=5.0):
        deadline = time.time() + timeout
        while True:
            if len(self.buf) >= 4:
                n = struct.unpack("<I", self.buf[:4])[0]
                if len(self.buf) >= 4 + n:
                    body = self.buf[4:4 + n]
                    self.buf = self.buf[4 + n:]
                    return Reader(body).value()
            left = deadline - time.time()
            if self.closed or left <= 0:
                raise EOFError()
            self._fill(left)

    def message(self, timeout=5.0):
        name = self.value(timeout)
        count = self.value(timeout)
        return name, [self.value(timeout) for _ in range(count)]


checks = {}


def check(name, ok, detail=""):
    if name not in checks or not checks[name][0]:
        checks[name] = (bool(ok), detail)


def main():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    with open(PORT_FILE, "w") as f:
        f.write(str(server.getsockname()[1]))
    server.settimeout(20)
    conn, _ = server.accept()
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    peer = Peer(conn)

    # Malformed commands: each is reported back as an error, and the game runs on.
    peer.send_value(5)
    peer.send_value([])
    peer.send_value([7])
    peer.send_value(["inspect_object"])
    peer.send_value(["request_video_mem"])

    wanted_errors = {
        'Condition "var.get_type() != Variant::ARRAY" is true. Continuing.': "not_array",
        'Condition "cmd.size() == 0" is true. Continuing.': "empty_array",
        'Condition "cmd[0].get_type() != Variant::STRING" is true. Continuing.': "name_not_string",
    }
    stopped = False
    object_id = None
    frames = 0
    stopping = False
    quit_sent = False
    deadline = time.time() + 15
    outputs = []
    try:
        while time.time() < deadline:
            name, values = peer.message()
            if name == "error":
                record = values[0]
                key = wanted_errors.get(record[7])
                if key:
                    check(key, record[4] == "_poll_events", repr(record))
                if record[7].find("needs 1 argument") != -1:
                    check("short_command", True)
                check("error_shape", len(record) == 10 and len(values) == 2 + values[1], repr(values))
            elif name == "output":
                for line in values:
                    outputs.append(line[0])
                    if line[0].startswith("id:"):
                        object_id = int(line[0][3:])
                        peer.send_value(["inspect_object", object_id])
                    if line[0] == "[output overflow, print less text!]":
                        check("overflow", line[1] == 1)
                        # Profile once the print budget is whole again, so its lines arrive.
                        time.sleep(1.2)
                        peer.send_value(["start_profiling", 5])
            elif name == "performance":
                check("performance", len(values) == 1 and len(values[0]) > 0, repr(values))
            elif name == "message:video_mem":
                check("video_mem", values == [], repr(values))
            elif name == "message:inspect_object":
                names = [p[0] for p in values[2]]
                check("inspect", values[0] == object_id and values[1] == "SceneTree" and "Members/frames" in names
                      and all(len(p) == 6 for p in values[2]), repr(names))
            elif name == "profile_frame":
                frames += 1
                # The header, the frame data pairs and no function rows.
                check("profile_frame", len(values) == 8 + 2 * values[6] and values[7] == 0, repr(values))
                if frames == 3 and not stopping:
                    stopping = True
                    peer.send_value(["stop_profiling"])
            elif name == "profile_total":
                check("profile_total", len(values) == 8 and values[6] == 0 and values[7] == 0, repr(values))
                # Ends the game through its own script variable.
                peer.send_value(["set_object_property", object_id, "Members/frames", -100])
                quit_sent = True
            elif name == "debug_enter":
                stopped = True
                check("debug_enter", len(values) == 2, repr(values))
                peer.send_value(["get_stack_dump"])
                dump_name, dump = peer.message()
                # One frame, the stopped _init at its breakpoint.
                check("stack_dump", dump_name == "stack_dump" and len(dump) == 1 and
                      dump[0].get("file") == "res://main.zv" and dump[0].get("function") == "_init" and
                      dump[0].get("line") == 7, repr(dump))
                peer.send_value(["continue"])
            elif name == "debug_exit":
                check("debug_exit", values == [])
    except EOFError:
        pass
    check("game_ended", peer.closed and quit_sent)
    check("profiling_printed", "PROFILING ALRIGHT!" in outputs and "PROFILING END!" in outputs, repr(outputs[-5:]))
    for name, (ok, detail) in sorted(checks.items()):
        print("check %s %s %s" % (name, "pass" if ok else "fail", detail[:300]))
    print("stopped %s" % ("yes" if stopped else "no"))


main()
