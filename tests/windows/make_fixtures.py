#!/usr/bin/env python3
"""Makes the ZIP packages that the Windows suites install, on the Linux side before Wine runs
(the Windows programs call no tool). Usage: make_fixtures.py OUT_DIR

Every archive holds bin/A.ex5 with A_EX5 below unless its case says otherwise; the Windows tests
know the same names and contents."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

# Text-like content, long enough that every method really compresses it.
A_EX5 = b"".join(b"ea line %05d of the expert advisor\n" % i for i in range(2000))
B_DLL = b"library \x00\x01\x02" * 300


def run(folder, *argv):
    subprocess.run(argv, cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def python_zip(path, entries, method=zipfile.ZIP_DEFLATED):
    """Names go in exactly as given (ZipInfo keeps "../A.ex5", "C:A.ex5", backslashes)."""
    with zipfile.ZipFile(path, "w") as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name)
            info.compress_type = method
            z.writestr(info, data)


def tool_zip(path, argv):
    """Packs bin/A.ex5 and docs/readme.txt with a tool; "OUT" in argv is the archive."""
    with tempfile.TemporaryDirectory() as work:
        os.makedirs(os.path.join(work, "bin"))
        os.makedirs(os.path.join(work, "docs"))
        with open(os.path.join(work, "bin", "A.ex5"), "wb") as f:
            f.write(A_EX5)
        with open(os.path.join(work, "docs", "readme.txt"), "wb") as f:
            f.write(b"read me\n")
        out = os.path.join(work, "out.zip")
        run(work, *[out if a == "OUT" else a for a in argv])
        shutil.move(out, path)


def hand_zip(path, name, method, packed, data):
    """One entry whose compressed bytes come from elsewhere (zstd: no ZIP tool writes it)."""
    crc = zlib.crc32(data)
    raw = name.encode()
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 63, 0, method, 0, 0x21, crc, len(packed),
                        len(data), len(raw), 0) + raw
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 63, 63, 0, method, 0, 0x21, crc,
                          len(packed), len(data), len(raw), 0, 0, 0, 0, 0, 0) + raw
    body = local + packed
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(body), 0)
    with open(path, "wb") as f:
        f.write(body + central + end)


def main(out):
    os.makedirs(out, exist_ok=True)
    at = lambda name: os.path.join(out, name)

    # Every method the reader decodes, each from the tool that writes it.
    tool_zip(at("method-stored.zip"), ["zip", "-q", "-0", "-r", "OUT", "bin", "docs"])
    tool_zip(at("method-deflate.zip"), ["zip", "-q", "-r", "OUT", "bin", "docs"])
    tool_zip(at("method-bzip2.zip"), ["zip", "-q", "-Z", "bzip2", "-r", "OUT", "bin", "docs"])
    tool_zip(at("method-deflate64.zip"), ["7zz", "a", "-tzip", "-mm=Deflate64", "OUT", "bin", "docs"])
    tool_zip(at("method-lzma.zip"), ["7zz", "a", "-tzip", "-mm=LZMA", "OUT", "bin", "docs"])
    tool_zip(at("method-xz.zip"), ["7zz", "a", "-tzip", "-mm=XZ", "OUT", "bin", "docs"])
    tool_zip(at("method-bsdtar.zip"), ["bsdtar", "--format", "zip", "-cf", "OUT", "bin", "docs"])
    python_zip(at("method-python-lzma.zip"), [("bin/A.ex5", A_EX5)], zipfile.ZIP_LZMA)
    zstd = subprocess.run(["zstd", "-q", "-c", "-19"], input=A_EX5, check=True,
                          stdout=subprocess.PIPE).stdout
    hand_zip(at("method-zstd.zip"), "bin/A.ex5", 93, zstd, A_EX5)

    # Names: only the last component counts, hostile ones are skipped without a message.
    python_zip(at("names-layout.zip"),
               [("docs/readme.txt", b"doc"), ("bin/A.ex5", A_EX5), ("bin/B.dll", B_DLL)])
    python_zip(at("names-case.zip"),
               [("A.EX5", b"x"), ("A.Ex5", b"x"), ("B.DLL", b"x"), ("A.ex5.bak", b"x"),
                (".ex5", b"dot")])
    python_zip(at("names-hostile.zip"),
               [("../A.ex5", b"x"), ("/A.ex5", b"x"), ("\\A.ex5", b"x"), ("C:/A.ex5", b"x"),
                ("C:A.ex5", b"x"), ("x/../../A.ex5", b"x"), ("sub/C:A.ex5", b"x"),
                ("C:\\A.ex5", b"x"), ("\\\\?\\C:\\A.ex5", b"x"), ("\\\\.\\C:\\A.ex5", b"x"),
                ("//?/C:/A.ex5", b"x"), ("\\\\server\\share\\A.ex5", b"x"),
                ("//server/share/A.ex5", b"x"), ("\\??\\C:\\A.ex5", b"x"),
                ("z/B.dll", B_DLL)])
    python_zip(at("names-relative.zip"), [("x/../A.ex5", b"one"), ("./B.dll", b"two")])
    python_zip(at("names-backslash.zip"), [("bin\\A.ex5", A_EX5)])
    python_zip(at("names-folder-entry.zip"), [("bin/F.ex5/", b"")])
    python_zip(at("names-twice.zip"), [("a/A.ex5", b"first"), ("b/A.ex5", b"second")])
    python_zip(at("names-none.zip"), [("docs/readme.txt", b"doc")])
    python_zip(at("names-unicode.zip"), [("bin/Ünïcödé €.ex5", b"u")])

    # Refused entries and archives.
    tool_zip(at("refused-zipcrypto.zip"), ["zip", "-q", "-P", "pw", "-r", "OUT", "bin", "docs"])
    tool_zip(at("refused-aes.zip"), ["7zz", "a", "-tzip", "-ppw", "-mem=AES256", "OUT", "bin", "docs"])
    tool_zip(at("refused-ppmd.zip"), ["7zz", "a", "-tzip", "-mm=PPMd", "OUT", "bin"])
    python_zip(at("refused-crc.zip"), [("bin/A.ex5", A_EX5)], zipfile.ZIP_STORED)
    with open(at("refused-crc.zip"), "r+b") as f:
        f.seek(30 + len("bin/A.ex5") + 5)  # a byte of the stored content
        f.write(b"#")
    with open(at("refused-empty.zip"), "wb"):
        pass
    with open(at("refused-html.zip"), "wb") as f:
        f.write(b"<!doctype html><title>Not Found</title>\n")


if __name__ == "__main__":
    main(sys.argv[1])
