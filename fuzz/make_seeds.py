#!/usr/bin/env python3
"""Writes the seed corpora: small valid inputs for each fuzz target, into <target>/seeds/.

The archives are made by the tools the tests use (python's zipfile, 7zz, zip, bsdtar, zstd);
run it again after changing it, and commit what it writes.
"""
import hashlib
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def seeds(target):
    folder = os.path.join(HERE, target, "seeds")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def put(folder, name, data):
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def run(cwd, *command):
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def python_zip(entries, method=zipfile.ZIP_DEFLATED, force_zip64=False, comment=b""):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", compression=method) as z:
        z.comment = comment
        for name, data in entries:
            info = zipfile.ZipInfo(name)
            info.compress_type = method
            with z.open(info, "w", force_zip64=force_zip64) as f:
                f.write(data)
    return buffer.getvalue()


def stored_entry_zip(name, method, raw, content):
    """One entry whose data is `raw`, already compressed by `method`, standing for `content`."""
    name = name.encode()
    crc = zlib.crc32(content)
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 63, 0, method, 0, 0, crc, len(raw), len(content),
                        len(name), 0) + name + raw
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 63, 63, 0, method, 0, 0, crc, len(raw),
                          len(content), len(name), 0, 0, 0, 0, 0, 0) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local), 0)
    return local + central + end


def tool_zip(tmp, files, *command):
    """Runs a packing command in a folder holding `files`; returns the archive it wrote."""
    work = tempfile.mkdtemp(dir=tmp)
    for name, data in files:
        path = os.path.join(work, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
        os.utime(path, (1700000000, 1700000000))  # the same archive on every run (bar salts)
    run(work, *command)
    with open(os.path.join(work, "out.zip"), "rb") as f:
        return f.read()


def entry_data(archive):
    """The compressed bytes of the first entry."""
    name_length, extra_length = struct.unpack_from("<HH", archive, 26)
    compressed = struct.unpack_from("<I", archive, 18)[0]
    start = 30 + name_length + extra_length
    return archive[start:start + compressed]


def zip_seeds(tmp):
    folder = seeds("zip_archive")
    sample = [("bin/A.ex5", b"ea " * 20), ("bin/B.dll", b"lib"), ("docs/readme.txt", b"read me\n")]
    put(folder, "stored.zip", python_zip(sample, zipfile.ZIP_STORED))
    put(folder, "deflate.zip", python_zip(sample))
    put(folder, "bzip2.zip", python_zip(sample[:1], zipfile.ZIP_BZIP2))
    put(folder, "lzma.zip", python_zip(sample[:1], zipfile.ZIP_LZMA))
    put(folder, "zip64.zip", python_zip(sample[:2], force_zip64=True))
    put(folder, "comment.zip", b"#!stub in front\n" + python_zip(sample[:1], comment=b"a comment"))
    put(folder, "empty.zip", python_zip([]))
    put(folder, "names.zip", python_zip([("b\u00e9/\u00fc.ex5", b"x"), ("../A.ex5", b"y"),
                                         ("C:A.dll", b"z"), ("a\\b.ex5", b"w")]))
    content = b"Vellomark " * 30
    put(folder, "deflate64.zip",
        tool_zip(tmp, [("A.ex5", content)], "7zz", "a", "-tzip", "-mm=Deflate64", "out.zip", "A.ex5"))
    put(folder, "xz.zip",
        tool_zip(tmp, [("A.ex5", content)], "7zz", "a", "-tzip", "-mm=XZ", "out.zip", "A.ex5"))
    put(folder, "aes.zip", tool_zip(tmp, [("A.ex5", b"secret")], "7zz", "a", "-tzip",
                                    "-mem=AES256", "-ppw", "out.zip", "A.ex5"))
    put(folder, "encrypted.zip",
        tool_zip(tmp, [("A.ex5", b"secret")], "zip", "-q", "-P", "pw", "out.zip", "A.ex5"))
    put(folder, "descriptor.zip",
        tool_zip(tmp, [("A.ex5", content)], "bsdtar", "--format", "zip", "-cf", "out.zip", "A.ex5"))
    zstd = subprocess.run(["zstd", "-q", "-c"], input=content, capture_output=True, check=True).stdout
    put(folder, "zstd.zip", stored_entry_zip("A.ex5", 93, zstd, content))
    return content


def deflate64_seeds(tmp):
    folder = seeds("deflate64")
    window = bytes(range(256)) * 200 + b"tail"  # reaches back past 32 KiB
    for label, content in [("text", b"Vellomark " * 30), ("window", window), ("zeros", bytes(70000)),
                           ("bytes", bytes(range(256)))]:
        archive = tool_zip(tmp, [("A", content)], "7zz", "a", "-tzip", "-mm=Deflate64", "-mx9",
                           "out.zip", "A")
        put(folder, label + ".d64", entry_data(archive))
    # A stored block, and the fixed codes with length code 285 (16 extra bits).
    put(folder, "stored.d64", b"\x01\x03\x00\xfc\xffabc")
    put(folder, "empty-fixed.d64", b"\x03\x00")


def version_info_seeds():
    folder = seeds("version_info")
    for i, text in enumerate([
        '{"fileName":"Vellomark-MT5-EA_v1.2.0.zip","fileSize":123456,"version":"1.2.0",'
        '"downloadUrl":"https://portal.vellomark.com/dl/1.2.0.zip"}',
        '["a.zip",12,"1.2.0",null]',
        '{}',
        '{"x":[1,-2.5e3,{"y":"\\u00e9\\ud83d\\ude00"},true,false,null],"version":"v"}',
        '{\n\t"version" : "\u00e9" ,\r\n "fileSize":18446744073709551615}',
        '{"fileSize":null,"downloadUrl":"","fileName":"\\"q\\"\\\\\\/\\b\\f\\n\\r\\t"}',
        '[null,0,"",""]',
        '{"nested":{"a":[[[{"b":[]}]]],"c":"\\u0000"},"version":"2"}',
    ]):
        put(folder, "record%d.json" % i, text)


def origin_name_seeds():
    folder = seeds("origin_name")
    for i, text in enumerate([
        "C:\\Program Files\\MetaTrader 5\r\n",
        "C:\\Program Files\\Broker Terminal\\\\",
        "   D:\\\u0410\u0411\u0412\\MT5  ",
        "Terminal1",
        "C:\\Programs\\\u0416\u0416",
        "\\Broker \\",
    ]):
        put(folder, "origin%d.txt" % i, b"\xff\xfe" + text.encode("utf-16-le"))
    put(folder, "short.txt", b"\xff\xfe\x41")
    put(folder, "eight-bit.txt", "C:\\Programme\\Gr\u00fc\u00df".encode("latin-1"))


def serve_asset_seeds():
    folder = seeds("serve_asset")
    for i, url in enumerate([
        "app://localhost/", "app://localhost", "app://localhost/index.html",
        "app://localhost/assets/index-T.js?v=2#top", "app://localhost/assets/logo-T.png/",
        "app://localhost/assets%2Findex-T.css", "app://localhost/docs", "app://localhost/favicon.ico",
        "app://localhost/a/../assets/./index-T.js", "app://localhost\\assets\\index-T.css",
        "app://localhost/%E2%9C%93%ff", "https://evil.example/index.html",
        "/x.svg\0<svg xmlns='http://www.w3.org/2000/svg'/>", "x.png\0\x89PNG\r\n\x1a\n",
    ]):
        put(folder, "url%d" % i, url)
    # A path, NUL, then bytes that announce a type of their own.
    for i, head in enumerate([
        b"  <!DOCTYPE html>", b"\t<SCRIPT>", b"<?xml version='1.0'?>", b"%PDF-1.7", b"%!PS-Adobe-3.0",
        b"GIF89a", b"\xff\xd8\xff\xe0", b"BM", b"RIFF\0\0\0\0WEBPVP8 ", b"\0\0\1\0", b"\0\0\2\0",
        b"RIFF\0\0\0\0WAVE", b"RIFF\0\0\0\0AVI ", b"FORM\0\0\0\0AIFF", b"ID3\3\0", b"OggS\0",
        b"MThd\0\0\0\6", b"\0\0\0\x18ftypmp42\0\0\0\0mp42isom", b"\x1a\x45\xdf\xa3\x9f\x42\x82\x84webm",
        b"\xff\xfb\x90\x64\0", b"wOFF", b"wOF2", b"OTTO", b"\0\1\0\0", b"ttcf", b"\x1f\x8b\x08",
        b"PK\3\4", b"Rar!\x1a\x07\0", b"\xef\xbb\xbfplain text",
    ]):
        put(folder, "sniff%d" % i, b"/a.js\0" + head)


def url_pattern_seeds():
    folder = seeds("url_pattern")
    for i, url in enumerate([
        "https://manager.vellomark.com/a/b?x=1#frag", "https://MANAGER.Vellomark.com:443/x",
        "https://user:secret@manager.vellomark.com/", "http://127.0.0.1:8123/app?x#y",
        "http://0x7f.0.0.1:8123/", "http://[::1]:80/", "app://localhost/index.html",
        "file:///C:/dir/file.txt", "data:text/html,<p>hi", "about:blank",
        "https://manager.vellomark.com/*", "https://*.example.com/:id(\\d+)?q=*#*",
        "http://a/%2e%2E/b/./c/../d", "web+demo:/.//not-a-host/", "  https://h/\n\t",
    ]):
        put(folder, "url%d" % i, url)


def ipc_arguments_seeds():
    folder = seeds("ipc_arguments")
    cases = [
        (0, 0, "{}"),
        (1, 0, '{"terminalPath":"C:\\\\T"}'),
        (3, 0, '{"terminalPath":"C:\\\\T","downloadUrl":"https://h/p.zip","version":"2.1"}'),
        (3, 0, '{"terminalPath":"C:\\\\T","downloadUrl":null,"version":5}'),
        (1, 0, '{"terminalPath":5}'),
        (1, 0, '{"terminalPath":1.5e300}'),
        (1, 0, '[1,2]'),
        (1, 1, 'raw bytes'),
        (3, 0, '{"terminalPath":"","downloadUrl":"","version":""}'),
        (4, 0, "{}"),
        (255, 0, "uninstall_ea"),
    ]
    for i, (name, flags, payload) in enumerate(cases):
        put(folder, "call%d" % i, bytes([name, flags]) + payload.encode())


def roundtrip_seeds():
    folder = seeds("deflate64_roundtrip")
    for i in range(6):
        put(folder, "ops%d" % i, hashlib.sha256(b"deflate64 %d" % i).digest() * (i + 1))


def main():
    tmp = tempfile.mkdtemp()
    try:
        zip_seeds(tmp)
        deflate64_seeds(tmp)
    finally:
        shutil.rmtree(tmp)
    version_info_seeds()
    origin_name_seeds()
    serve_asset_seeds()
    url_pattern_seeds()
    ipc_arguments_seeds()
    roundtrip_seeds()


if __name__ == "__main__":
    sys.exit(main())
