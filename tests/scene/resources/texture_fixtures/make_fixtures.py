#!/usr/bin/python3
# Writes the stream texture fixtures: small PNG and WebP pictures made with Pillow and
# cwebp, ".stex" files that pack them (written with struct), and for each the pixels
# Pillow decodes, which the loaded textures must equal. Run from this folder.
import os
import struct
import subprocess

from PIL import Image

PNG_BIT = 0x100000
WEBP_BIT = 0x200000


def stex(name, width, height, flags, data_format, blocks, custom=(0, 0)):
    with open(name, "wb") as f:
        f.write(b"ZVST")
        f.write(struct.pack("<HHHHII", width, custom[0], height, custom[1], flags, data_format))
        f.write(struct.pack("<I", len(blocks)))
        for i, block in enumerate(blocks):
            f.write(struct.pack("<I", len(block)))
            f.write(block)


def pixels(image, mode, name):
    with open(name, "wb") as f:
        f.write(image.convert(mode).tobytes())


def picture(mode, width, height, seed):
    image = Image.new(mode, (width, height))
    bands = len(mode)
    values = []
    for i in range(width * height):
        values.append(tuple((seed * 37 + i * 53 + b * 91) % 256 for b in range(bands)))
    image.putdata([v if bands > 1 else v[0] for v in values])
    return image


def png_bytes(image, name):
    image.save(name)
    with open(name, "rb") as f:
        return f.read()


cases = [("rgba", "RGBA", 5, 3), ("rgb", "RGB", 3, 2), ("gray", "L", 4, 2), ("la", "LA", 3, 3)]
for name, mode, w, h in cases:
    img = picture(mode, w, h, len(name))
    data = png_bytes(img, name + ".png")
    # The header's size differs from the PNG's: the picture keeps its own.
    stex(name + "_png.stex", w * 2, h * 2, 7, PNG_BIT, [b"PNG " + data])
    pixels(Image.open(name + ".png"), mode, name + "_png.pixels")

# A palette picture with one transparent entry decodes to RGBA.
pal = Image.new("P", (4, 1))
pal.putpalette([255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30])
pal.putdata([0, 1, 2, 3])
pal.info["transparency"] = 1
pal.save("palette.png", transparency=1)
with open("palette.png", "rb") as f:
    stex("palette_png.stex", 4, 1, 0, PNG_BIT, [b"PNG " + f.read()])
pixels(Image.open("palette.png"), "RGBA", "palette_png.pixels")

# WebP, lossless with alpha and lossy without.
subprocess.run(["cwebp", "-quiet", "-lossless", "rgba.png", "-o", "rgba.webp"], check=True)
subprocess.run(["cwebp", "-quiet", "-q", "80", "rgb.png", "-o", "rgb.webp"], check=True)
for name, mode in (("rgba", "RGBA"), ("rgb", "RGB")):
    with open(name + ".webp", "rb") as f:
        data = f.read()
    image = Image.open(name + ".webp")
    stex(name + "_webp.stex", image.width, image.height, 4, WEBP_BIT, [b"WEBP" + data])
    pixels(image, mode, name + "_webp.pixels")

# Three PNG levels joined into one mipmapped picture of the header's size; both bits
# set, the PNG bit wins.
levels = []
expected = b""
for i, side in enumerate((4, 2, 1)):
    img = picture("RGBA", side, side, 10 + i)
    levels.append(b"PNG " + png_bytes(img, "level%d.png" % i))
    expected += img.tobytes()
stex("mip3_png.stex", 4, 4, 1, PNG_BIT | WEBP_BIT, levels)
with open("mip3_png.pixels", "wb") as f:
    f.write(expected)
for i in range(3):
    os.remove("level%d.png" % i)
