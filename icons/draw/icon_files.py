"""Packs rendered images into Windows .ico and macOS .icns containers."""

import struct


def _dib(rows):
    """32-bit BGRA bitmap with its AND mask, both bottom-up, as an .ico entry stores it."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    mask = bytearray()
    mask_stride = (size + 31) // 32 * 4
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x in range(size):
            r, g, b, a = row[x * 4 : x * 4 + 4]
            colour += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(colour) + bytes(mask)


def ico(png_256, rows_by_size):
    """The 256 image as PNG, then one bitmap entry for each (size, rows) in the given order."""
    images = [(256, png_256)] + [(size, _dib(rows)) for size, rows in rows_by_size]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        side = 0 if size == 256 else size  # a byte holds 1..255; 0 means 256
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def icns(pngs):
    """An .icns file of (four-letter type, PNG bytes) elements, in the given order."""
    body = b"".join(kind + struct.pack(">I", 8 + len(png)) + png for kind, png in pngs)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body
