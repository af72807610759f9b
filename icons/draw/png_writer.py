"""Writes 8-bit RGBA PNG files: not interlaced, one IDAT chunk, 3,780 pixels per metre."""

import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
PIXELS_PER_METRE = 3780  # 96 dots per inch


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _filtered(row, prev):
    """The five filtered forms of one row, each led by its filter type byte."""
    n = len(row)
    left = bytes(4) + row[:-4]
    up_left = bytes(4) + prev[:-4]
    forms = [
        bytes([0]) + row,
        bytes([1]) + bytes((row[i] - left[i]) & 0xFF for i in range(n)),
        bytes([2]) + bytes((row[i] - prev[i]) & 0xFF for i in range(n)),
        bytes([3]) + bytes((row[i] - ((left[i] + prev[i]) >> 1)) & 0xFF for i in range(n)),
        bytes([4])
        + bytes((row[i] - _paeth(left[i], prev[i], up_left[i])) & 0xFF for i in range(n)),
    ]
    return forms


def _cost(form):
    # The usual heuristic: smallest sum of the bytes read as signed values.
    return sum(v if v < 128 else 256 - v for v in form[1:])


def encode(rows):
    """PNG bytes of equal-length RGBA rows, top to bottom."""
    height = len(rows)
    width = len(rows[0]) // 4
    raw = bytearray()
    prev = bytes(width * 4)
    for row in rows:
        if not any(row) and not any(prev):
            raw += b"\x00" + row  # blank rows: every filter gives zeros
        else:
            raw += min(_filtered(row, prev), key=_cost)
        prev = row
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    phys = struct.pack(">IIB", PIXELS_PER_METRE, PIXELS_PER_METRE, 1)
    return (
        SIGNATURE
        + _chunk(b"IHDR", ihdr)
        + _chunk(b"pHYs", phys)
        + _chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        + _chunk(b"IEND", b"")
    )
