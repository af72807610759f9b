#!/usr/bin/env python3
"""Draws the application's striped-sphere icons and the page logo.

    python3 icons/draw/draw_icons.py          writes the files listed in draw() into the repository
    python3 icons/draw/draw_icons.py --check  exits 1 when a committed file is not a new drawing

Standard library only; the output is the same on every run.
"""

import sys

sys.dont_write_bytecode = True  # no __pycache__ inside the source tree

import argparse
import pathlib

import canonical
import icon_files
import png_writer
import sphere

ROOT = pathlib.Path(__file__).resolve().parents[2]


def draw():
    """Path relative to the repository -> file bytes."""
    cache = {}

    def rows(size):
        if size not in cache:
            cache[size] = sphere.render(size, sphere.SMALL_BANDS if size <= 32 else sphere.BANDS)
        return cache[size]

    png = {size: png_writer.encode(rows(size)) for size in (16, 32, 64, 128, 256, 512)}
    return {
        "icons/32x32.png": png[32],
        "icons/128x128.png": png[128],
        "icons/128x128@2x.png": png[256],
        "icons/icon.png": png[512],
        "icons/icon.ico": icon_files.ico(png[256], [(s, rows(s)) for s in (128, 64, 48, 32, 16)]),
        "icons/icon.icns": icon_files.icns(
            [
                (b"icp4", png[16]),
                (b"icp5", png[32]),
                (b"icp6", png[64]),
                (b"ic07", png[128]),
                (b"ic08", png[256]),
                (b"ic09", png[512]),
            ]
        ),
        "web/src/assets/logo.png": png[512],
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    parser.add_argument("--root", type=pathlib.Path, default=ROOT, help="repository folder")
    args = parser.parse_args()

    files = draw()
    if not args.check:
        for name, data in files.items():
            path = args.root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
            print(f"wrote {name} ({len(data)} bytes)")
        return 0

    stale = []
    for name, data in files.items():
        path = args.root / name
        if not path.is_file():
            stale.append(f"{name}: missing")
            continue
        # Compared after inflating: another zlib build may pack the same pixels differently.
        problem = canonical.difference(name, path.read_bytes(), data)
        if problem:
            stale.append(f"{name}: {problem}")
    for line in stale:
        print(line, file=sys.stderr)
    if stale:
        print("rerun: python3 icons/draw/draw_icons.py", file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
