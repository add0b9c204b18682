"""Marks every audio packet of an Ogg Vorbis file as not audio (the packet type bit) and
writes the pages' checksums anew: the file still opens and still states its length in
its last page, but no packet decodes."""
import sys

data = bytearray(open(sys.argv[1], "rb").read())
pages = [i for i in range(len(data) - 4) if data[i:i + 4] == b"OggS"]


def page_crc(page):
    crc = 0
    for byte in page:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) & 0xFFFFFFFF if crc & 0x80000000 else (crc << 1) & 0xFFFFFFFF
    return crc


for p in pages:
    segments = data[p + 26]
    lacing = data[p + 27:p + 27 + segments]
    body = p + 27 + segments
    if data[body] in (1, 3, 5):
        continue  # the three header packets
    offset, starts = body, True
    for length in lacing:
        if starts:
            data[offset] |= 1
        offset += length
        starts = length < 255
for p in pages:
    segments = data[p + 26]
    size = 27 + segments + sum(data[p + 27:p + 27 + segments])
    data[p + 22:p + 26] = b"\0\0\0\0"
    data[p + 22:p + 26] = page_crc(data[p:p + size]).to_bytes(4, "little")
open(sys.argv[2], "wb").write(data)
