#!/usr/bin/env python3
"""Runs the same command calls through the Linux harness and through vellomark-invoke.exe under
Wine, and compares what they print and how they exit. Paths are handed to both in Unix form
(Wine resolves "/..." on drive Z:, the Unix root) and the Windows answers have their backslash
separators read as "/". Calls whose answer holds a text of the system (os error texts) are left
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


def main(linux, windows, wine, fixtures, work):
    env = dict(os.environ, WINEDEBUG="-all")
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
