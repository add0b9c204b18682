#!/usr/bin/env python3
"""Builds and reads packs and ZIP archives with nothing but the Python standard library,
so that the engine's readers and writer are checked against an independent
implementation of the formats.

  pack_tool.py pack OUT [--offset N | --append PREFIX] [--major M --minor m] path=SRC ...
      A "ZVPC" pack. --offset N puts N filler bytes first, with table positions counted
      from the pack's start; --append copies PREFIX first and ends the file with the
      trailer, with table positions counted from the start of the whole file.
  pack_tool.py parse PACK
      One line per table record: path, position, size, digest in hex (tab-separated),
      after checking that every record's data lies inside the file.
  pack_tool.py zip OUT [--zip64] [--deflate] name=SRC ...
      An archive written by zipfile; --zip64 forces zip64 records for every member.
  pack_tool.py unzip ZIP OUTDIR
      Every member as zipfile reads it, written to OUTDIR/<index>; prints index and name.
"""
import os
import struct
import sys
import zipfile

MAGIC = b"ZVPC"


def build_pack(out, entries, start, base, major=3, minor=4):
    """Pack bytes for entries [(path, data)], header at 'start' in the final file; the
    table positions are file positions minus 'base'."""
    header = MAGIC + struct.pack("<IIII", 1, major, minor, 0) + b"\0" * 64
    header += struct.pack("<i", len(entries))
    table_len = sum(4 + len(p.encode("utf-8")) + 32 for p, _ in entries)
    data_pos = start + len(header) + table_len
    table = b""
    blob = b""
    for path, data in entries:
        raw = path.encode("utf-8")
        table += struct.pack("<I", len(raw)) + raw
        table += struct.pack("<QQ", data_pos + len(blob) - base, len(data)) + b"\0" * 16
        blob += data
    return header + table + blob


def cmd_pack(args):
    out = args.pop(0)
    offset = 0
    prefix = None
    major, minor = 3, 4
    entries = []
    while args:
        a = args.pop(0)
        if a == "--offset":
            offset = int(args.pop(0))
        elif a == "--append":
            with open(args.pop(0), "rb") as f:
                prefix = f.read()
        elif a == "--major":
            major = int(args.pop(0))
        elif a == "--minor":
            minor = int(args.pop(0))
        else:
            path, src = a.split("=", 1)
            with open(src, "rb") as f:
                entries.append((path, f.read()))
    with open(out, "wb") as f:
        if prefix is not None:
            pack = build_pack(out, entries, len(prefix), 0, major, minor)
            f.write(prefix + pack + struct.pack("<Q", len(pack)) + MAGIC)
        else:
            f.write(b"\x55" * offset + build_pack(out, entries, offset, offset, major, minor))


def cmd_parse(args):
    with open(args[0], "rb") as f:
        data = f.read()
    magic, version, major, minor, patch = struct.unpack_from("<4sIIII", data, 0)
    assert magic == MAGIC and version == 1, "not a pack"
    (count,) = struct.unpack_from("<i", data, 84)
    pos = 88
    for _ in range(max(count, 0)):
        (length,) = struct.unpack_from("<I", data, pos)
        path = data[pos + 4:pos + 4 + length].decode("utf-8")
        pos += 4 + length
        ofs, size = struct.unpack_from("<QQ", data, pos)
        digest = data[pos + 16:pos + 32]
        pos += 32
        assert ofs + size <= len(data), "data past the end"
        print("%s\t%d\t%d\t%s" % (path, ofs, size, digest.hex()))


def cmd_zip(args):
    out = args.pop(0)
    force_zip64 = False
    method = zipfile.ZIP_STORED
    members = []
    while args:
        a = args.pop(0)
        if a == "--zip64":
            force_zip64 = True
        elif a == "--deflate":
            method = zipfile.ZIP_DEFLATED
        else:
            name, src = a.split("=", 1)
            with open(src, "rb") as f:
                members.append((name, f.read()))
    with zipfile.ZipFile(out, "w", method) as z:
        for name, data in members:
            info = zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0))
            info.compress_type = method
            with z.open(info, "w", force_zip64=force_zip64) as m:
                m.write(data)


def cmd_unzip(args):
    with zipfile.ZipFile(args[0]) as z:
        for i, info in enumerate(z.infolist()):
            with open(os.path.join(args[1], str(i)), "wb") as f:
                f.write(z.read(info))
            print("%d\t%s" % (i, info.filename))


if __name__ == "__main__":
    commands = {"pack": cmd_pack, "parse": cmd_parse, "zip": cmd_zip, "unzip": cmd_unzip}
    commands[sys.argv[1]](sys.argv[2:])
