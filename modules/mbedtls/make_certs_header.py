#!/usr/bin/env python3
"""Writes the C header of the built-in trusted roots: every certificate of the system's PEM
bundle in binary (DER) form, each after its length in four bytes (big-endian), all as one
zlib stream, with the stream's sizes and the number of certificates beside it. Decoding
the text form costs far more than inflating this, so the program can leave it until a
certificate check first needs the roots."""
import base64
import sys
import zlib

BEGIN = "-----BEGIN CERTIFICATE-----"
END = "-----END CERTIFICATE-----"


def der_blocks(text):
    blocks = []
    pos = 0
    while True:
        start = text.find(BEGIN, pos)
        if start < 0:
            return blocks
        end = text.find(END, start)
        if end < 0:
            sys.exit("unterminated certificate block in the bundle")
        body = "".join(text[start + len(BEGIN):end].split())
        blocks.append(base64.b64decode(body, validate=True))
        pos = end + len(END)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_certs_header.py BUNDLE OUTPUT")
    with open(sys.argv[1], "r", encoding="ascii", errors="replace") as f:
        blocks = der_blocks(f.read())
    data = b"".join(len(b).to_bytes(4, "big") + b for b in blocks)
    packed = zlib.compress(data, 9)
    lines = [
        "// Generated at build time from " + sys.argv[1] + "; not stored in the tree.",
        "#ifndef ZARVO_CERTS_COMPRESSED_GEN_H",
        "#define ZARVO_CERTS_COMPRESSED_GEN_H",
        "",
        "static const int _certs_count = %d;" % len(blocks),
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
