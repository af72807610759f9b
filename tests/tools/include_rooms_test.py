#!/usr/bin/env python3
"""tools/include_rooms.py on small fixture trees: clean layers pass, an arrow back up, one
sideways between sibling rooms and a room in no layer fail; then the repository itself."""

import os
import subprocess
import sys
import tempfile

ROOT = sys.argv[1]
SCRIPT = os.path.join(ROOT, "tools", "include_rooms.py")


def run(tree):
    with tempfile.TemporaryDirectory() as folder:
        for path, text in tree.items():
            full = os.path.join(folder, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, folder], capture_output=True, text=True)
        return done.returncode, done.stdout, done.stderr


CASES = [
    # (what, tree, exit code, text expected on stderr)
    ("downward arrows", {
        "src/common/a.h": "",
        "src/platform/fs.h": '#include "common/a.h"\n',
        "src/app/main.cpp": '#include "platform/fs.h"\n#include "app/run.h"\n',
        "src/app/run.h": "",
    }, 0, ""),
    ("an arrow back up", {
        "src/common/a.h": '#include "shell/shell_api.h"\n',
        "src/shell/shell_api.h": "",
    }, 1, "common -> shell runs back up (1 includes)"),
    ("sibling rooms", {
        "src/platform/posix/a.cpp": '#include "platform/windows/b.h"\n',
        "src/platform/windows/b.h": "",
    }, 1, "platform/posix -> platform/windows runs sideways"),
    ("a folder and its subfolder", {
        "src/zip/a.h": '#include "zip/decoders/b.h"\n',
        "src/zip/decoders/b.h": '#include "zip/a.h"\n',
    }, 0, ""),
    ("a room in no layer", {
        "src/attic/a.h": '#include "common/b.h"\n',
        "src/common/b.h": "",
    }, 1, "room attic is in no layer"),
]

failed = 0
for what, tree, code, text in CASES:
    got, out, err = run(tree)
    if got != code or text not in err:
        failed += 1
        print(f"FAIL {what}: exit {got}, wanted {code}; stderr: {err.strip()!r}")
    else:
        print(f"ok   {what}")

done = subprocess.run([sys.executable, SCRIPT, ROOT], capture_output=True, text=True)
print(done.stdout, end="")
if done.returncode != 0:
    failed += 1
    print(f"FAIL the repository's own rooms:\n{done.stderr}")
else:
    print("ok   the repository's own rooms")
sys.exit(1 if failed else 0)
