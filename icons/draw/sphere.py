"""Renders the striped sphere: RGBA rows, top to bottom, alpha not premultiplied.

Only +, -, *, / and sqrt are used (no libm sin or pow), so every machine gets the same bytes.
"""

from math import sqrt

# Band colours from the top-left pole to the bottom-right one: cyan, teal and turquoise
# shades, light and dark in turn so that neighbouring stripes stand apart.
BANDS = (
    (0x9A, 0xF6, 0xFF),  # pale cyan
    (0x06, 0x5E, 0x6C),  # deep teal
    (0x34, 0xE2, 0xD2),  # turquoise
    (0x0C, 0x7C, 0x86),  # teal
    (0x22, 0xCC, 0xF2),  # cyan
    (0x08, 0x50, 0x62),  # dark teal
    (0x6C, 0xF2, 0xE0),  # light turquoise
    (0x0F, 0x8E, 0x8A),  # sea teal
    (0x00, 0xB6, 0xDA),  # deep cyan
    (0x0A, 0x66, 0x72),  # teal
    (0x40, 0xE0, 0xD0),  # turquoise
    (0x07, 0x56, 0x66),  # deep teal
    (0x5E, 0xE6, 0xFA),  # light cyan
)

# Tiny icons get fewer, wider stripes; thirteen would blur into noise at 16 pixels.
SMALL_BANDS = (
    (0x9A, 0xF6, 0xFF),  # pale cyan
    (0x06, 0x5E, 0x6C),  # deep teal
    (0x34, 0xE2, 0xD2),  # turquoise
    (0x08, 0x50, 0x62),  # dark teal
    (0x22, 0xCC, 0xF2),  # cyan
    (0x0C, 0x7C, 0x86),  # teal
    (0x6C, 0xF2, 0xE0),  # light turquoise
)

# Radius of the sphere as a share of half the image; the rest is the transparent margin.
RADIUS = 0.94

# Samples per axis in pixels that a stripe border or the outline crosses.
SUB = 5

_PI = 3.141592653589793


def _unit(v):
    length = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])
    return (v[0] / length, v[1] / length, v[2] / length)


# Axis of the stripes (x right, y down, z toward the viewer); its small z bends them.
STRIPE_AXIS = _unit((1.0, 1.0, 0.2))
# Light from the upper left, in front; HALF is the highlight direction for a viewer on z.
LIGHT = _unit((-0.55, -0.65, 0.78))
HALF = _unit((LIGHT[0], LIGHT[1], LIGHT[2] + 1.0))
# Colour of the back light on the shadowed lower right, which keeps the outline on dark pages.
BACK_LIGHT = (0.25, 0.85, 1.0)


def _sin(a):
    """Taylor series, the same bits on every machine."""
    term, total = a, a
    for k in range(1, 30, 2):
        term *= -a * a / ((k + 1) * (k + 2))
        total += term
    return total


def _power(v, n):
    """v ** n for a power of two n, by squaring."""
    while n > 1:
        v *= v
        n //= 2
    return v


def _band_edges(count):
    """Stripes of equal latitude about STRIPE_AXIS: band k ends where sin(latitude) is edges[k]."""
    return tuple(_sin(-_PI / 2 + _PI * (k + 1) / count) for k in range(count - 1))


def _band(x, y, edges):
    """Band index at unit-disc point (x, y), or -1 outside the sphere."""
    r2 = x * x + y * y
    if r2 >= 1.0:
        return -1
    z = sqrt(1.0 - r2)
    s = x * STRIPE_AXIS[0] + y * STRIPE_AXIS[1] + z * STRIPE_AXIS[2]
    k = 0
    while k < len(edges) and s >= edges[k]:
        k += 1
    return k


def _lighting(x, y):
    """(diffuse factor, specular term, back-light term) at unit-disc point (x, y).

    Points just outside the outline (edge pixels' centres) are lit as the outline itself.
    """
    r2 = x * x + y * y
    if r2 > 1.0:
        r = sqrt(r2)
        x, y, r2 = x / r, y / r, 1.0
    z = sqrt(max(0.0, 1.0 - r2))
    nl = max(0.0, x * LIGHT[0] + y * LIGHT[1] + z * LIGHT[2])
    nh = max(0.0, x * HALF[0] + y * HALF[1] + z * HALF[2])
    diffuse = (0.45 + 0.70 * nl) * (1.0 - 0.30 * _power(1.0 - z, 4))
    specular = 0.55 * _power(nh, 64) + 0.10 * _power(nh, 8)
    back = max(0.0, (x + y) * 0.7071) * _power(1.0 - z, 4) * 0.45
    return diffuse, specular, back


def _channel(v):
    v = int(v * 255.0 + 0.5)
    return 0 if v < 0 else 255 if v > 255 else v


def render(size, bands=BANDS):
    """size rows of size * 4 bytes: the sphere on a transparent background."""
    scale = 2.0 / (size * RADIUS)
    edges = _band_edges(len(bands))
    albedo = [(r / 255.0, g / 255.0, b / 255.0) for r, g, b in bands]
    offsets = [(i + 0.5) / SUB for i in range(SUB)]

    def unit(px):
        return (px - size * 0.5) * scale

    # Band index at every pixel corner: a pixel whose four corners agree holds one colour.
    corners = [
        [_band(unit(cx), unit(cy), edges) for cx in range(size + 1)] for cy in range(size + 1)
    ]

    rows = []
    for py in range(size):
        row = bytearray(size * 4)
        top, bottom = corners[py], corners[py + 1]
        for px in range(size):
            c = top[px]
            cx, cy = unit(px + 0.5), unit(py + 0.5)
            # The outline can clip a pixel without reaching a corner, so near it always sample.
            near_rim = abs(sqrt(cx * cx + cy * cy) - 1.0) < scale
            if not near_rim and c == top[px + 1] == bottom[px] == bottom[px + 1]:
                if c < 0:
                    continue
                r, g, b = albedo[c]
                cover = 1.0
            else:
                r = g = b = 0.0
                hits = 0
                for oy in offsets:
                    sy = unit(py + oy)
                    for ox in offsets:
                        k = _band(unit(px + ox), sy, edges)
                        if k >= 0:
                            r += albedo[k][0]
                            g += albedo[k][1]
                            b += albedo[k][2]
                            hits += 1
                if hits == 0:
                    continue
                r, g, b = r / hits, g / hits, b / hits
                cover = hits / (SUB * SUB)
            diffuse, specular, back = _lighting(cx, cy)
            o = px * 4
            row[o] = _channel(r * diffuse + specular + back * BACK_LIGHT[0])
            row[o + 1] = _channel(g * diffuse + specular + back * BACK_LIGHT[1])
            row[o + 2] = _channel(b * diffuse + specular + back * BACK_LIGHT[2])
            row[o + 3] = _channel(cover)
        rows.append(bytes(row))
    return rows
