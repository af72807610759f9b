"""Compares icon files by content: PNG image data inflated, container offsets ignored."""

import struct
import zlib


def _png(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    chunks, idat, pos = [], b"", 8
    while pos < len(data):
        (length,) = struct.unpack_from(">I", data, pos)
        kind = data[pos + 4 : pos + 8]
        body = data[pos + 8 : pos + 8 + length]
        if kind == b"IDAT":
            idat += body
            chunks.append((kind, None))
        else:
            chunks.append((kind, body))
        pos += 12 + length
    return chunks, zlib.decompress(idat)


def _image(data):
    return _png(data) if data[:4] == b"\x89PNG" else data


def _ico(data):
    _, _, count = struct.unpack_from("<HHH", data, 0)
    entries = []
    for i in range(count):
        fields = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        w, h, colours, _, planes, bits, size, offset = fields
        entries.append(((w, h, colours, planes, bits), _image(data[offset : offset + size])))
    return entries


def _icns(data):
    entries, pos = [], 8
    while pos < len(data):
        kind = data[pos : pos + 4]
        (length,) = struct.unpack_from(">I", data, pos + 4)
        entries.append((kind, _image(data[pos + 8 : pos + length])))
        pos += length
    return entries


def difference(name, committed, fresh):
    """None when the two files hold the same images, else a short description."""
    form = _ico if name.endswith(".ico") else _icns if name.endswith(".icns") else _png
    try:
        same = form(committed) == form(fresh)
    except (ValueError, struct.error, zlib.error) as error:
        return f"unreadable ({error})"
    return None if same else "differs from a fresh drawing"
