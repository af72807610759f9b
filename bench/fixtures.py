"""Fixtures for bench/compare: packages in every method, a big terminals tree, a Wine prefix.

Everything is deterministic and made once per work folder; a finished fixture is marked by a
".done" file beside it, so an interrupted build is made again.
"""

import concurrent.futures
import os
import random
import shutil
import struct
import subprocess
import zlib
from pathlib import Path

WORDS = (b"order symbol volume price stop take profit trailing magic deviation comment "
         b"buy sell pending expiry tick bar series indicator buffer handle period").split()


def _text_like(rng: random.Random, size: int) -> bytes:
    out = bytearray()
    while len(out) < size:
        line = b" ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 12)))
        out += line + b" = %d;\n" % rng.randint(0, 99999)
    return bytes(out[:size])


def _structured(rng: random.Random, size: int) -> bytes:
    # Fixed-width records with counters and small deltas, as in a compiled program's tables.
    out = bytearray()
    value = rng.randint(0, 1 << 20)
    counter = 0
    while len(out) < size:
        value += rng.randint(-8, 8)
        counter += 1
        out += struct.pack("<IIhH", counter, value & 0xFFFFFFFF, rng.randint(-3, 3), 0x5A5A)
    return bytes(out[:size])


def _noise(rng: random.Random, size: int) -> bytes:
    return rng.randbytes(size)


def mixed_content(index: int, size: int) -> bytes:
    """One entry's content: text, table-like binary and noise in proportions that vary by entry."""
    rng = random.Random(1000 + index)
    kinds = (_text_like, _structured, _noise)
    parts = []
    remaining = size
    while remaining > 0:
        n = min(remaining, rng.randint(8 << 10, 64 << 10))
        kind = kinds[rng.choices((0, 1, 2), weights=(5, 3, 2))[0]]
        parts.append(kind(rng, n))
        remaining -= n
    return b"".join(parts)


def write_content(folder: Path, entries: int, total: int) -> list[Path]:
    folder.mkdir(parents=True, exist_ok=True)
    size = total // entries
    paths = []
    for i in range(entries):
        path = folder / ("Vellomark-MT5-EA_part%03d.ex5" % i)
        if not path.exists():
            path.write_bytes(mixed_content(i, size))
        paths.append(path)
    return paths


def _run(argv: list[str], cwd: Path) -> None:
    subprocess.run(argv, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def _hand_pack(target: Path, entries: list[tuple[str, bytes, bytes, int]], method: int) -> None:
    """A ZIP of already compressed streams: (name, content, stream, crc) for each entry."""
    body = bytearray()
    central = bytearray()
    for name, content, stream, crc in entries:
        raw = name.encode()
        offset = len(body)
        body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 63, 0, method, 0, 0x21, crc,
                            len(stream), len(content), len(raw), 0) + raw + stream
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 63, 63, 0, method, 0, 0x21,
                               crc, len(stream), len(content), len(raw), 0, 0, 0, 0, 0,
                               offset) + raw
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central),
                      len(body), 0)
    target.write_bytes(bytes(body + central + end))


def _tool_stream(tool: list[str], content: Path) -> bytes:
    return subprocess.run(tool + [str(content)], check=True, capture_output=True).stdout


# Method label -> how the package is made from the content folder (writes `target`).
METHODS = ("deflate", "stored", "deflate64", "bzip2", "lzma", "xz", "zstd")


def make_archive(method: str, content: list[Path], target: Path) -> None:
    cwd = content[0].parent
    names = [p.name for p in content]
    if method == "deflate":
        _run(["zip", "-q", "-X", str(target)] + names, cwd)
    elif method == "stored":
        _run(["zip", "-q", "-X", "-0", str(target)] + names, cwd)
    elif method == "bzip2":
        _run(["zip", "-q", "-X", "-Z", "bzip2", str(target)] + names, cwd)
    elif method in ("deflate64", "lzma"):
        mode = {"deflate64": "Deflate64", "lzma": "LZMA"}[method]
        _run(["7zz", "a", "-tzip", "-mm=" + mode, "-bso0", "-bsp0", str(target)] + names, cwd)
    elif method in ("xz", "zstd"):
        tool = ["xz", "-c", "-6"] if method == "xz" else ["zstd", "-q", "-c", "-12"]
        code = 95 if method == "xz" else 93
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            streams = list(pool.map(lambda p: _tool_stream(tool, p), content))
        entries = []
        for path, stream in zip(content, streams):
            data = path.read_bytes()
            entries.append((path.name, data, stream, zlib.crc32(data)))
        _hand_pack(target, entries, code)
    else:
        raise ValueError(method)


def archives(work: Path, label: str, entries: int, total: int) -> dict[str, Path]:
    """Every method's package of one content set, made once."""
    folder = work / ("archives-" + label)
    done = folder / ".done"
    content = write_content(work / ("content-" + label), entries, total)
    result = {m: folder / (m + ".zip") for m in METHODS}
    if done.exists():
        return result
    folder.mkdir(parents=True, exist_ok=True)
    for method, target in result.items():
        target.unlink(missing_ok=True)
        make_archive(method, content, target)
    done.touch()
    return result


def utf16le_with_mark(text: str) -> bytes:
    return b"\xff\xfe" + text.encode("utf-16-le")


def terminals_tree(roaming: Path, terminals: int, files: int) -> Path:
    """roaming/MetaQuotes/Terminal with `terminals` data folders of `files` Experts files each."""
    done = roaming / ".done"
    root = roaming / "MetaQuotes" / "Terminal"
    if done.exists():
        return root
    shutil.rmtree(roaming, ignore_errors=True)
    for t in range(terminals):
        folder = root / ("%032X" % (0x9E3779B97F4A7C15 * (t + 1) % (1 << 128)))
        experts = folder / "MQL5" / "Experts"
        experts.mkdir(parents=True)
        (folder / "origin.txt").write_bytes(
            utf16le_with_mark("C:\\Program Files\\MetaTrader 5 Broker %d" % t))
        for f in range(files):
            if f < 2:
                name = "Vellomark-MT5-EA_v1.%d.%d.ex5" % (t % 7, f)
            elif f == 2:
                name = "Vellomark-MT5-DLL.dll"
            else:
                name = "Other Expert %02d.ex5" % f
            (experts / name).write_bytes(b"x" * 64)
    done.touch()
    return root
