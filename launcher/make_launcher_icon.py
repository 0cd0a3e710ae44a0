#!/usr/bin/env python3
"""Draws the launcher's icon and writes it as one .ico file.

Nine images: 16, 20, 24, 32, 40, 48, 64 and 96 pixels square as 32-bit
bitmaps with an alpha channel, and 256 pixels square as PNG. The artwork is a
blue rounded square holding a white ring around an orange dot. It is drawn
from signed distances, so every size is sharp and the output is the same on
every run.

usage: make_launcher_icon.py OUTPUT.ico
"""

import math
import struct
import sys
import zlib

BITMAP_SIZES = (16, 20, 24, 32, 40, 48, 64, 96)
PNG_SIZE = 256

TOP_COLOUR = (0x3B, 0x7B, 0xF0)
BOTTOM_COLOUR = (0x1A, 0x3F, 0xA8)
RING_COLOUR = (0xFF, 0xFF, 0xFF)
DOT_COLOUR = (0xFF, 0x8A, 0x3D)


def coverage(distance):
    """Returns how much of a pixel a shape covers, from its signed distance
    (in pixels, negative inside) at the pixel's centre."""
    return min(1.0, max(0.0, 0.5 - distance))


def rounded_square_distance(x, y, size):
    half = size * 0.46
    radius = size * 0.2
    qx = abs(x - size / 2) - (half - radius)
    qy = abs(y - size / 2) - (half - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def ring_distance(x, y, size):
    centre = size / 2
    return abs(math.hypot(x - centre, y - centre) - size * 0.26) - size * 0.055


def dot_distance(x, y, size):
    centre = size / 2
    return math.hypot(x - centre, y - centre) - size * 0.1


def draw(size):
    """Returns the image as rows of (red, green, blue, alpha) bytes, top row
    first, with straight (not premultiplied) alpha."""
    rows = []
    for row in range(size):
        pixels = []
        for column in range(size):
            x, y = column + 0.5, row + 0.5
            shade = y / size
            background = tuple(top + (bottom - top) * shade
                               for top, bottom in zip(TOP_COLOUR, BOTTOM_COLOUR))
            # Premultiplied "over" composition of the three shapes.
            red = green = blue = alpha = 0.0
            for colour, cover in (
                (background, coverage(rounded_square_distance(x, y, size))),
                (RING_COLOUR, coverage(ring_distance(x, y, size))),
                (DOT_COLOUR, coverage(dot_distance(x, y, size))),
            ):
                red = colour[0] * cover + red * (1 - cover)
                green = colour[1] * cover + green * (1 - cover)
                blue = colour[2] * cover + blue * (1 - cover)
                alpha = cover + alpha * (1 - cover)
            if alpha > 0:
                pixel = (round(red / alpha), round(green / alpha),
                         round(blue / alpha), round(alpha * 255))
            else:
                pixel = (0, 0, 0, 0)
            pixels.append(pixel)
        rows.append(pixels)
    return rows


def bitmap_image(size):
    """Returns a 32-bit icon bitmap: header, colour rows bottom up in BGRA,
    then the one-bit transparency mask (set where alpha is 0)."""
    rows = draw(size)
    colour = bytearray()
    for pixels in reversed(rows):
        for red, green, blue, alpha in pixels:
            colour += bytes((blue, green, red, alpha))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for pixels in reversed(rows):
        line = bytearray(mask_stride)
        for column, pixel in enumerate(pixels):
            if pixel[3] == 0:
                line[column // 8] |= 0x80 >> (column % 8)
        mask += line
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    return bytes(header + colour + mask)


def png_chunk(kind, data):
    return (struct.pack('>I', len(data)) + kind + data +
            struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))


def png_image(size):
    raw = bytearray()
    for pixels in draw(size):
        raw.append(0)  # No filter on this row.
        for pixel in pixels:
            raw += bytes(pixel)
    header = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + png_chunk(b'IHDR', header) +
            png_chunk(b'IDAT', zlib.compress(bytes(raw), 9)) +
            png_chunk(b'IEND', b''))


def icon_file(images):
    """Returns the .ico container for (size, image bytes) pairs."""
    directory = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b''
    for size, data in images:
        dimension = 0 if size >= 256 else size
        entries += struct.pack('<BBBBHHII', dimension, dimension, 0, 0, 1, 32,
                               len(data), offset)
        offset += len(data)
    return directory + entries + b''.join(data for _, data in images)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    images = [(size, bitmap_image(size)) for size in BITMAP_SIZES]
    images.append((PNG_SIZE, png_image(PNG_SIZE)))
    with open(sys.argv[1], 'wb') as output:
        output.write(icon_file(images))


if __name__ == '__main__':
    main()
