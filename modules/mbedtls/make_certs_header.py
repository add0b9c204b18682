#!/usr/bin/env python3
"""Writes the C header of the built-in trusted roots: the system bundle as one zlib
stream, with its compressed and uncompressed sizes beside it."""
import sys
import zlib


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_certs_header.py BUNDLE OUTPUT")
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    packed = zlib.compress(data, 9)
    lines = [
        "// Generated at build time from " + sys.argv[1] + "; not stored in the tree.",
        "#ifndef ZARVO_CERTS_COMPRESSED_GEN_H",
        "#define ZARVO_CERTS_COMPRESSED_GEN_H",
        "",
        "static const int _certs_compressed_size = %d;" % len(packed),
        "static const int _certs_uncompressed_size = %d;" % len(data),
        "static const unsigned char _certs_compressed[] = {",
    ]
    for i in range(0, len(packed), 24):
        lines.append("\t" + ",".join(str(b) for b in packed[i:i + 24]) + ",")
    lines += ["};", "", "#endif // ZARVO_CERTS_COMPRESSED_GEN_H", ""]
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
