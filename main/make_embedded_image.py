#!/usr/bin/env python3
# Writes a C++ header holding a file's bytes as an array: make_embedded_image.py FILE NAME HEADER.
import sys


def main():
    source, name, header = sys.argv[1:4]
    with open(source, "rb") as f:
        data = f.read()
    lines = []
    for i in range(0, len(data), 32):
        lines.append("\t" + ",".join(str(b) for b in data[i:i + 32]) + ",")
    text = ("// Generated from %s by main/make_embedded_image.py.\n#pragma once\n\n"
            "alignas(64) static const unsigned char %s[%d] = {\n%s\n};\n"
            % (source.rsplit("/", 1)[-1], name, len(data), "\n".join(lines)))
    with open(header, "w") as f:
        f.write(text)


main()
