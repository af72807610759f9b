#!/usr/bin/env python3
"""Runs the same command calls through the Linux harness and through vellomark-invoke.exe under
Wine, and compares what they print, how they exit and what they leave in their folder. Paths are
handed to both in Unix form (Wine resolves "/..." on drive Z:, the Unix root) and the Windows
answers have their backslash separators read as "/". Calls whose answer holds a text of the system (os error texts) are left
out: those differ by design.
Usage: compare_invoke.py LINUX_INVOKE WINDOWS_INVOKE_EXE WINE64 FIXTURES WORK
Prints one line per call and ends with "N passed, N failed"."""
import http.server
import json
import os
import shutil
import subprocess
import sys
import threading

A_VERSION = "2.1"


def portal(folder):
    """A loopback portal: /api/downloads/vellomark-ea/info and the packages, from `folder`."""
    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=folder, **kwargs)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def terminal_folders(root):
    """A roaming folder with one terminal (origin.txt, an installed EA) and a non-terminal."""
    terminal = os.path.join(root, "MetaQuotes", "Terminal", "D0E8209F77C8CF37AD8BF550E51FF075")
    os.makedirs(os.path.join(terminal, "MQL5", "Experts"))
    os.makedirs(os.path.join(root, "MetaQuotes", "Terminal", "Common"))
    with open(os.path.join(terminal, "origin.txt"), "wb") as f:
        f.write("\ufeffC:\\Program Files\\MetaTrader 5".encode("utf-16-le"))
    for name in ("Vellomark_v1.4.ex5", "Vellomark_v1.10.ex5", "Other.ex5", "helper.dll"):
        with open(os.path.join(terminal, "MQL5", "Experts", name), "wb") as f:
            f.write(b"x")
    return terminal


def product_files(terminal):
    """The product's files in a terminal's Experts folder, for a removal that finds some."""
    for name in ("Vellomark-MT5-EA_v2.0.ex5", "Vellomark-MT5-DLL.dll"):
        with open(os.path.join(terminal, "MQL5", "Experts", name), "wb") as f:
            f.write(b"x")


def tree(base):
    """What a call left in its folder: every path below `base`, folders marked with "/". A name
    the system got wrong (U+FFFD for a character it could not read) shows here even when the
    answers agree."""
    found = []
    for folder, folders, files in os.walk(base):
        relative = os.path.relpath(folder, base)
        for name in folders:
            found.append(os.path.normpath(os.path.join(relative, name)) + "/")
        for name in files:
            found.append(os.path.normpath(os.path.join(relative, name)))
    return sorted(found)


def main(linux, windows, wine, fixtures, work):
    # Wine reads the Unix command line and file names in the locale's character set.
    env = dict(os.environ, WINEDEBUG="-all", LC_ALL="C.UTF-8")
    runs = {"linux": [linux], "windows": [wine, windows]}
    www = os.path.join(work, "www")
    os.makedirs(os.path.join(www, "api", "downloads", "vellomark-ea"))
    server = portal(www)
    origin = "http://127.0.0.1:%d" % server.server_address[1]
    shutil.copy(os.path.join(fixtures, "names-layout.zip"), os.path.join(www, "pkg.zip"))
    with open(os.path.join(www, "api", "downloads", "vellomark-ea", "info"), "w") as f:
        json.dump({"fileName": "pkg.zip", "fileSize": 7, "version": A_VERSION,
                   "downloadUrl": origin + "/pkg.zip"}, f)

    def call(side, case, options, command, args=None):
        """Runs one call on `side` in a folder of its own; answers (exit code, stdout)."""
        base = os.path.join(work, side, case)
        os.makedirs(base, exist_ok=True)
        argv = list(runs[side])
        for name, value in options(base):
            argv += [name, value]
        argv.append(command)
        if args is not None:
            argv.append(args(base) if callable(args) else args)
        done = subprocess.run(argv, cwd=base, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=120)
        out = done.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
        if side == "windows":
            out = out.replace("\\\\", "/")
        return done.returncode, out.replace(base, "BASE")

    cases = []

    def case(name, command, args=None, options=lambda base: [], prepare=lambda base: None):
        cases.append((name, command, args, options, prepare))

    # The dispatcher's own answers.
    case("unknown-command", "nope")
    case("no-command", None)
    case("bad-json", "uninstall_ea", "{")
    case("args-not-object", "uninstall_ea", "[1]")
    case("missing-field", "uninstall_ea", "{}")
    case("field-of-wrong-type", "download_and_install_ea",
         '{"terminalPath": 1, "downloadUrl": "", "version": "1"}')

    # Discovery and removal over the same folders.
    appdata = lambda base: [("--appdata", os.path.join(base, "appdata"))]
    case("scan", "scan_mt5", options=appdata,
         prepare=lambda base: terminal_folders(os.path.join(base, "appdata")))
    case("scan-empty-appdata", "scan_mt5", options=appdata,
         prepare=lambda base: os.makedirs(os.path.join(base, "appdata")))
    case("uninstall", "uninstall_ea",
         lambda base: json.dumps({"terminalPath": os.path.join(
             base, "MetaQuotes", "Terminal", "D0E8209F77C8CF37AD8BF550E51FF075")}),
         prepare=terminal_folders)
    case("uninstall-no-experts", "uninstall_ea",
         lambda base: json.dumps({"terminalPath": os.path.join(base, "none")}))

    # Installation of every fixture from the cache.
    temp = lambda base: [("--temp", os.path.join(base, "tmp"))]
    for fixture in sorted(os.listdir(fixtures)):
        def place(base, fixture=fixture):
            cache = os.path.join(base, "tmp", "vellomark-manager")
            os.makedirs(cache)
            shutil.copy(os.path.join(fixtures, fixture),
                        os.path.join(cache, "Vellomark-MT5-EA_v1.zip"))
        case("install-" + fixture, "download_and_install_ea",
             lambda base: json.dumps({"terminalPath": os.path.join(base, "T"),
                                      "downloadUrl": "http://127.0.0.1:9/none.zip",
                                      "version": "1"}),
             options=temp, prepare=place)
    case("install-invalid-version", "download_and_install_ea",
         lambda base: json.dumps({"terminalPath": os.path.join(base, "T"),
                                  "downloadUrl": origin + "/pkg.zip", "version": "../x"}),
         options=temp)
    case("install-download", "download_and_install_ea",
         lambda base: json.dumps({"terminalPath": os.path.join(base, "T"),
                                  "downloadUrl": origin + "/pkg.zip", "version": "3"}),
         options=temp)
    case("install-404", "download_and_install_ea",
         lambda base: json.dumps({"terminalPath": os.path.join(base, "T"),
                                  "downloadUrl": origin + "/gone.zip", "version": "3"}),
         options=temp)

    # Folders named outside ASCII reach both the same way, as options and as raw UTF-8 in the
    # JSON arguments.
    roaming = "日本語 AppData"
    cache_parent = "Ünï cache"
    terminal = "端末 Ünï"
    case("scan-non-ascii-appdata", "scan_mt5",
         options=lambda base: [("--appdata", os.path.join(base, roaming))],
         prepare=lambda base: terminal_folders(os.path.join(base, roaming)))
    case("uninstall-non-ascii-terminal", "uninstall_ea",
         lambda base: json.dumps({"terminalPath": os.path.join(
             base, terminal, "MetaQuotes", "Terminal", "D0E8209F77C8CF37AD8BF550E51FF075")},
             ensure_ascii=False),
         prepare=lambda base: product_files(terminal_folders(os.path.join(base, terminal))))
    non_ascii_temp = lambda base: [("--temp", os.path.join(base, cache_parent))]
    non_ascii_install = lambda url, version: lambda base: json.dumps(
        {"terminalPath": os.path.join(base, terminal), "downloadUrl": url, "version": version},
        ensure_ascii=False)

    def place_non_ascii(base):
        cache = os.path.join(base, cache_parent, "vellomark-manager")
        os.makedirs(cache)
        shutil.copy(os.path.join(fixtures, "names-unicode.zip"),
                    os.path.join(cache, "Vellomark-MT5-EA_v1.zip"))
    case("install-non-ascii-cached", "download_and_install_ea",
         non_ascii_install("http://127.0.0.1:9/none.zip", "1"), options=non_ascii_temp,
         prepare=place_non_ascii)
    case("install-non-ascii-download", "download_and_install_ea",
         non_ascii_install(origin + "/pkg.zip", "3"), options=non_ascii_temp)
    case("latest-non-ascii-cache", "fetch_and_cache_latest",
         options=lambda base: non_ascii_temp(base) + [("--portal", origin)])

    # The latest-package query against the loopback portal.
    case("latest", "fetch_and_cache_latest",
         options=lambda base: temp(base) + [("--portal", origin)])
    case("latest-404", "fetch_and_cache_latest",
         options=lambda base: temp(base) + [("--portal", origin + "/nothing")])

    passed = failed = 0
    for name, command, args, options, prepare in cases:
        answers = {}
        for side in runs:
            base = os.path.join(work, side, name)
            os.makedirs(base, exist_ok=True)
            prepare(base)
            if command is None:
                argv = runs[side]
                done = subprocess.run(argv, cwd=base, env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, timeout=120)
                answers[side] = (done.returncode, done.stdout.decode())
            else:
                answers[side] = call(side, name, options, command, args)
            answers[side] += (tree(base),)
        if answers["linux"] == answers["windows"]:
            passed += 1
            print("same  %-36s %d %s" % (name, answers["linux"][0], answers["linux"][1].strip()))
        else:
            failed += 1
            print("DIFF  %s\n  linux:   %r\n  windows: %r" % (name, answers["linux"],
                                                            answers["windows"]))
    server.shutdown()
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:6]))
